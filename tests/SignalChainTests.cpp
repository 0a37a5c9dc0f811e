/*
 * Checks the reverb chain and the processor that runs it. The chain is compared bit for bit
 * against a reference built from the framework's reverb tank followed by textbook Butterworth
 * sections, and the processor is compared against a chain given the same settings. Every chain is
 * used in the same order: prepare with a rate, then setTargets, then process in blocks. The
 * remaining tests cover what a host can throw at the processor: odd channel counts, empty blocks,
 * block sizes larger than announced, re-preparing, reset, bypass, extreme or unusable rates and
 * non-finite samples.
 */
#include "TestSupport.h"

#include "dsp/ReverbChain.h"

#include <cmath>
#include <cstring>
#include <tuple>

using namespace testsupport;

namespace
{
    /** A second-order Butterworth section from the textbook bilinear-transform formulas, run in
        transposed direct form II in single precision, as the framework's IIR filter runs. */
    struct ReferenceSection
    {
        // Coefficients are already divided by a0, so the feedback terms a1 and a2 are used as they
        // stand; s1 and s2 are the two state values of the transposed form and start at zero.
        float b0, b1, b2, a1, a2;
        float s1 = 0.0f, s2 = 0.0f;

        // Written as single-precision values so that the whole design is computed in float, as the
        // section it is compared against computes it.
        static constexpr float pi = 3.14159274f;
        static constexpr float root2 = 1.41421354f;

        static ReferenceSection highPass (double sampleRate, float frequency)
        {
            // Prewarped frequency. For example, at 48 kHz and 12 kHz, n = tan(pi/4) = 1, c1 = 1/(2
            // + 1.414) ≈ 0.293, a1 = 0 and a2 = c1 · (2 − 1.414) ≈ 0.172.
            const auto n = std::tan (pi * frequency / (float) sampleRate);
            const auto c1 = 1.0f / (1.0f + root2 * n + n * n);
            return { c1, c1 * -2.0f, c1, c1 * 2.0f * (n * n - 1.0f), c1 * (1.0f - root2 * n + n * n) };
        }

        static ReferenceSection lowPass (double sampleRate, float frequency)
        {
            // The low-pass uses the reciprocal of the tangent, so the same denominator works; b1
            // turns positive and a1 changes sign compared with the high-pass.
            const auto n = 1.0f / std::tan (pi * frequency / (float) sampleRate);
            const auto c1 = 1.0f / (1.0f + root2 * n + n * n);
            return { c1, c1 * 2.0f, c1, c1 * 2.0f * (1.0f - n * n), c1 * (1.0f - root2 * n + n * n) };
        }

        float process (float x)
        {
            // The output uses the old s1. s1 is updated before s2, because it needs the old s2;
            // swapping these two lines would change every output from the second sample on.
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    /** Runs the buffer through the engine in place, in blocks of blockSize, as the processor does. */
    void processInBlocks (torvalune::ReverbChain& chain, juce::AudioBuffer<float>& buffer, int blockSize, int numInputChannels = 2)
    {
        // numInputChannels tells the chain whether the second channel carries real input.
        torvalune::forEachBlock (buffer, blockSize, [&] (juce::AudioBuffer<float>& block)
        {
            chain.process (block.getWritePointer (0), block.getWritePointer (1), block.getNumSamples(), numInputChannels);
        });
    }

    /** The chain computed from the framework's reverb tank and the reference sections. A mono input
        feeds both sides. */
    juce::AudioBuffer<float> referenceOutput (const torvalune::ChainSettings& settings, double sampleRate,
                                              const juce::AudioBuffer<float>& input, int numInputChannels)
    {
        const auto numSamples = input.getNumSamples();
        juce::AudioBuffer<float> dry (input);

        // A mono input has its left side copied over the right. Because the output starts from
        // this buffer, the dry part of the mix also carries the copied left side.
        if (numInputChannels == 1)
            dry.copyFrom (1, 0, dry, 0, 0, numSamples);

        juce::Reverb tank;
        tank.setSampleRate (sampleRate);
        // The tank gets the chain's own fixed wet and dry levels. The mix setting is applied only
        // after the filters, in the loop below.
        tank.setParameters ({ settings.roomSize, settings.damping, torvalune::ReverbChain::tankWetLevel,
                              torvalune::ReverbChain::tankDryLevel, settings.width, settings.freeze ? 1.0f : 0.0f });

        juce::AudioBuffer<float> wet (dry);
        tank.processStereo (wet.getWritePointer (0), wet.getWritePointer (1), numSamples);

        juce::AudioBuffer<float> output (dry);

        // Each channel gets freshly designed sections with zero state, and the designs never
        // change. So the chain, given its targets right after prepare, must start at them with no
        // glide for the outputs to match.
        for (int channel = 0; channel < 2; ++channel)
        {
            auto highPass = ReferenceSection::highPass (sampleRate, settings.highPass);
            auto lowPass = ReferenceSection::lowPass (sampleRate, settings.lowPass);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto filtered = lowPass.process (highPass.process (wet.getSample (channel, i)));
                // For example, with mix 0.35, a dry sample of 0.5 and a filtered one of 0.2, this
                // gives 0.65 · 0.5 + 0.35 · 0.2 = 0.395. The order of the float operations counts,
                // because the comparison is to the bit.
                output.setSample (channel, i, (1.0f - settings.mix) * dry.getSample (channel, i) + settings.mix * filtered);
            }
        }

        return output;
    }

