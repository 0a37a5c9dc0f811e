#pragma once

#include "FilterSections.h"

/*  The reverb tank's inner loops, free of the framework: eight combs and four all-passes per side,
    with the state they run on. ReverbTank owns the state, the settings and their smoothing, and
    hands the kernels a chunk of frames at a time, with every setting worked out for each frame.

    Each kernel computes every value with the same IEEE operation on the same operands as the
    framework's reverb, so that the sound is the same to the bit; only the order of independent
    operations differs. The files that build them are compiled without fused multiply-adds. */

namespace torvalune::tank
{
    inline constexpr int numCombs = 8;
    inline constexpr int numAllPasses = 4;

    /** The frames a vector kernel takes at once, and the most a chunk can hold. */
    inline constexpr int vectorFrames = 8;
    inline constexpr int longestChunk = 256;

    /** The framework keeps every value in the tank out of the subnormal range with a small offset
        added and taken away again, on Intel processors only; the kernels follow it. */
   #if defined (__x86_64__) || defined (__i386__) || defined (_M_X64) || defined (_M_IX86)
    inline constexpr bool undenormalises = true;
   #else
    inline constexpr bool undenormalises = false;
   #endif

    /** A circular delay line with room for a chunk past its end, so that a chunk reads and
        writes it in one contiguous run from its position on, however close to the end that is:
        before a chunk that runs past the end, what lies at the start is copied there, and after
        it, what the chunk wrote there goes back to the start. A chunk holds no more frames than
        that room, nor than the shortest line, so that everything it reads was written before it
        started. */
    struct DelayLine
    {
        float* samples = nullptr;   // size values and the room past them
        int size = 0;
        int position = 0;
    };

    /** One side of the tank. */
    struct Channel
    {
        DelayLine combs[numCombs];
        DelayLine allPasses[numAllPasses];
        float combFilterStates[numCombs] = {};  // the low-pass in each comb's feedback
    };

    /** The settings for each frame of a chunk, as the framework's smoothing gives them. */
    struct FrameSettings
    {
        const float* damping;
        const float* undamped;      // 1 - damping, as the framework computes it
        const float* feedback;
        const float* dryGain;
        const float* wetGain1;
        const float* wetGain2;
        float inputGain;
    };

    /** Where a chunk's frames come from and where they go: apart, or the same memory. */
    struct StereoFrames
    {
        const float* leftInput;
        const float* rightInput;
        float* leftOutput;
        float* rightOutput;
    };

    /** One instruction set's kernels: each runs numFrames frames of both sides, at most one chunk;
        the second then runs them through the filter sections behind the tank, as runs of their
        own that start with the chunk and at each redesign the schedule has in it, and end with
        the chunk (see FilterSections.h). It computes them beside the tank's own work. */
    struct Kernels
    {
        void (*processStereo) (Channel& left, Channel& right, const StereoFrames&, int numFrames, const FrameSettings&) noexcept;

        void (*processStereoThenFilter) (Channel& left, Channel& right, const StereoFrames&, int numFrames,
                                         const FrameSettings&, filters::Sections&, filters::Schedule&) noexcept;
    };

    /** Eight frames per vector in plain loops, for any processor. */
    const Kernels& portableKernels() noexcept;

   #if defined (__x86_64__)
    /** The same in SSE2, which every x86-64 processor has. */
    const Kernels& sse2Kernels() noexcept;

    /** The same in AVX2: for processors that have it only. */
    const Kernels& avx2Kernels() noexcept;
   #endif
}
