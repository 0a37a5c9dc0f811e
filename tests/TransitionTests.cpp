#include "ClickMeasure.h"
#include "TestSupport.h"

#include <cmath>

using namespace testsupport;

namespace
{
    /** Plays the change through a processor; the host's own bypass switch reaches it as
        processBlockBypassed, as the plug-in wrappers deliver it. */
    juce::AudioBuffer<float> playChange (const SettingChange& change)
    {
        auto processor = makePreparedProcessor (clickmeasure::sampleRate, clickmeasure::blockSize);
        clickmeasure::typeValue (*processor, "Low Pass", "1000");

        const auto isHostBypass = change.parameterName == nullptr;

        if (! isHostBypass)
            clickmeasure::typeValue (*processor, change.parameterName, change.before);

        const auto hostBypassed = [&] (bool changed) { return isHostBypass && juce::String (changed ? change.after : change.before) == "On"; };

        return clickmeasure::playThroughChange (
            [&] (juce::AudioBuffer<float>& block, bool changed)
            {
                juce::MidiBuffer midi;

                if (hostBypassed (changed))
                    processor->processBlockBypassed (block, midi);
                else
                    processor->processBlock (block, midi);
            },
            [&]
            {
                if (! isHostBypass)
                    clickmeasure::typeValue (*processor, change.parameterName, change.after);
            });
    }

    class SettingChanges : public ::testing::TestWithParam<SettingChange> {};
}

TEST_P (SettingChanges, DoNotClick)
{
    EXPECT_TRUE (clickmeasure::isClickFree (playChange (GetParam())));
}

INSTANTIATE_TEST_SUITE_P (Transitions, SettingChanges, ::testing::ValuesIn (settingChanges()),
                          [] (const auto& change) { return std::string (change.param.name); });

TEST (Transitions, MixMovesLinearlyOverTwentyMillisecondsAndRestartsFromWhereItIs)
{
    // The wet path does not depend on the mix, so a processor at mix 1 shows it (w), and the
    // wet share m of any output y follows from y = (1 - m) x + m w.
    constexpr int blockSize = 480, ramp = 960;    // 20 ms at 48 kHz
    auto moving = makePreparedProcessor (48000.0, blockSize);
    auto wetOnly = makePreparedProcessor (48000.0, blockSize);
    setParameter (*moving, "mix", 0.0f);
    setParameter (*wetOnly, "mix", 1.0f);

    const auto input = makeNoise (2, 20 * blockSize);
    auto output = input;
    auto wet = input;
    juce::MidiBuffer midi;

    for (int block = 0; block < 20; ++block)
    {
        if (block == 4)
            setParameter (*moving, "mix", 1.0f);

        if (block == 5)                             // halfway up the ramp
            setParameter (*moving, "mix", 0.25f);

        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
        juce::AudioBuffer<float> wetView (wet.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
        moving->processBlock (view, midi);
        wetOnly->processBlock (wetView, midi);
    }

    const auto wetShareAt = [&] (int i)
    {
        const auto x = input.getSample (0, i), w = wet.getSample (0, i);
        return (output.getSample (0, i) - x) / (w - x);
    };

    // Up from 0 by 1/960 a sample for half a block, then from 0.5 down to 0.25 over a new 20 ms.
    const int up = 4 * blockSize, down = 5 * blockSize;
    const auto halfway = (float) blockSize / ramp;

    for (int i = 0; i < 16 * blockSize; ++i)
    {
        // Where wet and dry nearly meet, their difference says nothing about the share.
        if (std::abs (wet.getSample (0, i) - input.getSample (0, i)) < 0.01f)
            continue;

        const auto expected = i < up   ? 0.0f
                            : i < down ? (float) (i - up + 1) / ramp
                            : i < down + ramp ? halfway + (0.25f - halfway) * (float) (i - down + 1) / ramp
                                              : 0.25f;
        ASSERT_NEAR (wetShareAt (i), expected, 2.0e-3f) << "sample " << i;
    }
}

TEST (Transitions, CutOffsGlideToTheirNewValuesAndArriveExactly)
{
    // Against a processor that had the new cut-offs all along: different while the glide runs,
    // the same to the bit once the old filter state has died away behind it (the rounding of two
    // states that once differed takes seconds to fall into step at low cut-offs), which only
    // coefficients exactly those of the new cut-off can give.
    struct Case { const char* id; float from, to; };

    for (const auto& c : { Case { "lowpass", 4000.0f, 1000.0f }, Case { "highpass", 20.0f, 500.0f }, Case { "highpass", 500.0f, 60.0f } })
    {
        auto gliding = makePreparedProcessor (48000.0, 256);
        auto arrived = makePreparedProcessor (48000.0, 256);
        setParameter (*gliding, "mix", 1.0f);
        setParameter (*arrived, "mix", 1.0f);
        setParameter (*gliding, c.id, c.from);
        setParameter (*arrived, c.id, c.to);

        auto a = makeNoise (2, 256);
        auto b = a;
        processInBlocks (*gliding, a, 256);
        processInBlocks (*arrived, b, 256);

        setParameter (*gliding, c.id, c.to);
        a = makeNoise (2, 4 * 48000, 5);
        b = a;
        processInBlocks (*gliding, a, 256);
        processInBlocks (*arrived, b, 256);

        const auto differenceAt = [&] (int i) { return std::abs (a.getSample (0, i) - b.getSample (0, i)); };
        EXPECT_GT (differenceAt (480), 1.0e-4f) << c.id << ": no glide, 10 ms after the change";

        juce::AudioBuffer<float> lastSecondA (a.getArrayOfWritePointers(), 2, 3 * 48000, 48000);
        juce::AudioBuffer<float> lastSecondB (b.getArrayOfWritePointers(), 2, 3 * 48000, 48000);
        EXPECT_TRUE (identical (lastSecondA, lastSecondB)) << c.id << " " << c.from << " to " << c.to;
    }
}

TEST (Transitions, BypassFadesOutThenPassesTheInputUntouched)
{
    for (const auto hostBypass : { false, true })
    {
        auto processor = makePreparedProcessor (48000.0, 512);
        processor->setCurrentProgram (2);
        setParameter (*processor, "mix", 1.0f);

        auto sound = makeNoise (2, 4800);
        processInBlocks (*processor, sound, 512);

        juce::MidiBuffer midi;
        const auto process = [&] (juce::AudioBuffer<float>& block)
        {
            if (hostBypass)
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);
        };

        if (! hostBypass)
            setParameter (*processor, "bypass", 1.0f);

        // The first 20 ms still carry the fading wet path.
        auto fading = makeNoise (2, 960, 2);
        const auto fadingInput = fading;
        process (fading);
        EXPECT_FALSE (identical (fading, fadingInput));

        for (const auto length : { 0, 1, 17, 512, 5000 })
        {
            auto input = makeNoise (2, length, length);
            const auto copy = input;
            process (input);
            EXPECT_TRUE (identical (input, copy)) << length << " frames, host bypass " << hostBypass;
        }
    }
}

