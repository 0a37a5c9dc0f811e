#pragma once

#include "BlockViews.h"
#include "NoiseSignal.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

/** Timing helpers shared by the benchmarks: every figure they print is a median of repeated runs. */
namespace measurement
{
    // Many short runs: a run that the scheduler interrupts on a busy machine moves no median.
    inline constexpr int rounds = 101;
    inline constexpr int warmUpRounds = 3;

    // Divisible by every block size the benchmarks use, so that every block is a full one.
    inline constexpr int framesPerRun = 16384;

    inline double nanosecondsPerFrame (double seconds, int frames)
    {
        return seconds * 1.0e9 / frames;
    }

    inline const char* verdict (bool met)
    {
        return met ? "met" : "MISSED";
    }

    inline double median (std::vector<double> values)
    {
        jassert (! values.empty());
        std::sort (values.begin(), values.end());
        const auto middle = values.size() / 2;
        return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
    }

    template <typename Work>
    double secondsFor (Work&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    inline void copyInto (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source)
    {
        for (int channel = 0; channel < source.getNumChannels(); ++channel)
            destination.copyFrom (channel, 0, source, channel, 0, source.getNumSamples());
    }

    /** Runs that process the same stereo noise in blocks, timed in turns (each round in another
        order) so that a change of machine load touches all alike; the first is the reference.
        Returns for each run its median ns per frame and its median ratio to the reference. */
    inline std::vector<std::pair<double, double>> timeInTurns (const std::vector<std::function<void (float*, float*, int)>>& runs,
                                                               int blockSize)
    {
        const auto input = testsupport::makeNoise (2, framesPerRun);
        auto audio = input;
        std::vector<std::vector<double>> times (runs.size()), ratios (runs.size());

        for (int round = -warmUpRounds; round < rounds; ++round)
        {
            std::vector<double> seconds (runs.size());

            for (size_t turn = 0; turn < runs.size(); ++turn)
            {
                const auto index = (turn + (size_t) juce::jmax (0, round)) % runs.size();
                copyInto (audio, input);
                auto* left = audio.getWritePointer (0);
                auto* right = audio.getWritePointer (1);

                seconds[index] = secondsFor ([&]
                {
                    for (int start = 0; start < framesPerRun; start += blockSize)
                        runs[index] (left + start, right + start, blockSize);
                });
            }

            if (round < 0)
                continue;

            for (size_t i = 0; i < runs.size(); ++i)
            {
                times[i].push_back (nanosecondsPerFrame (seconds[i], framesPerRun));
                ratios[i].push_back (seconds[i] / seconds[0]);
            }
        }

        std::vector<std::pair<double, double>> result;

        for (size_t i = 0; i < runs.size(); ++i)
            result.emplace_back (median (times[i]), median (ratios[i]));

        return result;
    }

    /** Host-style views onto consecutive blocks of one buffer, made before any timing starts. */
    inline std::vector<juce::AudioBuffer<float>> splitIntoBlocks (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        std::vector<juce::AudioBuffer<float>> blocks;
        torvalune::forEachBlock (buffer, blockSize, [&] (juce::AudioBuffer<float>& view) { blocks.push_back (std::move (view)); });
        return blocks;
    }
}
