#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The signal the tests and the benchmarks feed the plug-in. */
namespace testsupport
{
    /** Uniform noise in [-0.5, 0.5), the same for the same seed. */
    inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed = 1)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);

        return buffer;
    }
}
