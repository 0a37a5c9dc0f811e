/*
 * Runs the framework's reverb tank in chunks of frames on the widest kernel set the processor
 * allows. setSampleRate sizes every delay line of both sides from the rate, places them back to
 * back in one buffer and picks the chunk length; the constructor calls it once, so a tank can
 * always process. Each chunk, nextFrameSettings steps the five smoothed settings by the chunk's
 * frames and hands their per-frame values to the kernels. The delays are cleared either at once by
 * reset or spread over calls by continueClearing, and the tank must not process while a spread
 * clear is still under way.
 */
#include "ReverbTank.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace torvalune
{
   #if JUCE_INTEL
    // The kernels match the framework to the bit only if they add or skip its undenormalising on
    // exactly the same processors.
    static_assert (tank::undenormalises, "the framework undenormalises on this processor, and so must the kernels");
   #else
    static_assert (! tank::undenormalises, "the framework does not undenormalise on this processor, nor may the kernels");
   #endif

    namespace
    {
        // Falls back to the portable kernels when the requested set cannot run here: in a release
        // build, AVX2 asked for on a processor without it gives portable, as does SSE2 off x86-64.
        const tank::Kernels& kernelsFor (ReverbTank::Kernel kernel) noexcept
        {
            jassert (ReverbTank::canRun (kernel));

           #if defined (__x86_64__)
            if (kernel == ReverbTank::Kernel::avx2 && ReverbTank::canRun (kernel))
                return tank::avx2Kernels();

            if (kernel == ReverbTank::Kernel::sse2)
                return tank::sse2Kernels();
           #endif

            return tank::portableKernels();
        }

        // Compares bit patterns rather than values, so 0 and -0 count as different targets and a
        // NaN target matches itself.
        bool sameBits (float a, float b) noexcept
        {
            return std::memcmp (&a, &b, sizeof (float)) == 0;
        }
    }

    //==============================================================================
    bool ReverbTank::canRun (Kernel kernel) noexcept
    {
        switch (kernel)
        {
            case Kernel::portable:
                return true;

           #if defined (__x86_64__)
            case Kernel::sse2:
                return true;

            case Kernel::avx2:
                // Also false where the operating system does not save the AVX registers.
                __builtin_cpu_init();
                return __builtin_cpu_supports ("avx2");
           #else
            case Kernel::sse2:
            case Kernel::avx2:
                return false;
           #endif
        }

        // Reached only for a value outside the enumeration.
        return false;
    }

    ReverbTank::Kernel ReverbTank::fastestKernel() noexcept
    {
        // Widest first, so the first kernel that can run is the fastest.
        for (const auto kernel : { Kernel::avx2, Kernel::sse2 })
            if (canRun (kernel))
                return kernel;

        return Kernel::portable;
    }

    const char* ReverbTank::getName (Kernel kernel) noexcept
    {
        switch (kernel)
        {
            case Kernel::portable:  return "portable";
            case Kernel::sse2:      return "SSE2";
            case Kernel::avx2:      return "AVX2";
        }

        return "";
    }

    //==============================================================================
    ReverbTank::ReverbTank (Kernel kernel)
        : kernels (kernelsFor (kernel))
    {
        // Parameters before the rate: setSampleRate resets the smoothing, which snaps every value
        // to its target, so the first block starts at the defaults with no ramp.
        setParameters (Parameters());
        setSampleRate (44100.0);
    }

    void ReverbTank::setParameters (const Parameters& newParameters) noexcept
    {
        const float wetScaleFactor = 3.0f;
        const float dryScaleFactor = 2.0f;

        // With the defaults: wet is 0.33 × 3 = 0.99, so width 1 gives wetGain1 0.99 and wetGain2
        // 0, and the dry gain is 0.4 × 2 = 0.8.
        const float wet = newParameters.wetLevel * wetScaleFactor;
        dryGain.smoothed.setTargetValue (newParameters.dryLevel * dryScaleFactor);
        wetGain1.smoothed.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
        wetGain2.smoothed.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

        // Frozen, no new input enters the combs; this gain is not smoothed and changes at the next
        // chunk.
        gain = isFrozen (newParameters.freezeMode) ? 0.0f : 0.015f;
        parameters = newParameters;
        updateDamping();
    }

    void ReverbTank::updateDamping() noexcept
    {
        const float roomScaleFactor = 0.28f;
        const float roomOffset = 0.7f;
        const float dampScaleFactor = 0.4f;

        // Frozen, the combs recirculate with no damping and unit feedback, so the tail holds.
        if (isFrozen (parameters.freezeMode))
        {
            damping.smoothed.setTargetValue (0.0f);
            feedback.smoothed.setTargetValue (1.0f);
        }
        else
        {
            damping.smoothed.setTargetValue (parameters.damping * dampScaleFactor);
            // Room size 0 to 1 gives feedback 0.7 to 0.98; the default damping 0.5 gives 0.2.
            feedback.smoothed.setTargetValue (parameters.roomSize * roomScaleFactor + roomOffset);
        }
    }

    void ReverbTank::setSampleRate (double sampleRate)
    {
        jassert (sampleRate > 0);

        // The delays in samples at 44.1 kHz; the right side's are longer by the spread.
        static constexpr std::array<int, tank::numCombs> combTunings { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
        static constexpr std::array<int, tank::numAllPasses> allPassTunings { 556, 441, 341, 225 };
        constexpr int stereoSpread = 23;
        const auto intSampleRate = (int) sampleRate;

        // The framework's integer scaling. Below about 200 Hz it would make empty lines (on which
        // the framework divides by zero); one sample keeps the tank running there.
        const auto delayLength = [intSampleRate] (int tuning, size_t channel)
        {
            // At 48 kHz the first left comb is 48000 × 1116 / 44100 = 1214 samples and the right
            // 48000 × 1139 / 44100 = 1239; at 100 Hz the shortest all-pass, 225, would scale to 0
            // and becomes 1.
            return juce::jmax (1, (intSampleRate * (tuning + (int) channel * stereoSpread)) / 44100);
        };

        auto shortest = std::numeric_limits<int>::max();

        for (size_t channel = 0; channel < channels.size(); ++channel)
        {
            for (size_t i = 0; i < tank::numCombs; ++i)
                channels[channel].combs[i].size = delayLength (combTunings[i], channel);

            for (size_t i = 0; i < tank::numAllPasses; ++i)
                channels[channel].allPasses[i].size = delayLength (allPassTunings[i], channel);

            for (const auto& line : channels[channel].allPasses)
                shortest = juce::jmin (shortest, line.size);

            for (const auto& line : channels[channel].combs)
                shortest = juce::jmin (shortest, line.size);
        }

        // Whole vectors wherever the delays allow them.
        chunkLength = shortest >= tank::vectorFrames ? juce::jmin (tank::longestChunk, shortest) / tank::vectorFrames * tank::vectorFrames
                                                     : shortest;

        // One allocation holds every line of both sides, each given chunkLength floats beyond its
        // size.
        auto totalLength = (size_t) 0;

        for (auto& channel : channels)
        {
            for (auto& line : channel.combs)
                totalLength += (size_t) (line.size + chunkLength);

            for (auto& line : channel.allPasses)
                totalLength += (size_t) (line.size + chunkLength);
        }

        delaySamples.assign (totalLength, 0.0f);
        auto* next = delaySamples.data();

        const auto place = [&] (tank::DelayLine& line)
        {
            line.samples = next;
            next += line.size + chunkLength;
        };

        for (auto& channel : channels)
        {
            std::for_each (std::begin (channel.combs), std::end (channel.combs), place);
            std::for_each (std::begin (channel.allPasses), std::end (channel.allPasses), place);
        }

        // The new buffer is already zero; this restarts the positions and ends any spread clear,
        // whose count no longer fits the new buffer.
        reset();

        const double smoothTime = 0.01;

        // Resetting the smoothing snaps each setting to its target, so a change of rate ends any
        // ramp under way.
        for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
            value->smoothed.reset (sampleRate, smoothTime);
    }

    void ReverbTank::reset() noexcept
    {
        // Settings and their smoothing stay where they are; only the delays, positions and comb
        // low-pass states restart.
        std::fill (delaySamples.begin(), delaySamples.end(), 0.0f);
        restartDelays();
        samplesCleared.reset();
    }

    bool ReverbTank::continueClearing (int maxSamples) noexcept
    {
        // The first call restarts the positions and low-pass states at once, so only the zeroing
        // is spread; a maxSamples of zero or less starts the clear but zeroes nothing.
        if (! samplesCleared.has_value())
        {
            restartDelays();
            samplesCleared = 0;
        }

        const auto start = *samplesCleared;
        const auto end = juce::jmin (delaySamples.size(), start + (size_t) juce::jmax (0, maxSamples));
        std::fill (delaySamples.begin() + (std::ptrdiff_t) start, delaySamples.begin() + (std::ptrdiff_t) end, 0.0f);

        // With, say, 10000 delay floats and maxSamples 4096, calls clear up to 4096, then 8192,
        // then return true at 10000.
        if (end < delaySamples.size())
        {
            samplesCleared = end;
            return false;
        }

        samplesCleared.reset();
        return true;
    }

    void ReverbTank::restartDelays() noexcept
    {
        // The framework clears its delays where their positions are; cleared, a delay sounds the
        // same from any position, so here they start again from the beginning.
        for (auto& channel : channels)
        {
            for (auto& line : channel.combs)
                line.position = 0;

            for (auto& line : channel.allPasses)
                line.position = 0;

            // The comb low-pass memories, zeroed as in a newly made tank.
            std::fill (std::begin (channel.combFilterStates), std::end (channel.combFilterStates), 0.0f);
        }
    }

    //==============================================================================
    void ReverbTank::processStereo (float* left, float* right, int numSamples) noexcept
    {
        // The kernels would read delays that a spread clear has only partly zeroed.
        jassert (! samplesCleared.has_value());

        for (int start = 0; start < numSamples;)
        {
            const auto length = juce::jmin (chunkLength, numSamples - start);
            // In place: each chunk's inputs and outputs are the same frames.
            const tank::StereoFrames frames { left + start, right + start, left + start, right + start };
            kernels.processStereo (channels[0], channels[1], frames, length, nextFrameSettings (length));
            start += length;
        }
    }

    void ReverbTank::processStereo (const float* leftInput, const float* rightInput, float* leftOutput, float* rightOutput,
                                    int numSamples, filters::Sections& sectionsBehind,
                                    const filters::Redesign* redesigns, int numRedesigns) noexcept
    {
        jassert (! samplesCleared.has_value());
        // One schedule spans the whole block, so each redesign is taken once; origin tells the
        // kernels where the chunk starts within the block.
        filters::Schedule schedule { redesigns, redesigns + numRedesigns, 0, 0 };

        for (int start = 0; start < numSamples;)
        {
            const auto length = juce::jmin (chunkLength, numSamples - start);
            const tank::StereoFrames frames { leftInput + start, rightInput + start, leftOutput + start, rightOutput + start };
            schedule.origin = start;
            schedule.runStart = 0;
            kernels.processStereoThenFilter (channels[0], channels[1], frames, length, nextFrameSettings (length),
                                             sectionsBehind, schedule);
            start += length;
        }

        // Every redesign must have been taken by the block's end, which holds when they ascend and
        // lie before numSamples.
        jassert (schedule.next == schedule.end);
    }

    tank::FrameSettings ReverbTank::nextFrameSettings (int numFrames) noexcept
    {
        // undamped is recomputed only over the values damping wrote anew; otherwise both keep the
        // values already written.
        const auto dampingWritten = damping.next (numFrames);

        for (int i = 0; i < dampingWritten; ++i)
            undamped[(size_t) i] = 1.0f - damping.data()[i];

        feedback.next (numFrames);
        dryGain.next (numFrames);
        wetGain1.next (numFrames);
        wetGain2.next (numFrames);

        return { damping.data(), undamped.data(), feedback.data(), dryGain.data(), wetGain1.data(), wetGain2.data(), gain };
    }

    int ReverbTank::FrameValues::next (int numFrames) noexcept
    {
        // While ramping, exactly numFrames values are written and holdsTarget is cleared, so the
        // first call after the ramp refills every value with the target.
        if (smoothed.isSmoothing())
        {
            // A copy, which the values written cannot alias: the compiler then keeps it in
            // registers instead of storing and reloading it at every frame.
            auto stepping = smoothed;

            for (int i = 0; i < numFrames; ++i)
                values[(size_t) i] = stepping.getNextValue();

            smoothed = stepping;

            holdsTarget = false;
            return numFrames;
        }

        const auto target = smoothed.getTargetValue();

        if (holdsTarget && sameBits (target, heldTarget))
            return 0;

        // The whole array, not only numFrames, so a later chunk of any length up to longestChunk
        // finds the target in place; a held target 0.2 then costs nothing per chunk.
        values.fill (target);
        holdsTarget = true;
        heldTarget = target;
        return (int) values.size();
    }
}
