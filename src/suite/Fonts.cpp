/*
 * Builds the suite's fonts from a height; bold restyles plain, and the caption font is plain at
 * 12.
 */
#include "Fonts.h"

namespace suite::Fonts
{
    juce::Font plain (float height)
    {
        return juce::Font (height, juce::Font::plain);
    }

    juce::Font bold (float height)
    {
        return plain (height).withTypefaceStyle ("Bold");
    }

    juce::Font getParamLabel()
    {
        return plain (12.0f);
    }
}