    //                                       room   damp   width  freeze mix   highPass lowPass  bypass
    const torvalune::ChainSettings initial { 0.6f,  0.3f,  1.0f,  false, 0.2f, 20.0f,   20000.0f, false };

    // Takes the settings by value and returns the copy, so the shared initial settings stay
    // unchanged.
    torvalune::ChainSettings withMix (torvalune::ChainSettings settings, float mix)
    {
        settings.mix = mix;
        return settings;
    }

    /** A processor's parameters set to the settings, as a host or a control sets them. */
    void setParameters (juce::AudioProcessor& processor, const torvalune::ChainSettings& settings)
    {
        // Each value is given in the parameter's own units under its string id; freeze is passed
        // as 0 or 1.
        setParameter (processor, "room", settings.roomSize);
        setParameter (processor, "damp", settings.damping);
        setParameter (processor, "width", settings.width);
        setParameter (processor, "mix", settings.mix);
        setParameter (processor, "highpass", settings.highPass);
        setParameter (processor, "lowpass", settings.lowPass);
        setParameter (processor, "freeze", settings.freeze ? 1.0f : 0.0f);
    }
}

// Each case gets a fresh chain and half a second of noise, and must equal the reference exactly.
TEST (SignalChain, MatchesTheTankAndButterworthReference)
{
    struct Case { const char* what; double sampleRate; int numInputChannels, blockSize; torvalune::ChainSettings settings; };

    const Case cases[] = {
        { "wet only, 48 kHz",                48000.0, 2, 512, { 0.6f,  0.3f,  1.0f,  false, 1.0f,  20.0f,  20000.0f, false } },
        { "blended, 44.1 kHz",               44100.0, 2, 64,  { 0.9f,  0.15f, 1.0f,  false, 0.35f, 20.0f,  20000.0f, false } },
        { "narrow filters, odd blocks",      96000.0, 2, 37,  { 0.75f, 0.8f,  0.85f, false, 0.5f,  150.0f, 4000.0f,  false } },
        { "frozen",                          48000.0, 2, 256, { 0.85f, 0.05f, 0.3f,  true,  1.0f,  300.0f, 9000.0f,  false } },
        { "mono input, blended",             48000.0, 1, 512, { 0.3f,  0.5f,  0.7f,  false, 0.6f,  100.0f, 12000.0f, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        torvalune::ReverbChain chain;
        chain.prepare (c.sampleRate);
        chain.setTargets (c.settings);

        // Half a second: 24000 frames at 48 kHz.
        auto buffer = makeNoise (2, (int) c.sampleRate / 2);
        // The reference is computed from the untouched input before the chain overwrites the
        // buffer in place.
        const auto expected = referenceOutput (c.settings, c.sampleRate, buffer, c.numInputChannels);
        processInBlocks (chain, buffer, c.blockSize, c.numInputChannels);

        EXPECT_TRUE (identical (buffer, expected));
    }
}

TEST (SignalChain, TheProcessorRunsTheChainWithItsParametersValues)
{
    // Uncommon values in every field, so that a parameter that is dropped, swapped or mapped to
    // the wrong setting changes the output.
    const torvalune::ChainSettings unusual { 0.123f, 0.987f, 0.5f, true, 0.777f, 433.0f, 1001.0f, false };

    auto processor = makePreparedProcessor (44100.0, 128);
    setParameters (*processor, unusual);
    torvalune::ReverbChain chain;
    chain.prepare (44100.0);
    chain.setTargets (unusual);

    auto throughProcessor = makeNoise (2, 44100);
    auto throughChain = throughProcessor;
    // Both run in blocks of 128, the size the processor was prepared with.
    processInBlocks (*processor, throughProcessor, 128);
    processInBlocks (chain, throughChain, 128);

    EXPECT_TRUE (identical (throughProcessor, throughChain));
}

TEST (SignalChain, BlocksWithoutAStereoPairComeBackAsTheyCameAndChannelsPastThePairAreLeftAlone)
{
    // Only a host that ignores the layouts the processor accepts hands over such blocks.
    auto processor = makePreparedProcessor();
    // With the mix fully wet, a block that was processed at all would differ from its input.
    setParameter (*processor, "mix", 1.0f);

    auto single = makeNoise (1, 2048);
    const auto singleBefore = single;
    processInBlocks (*processor, single, 512);
    EXPECT_TRUE (identical (single, singleBefore));

    auto reference = makePreparedProcessor();
    setParameter (*reference, "mix", 1.0f);
    // The three-channel block is run through the processor that just handled the single channel.
    // Its first two channels must come out as the same noise does through a processor that never
    // saw that block.
    auto three = makeNoise (3, 2048, 5);
    auto pair = makeNoise (2, 2048, 5);
    processInBlocks (*processor, three, 512);
    processInBlocks (*reference, pair, 512);

    // memcmp compares raw bits, so even differences in sign of zero or in NaN payload would count.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (three.getReadPointer (channel), pair.getReadPointer (channel), sizeof (float) * 2048), 0);

    // Regenerating the noise with the same arguments gives back the third channel as it went in.
    EXPECT_EQ (std::memcmp (three.getReadPointer (2), makeNoise (3, 2048, 5).getReadPointer (2), sizeof (float) * 2048), 0);
}

TEST (SignalChain, SilenceAfterSoundLeavesNoSubnormalsOnTheOutput)
{
    // Subnormal values are slow to compute here and in every plug-in after this one; a tail dying
    // away must never leave them on the output.
    torvalune::ReverbChain chain;
    chain.prepare (48000.0);
    chain.setTargets (withMix (initial, 1.0f));

    auto sound = makeNoise (2, 48000);
    processInBlocks (chain, sound, 512);
    // Three seconds of silence after one second of noise, so the tail decays through the subnormal
    // range.
    auto tail = silence (2, 3 * 48000);
    processInBlocks (chain, tail, 512);

    int subnormals = 0;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < tail.getNumSamples(); ++i)
            subnormals += std::fpclassify (tail.getSample (channel, i)) == FP_SUBNORMAL ? 1 : 0;

    EXPECT_EQ (subnormals, 0);
}

TEST (SignalChain, MixZeroIsTheInputWhileTheTailBuildsUnderneath)
{
    auto dry = makePreparedProcessor();
    auto wet = makePreparedProcessor();
    setParameters (*dry, withMix (initial, 0.0f));
    setParameters (*wet, withMix (initial, 1.0f));

    auto input = makeNoise (2, 9600);
    const auto copy = input;
    auto wetInput = input;
    // At mix 0 the output must be the input to the bit, even though the tank keeps running.
    processInBlocks (*dry, input, 512);
    processInBlocks (*wet, wetInput, 512);
    EXPECT_TRUE (identical (input, copy));

    // Once the mix has moved up, the tail is the one that built up meanwhile.
    setParameter (*dry, "mix", 1.0f);
    auto ramp = silence (2, 960);
    auto wetRamp = silence (2, 960);
    // Two blocks of 480 give the mix room to move up before the tails are compared.
    processInBlocks (*dry, ramp, 480);
    processInBlocks (*wet, wetRamp, 480);

    auto dryTail = silence (2, 4800);
    auto wetTail = silence (2, 4800);
    processInBlocks (*dry, dryTail, 512);
    processInBlocks (*wet, wetTail, 512);

    // The tail must be audible; otherwise two silent buffers would pass the identity check
    // trivially.
    EXPECT_GT (peak (dryTail), 0.001f);
    EXPECT_TRUE (identical (dryTail, wetTail));
}

TEST (SignalChain, CutOffsGlideToTheSameSoundWhateverTheBlocks)
{
    // The cut-offs step every 32 frames from where their glide starts, wherever the blocks fall:
    // at a block's end, within one, or at a piece of a block longer than the wet path holds.
    const auto play = [] (int blockSize)
    {
        torvalune::ReverbChain chain;
        chain.prepare (48000.0);
        chain.setTargets (initial);
        auto audio = makeNoise (2, 12000);

        // The boundaries at 3001 and 7000 are not multiples of 32 or of most block sizes used
        // below, so the cut-off changes fall inside blocks.
        for (const auto& [from, to, highPass, lowPass] : { std::tuple { 0, 3001, 20.0f, 20000.0f },
                                                           std::tuple { 3001, 7000, 400.0f, 3000.0f },
                                                           std::tuple { 7000, 12000, 60.0f, 15000.0f } })
        {
            auto settings = initial;
            settings.highPass = highPass;
            settings.lowPass = lowPass;
            chain.setTargets (settings);

            // This buffer points into audio's own memory, so processing the part writes straight
            // into audio.
            juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), 2, from, to - from);
            processInBlocks (chain, part, blockSize);
        }

        return audio;
    };

