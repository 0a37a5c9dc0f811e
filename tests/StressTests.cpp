#include "TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

using namespace testsupport;

namespace
{
    // Every generated input sample lies within ±inputLevel: full scale.
    constexpr float inputLevel = 1.0f;

    /* The worst the wet path can do with inputs within ±A, from the tank's own gains
       (juce::Reverb at our wet level 0.33 and dry level 0.4):
         comb input       (L + R) × 0.015                                   ≤ 0.03 A
         each comb        feedback ≤ 0.98 (room size 1), the damping a convex mix of past
                          outputs, so a stored value ≤ 0.03 A / (1 − 0.98) = 1.5 A; frozen, the
                          input gain is 0 and the feedback 1, so stored values are held, not grown
         8 combs summed                                                     ≤ 12 A
         4 all-passes in series, each out = held − in with held ≤ 2 × in    ≤ 3⁴ × 12 A = 972 A
         wet gains 0.33 × 3 = 0.99 in all, dry gain 0.4 × 2 = 0.8           ≤ 0.99 × 972 A + 0.8 A
       Behind the tank the high-pass and low-pass sections, whose peak gain for any input (the sum
       of the magnitudes of their impulse responses) stays below filterPeakGain at every cut-off and
       rate (FilterSectionsStayWithinTheirAssumedPeakGain checks it). The blend of dry and wet by mix
       stays within the larger of the two. The bound is for settings that hold still; parameter jumps
       glide the cut-offs and ramp the mix under a running state, for which the stress relies on the
       bound's headroom (the test prints the largest output it saw). */
    constexpr float tankPeakGain = 0.99f * 972.0f + 0.8f;
    constexpr float filterPeakGain = 6.0f;
    constexpr float outputBound = tankPeakGain * filterPeakGain * inputLevel;

    constexpr double lowestRate = 8000.0, highestRate = 384000.0;
    constexpr int largestBlock = 8192;

    juce::int64 environmentValueOr (const char* name, juce::int64 fallback)
    {
        const auto* text = std::getenv (name);
        return text != nullptr ? juce::String (text).getLargeIntValue() : fallback;
    }

    struct StressTotals
    {
        juce::int64 blocks = 0, frames = 0, poisonedBlocks = 0;
        float peakOutput = 0.0f;
    };

    /** Drives one processor as an erratic host would, all of it decided by one seed: new sample
        rates, block sizes and bus layouts, blocks longer than announced, parameters thrown from
        one end of their range to the other, program changes, bypass, and the odd NaN or infinity
        in the input. Checks every block that had finite input for finite, bounded output. */
    class ErraticHost
    {
    public:
        explicit ErraticHost (juce::int64 seed) : random (seed) {}

        /** Describes the first bad block, or returns an empty string. */
        juce::String run (int numBlocks, StressTotals& totals)
        {
            if (! restart())
                return "a layout with stereo output and an input it takes was refused";

            for (int block = 0; block < numBlocks; ++block)
            {
                if (random.nextInt (30) == 0 && ! restart())
                    return "a layout with stereo output and an input it takes was refused";

                changeSettings();

                const auto problem = processBlock (totals);

                if (problem.isNotEmpty())
                    return "block " + juce::String (block) + " " + describe() + ": " + problem;
            }

            return {};
        }

    private:
        /** A new layout, sample rate and announced block size, as when the user changes settings. */
        bool restart()
        {
            processor.releaseResources();

            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (randomInputSet());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());

            if (! processor.setBusesLayout (layout))
                return false;

            static constexpr double commonRates[] { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0,
                                                    88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
            sampleRate = random.nextBool() ? commonRates[random.nextInt ((int) std::size (commonRates))]
                                           : lowestRate + random.nextDouble() * (highestRate - lowestRate);
            announcedSize = random.nextInt (10) == 0 ? 0 : 1 + random.nextInt (largestBlock);

            processor.setRateAndBufferSizeDetails (sampleRate, announcedSize);
            processor.prepareToPlay (sampleRate, announcedSize);
            return true;
        }

        juce::AudioChannelSet randomInputSet()
        {
            switch (random.nextInt (3))
            {
                case 0:  return juce::AudioChannelSet::mono();
                case 1:  return juce::AudioChannelSet::stereo();
                default: return juce::AudioChannelSet::disabled();
            }
        }

        void changeSettings()
        {
            const auto& parameters = processor.getParameters();

            if (random.nextInt (3) == 0)
                for (int jumps = 1 + random.nextInt (3); jumps > 0; --jumps)
                    parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (randomEndOrMiddle());

            if (random.nextInt (10) == 0)
                processor.setCurrentProgram (random.nextInt (processor.getNumPrograms()));

            if (random.nextInt (6) == 0)
            {
                auto& bypass = parameter (processor, "bypass");
                bypass.setValueNotifyingHost (bypass.getValue() > 0.5f ? 0.0f : 1.0f);
            }
        }

        float randomEndOrMiddle()
        {
            switch (random.nextInt (3))
            {
                case 0:  return 0.0f;
                case 1:  return 1.0f;
                default: return random.nextFloat();
            }
        }

        int randomBlockSize()
        {
            switch (random.nextInt (10))
            {
                case 0:  return 0;
                case 1:  return 1;
                case 2: case 3: case 4: case 5:
                    return 1 + random.nextInt (juce::jmax (1, announcedSize));
                default: return random.nextInt (largestBlock + 1);
            }
        }

