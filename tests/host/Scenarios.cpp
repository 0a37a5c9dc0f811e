/*
 * Defines what both the host tests and the reference renderer play: the named scenarios, the block
 * patterns, a deterministic test signal, and render, which drives any juce::AudioProcessor through
 * them. render prepares for the pattern's largest block and selects the scenario's program. It
 * then passes one block of silence and types the start values. Next it feeds the signal in place,
 * in views whose sizes cycle through the pattern, and types the halfway values once, before the
 * first block that starts at or past the middle. Parameters are found by the name the host shows,
 * through findParameter.
 */
#include "Scenarios.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace hosttest
{
    namespace
    {
        // Converts each text through the parameter's own getValueForText, as a host's text field
        // would. An unknown name fires the assertion in debug builds and is skipped otherwise.
        void type (juce::AudioProcessor& processor, const std::vector<TypedValue>& values)
        {
            for (const auto& value : values)
            {
                auto* parameter = findParameter (processor, value.parameterName);
                jassert (parameter != nullptr);

                if (parameter != nullptr)
                    parameter->setValueNotifyingHost (parameter->getValueForText (value.text));
            }
        }
    }

    const std::vector<Scenario>& scenarios()
    {
        // A function-local static is built once on first use and keeps the same addresses
        // afterwards, so pointers into it stay valid.
        static const std::vector<Scenario> table
        {
            { "InitAsLoaded",         "Init",       {},
                                                    {} },
            { "LargeHallWithEdits",   "Large Hall", { { "Dry/Wet", "0.5" }, { "High Pass", "117" }, { "Low Pass", "2885" } },
                                                    { { "Room Size", "0.3" }, { "Stereo Width", "0.25" } } },
            { "ShimmerFreezeRelease", "Shimmer",    { { "Damping", "0.7" } },
                                                    { { "Freeze", "0" }, { "Dry/Wet", "1" } } },
            { "DarkSpaceBypassed",    "Dark Space", { { "Low Pass", "1234" } },
                                                    { { "Bypass", "1" } } },
        };

        return table;
    }

    const std::vector<BlockPattern>& blockPatterns()
    {
        // "Changing" mixes sizes down to a single frame and odd lengths, so block boundaries fall
        // unevenly; render prepares for its largest, 512.
        static const std::vector<BlockPattern> table
        {
            { "Blocks64",  { 64 } },
            { "Blocks512", { 512 } },
            { "Changing",  { 512, 64, 300, 1, 512, 37 } },
        };

        return table;
    }

    juce::AudioBuffer<float> makeTestSignal (double sampleRate)
    {
        // At 48000 Hz: 96000 samples in all, the burst ends at 4800, the tones at 48000, and
        // clicks come every 12000; the second second stays silent from clear().
        const auto length = (int) (2.0 * sampleRate);
        const auto burstEnd = (int) (0.1 * sampleRate);
        const auto tonesEnd = (int) (1.0 * sampleRate);
        const auto clickSpacing = (int) (0.25 * sampleRate);
        const std::array<double, 2> toneFrequencies { 440.0, 660.0 };

        juce::AudioBuffer<float> signal (2, length);
        signal.clear();
        // A fixed seed gives the same noise on every run and in both programs, so their outputs
        // can be compared sample for sample.
        juce::Random random (20240611);

        for (int channel = 0; channel < 2; ++channel)
        {
            auto* samples = signal.getWritePointer (channel);

            for (int i = 0; i < tonesEnd; ++i)
            {
                // The burst is uniform noise in [-0.25, 0.25); after it each channel carries its
                // own tone, 440 Hz on the left and 660 Hz on the right.
                if (i < burstEnd)
                    samples[i] = 0.5f * (random.nextFloat() - 0.5f);
                else
                    samples[i] = (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * toneFrequencies[(size_t) channel] * i / sampleRate));

                // Clicks fall midway between spacing points: at 48000 Hz on samples 6000, 18000,
                // 30000 and 42000, +0.9 on the left and -0.9 on the right, overwriting the tone
                // there.
                if (i % clickSpacing == clickSpacing / 2)
                    samples[i] = channel == 0 ? 0.9f : -0.9f;
            }
        }

        return signal;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
    {
        // A host's bypass switch of its own (LV2's enabled port) can share our Bypass's name; in
        // VST3 our Bypass is the host's switch, and the only parameter of that name.
        juce::AudioProcessorParameter* hostsOwn = nullptr;

        // The first match that is not the host's bypass switch returns at once, so ours wins even
        // when the host's switch is listed earlier. The host's own switch is returned only when
        // nothing else matches, and null when there is no match at all.
        for (auto* parameter : processor.getParameters())
        {
            if (parameter->getName (1024) != name)
                continue;

            if (parameter != processor.getBypassParameter())
                return parameter;

            hostsOwn = parameter;
        }

        return hostsOwn;
    }

    // Returns the first program whose name matches exactly.
    int findProgram (juce::AudioProcessor& processor, const juce::String& name)
    {
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            if (processor.getProgramName (i) == name)
                return i;

        return -1;
    }

    juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const Scenario& scenario,
                                     const BlockPattern& pattern, double sampleRate)
    {
        // The pattern must hold at least one block size; the largest becomes the block size the
        // processor is prepared for.
        const auto maximumBlockSize = *std::max_element (pattern.blockSizes.begin(), pattern.blockSizes.end());
        processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        processor.prepareToPlay (sampleRate, maximumBlockSize);

        juce::MidiBuffer midi;
        // The silent block uses the pattern's first size, which never exceeds the prepared
        // maximum.
        juce::AudioBuffer<float> silence (2, pattern.blockSizes.front());
        silence.clear();

        // An unknown program name yields -1, which is passed on unchanged.
        processor.setCurrentProgram (findProgram (processor, scenario.programName));
        processor.processBlock (silence, midi);
        type (processor, scenario.atStart);

        auto signal = makeTestSignal (sampleRate);
        const auto length = signal.getNumSamples();
        auto automated = false;

        for (int start = 0, block = 0; start < length; ++block)
        {
            // With Blocks512 at 48000 Hz the middle is 48000: the block starting at 47616 is still
            // before it, so the halfway values land before the block at 48128.
            if (! automated && start >= length / 2)
            {
                type (processor, scenario.halfway);
                automated = true;
            }

            // Sizes cycle by block index, and the last block is clipped to the samples that
            // remain.
            const auto blockSize = juce::jmin (pattern.blockSizes[(size_t) block % pattern.blockSizes.size()], length - start);
            // The view points into signal's own channels at an offset, without copying, so
            // processing leaves the output in signal, which is then returned.
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, blockSize);
            processor.processBlock (view, midi);
            // Cleared so that anything the processor wrote into the MIDI buffer is not fed back
            // into the next block.
            midi.clear();
            start += blockSize;
        }

        return signal;
    }
}
