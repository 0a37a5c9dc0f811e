#include "IdenticalBuffers.h"
#include "NoiseSignal.h"
#include "RealtimeProbe.h"

#include "FilterSection.h"
#include "dsp/ReverbTank.h"
#include "dsp/StereoFilterPair.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

// The framework's reverb is the oracle: every kernel of ours must give its stereo output to the bit,
// under every sample rate and way of splitting the signal into blocks, with its settings, freeze,
// reset and rate changing while it runs. (The engine runs the tank in stereo only: a mono input is
// copied to both sides first.)

namespace
{
    using torvalune::ReverbTank;
    using Kernel = ReverbTank::Kernel;
    using testsupport::sameBits;

    // Block lengths; 0 draws each block's length at random, from one frame to 4096.
    constexpr int randomBlocks = 0;

    struct Case
    {
        Kernel kernel;
        double sampleRate;
        int blockLength;
    };

    /** Settings drawn at random, now and then at the ends of their ranges, and frozen one time in four. */
    template <typename Parameters>
    Parameters randomSettings (juce::Random& random)
    {
        const auto value = [&random]
        {
            const auto choice = random.nextInt (8);
            return choice == 0 ? 0.0f : choice == 1 ? 1.0f : random.nextFloat();
        };

        Parameters parameters;
        parameters.roomSize = value();
        parameters.damping = value();
        parameters.wetLevel = value();
        parameters.dryLevel = value();
        parameters.width = value();
        parameters.freezeMode = random.nextInt (4) == 0 ? 1.0f : 0.0f;
        return parameters;
    }

    /** Noise, a stretch of silence in which the tail rings on, and a stretch of noise in the
        subnormal range. */
    juce::AudioBuffer<float> makeSignal (int numFrames)
    {
        auto signal = testsupport::makeNoise (2, numFrames);
        signal.applyGain (0, numFrames / 4, 8.0f);
        signal.clear (numFrames / 2, numFrames / 4);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = numFrames * 3 / 4; i < numFrames; ++i)
                signal.setSample (channel, i, signal.getSample (channel, i) * 1.0e-38f);