        juce::String processBlock (StressTotals& totals)
        {
            const auto numInputs = processor.getMainBusNumInputChannels();
            juce::AudioBuffer<float> buffer (juce::jmax (numInputs, processor.getMainBusNumOutputChannels()), randomBlockSize());
            fillInput (buffer, numInputs);

            const auto poisoned = buffer.getNumSamples() > 0 && random.nextInt (20) == 0;

            if (poisoned)
                poison (buffer);

            juce::MidiBuffer midi;

            // Now and then the host's own bypass switch is on for a block.
            if (random.nextInt (20) == 0)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            ++totals.blocks;
            totals.frames += buffer.getNumSamples();

            // The dry part of a poisoned block carries the bad samples; the block after it must be clean.
            if (poisoned)
            {
                ++totals.poisonedBlocks;
                return {};
            }

            const auto peakOutput = peak (buffer);

            if (peakOutput > outputBound)
                return "output peaked at " + juce::String (peakOutput);

            totals.peakOutput = juce::jmax (totals.peakOutput, peakOutput);
            return {};
        }

        /** Noise, quiet noise, DC, the highest frequency, impulses or silence, all within ±inputLevel.
            Channels with no input behind them are cleared, as the plug-in wrappers do. */
        void fillInput (juce::AudioBuffer<float>& buffer, int numInputs)
        {
            buffer.clear();
            const auto kind = random.nextInt (6);
            const auto sign = random.nextBool() ? inputLevel : -inputLevel;

            for (int channel = 0; channel < juce::jmin (numInputs, buffer.getNumChannels()); ++channel)
            {
                auto* samples = buffer.getWritePointer (channel);

                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    switch (kind)
                    {
                        case 0:  samples[i] = inputLevel * (2.0f * random.nextFloat() - 1.0f); break;
                        case 1:  samples[i] = 1.0e-4f * inputLevel * (2.0f * random.nextFloat() - 1.0f); break;
                        case 2:  samples[i] = sign; break;
                        case 3:  samples[i] = (i % 2 == 0) ? sign : -sign; break;
                        case 4:  samples[i] = random.nextInt (500) == 0 ? sign : 0.0f; break;
                        default: break;
                    }
                }
            }
        }

        void poison (juce::AudioBuffer<float>& buffer)
        {
            constexpr float badValues[] { std::numeric_limits<float>::quiet_NaN(),
                                          std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity() };

            for (int count = 1 + random.nextInt (3); count > 0; --count)
                buffer.setSample (random.nextInt (buffer.getNumChannels()), random.nextInt (buffer.getNumSamples()),
                                  badValues[random.nextInt ((int) std::size (badValues))]);
        }

        juce::String describe() const
        {
            return "(" + juce::String (sampleRate, 1) + " Hz, " + juce::String (processor.getMainBusNumInputChannels())
                 + " in, " + juce::String (announcedSize) + " frames announced)";
        }

        juce::Random random;
        TorvaluneAudioProcessor processor;
        double sampleRate = 0.0;
        int announcedSize = 0;
    };

    /** The sum of the magnitudes of a section's impulse response: its largest gain for any input. */
    float peakGain (const juce::dsp::IIR::Coefficients<float>::Ptr& coefficients, double sampleRate)
    {
        juce::dsp::IIR::Filter<float> section (coefficients);
        auto sum = 0.0f;

        // Long enough for the slowest section (20 Hz at the highest rate) to have died away.
        for (int i = 0; i < (int) sampleRate; ++i)
            sum += std::abs (section.processSample (i == 0 ? 1.0f : 0.0f));

        return sum;
    }
}

TEST (Stress, FilterSectionsStayWithinTheirAssumedPeakGain)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    for (const auto sampleRate : { lowestRate, 44100.0, highestRate })
        for (const auto highPass : { 20.0f, 1000.0f })
            for (const auto lowPass : { 1000.0f, 20000.0f })
            {
                // Cut-offs are kept between a ten-thousandth and 0.49 of the sample rate.
                const auto playable = [sampleRate] (float f) { return juce::jlimit ((float) (1.0e-4 * sampleRate), (float) (0.49 * sampleRate), f); };
                const auto gain = peakGain (Coefficients::makeHighPass (sampleRate, playable (highPass)), sampleRate)
                                * peakGain (Coefficients::makeLowPass (sampleRate, playable (lowPass)), sampleRate);

                EXPECT_LT (gain, filterPeakGain) << sampleRate << " Hz, " << highPass << " / " << lowPass;
            }
}

TEST (Stress, ErraticHostsGetFiniteBoundedOutput)
{
    const auto firstSeed = environmentValueOr ("TORVALUNE_STRESS_SEED", 20240611);
    const auto numSequences = (int) environmentValueOr ("TORVALUNE_STRESS_SEQUENCES", 150);
    constexpr int blocksPerSequence = 24;

    // A crash or a sanitizer report ends the run before any assertion: this line then tells
    // which run to repeat. The run is fully determined by the seed.
    std::cout << "stress: first seed " << firstSeed << ", " << numSequences << " sequences" << std::endl;

    StressTotals totals;

    for (int sequence = 0; sequence < numSequences; ++sequence)
    {
        const auto seed = firstSeed + sequence;
        const auto problem = ErraticHost (seed).run (blocksPerSequence, totals);

        if (problem.isNotEmpty())
            FAIL() << problem << "\nrepeat with TORVALUNE_STRESS_SEED=" << seed << " TORVALUNE_STRESS_SEQUENCES=1";
    }

    std::cout << "stress: " << numSequences << " sequences, " << totals.blocks << " blocks (" << totals.poisonedBlocks
              << " with NaN or infinity), " << totals.frames << " frames; peak output " << totals.peakOutput
              << " against a bound of " << outputBound << std::endl;
}
