/*
 * Sets up a knob caption once at construction: silent text, centred, in the dim colour and the
 * caption font.
 */
#include "ParamLabel.h"

#include "Colors.h"
#include "Fonts.h"

namespace suite
{
    ParamLabel::ParamLabel (const juce::String& text)
    {
        setText (text, juce::dontSendNotification);
        setJustificationType (juce::Justification::centred);
        setColour (juce::Label::textColourId, Colors::textDim);
        setFont (Fonts::getParamLabel());
    }

    ParamLabel::~ParamLabel() = default;
}
