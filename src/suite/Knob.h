#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace suite
{
    /** A rotary knob that tells the host of each change as one gesture: a drag, a double-click
        (or Alt-click) back to the default, a run of mouse-wheel turns, a value typed in. A click
        that changes nothing tells the host nothing. Holding Shift while dragging or turning the
        wheel moves it finely; pressing or releasing Shift mid-drag carries on from where it is.
    */
    class Knob : public juce::Slider,
                 private juce::Timer
    {
    public:
        Knob();
        ~Knob() override;

        /** How many times further the mouse goes for the same change while Shift is held. */
        static constexpr double fineRatio = 10.0;

        /** How long after the last wheel turn the wheel's gesture ends. */
        static constexpr int wheelGestureEndMs = 400;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        /** Ends a gesture still open, such as the wheel's until it rests. Whoever closes the
            knob calls it while the knob's attachment can still tell the host. */
        void endGesture();

    private:
        void timerCallback() override;

        /** Sets the value, on the knob's grid, inside a gesture that starts with the first change. */
        void changeTo (double newValue);

        void returnToDefault();

        std::optional<ScopedDragNotification> gesture;
        std::optional<double> dragProportion;   // set while the mouse drags the knob
        juce::Point<float> lastDragPosition;
        juce::Time lastWheelTime;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
    };
}