    // Frame-by-frame blocks serve as the reference for the larger sizes.
    const auto expected = play (1);

    for (const auto blockSize : { 7, 32, 64, 512, 1500 })
        EXPECT_TRUE (identical (play (blockSize), expected)) << blockSize;
}

TEST (SignalChain, BlocksLongerThanAnnouncedGiveTheSameResultAsAnnouncedOnes)
{
    auto small = makePreparedProcessor (48000.0, 64);
    auto large = makePreparedProcessor (48000.0, 4096);
    small->setCurrentProgram (2);
    large->setCurrentProgram (2);

    auto a = makeNoise (2, 12000);
    auto b = a;
    // 3000-frame blocks are far beyond the 64 frames the small processor was told to expect.
    processInBlocks (*small, a, 3000);
    processInBlocks (*large, b, 3000);

    EXPECT_TRUE (identical (a, b));
}

TEST (SignalChain, EmptyBlocksChangeNothing)
{
    auto withEmpty = makePreparedProcessor();
    auto without = makePreparedProcessor();
    juce::MidiBuffer midi;

    // Zero-length blocks with zero to three channels, and a 256-frame block with no channels, must
    // leave the processor's state untouched.
    for (const auto channels : { 0, 1, 2, 3 })
    {
        juce::AudioBuffer<float> empty (channels, 0);
        withEmpty->processBlock (empty, midi);
    }

    juce::AudioBuffer<float> noChannels (0, 256);
    withEmpty->processBlock (noChannels, midi);

    auto a = makeNoise (2, 4800);
    auto b = a;
    // After the empty blocks, both processors must give identical output.
    processInBlocks (*withEmpty, a, 480);
    processInBlocks (*without, b, 480);

    EXPECT_TRUE (identical (a, b));
}

