#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

/*  How audible a change of settings is. A steady 220 Hz sine (peak 0.5) plays through the plug-in
    at 48 kHz in 512-frame blocks, with the low-pass at 1 kHz so that the steady output is smooth,
    and one setting changes at a block boundary. A jump in the output's level or slope shows as a
    spike in its second difference; the figure is the largest second difference in the 43 ms
    after the change against the largest in the steady second before it and the steady second
    after it. The in-process tests and the host tests play the same changes. */
namespace testsupport
{
    struct SettingChange
    {
        const char* name;
        const char* parameterName;   // as the host shows it; nullptr for the host's own bypass switch
        const char* before;          // text typed into the parameter before the first block
        const char* after;           // typed at the block boundary
    };

    inline const std::vector<SettingChange>& settingChanges()
    {
        static const std::vector<SettingChange> table
        {
            { "DryWetUp",          "Dry/Wet",   "0.2",  "1.0" },
            { "DryWetDown",        "Dry/Wet",   "1.0",  "0.0" },
            { "BypassOn",          "Bypass",    "Off",  "On" },
            { "BypassOff",         "Bypass",    "On",   "Off" },
            { "LowPassDown",       "Low Pass",  "4000", "1000" },
            { "HighPassUp",        "High Pass", "20",   "500" },
            { "RoomSizeUp",        "Room Size", "0.3",  "0.9" },
            { "FreezeOn",          "Freeze",    "Off",  "On" },
            { "HostBypassOn",      nullptr,     "Off",  "On" },
            { "HostBypassOff",     nullptr,     "On",   "Off" },
        };

        return table;
    }

    inline void PrintTo (const SettingChange& change, std::ostream* os)    { *os << change.name; }

    namespace clickmeasure
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 512;
        constexpr int changeBlock = 188;                        // about 2 s in
        constexpr int changeAt = changeBlock * blockSize;
        constexpr int oneSecond = (int) sampleRate;
        constexpr int afterChange = (int) (0.043 * sampleRate);
        constexpr int numBlocks = changeBlock + (2 * oneSecond) / blockSize + 2;

        /** Types the text into the parameter with this name, as a user would into a host's
            field: ours rather than a host's own bypass switch of the same name, which in VST3 our
            Bypass is. */
        inline void typeValue (juce::AudioProcessor& processor, const juce::String& name, const juce::String& text)
        {
            juce::AudioProcessorParameter* found = nullptr;

            for (auto* parameter : processor.getParameters())
                if (parameter->getName (100) == name && (found == nullptr || found == processor.getBypassParameter()))
                    found = parameter;

            if (found == nullptr)
                ADD_FAILURE() << "no parameter " << name;
            else
                found->setValueNotifyingHost (found->getValueForText (text));
        }

        /** Plays the sine through processBlock (which gets each block and whether the change has
            happened), after calling change just before the block at the boundary. */
        template <typename ProcessBlock, typename Change>
        juce::AudioBuffer<float> playThroughChange (ProcessBlock&& processBlock, Change&& change)
        {
            juce::AudioBuffer<float> audio (2, numBlocks * blockSize);

            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const auto sine = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / sampleRate));
                audio.setSample (0, i, sine);
                audio.setSample (1, i, sine);
            }

            for (int block = 0; block < numBlocks; ++block)
            {
                if (block == changeBlock)
                    change();

                juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
                processBlock (view, block >= changeBlock);
            }

            return audio;
        }

        /** Over the second differences centred on the samples from start to end (exclusive). */
        inline float largestSecondDifference (const juce::AudioBuffer<float>& audio, int start, int end)
        {
            auto largest = 0.0f;

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            {
                const auto* x = audio.getReadPointer (channel);

                for (int i = juce::jmax (1, start); i < juce::jmin (end, audio.getNumSamples() - 1); ++i)
                    largest = juce::jmax (largest, std::abs (x[i + 1] - 2.0f * x[i] + x[i - 1]));
            }

            return largest;
        }

        /** How far, in dB, the output just after the change rises above its steady states. The
            second difference centred on the last sample before the change already sees the first
            one after it, so it counts as part of the change. */
        inline float riseAfterChange (const juce::AudioBuffer<float>& output)
        {
            const auto steady = juce::jmax (largestSecondDifference (output, changeAt - oneSecond, changeAt - 1),
                                            largestSecondDifference (output, changeAt + oneSecond, changeAt + 2 * oneSecond));
            const auto transition = largestSecondDifference (output, changeAt - 1, changeAt + afterChange);
            return juce::Decibels::gainToDecibels (transition / steady, -200.0f);
        }

        /** A change is inaudible when the output right after it bends at most twice as sharply as
            it does when steady. A jump in level reads 30 to 60 dB here; a 20 ms linear ramp across
            the whole Dry/Wet range bends the output's slope where it starts, by 1/960 of the
            difference between wet and dry a sample, which reads about 3 dB. */
        inline ::testing::AssertionResult isClickFree (const juce::AudioBuffer<float>& output)
        {
            const auto rise = riseAfterChange (output);

            if (! std::isfinite (rise) || rise > 6.0f)
                return ::testing::AssertionFailure() << "the output rises " << rise << " dB above its steady state after the change";

            return ::testing::AssertionSuccess() << "rise " << rise << " dB";
        }
    }
}
