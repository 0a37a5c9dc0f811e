#pragma once

#include <juce_graphics/juce_graphics.h>

/** The suite's fonts, all in the default sans-serif typeface, made in this one place.

    JUCE 7 has no juce::FontOptions, so each font is built from a height and the plain
    style flags with the juce::Font constructor, and the bold ones are then given the
    typeface style "Bold", which picks the default typeface's bold face.
*/
namespace suite::Fonts
{
    /** Plain, at the given height (the framework's font height, not points). */
    juce::Font plain (float height);

    /** The default typeface's "Bold" style at the given height. */
    juce::Font bold (float height);

    /** Knob captions, the "Preset:" label and the header's subtitle: height 12, plain. */
    juce::Font getParamLabel();
}
