#pragma once

#include "BlockViews.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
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

    /** Host-style views onto consecutive blocks of one buffer, made before any timing starts. */
    inline std::vector<juce::AudioBuffer<float>> splitIntoBlocks (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        std::vector<juce::AudioBuffer<float>> blocks;
        torvalune::forEachBlock (buffer, blockSize, [&] (juce::AudioBuffer<float>& view) { blocks.push_back (std::move (view)); });
        return blocks;
    }
}
