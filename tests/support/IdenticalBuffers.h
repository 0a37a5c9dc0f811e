#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

namespace testsupport
{
    /** True when both buffers hold exactly the same sample values. */
    inline ::testing::AssertionResult identical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
    {
        if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
            return ::testing::AssertionFailure() << "buffer shapes differ";

        for (int channel = 0; channel < actual.getNumChannels(); ++channel)
            for (int i = 0; i < actual.getNumSamples(); ++i)
                if (actual.getSample (channel, i) != expected.getSample (channel, i))
                    return ::testing::AssertionFailure() << "channel " << channel << " sample " << i << ": "
                                                         << actual.getSample (channel, i) << " != " << expected.getSample (channel, i);

        return ::testing::AssertionSuccess();
    }
}
