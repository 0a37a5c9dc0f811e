#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <cstring>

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

    /** True when both buffers hold the same bits in every sample of the expected one's channels,
        which tells apart even the zeros and NaNs that compare equal or unequal as numbers. */
    inline ::testing::AssertionResult sameBits (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
    {
        for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        {
            const auto* a = actual.getReadPointer (channel);
            const auto* e = expected.getReadPointer (channel);

            if (std::memcmp (a, e, sizeof (float) * (size_t) expected.getNumSamples()) == 0)
                continue;

            for (int i = 0; i < expected.getNumSamples(); ++i)
                if (std::memcmp (a + i, e + i, sizeof (float)) != 0)
                    return ::testing::AssertionFailure() << "channel " << channel << ", frame " << i << ": "
                                                         << a[i] << " where the reference gives " << e[i];
        }

        return ::testing::AssertionSuccess();
    }
}
