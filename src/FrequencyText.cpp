#include "FrequencyText.h"

#include <cmath>

namespace torvalune
{
    juce::String frequencyToText (double hertz)
    {
        const auto wholeHertz = std::round (hertz);

        if (wholeHertz < 1000.0)
            return juce::String ((int) wholeHertz) + " Hz";

        // Whole hertz in kilohertz need three decimals at most; the zeros at the end say nothing.
        auto kilohertz = juce::String (wholeHertz / 1000.0, 3);

        while (kilohertz.endsWithChar ('0'))
            kilohertz = kilohertz.dropLastCharacters (1);

        return kilohertz.trimCharactersAtEnd (".") + " kHz";
    }

    std::optional<double> frequencyFromText (const juce::String& text)
    {
        auto number = text.trim().toLowerCase();

        if (number.endsWith ("hz"))
            number = number.dropLastCharacters (2).trimEnd();

        const auto isKilohertz = number.endsWithChar ('k');

        if (isKilohertz)
            number = number.dropLastCharacters (1).trimEnd();

        // Digits with at most one decimal point, and nothing else.
        if (number.isEmpty() || ! number.containsOnly ("0123456789.") || number.indexOfChar ('.') != number.lastIndexOfChar ('.')
            || ! number.containsAnyOf ("0123456789"))
            return {};

        const auto value = number.getDoubleValue() * (isKilohertz ? 1000.0 : 1.0);

        if (! (value > 0.0))
            return {};

        return value;
    }
}