        return signal;
    }

    /** Clears the tank. Ours clears as the engine clears it after bypass: in parts, the first
        time through to the end, the second time cut short by a reset. */
    void clear (juce::Reverb& framework, int)
    {
        framework.reset();
    }

    void clear (ReverbTank& ours, int time)
    {
        if (time == 0)
        {
            while (! ours.continueClearing (1000))
                ;
        }
        else
        {
            ASSERT_FALSE (ours.continueClearing (10));
            ours.reset();
        }
    }

    /** Plays the case through a tank, the framework's or ours, in the same blocks with the same
        changes at the same places, and returns the output. The tank's settings change every 5 to
        40 ms, at the start of a block; a sixth, a third and half of the way in the tank is
        cleared, two thirds of the way in its rate is set again (which clears it and restarts its
        smoothing). */
    template <typename Tank>
    juce::AudioBuffer<float> play (Tank& tank, const Case& c)
    {
        // Long enough for the longest delay to come round several times.
        const auto numFrames = (int) (0.3 * c.sampleRate);
        auto audio = makeSignal (numFrames);
        auto* left = audio.getWritePointer (0);
        auto* right = audio.getWritePointer (1);

        juce::Random random (42);
        tank.setSampleRate (c.sampleRate);
        tank.setParameters (randomSettings<typename Tank::Parameters> (random));

        auto nextChange = 0;
        auto clears = 0;
        auto rateSetAgain = false;

        for (int start = 0; start < numFrames;)
        {
            if (start >= nextChange)
            {
                tank.setParameters (randomSettings<typename Tank::Parameters> (random));
                nextChange = start + (int) ((0.005 + 0.035 * random.nextDouble()) * c.sampleRate);
            }

            if (clears < 3 && start >= numFrames * (clears + 1) / 6)
            {
                if (clears < 2)
                    clear (tank, clears);
                else
                    tank.reset();

                ++clears;
            }

            if (! rateSetAgain && start >= numFrames * 2 / 3)
            {
                tank.setSampleRate (c.sampleRate);
                rateSetAgain = true;
            }

            const auto length = juce::jmin (numFrames - start, c.blockLength != randomBlocks ? c.blockLength
                                                                                              : 1 + random.nextInt (4096));

            tank.processStereo (left + start, right + start, length);
            start += length;
        }

        return audio;
    }

    void skipUnlessRunnable (Kernel kernel)
    {
        if (! ReverbTank::canRun (kernel))
            GTEST_SKIP() << "this processor cannot run the " << ReverbTank::getName (kernel) << " kernel";
    }

    //==============================================================================
    class ReverbTankAgainstFramework : public ::testing::TestWithParam<std::tuple<Kernel, double, int>>
    {
    };

    TEST_P (ReverbTankAgainstFramework, GivesTheSameOutputToTheBit)
    {
        const auto [kernel, sampleRate, blockLength] = GetParam();
        skipUnlessRunnable (kernel);
        const Case c { kernel, sampleRate, blockLength };

        juce::Reverb framework;
        ReverbTank ours (kernel);
        EXPECT_TRUE (sameBits (play (ours, c), play (framework, c)));
    }

    std::string caseName (const ::testing::TestParamInfo<ReverbTankAgainstFramework::ParamType>& param)
    {
        const auto [kernel, sampleRate, blockLength] = param.param;
        const auto blocks = blockLength == randomBlocks ? std::string ("RandomBlocks") : "BlocksOf" + std::to_string (blockLength);
        return std::string (ReverbTank::getName (kernel)) + "_" + std::to_string ((int) sampleRate) + "Hz_" + blocks;
    }

    // 1 kHz, the lowest rate the plug-in runs at, has delays shorter than a vector; 22.05 kHz
    // has the shortest chunks that still hold vectors.
    INSTANTIATE_TEST_SUITE_P (EveryKernel, ReverbTankAgainstFramework,
                              ::testing::Combine (::testing::Values (Kernel::portable, Kernel::sse2, Kernel::avx2),
                                                  ::testing::Values (1000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0),
                                                  ::testing::Values (1, 64, 512, 4096, randomBlocks)),
                              caseName);

    //==============================================================================
    // With the filter sections behind it, the tank must give the framework's tank followed by the
    // plain sections, redesigned at the same frames, to the bit.

    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    struct Designs
    {
        std::array<float, 6> highPass, lowPass;
    };

    Designs randomDesigns (juce::Random& random, double sampleRate)
    {
        const auto highest = (float) (0.45 * sampleRate);
        return { Coefficients::makeHighPass (sampleRate, juce::jmin (highest, 20.0f + 2000.0f * random.nextFloat())),
                 Coefficients::makeLowPass (sampleRate, juce::jmin (highest, 1000.0f + 19000.0f * random.nextFloat())) };
    }

    /** Plays the case through the framework's tank and the sections, or through our tank with
        the pair behind it: the same blocks, settings and designs. Each block has up to four
        redesigns at random frames (at times the first frame or two frames in a row); a third of
        the way in, the tank and the sections are cleared. */
    template <typename Tank, typename Filters, typename Run>
    juce::AudioBuffer<float> playWithFilters (Tank& tank, Filters& filters, const Case& c, Run&& runBlock)
    {
        const auto numFrames = (int) (0.3 * c.sampleRate);
        auto audio = makeSignal (numFrames);
        juce::Random random (11);
        tank.setSampleRate (c.sampleRate);
        auto cleared = false;

        for (int start = 0; start < numFrames;)
        {
            tank.setParameters (randomSettings<typename Tank::Parameters> (random));

            if (! cleared && start >= numFrames / 3)
            {
                tank.reset();
                filters.reset();
                cleared = true;
            }

            const auto length = juce::jmin (numFrames - start, c.blockLength != randomBlocks ? c.blockLength
                                                                                              : 1 + random.nextInt (4096));
            std::vector<std::pair<int, Designs>> redesigns;

            for (auto frame = random.nextInt (3) == 0 ? 0 : random.nextInt (length); frame < length && redesigns.size() < 4;
                 frame += random.nextBool() ? 1 : 1 + random.nextInt (length))
                redesigns.emplace_back (frame, randomDesigns (random, c.sampleRate));

            runBlock (audio.getWritePointer (0, start), audio.getWritePointer (1, start), length, redesigns);
            start += length;
        }

        return audio;
    }

    class ReverbTankWithFiltersBehind : public ::testing::TestWithParam<std::tuple<Kernel, double, int>>
    {
    };

    TEST_P (ReverbTankWithFiltersBehind, GivesTheFrameworksTankThenTheSectionsToTheBit)
    {
        const auto [kernel, sampleRate, blockLength] = GetParam();
        skipUnlessRunnable (kernel);
        const Case c { kernel, sampleRate, blockLength };

        juce::Reverb framework;
        testsupport::SeparateSections sections;
        const auto expected = playWithFilters (framework, sections, c, [&] (float* left, float* right, int length, const auto& redesigns)
        {
            framework.processStereo (left, right, length);
            auto done = 0;

            for (const auto& [frame, designs] : redesigns)
            {
                sections.processStereo (left + done, right + done, frame - done);
                sections.setDesigns (designs.highPass, designs.lowPass);
                done = frame;
            }

            sections.processStereo (left + done, right + done, length - done);
        });

        ReverbTank ours (kernel);
        torvalune::StereoFilterPair pair;
        const auto actual = playWithFilters (ours, pair, c, [&] (float* left, float* right, int length, const auto& redesigns)
        {
            std::vector<torvalune::filters::Redesign> ourRedesigns;

            for (const auto& [frame, designs] : redesigns)
                ourRedesigns.push_back ({ frame, torvalune::StereoFilterPair::designFor (designs.highPass, designs.lowPass) });

            ours.processStereo (left, right, left, right, length, pair.getSections(), ourRedesigns.data(), (int) ourRedesigns.size());
        });

        EXPECT_TRUE (sameBits (actual, expected));
    }

    // 1 kHz runs frame by frame only; 22.05 kHz has the shortest chunks that hold vectors.
    INSTANTIATE_TEST_SUITE_P (EveryKernel, ReverbTankWithFiltersBehind,
                              ::testing::Combine (::testing::Values (Kernel::portable, Kernel::sse2, Kernel::avx2),
                                                  ::testing::Values (1000.0, 22050.0, 48000.0, 96000.0),
                                                  ::testing::Values (1, 7, 64, 512, randomBlocks)),
                              caseName);

    //==============================================================================
    class ReverbTankKernels : public ::testing::TestWithParam<Kernel>
    {
    };

    std::string kernelName (const ::testing::TestParamInfo<Kernel>& param)
    {
        return ReverbTank::getName (param.param);
    }

    TEST_P (ReverbTankKernels, FollowsTheFrameworkThroughChangesOfRate)
    {
        skipUnlessRunnable (GetParam());

        juce::Reverb framework;
        ReverbTank ours (GetParam());

        // A tank made and played at its default rate first, then moved to others.
        for (const auto sampleRate : { 44100.0, 96000.0, 22050.0, 48000.0 })
        {
            const Case c { GetParam(), sampleRate, randomBlocks };
            ASSERT_TRUE (sameBits (play (ours, c), play (framework, c))) << sampleRate << " Hz";
        }
    }

    TEST_P (ReverbTankKernels, StartsAsTheFrameworkStarts)
    {
        skipUnlessRunnable (GetParam());

        // Neither rate nor settings given: 44.1 kHz and the default settings.
        juce::Reverb framework;
        ReverbTank ours (GetParam());
        auto expected = makeSignal (20000), actual = expected;

        framework.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), expected.getNumSamples());
        ours.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), actual.getNumSamples());
        EXPECT_TRUE (sameBits (actual, expected));
    }

    TEST_P (ReverbTankKernels, RunsUnderTheProcessorsFlushToZeroAsTheFrameworkDoes)
    {
        skipUnlessRunnable (GetParam());

        const juce::ScopedNoDenormals noDenormals;
        juce::Reverb framework;
        ReverbTank ours (GetParam());
        const Case c { GetParam(), 48000.0, randomBlocks };
        EXPECT_TRUE (sameBits (play (ours, c), play (framework, c)));
    }

    TEST_P (ReverbTankKernels, TurnsNonFiniteInputNonFiniteWhereTheFrameworkDoes)
    {
        skipUnlessRunnable (GetParam());

        // The processor clears the tank when its output stops being finite: ours has to stop at
        // the same frame, even if a NaN's bits may differ.
        for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            juce::Reverb framework;
            ReverbTank ours (GetParam());
            framework.setSampleRate (48000.0);
            ours.setSampleRate (48000.0);

            auto expected = testsupport::makeNoise (2, 4096);
            expected.setSample (1, 1000, bad);
            auto actual = expected;

            framework.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), expected.getNumSamples());
            ours.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), actual.getNumSamples());

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < expected.getNumSamples(); ++i)
                    ASSERT_EQ (std::isfinite (actual.getSample (channel, i)), std::isfinite (expected.getSample (channel, i)))
                        << bad << " in, channel " << channel << ", frame " << i;
        }
    }

    TEST_P (ReverbTankKernels, NeitherAllocatesNorLocksOutsideSetSampleRate)
    {
        skipUnlessRunnable (GetParam());

        if (! testsupport::isAvailable())
            GTEST_SKIP() << "the allocator belongs to the sanitizer runtime in this build";

        ReverbTank tank (GetParam());
        tank.setSampleRate (48000.0);
        auto audio = testsupport::makeNoise (2, 4096);
        juce::Random random (3);

        const testsupport::ScopedProbe probe;

        for (const auto length : { 4096, 1, 64, 1000 })
        {
            tank.setParameters (randomSettings<ReverbTank::Parameters> (random));
            tank.processStereo (audio.getWritePointer (0), audio.getWritePointer (1), length);
            tank.continueClearing (length);
            tank.reset();
        }

        EXPECT_EQ (probe.allocations(), 0);
        EXPECT_EQ (probe.locks(), 0);
    }

    INSTANTIATE_TEST_SUITE_P (EveryKernel, ReverbTankKernels,
                              ::testing::Values (Kernel::portable, Kernel::sse2, Kernel::avx2),
                              kernelName);

    //==============================================================================
    TEST (ReverbTankDispatch, ChoosesTheWidestKernelTheProcessorRuns)
    {
        const auto fastest = ReverbTank::fastestKernel();
        EXPECT_TRUE (ReverbTank::canRun (fastest));
        EXPECT_TRUE (ReverbTank::canRun (Kernel::portable));

       #if defined (__x86_64__)
        EXPECT_TRUE (ReverbTank::canRun (Kernel::sse2));
        EXPECT_EQ (fastest, __builtin_cpu_supports ("avx2") ? Kernel::avx2 : Kernel::sse2);
       #else
        EXPECT_EQ (fastest, Kernel::portable);
       #endif
    }
}
