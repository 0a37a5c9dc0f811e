#include "TestSupport.h"

#include <cmath>

using namespace testsupport;

namespace
{
    /** A second-order Butterworth section from the textbook bilinear-transform formulas, run in
        transposed direct form II in single precision, as the framework's IIR filter runs. */
    struct ReferenceSection
    {
        float b0, b1, b2, a1, a2;
        float s1 = 0.0f, s2 = 0.0f;

        static constexpr float pi = 3.14159274f;
        static constexpr float root2 = 1.41421354f;

        static ReferenceSection highPass (double sampleRate, float frequency)
        {
            const auto n = std::tan (pi * frequency / (float) sampleRate);
            const auto c1 = 1.0f / (1.0f + root2 * n + n * n);
            return { c1, c1 * -2.0f, c1, c1 * 2.0f * (n * n - 1.0f), c1 * (1.0f - root2 * n + n * n) };
        }

        static ReferenceSection lowPass (double sampleRate, float frequency)
        {
            const auto n = 1.0f / std::tan (pi * frequency / (float) sampleRate);
            const auto c1 = 1.0f / (1.0f + root2 * n + n * n);
            return { c1, c1 * 2.0f, c1, c1 * 2.0f * (1.0f - n * n), c1 * (1.0f - root2 * n + n * n) };
        }

