#pragma once

#include <juce_core/juce_core.h>

namespace torvalune::render
{
    /** The sample formats an output file can be written in (--bits). */
    enum class SampleFormat
    {
        int16,
        int24,
        float32
    };

    /** Reads "16", "24" or "32f"; anything else is a usage error. */
    SampleFormat parseSampleFormat (const juce::String& text);
}
