#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace testsupport
{
    /** Every parameter's value as the host reads it (normalised), in host order. Two snapshots are
        equal exactly when every parameter holds the same value. */
    using ParameterSnapshot = std::vector<float>;

    inline ParameterSnapshot snapshot (juce::AudioProcessor& processor)
    {
        ParameterSnapshot values;

        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());

        return values;
    }
}
