#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace suite
{
    /** The framework's dark look, with Ombrix's rotary knobs: a dark track, a glowing value
        arc, a shaded body with a drop shadow and a glowing pointer. Holds no state, so one
        instance serves every knob of every open editor.
    */
    class OmbrixLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        OmbrixLookAndFeel();
        ~OmbrixLookAndFeel() override;

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                               juce::Slider&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OmbrixLookAndFeel)
    };

    /** The one instance shared by every knob of every editor. It is built when the first editor
        asks for it, not during static initialisation, because the framework's own look and feel
        reads the framework's static colours while it is built; it lives until the plug-in's code
        is unloaded, so it outlives every editor.
    */
    OmbrixLookAndFeel& ombrixLookAndFeel();
}