        float process (float x)
        {
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    struct Settings
    {
        float room = 0.6f, damp = 0.3f, width = 1.0f, mix = 0.2f, highpass = 20.0f, lowpass = 20000.0f;
        bool freeze = false;

        void applyTo (juce::AudioProcessor& processor) const
        {
            setParameter (processor, "room", room);
            setParameter (processor, "damp", damp);
            setParameter (processor, "width", width);
            setParameter (processor, "mix", mix);
            setParameter (processor, "highpass", highpass);
            setParameter (processor, "lowpass", lowpass);
            setParameter (processor, "freeze", freeze ? 1.0f : 0.0f);
        }
    };

    /** The chain computed from the framework's reverb tank and the reference sections, for
        settings as the processor holds them (after its parameters have snapped them). */
    juce::AudioBuffer<float> referenceOutput (juce::AudioProcessor& configured, double sampleRate,
                                              const juce::AudioBuffer<float>& input, int blockSize)
    {
        const auto room = parameterValue (configured, "room"), damp = parameterValue (configured, "damp");
        const auto width = parameterValue (configured, "width"), mix = parameterValue (configured, "mix");
        const auto highpass = parameterValue (configured, "highpass"), lowpass = parameterValue (configured, "lowpass");
        const auto freeze = parameterValue (configured, "freeze") > 0.5f ? 1.0f : 0.0f;

        const auto numChannels = input.getNumChannels();
        const auto numSamples = input.getNumSamples();
        juce::AudioBuffer<float> wet (input);

        if (numChannels <= 2)
        {
            juce::Reverb tank;
            tank.setSampleRate (sampleRate);
            tank.setParameters ({ room, damp, 0.33f, 0.4f, width, freeze });

            if (numChannels == 2)
                tank.processStereo (wet.getWritePointer (0), wet.getWritePointer (1), numSamples);
            else
                tank.processMono (wet.getWritePointer (0), numSamples);
        }

        std::vector<ReferenceSection> highPasses (2, ReferenceSection::highPass (sampleRate, highpass));
        std::vector<ReferenceSection> lowPasses (2, ReferenceSection::lowPass (sampleRate, lowpass));
        juce::AudioBuffer<float> output (input);

        // Channels after the first share one pair of sections, channel after channel within a block.
        for (int start = 0; start < numSamples; start += blockSize)
            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = start; i < juce::jmin (numSamples, start + blockSize); ++i)
                {
                    const auto pair = channel == 0 ? 0u : 1u;
                    const auto filtered = lowPasses[pair].process (highPasses[pair].process (wet.getSample (channel, i)));
                    output.setSample (channel, i, (1.0f - mix) * input.getSample (channel, i) + mix * filtered);
                }

        return output;
    }

}

TEST (SignalChain, MatchesTheTankAndButterworthReference)
{
    struct Case { const char* what; double sampleRate; int channels, blockSize; Settings settings; };

    const Case cases[] = {
        { "stereo, wet only, 48 kHz",        48000.0, 2, 512, { 0.6f, 0.3f, 1.0f, 1.0f, 20.0f, 20000.0f, false } },
        { "stereo, blended, 44.1 kHz",       44100.0, 2, 64,  { 0.9f, 0.15f, 1.0f, 0.35f, 20.0f, 20000.0f, false } },
        { "stereo, narrow filters, odd blocks", 96000.0, 2, 37, { 0.75f, 0.8f, 0.85f, 0.5f, 150.0f, 4000.0f, false } },
        { "stereo, frozen",                  48000.0, 2, 256, { 0.85f, 0.05f, 0.3f, 1.0f, 300.0f, 9000.0f, true } },
        { "mono, wet only",                  48000.0, 1, 512, { 0.3f, 0.5f, 0.7f, 1.0f, 100.0f, 12000.0f, false } },
        { "three channels skip the tank",    48000.0, 3, 100, { 0.3f, 0.5f, 0.7f, 0.6f, 100.0f, 12000.0f, false } },
        { "six channels share the right pair", 44100.0, 6, 128, { 0.3f, 0.5f, 0.7f, 1.0f, 500.0f, 2000.0f, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        auto processor = makePreparedProcessor (c.sampleRate, c.blockSize);
        c.settings.applyTo (*processor);

        auto buffer = makeNoise (c.channels, (int) c.sampleRate / 2);
        const auto expected = referenceOutput (*processor, c.sampleRate, buffer, c.blockSize);
        processInBlocks (*processor, buffer, c.blockSize);

        EXPECT_TRUE (identical (buffer, expected));
    }
}

TEST (SignalChain, SilenceAfterSoundLeavesNoSubnormalsOnTheOutput)
{
    // Without the tank in the way the filters, fed exact zeros, would settle on a cycle of
    // subnormal values: slow to compute here and in every plug-in after this one.
    for (const auto channels : { 1, 2, 3 })
    {
        auto processor = makePreparedProcessor (48000.0, 512);
        setParameter (*processor, "mix", 1.0f);

        auto sound = makeNoise (channels, 48000);
        processInBlocks (*processor, sound, 512);
        auto tail = silence (channels, 3 * 48000);
        processInBlocks (*processor, tail, 512);

        int subnormals = 0;

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < tail.getNumSamples(); ++i)
                subnormals += std::fpclassify (tail.getSample (channel, i)) == FP_SUBNORMAL ? 1 : 0;

        EXPECT_EQ (subnormals, 0) << channels << " channels";
    }
}

TEST (SignalChain, MixZeroIsTheInputWhileTheTailBuildsUnderneath)
{
    Settings dryOnly;
    dryOnly.mix = 0.0f;
    Settings wetOnly;
    wetOnly.mix = 1.0f;

    auto dry = makePreparedProcessor();
    auto wet = makePreparedProcessor();
    dryOnly.applyTo (*dry);
    wetOnly.applyTo (*wet);

    auto input = makeNoise (2, 9600);
    const auto copy = input;
    auto wetInput = input;
    processInBlocks (*dry, input, 512);
    processInBlocks (*wet, wetInput, 512);
    EXPECT_TRUE (identical (input, copy));

    // Once the mix has moved up, the tail is the one that built up meanwhile.
    setParameter (*dry, "mix", 1.0f);
    auto ramp = silence (2, 960);
    auto wetRamp = silence (2, 960);
    processInBlocks (*dry, ramp, 480);
    processInBlocks (*wet, wetRamp, 480);

    auto dryTail = silence (2, 4800);
    auto wetTail = silence (2, 4800);
    processInBlocks (*dry, dryTail, 512);
    processInBlocks (*wet, wetTail, 512);

    EXPECT_GT (peak (dryTail), 0.001f);
    EXPECT_TRUE (identical (dryTail, wetTail));
}

TEST (SignalChain, BlocksLongerThanAnnouncedGiveTheSameResultAsAnnouncedOnes)
{
    for (const auto channels : { 1, 2, 3 })
    {
        auto small = makePreparedProcessor (48000.0, 64);
        auto large = makePreparedProcessor (48000.0, 4096);
        small->setCurrentProgram (2);
        large->setCurrentProgram (2);

        auto a = makeNoise (channels, 12000);
        auto b = a;
        processInBlocks (*small, a, 3000);
        processInBlocks (*large, b, 3000);

        EXPECT_TRUE (identical (a, b)) << channels << " channels";
    }
}

TEST (SignalChain, EmptyBlocksChangeNothing)
{
    auto withEmpty = makePreparedProcessor();
    auto without = makePreparedProcessor();
    juce::MidiBuffer midi;

    for (const auto channels : { 0, 1, 2, 3 })
    {
        juce::AudioBuffer<float> empty (channels, 0);
        withEmpty->processBlock (empty, midi);
    }

    juce::AudioBuffer<float> noChannels (0, 256);
    withEmpty->processBlock (noChannels, midi);

    auto a = makeNoise (2, 4800);
    auto b = a;
    processInBlocks (*withEmpty, a, 480);
    processInBlocks (*without, b, 480);

    EXPECT_TRUE (identical (a, b));
}

TEST (SignalChain, PrepareClearsTheTailAndFollowsTheNewRateButResetDoesNot)
{
    Settings settings;
    settings.mix = 1.0f;

    auto reprepared = makePreparedProcessor (44100.0, 512);
    auto fresh = makePreparedProcessor (96000.0, 512);
    settings.applyTo (*reprepared);
    settings.applyTo (*fresh);

    auto noise = makeNoise (2, 44100);
    processInBlocks (*reprepared, noise, 512);
    reprepared->setRateAndBufferSizeDetails (96000.0, 512);
    reprepared->prepareToPlay (96000.0, 512);

    auto a = makeNoise (2, 9600, 7);
    auto b = a;
    processInBlocks (*reprepared, a, 512);
    processInBlocks (*fresh, b, 512);
    EXPECT_TRUE (identical (a, b));

    // A host reset alone leaves the tail ringing.
    fresh->reset();
    auto tail = silence (2, 4800);
    processInBlocks (*fresh, tail, 512);
    EXPECT_GT (peak (tail), 0.001f);
}

TEST (SignalChain, StaysStableWhenTheLowPassIsAboveHalfTheSampleRate)
{
    for (const auto sampleRate : { 22050.0, 32000.0, 40000.0 })
    {
        auto processor = makePreparedProcessor (sampleRate, 512);
        setParameter (*processor, "mix", 1.0f);
        setParameter (*processor, "lowpass", 20000.0f);

        auto buffer = makeNoise (2, (int) sampleRate * 5);
        processInBlocks (*processor, buffer, 512);

        EXPECT_LT (peak (buffer), 4.0f) << sampleRate;
    }
}

TEST (SignalChain, StaysStableWhenTheHighPassIsFarBelowTheSampleRate)
{
    // In single precision a 20 Hz design at these rates rounds a pole onto or outside the unit
    // circle; a square wave then grows without bound within a second.
    for (const auto sampleRate : { 368920.8, 371889.6, 500000.0, 768000.0 })
    {
        for (const auto channels : { 2, 3 })
        {
            auto processor = makePreparedProcessor (sampleRate, 4096);
            setParameter (*processor, "mix", 1.0f);
            setParameter (*processor, "highpass", 20.0f);

            juce::AudioBuffer<float> square (channels, (int) sampleRate);

            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < square.getNumSamples(); ++i)
                    square.setSample (channel, i, (i / 4096) % 2 == 0 ? 1.0f : -1.0f);

            processInBlocks (*processor, square, 4096);

            EXPECT_LT (peak (square), 4.0f) << sampleRate << " Hz, " << channels << " channels";
        }
    }
}

TEST (SignalChain, UnusableSampleRatesPassAudioThrough)
{
    for (const auto sampleRate : { 0.0, -48000.0, 100.0, std::numeric_limits<double>::quiet_NaN(), 1.0e9 })
    {
        auto processor = makePreparedProcessor (sampleRate, 512);
        auto buffer = makeNoise (2, 2048);
        const auto copy = buffer;

        processInBlocks (*processor, buffer, 512);

        EXPECT_TRUE (identical (buffer, copy)) << sampleRate;
    }
}

TEST (SignalChain, ANonFiniteSampleDoesNotPoisonLaterBlocks)
{
    struct Case { int channels; float badValue; int position; };

    const Case cases[] = {
        { 2, std::numeric_limits<float>::quiet_NaN(), 0 },
        { 2, std::numeric_limits<float>::infinity(), 255 },
        { 2, -std::numeric_limits<float>::infinity(), 511 },
        { 1, std::numeric_limits<float>::quiet_NaN(), 100 },
        { 3, std::numeric_limits<float>::quiet_NaN(), 511 },
    };

    for (const auto& c : cases)
    {
        auto processor = makePreparedProcessor (48000.0, 512);
        setParameter (*processor, "mix", 0.5f);

        auto poisoned = makeNoise (c.channels, 512);
        poisoned.setSample (c.channels - 1, c.position, c.badValue);
        processInBlocks (*processor, poisoned, 512);

        auto after = makeNoise (c.channels, 9600, 3);
        processInBlocks (*processor, after, 512);

        EXPECT_TRUE (std::isfinite (peak (after))) << c.channels << " channels, bad sample at " << c.position;

        // The reverb still works afterwards.
        setParameter (*processor, "mix", 1.0f);
        auto tail = silence (c.channels, 4800);
        processInBlocks (*processor, tail, 512);
        EXPECT_TRUE (std::isfinite (peak (tail)));
        EXPECT_GT (peak (tail), c.channels <= 2 ? 0.001f : 0.0f) << c.channels << " channels";
    }
}
