#include "Knob.h"

#include <cmath>

namespace suite
{
    namespace
    {
        double fineness (const juce::ModifierKeys& mods)
        {
            return mods.isShiftDown() ? Knob::fineRatio : 1.0;
        }

        // The framework's own step for one unit of wheel movement: 15 % of the travel.
        constexpr double travelPerWheelUnit = 0.15;
    }

    Knob::Knob()
        : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
    {
    }

    Knob::~Knob() = default;

    void Knob::mouseDown (const juce::MouseEvent& e)
    {
        // The knobs have no menu: a right-click does nothing.
        if (! isEnabled() || e.mods.isPopupMenu())
            return;

        endGesture();
        hideTextBox (true);

        // The second press of a double-click resets; it starts no drag of its own.
        if (e.getNumberOfClicks() > 1)
            return;

        if (e.mods.isAltDown())
            return returnToDefault();

        dragProportion = valueToProportionOfLength (getValue());
        lastDragPosition = e.position;
    }

    void Knob::mouseDrag (const juce::MouseEvent& e)
    {
        if (! dragProportion.has_value())
            return;

        // Right and up turn it up, as the framework's knobs do; each movement counts from the
        // last, so that Shift can come and go during one drag without a jump.
        const auto pixels = (double) ((e.position.x - lastDragPosition.x) + (lastDragPosition.y - e.position.y));
        lastDragPosition = e.position;

        dragProportion = juce::jlimit (0.0, 1.0, *dragProportion + pixels / (getMouseDragSensitivity() * fineness (e.mods)));
        changeTo (proportionOfLengthToValue (*dragProportion));
    }

    void Knob::mouseUp (const juce::MouseEvent&)
    {
        endGesture();
    }

    void Knob::mouseDoubleClick (const juce::MouseEvent&)
    {
        if (isEnabled())
            returnToDefault();
    }

    void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
    {
        if (! isEnabled() || ! isScrollWheelEnabled())
            return juce::Component::mouseWheelMove (e, wheel);

        // Some systems send one wheel event twice.
        if (e.mods.isAnyMouseButtonDown() || e.eventTime == lastWheelTime)
            return;

        lastWheelTime = e.eventTime;

        const auto amount = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY)
                          * (wheel.isReversed ? -1.0f : 1.0f);

        if (amount == 0.0f)
            return;

        const auto step = travelPerWheelUnit * amount / fineness (e.mods);
        const auto current = getValue();
        const auto target = proportionOfLengthToValue (juce::jlimit (0.0, 1.0, valueToProportionOfLength (current) + step));

        // Even the finest turn moves by at least one step of the parameter's grid.
        const auto interval = getInterval();
        const auto moved = std::abs (target - current) >= interval ? target
                                                                   : current + (amount > 0.0f ? interval : -interval);

        changeTo (juce::jlimit (getMinimum(), getMaximum(), moved));

        // Turns that follow each other closely make one gesture, which ends once the wheel rests.
        if (gesture.has_value())
            startTimer (wheelGestureEndMs);
    }

    void Knob::timerCallback()
    {
        endGesture();
    }

    void Knob::changeTo (double newValue)
    {
        // The knob keeps its value on the grid of its interval: less than half a step away is
        // where it is already.
        const auto halfStep = 0.5 * getInterval();

        if (halfStep > 0.0 ? std::abs (newValue - getValue()) < halfStep : newValue == getValue())
            return;

        if (! gesture.has_value())
            gesture.emplace (*this);

        setValue (newValue, juce::sendNotificationSync);
    }

    void Knob::returnToDefault()
    {
        if (! isDoubleClickReturnEnabled() || getValue() == getDoubleClickReturnValue())
            return;

        const ScopedDragNotification resetting (*this);
        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
    }

    void Knob::endGesture()
    {
        stopTimer();
        dragProportion.reset();
        gesture.reset();
    }
}