TEST (SignalChain, PrepareClearsTheTailAndFollowsTheNewRateButResetDoesNot)
{
    auto reprepared = makePreparedProcessor (44100.0, 512);
    auto fresh = makePreparedProcessor (96000.0, 512);
    setParameters (*reprepared, withMix (initial, 1.0f));
    setParameters (*fresh, withMix (initial, 1.0f));

    auto noise = makeNoise (2, 44100);
    processInBlocks (*reprepared, noise, 512);
    // The processor is moved to the new rate the way a host does it: rate details first, then
    // prepareToPlay.
    reprepared->setRateAndBufferSizeDetails (96000.0, 512);
    reprepared->prepareToPlay (96000.0, 512);

    auto a = makeNoise (2, 9600, 7);
    auto b = a;
    processInBlocks (*reprepared, a, 512);
    processInBlocks (*fresh, b, 512);
    // Matching a processor prepared only at 96 kHz shows that the 44.1 kHz tail is gone and the
    // new rate is in use.
    EXPECT_TRUE (identical (a, b));

    // A host reset alone leaves the tail ringing.
    fresh->reset();
    // After reset alone, silence must still carry the tail of the noise played before it.
    auto tail = silence (2, 4800);
    processInBlocks (*fresh, tail, 512);
    EXPECT_GT (peak (tail), 0.001f);
}

