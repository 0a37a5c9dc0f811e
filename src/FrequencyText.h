#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace torvalune
{
    /** A frequency as the editor shows it: whole hertz below 1 kHz ("150 Hz"), kilohertz above,
        with as many decimals as the value needs ("1.2 kHz", "20 kHz", "6.666 kHz"). */
    juce::String frequencyToText (double hertz);

    /** Reads what a user types for a frequency: "1200", "1200 Hz", "1.2k", "1.2 kHz", in any case
        and spacing. Nothing for text that is not a positive number with at most that unit. */
    std::optional<double> frequencyFromText (const juce::String& text);
}
