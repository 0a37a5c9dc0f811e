#include "IdenticalBuffers.h"
#include "NoiseSignal.h"
#include "RealtimeProbe.h"

#include "FilterSection.h"
#include "dsp/StereoFilterPair.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <string>

// The pair must give exactly what a high-pass and a low-pass FilterSection in series give on each
// side, through design changes under a running signal, resets and any split into blocks.

namespace
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    // Block lengths; 0 draws each block's length at random, from one frame to 700.
    constexpr int randomBlocks = 0;

    using testsupport::SeparateSections;

    /** Noise through filters whose cut-offs move every 32 frames, as the processor's glide
        moves them, then jump; reset halfway. Pass-through until the first design. */
    template <typename Filters>
    juce::AudioBuffer<float> play (Filters& filters, int blockLength)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int numFrames = 24000;
        auto audio = testsupport::makeNoise (2, numFrames);
        juce::Random random (7);
        auto nextDesign = 1000;
        auto resetDone = false;

        for (int start = 0; start < numFrames;)
        {
            if (start >= nextDesign)
            {
                const auto highPass = 20.0f + 2000.0f * random.nextFloat();
                const auto lowPass = 1000.0f + 19000.0f * random.nextFloat();
                filters.setDesigns (Coefficients::makeHighPass (sampleRate, highPass), Coefficients::makeLowPass (sampleRate, lowPass));
                nextDesign = start + (random.nextInt (4) == 0 ? 3000 : 32);
            }

            if (! resetDone && start >= numFrames / 2)
            {
                filters.reset();
                resetDone = true;
            }

            const auto length = juce::jmin (numFrames - start, blockLength != randomBlocks ? blockLength : 1 + random.nextInt (700));
            filters.processStereo (audio.getWritePointer (0, start), audio.getWritePointer (1, start), length);
            start += length;
        }

        return audio;
    }

    class StereoFilterPairAgainstSections : public ::testing::TestWithParam<int>
    {
    };

    TEST_P (StereoFilterPairAgainstSections, GivesTheSameOutputToTheBit)
    {
        SeparateSections sections;
        torvalune::StereoFilterPair pair;
        const auto expected = play (sections, GetParam());
        const auto actual = play (pair, GetParam());

        EXPECT_TRUE (testsupport::sameBits (actual, expected));
    }

    std::string caseName (const ::testing::TestParamInfo<StereoFilterPairAgainstSections::ParamType>& param)
    {
        return param.param == randomBlocks ? std::string ("RandomBlocks") : "BlocksOf" + std::to_string (param.param);
    }

    INSTANTIATE_TEST_SUITE_P (Blocks, StereoFilterPairAgainstSections,
                              ::testing::Values (1, 2, 3, 64, 512, randomBlocks),
                              caseName);

    TEST (StereoFilterPair, NeitherAllocatesNorLocks)
    {
        if (! testsupport::isAvailable())
            GTEST_SKIP() << "the allocator belongs to the sanitizer runtime in this build";

        torvalune::StereoFilterPair pair;
        auto audio = testsupport::makeNoise (2, 4096);

        const testsupport::ScopedProbe probe;
        pair.setDesigns (Coefficients::makeHighPass (48000.0, 100.0f), Coefficients::makeLowPass (48000.0, 9000.0f));
        pair.processStereo (audio.getWritePointer (0), audio.getWritePointer (1), audio.getNumSamples());
        pair.reset();

        EXPECT_EQ (probe.allocations(), 0);
        EXPECT_EQ (probe.locks(), 0);
    }
}