TEST (SignalChain, BackFromBypassAtAnyPointOfTheTanksClearItSoundsAsAfterAWholeClear)
{
    // Once bypass has engaged, the tank is cleared a part in each block: a bypass released before
    // that is through must sound as one released long after.
    constexpr double sampleRate = 96000.0;
    constexpr int blockSize = 64;
    // Rounded up, so the fade into bypass is over before the blocks counted as fully bypassed
    // begin.
    const auto fadeBlocks = (int) std::ceil (torvalune::ReverbChain::transitionSeconds * sampleRate / blockSize);

    const auto afterRelease = [&] (int blocksFullyBypassed)
    {
        torvalune::ReverbChain chain;
        chain.prepare (sampleRate);
        auto settings = withMix (initial, 1.0f);
        chain.setTargets (settings);
        auto sound = makeNoise (2, 48000);
        processInBlocks (chain, sound, blockSize);

        settings.bypass = true;
        chain.setTargets (settings);
        // Different noise (seed 3) plays while bypassed; it must not reach the tank.
        auto bypassed = makeNoise (2, (fadeBlocks + blocksFullyBypassed) * blockSize, 3);
        processInBlocks (chain, bypassed, blockSize);

        settings.bypass = false;
        chain.setTargets (settings);
        auto after = makeNoise (2, 9600, 7);
        processInBlocks (chain, after, blockSize);
        return after;
    };

    // A thousand blocks of full bypass serve as the reference for a release after a completed
    // clear.
    const auto longAfter = afterRelease (1000);

    for (const auto blocks : { 1, 2, 5, 10 })
        EXPECT_TRUE (identical (afterRelease (blocks), longAfter)) << blocks << " blocks fully bypassed";
}

TEST (SignalChain, StaysStableWhenTheLowPassIsAboveHalfTheSampleRate)
{
    // At these rates 20 kHz is at or above half the rate: 11025, 16000 and 20000 Hz.
    for (const auto sampleRate : { 22050.0, 32000.0, 40000.0 })
    {
        auto processor = makePreparedProcessor (sampleRate, 512);
        setParameter (*processor, "mix", 1.0f);
        setParameter (*processor, "lowpass", 20000.0f);

        auto buffer = makeNoise (2, (int) sampleRate * 5);
        processInBlocks (*processor, buffer, 512);

        // A bound of 4 is loose enough for a ringing tail but catches a filter that grows without
        // bound.
        EXPECT_LT (peak (buffer), 4.0f) << sampleRate;
    }
}

TEST (SignalChain, StaysStableWhenTheHighPassIsFarBelowTheSampleRate)
{
    // In single precision a 20 Hz design at these rates rounds a pole onto or outside the unit
    // circle; a square wave then grows without bound within a second.
    for (const auto sampleRate : { 368920.8, 371889.6, 500000.0, 768000.0 })
    {
        auto processor = makePreparedProcessor (sampleRate, 4096);
        setParameter (*processor, "mix", 1.0f);
        setParameter (*processor, "highpass", 20.0f);

        juce::AudioBuffer<float> square (2, (int) sampleRate);

        // A square wave that flips every 4096 frames, so each block holds one constant level.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < square.getNumSamples(); ++i)
                square.setSample (channel, i, (i / 4096) % 2 == 0 ? 1.0f : -1.0f);

        processInBlocks (*processor, square, 4096);

        EXPECT_LT (peak (square), 4.0f) << sampleRate << " Hz";
    }
}

TEST (SignalChain, UnusableSampleRatesPassAudioThrough)
{
    // Zero, negative, very low, NaN and very high rates; at each of them the processor must hand
    // the audio back unchanged.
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
    struct Case { int channel; float badValue; int position; };

    // Bad values on either channel, at the first, a middle and the last frame of a 512-frame
    // block.
    const Case cases[] = {
        { 1, std::numeric_limits<float>::quiet_NaN(), 0 },
        { 1, std::numeric_limits<float>::infinity(), 255 },
        { 1, -std::numeric_limits<float>::infinity(), 511 },
        { 0, std::numeric_limits<float>::quiet_NaN(), 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("channel " + juce::String (c.channel) + ", bad sample at " + juce::String (c.position));

        torvalune::ReverbChain chain;
        chain.prepare (48000.0);
        chain.setTargets (withMix (initial, 0.5f));

        auto poisoned = makeNoise (2, 512);
        poisoned.setSample (c.channel, c.position, c.badValue);
        // The whole 512-frame block, bad sample included, goes through as a single block.
        processInBlocks (chain, poisoned, 512);

        auto after = makeNoise (2, 9600, 3);
        processInBlocks (chain, after, 512);

        // The next 9600 frames of fresh noise must come out finite.
        EXPECT_TRUE (std::isfinite (peak (after)));

        // The reverb still works afterwards.
        chain.setTargets (withMix (initial, 1.0f));
        auto tail = silence (2, 4800);
        processInBlocks (chain, tail, 512);
        EXPECT_TRUE (std::isfinite (peak (tail)));
        // A tail above 0.001 shows that the chain recovered instead of simply falling silent.
        EXPECT_GT (peak (tail), 0.001f);
    }
}