TEST (Transitions, BypassLeavesNoStaleTail)
{
    // Large Hall rings for seconds; ten seconds bypassed, then back: the tail of what played
    // before the bypass must not return.
    for (const auto hostBypass : { false, true })
    {
        auto processor = makePreparedProcessor (48000.0, 512);
        processor->setCurrentProgram (2);

        auto sound = makeNoise (2, 48000);
        processInBlocks (*processor, sound, 512);

        juce::MidiBuffer midi;
        setParameter (*processor, "bypass", hostBypass ? 0.0f : 1.0f);

        for (int block = 0; block < 10 * 48000 / 512; ++block)
        {
            auto quiet = silence (2, 512);

            if (hostBypass)
                processor->processBlockBypassed (quiet, midi);
            else
                processor->processBlock (quiet, midi);
        }

        setParameter (*processor, "bypass", 0.0f);
        auto after = silence (2, 48000);
        processInBlocks (*processor, after, 512);

        EXPECT_LT (peak (after), juce::Decibels::decibelsToGain (-100.0f, -200.0f)) << "host bypass " << hostBypass;
    }
}

TEST (Transitions, MonoInputFeedsBothSidesWhateverTheFrameworkLeavesInTheOtherChannel)
{
    // The same mono signal, duplicated on both channels of a stereo layout, is the reference.
    const auto mono = makeNoise (1, 24 * 512, 4);
    juce::AudioBuffer<float> duplicated (2, mono.getNumSamples());
    duplicated.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    duplicated.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());

    auto stereoProcessor = makePreparedProcessor();
    stereoProcessor->setCurrentProgram (2);
    auto expected = duplicated;
    processInBlocks (*stereoProcessor, expected, 512);

    enum class Junk { random, previousOutput };

    for (const auto junk : { Junk::random, Junk::previousOutput })
    {
        auto processor = std::make_unique<TorvaluneAudioProcessor>();
        ASSERT_TRUE (processor->setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() } }));
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        processor->setCurrentProgram (2);

        juce::Random random (9);
        juce::AudioBuffer<float> output (2, mono.getNumSamples());
        juce::MidiBuffer midi;

        for (int start = 0; start < mono.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 512);
            block.copyFrom (0, 0, mono, 0, start, 512);

            for (int i = 0; i < 512; ++i)
                block.setSample (1, i, junk == Junk::random ? random.nextFloat() * 2.0f - 1.0f
                                                            : (start > 0 ? output.getSample (1, start - 512 + i) : 0.3f));

            processor->processBlock (block, midi);
        }

        EXPECT_TRUE (identical (output, expected));
    }
}

TEST (Transitions, WithoutAnInputTheInputIsSilence)
{
    auto processor = std::make_unique<TorvaluneAudioProcessor>();
    ASSERT_TRUE (processor->setBusesLayout ({ { juce::AudioChannelSet::disabled() }, { juce::AudioChannelSet::stereo() } }));
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    auto junk = makeNoise (2, 4 * 512);
    processInBlocks (*processor, junk, 512);

    EXPECT_TRUE (identical (junk, silence (2, 4 * 512)));
}

TEST (Transitions, NonFiniteParameterValuesLeaveTheLastFiniteOneInUse)
{
    constexpr float badValues[] { std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity() };

    for (int index = 0; index < 8; ++index)
    {
        for (const auto badValue : badValues)
        {
            auto hit = makePreparedProcessor();
            auto untouched = makePreparedProcessor();

            for (auto* processor : { hit.get(), untouched.get() })
            {
                processor->setCurrentProgram (3);
                setParameter (*processor, "lowpass", 9000.0f);
            }

            auto a = makeNoise (2, 2048);
            auto b = a;
            processInBlocks (*hit, a, 512);
            processInBlocks (*untouched, b, 512);

            // Through the parameter object, as a host's value reaches it; infinities are clamped
            // to the range there, NaN gets through.
            auto* parameter = hit->getParameters()[index];
            parameter->setValueNotifyingHost (badValue);
            const auto heldNaN = std::isnan (parameter->getValue());

            a = makeNoise (2, 9600, 6);
            b = a;
            processInBlocks (*hit, a, 512);
            processInBlocks (*untouched, b, 512);

            EXPECT_TRUE (std::isfinite (peak (a))) << parameter->getName (100) << " = " << badValue;

            if (heldNaN)
            {
                EXPECT_TRUE (identical (a, b)) << parameter->getName (100) << " = " << badValue;
            }
        }
    }
}
