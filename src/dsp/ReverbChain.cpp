#include "ReverbChain.h"

#include <array>
#include <cmath>

namespace torvalune
{
    namespace
    {
        // While the mix moves, the chain runs in stretches of at most this many frames, for which
        // the per-sample mix is worked out ahead into a small array on the stack.
        constexpr int longestMovingMixStretch = 32;

        // Below about 200 Hz the tank's delay lines round to zero length; far above the usual
        // rates they would take gigabytes.
        bool isSupportedSampleRate (double sampleRate) noexcept
        {
            return sampleRate >= 1000.0 && sampleRate <= 768000.0;
        }

        // The cut-offs that single-precision sections can hold stably at this rate. At or above
        // half the rate the sections are unstable. Far below it, the design's poles crowd so close
        // to 1 that rounding them puts one on or outside the unit circle: a 20 Hz high-pass grows
        // without bound above about 330 kHz. At a ten-thousandth of the rate every pole keeps a
        // margin, and up to 200 kHz the whole range is playable.
        float playableCutOff (float frequency, double sampleRate) noexcept
        {
            return juce::jlimit ((float) (1.0e-4 * sampleRate), (float) (0.49 * sampleRate), frequency);
        }
    }

    ReverbChain::ReverbChain()
    {
        tankSettings.wetLevel = tankWetLevel;
        tankSettings.dryLevel = tankDryLevel;
    }

    void ReverbChain::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;

        if (isRunnable())
        {
            tank.setSampleRate (sampleRate);
            mixRamp.reset (sampleRate, transitionSeconds);
            bypassFade.reset (sampleRate, transitionSeconds);
            cutOffGlide.prepare (sampleRate, transitionSeconds);
        }

        clear();
        cleared = true;
        appliedDesign.reset();
        justPrepared = true;
    }

    void ReverbChain::setTargets (const ChainSettings& newTargets) noexcept
    {
        targets = newTargets;
    }

    bool ReverbChain::isRunnable() const noexcept
    {
        return isSupportedSampleRate (sampleRate);
    }

    void ReverbChain::process (float* left, float* right, int numSamples, int numInputChannels) noexcept
    {
        // The host leaves whatever it likes in a side that carries no input.
        if (numInputChannels == 0)
            juce::FloatVectorOperations::clear (left, numSamples);

        if (numInputChannels < 2)
            juce::FloatVectorOperations::copy (right, left, numSamples);

        // Nothing sounds in a cleared tank that a ramp from the old settings would smooth, so a
        // chain that starts again from silence starts at the current settings.
        const auto startsFromSilence = cleared;

        if (! isRunnable() || ! followBypass())
            return;

        // Host input can carry subnormal values, which cost time on many processors here and in
        // the plug-ins after this one; the flush only ever changes values that small.
        const juce::ScopedNoDenormals noDenormals;

        tankSettings.roomSize   = targets.roomSize;
        tankSettings.damping    = targets.damping;
        tankSettings.width      = targets.width;
        tankSettings.freezeMode = targets.freeze ? 1.0f : 0.0f;
        tank.setParameters (tankSettings);

        if (startsFromSilence)
        {
            mixRamp.setCurrentAndTargetValue (targets.mix);
            cutOffGlide.jumpTo (targets.highPass, targets.lowPass);
        }
        else
        {
            mixRamp.setTargetValue (targets.mix);
            cutOffGlide.setTargets (targets.highPass, targets.lowPass);
        }

        designFilters (cutOffGlide.highPass(), cutOffGlide.lowPass());

        // A single NaN or infinity in the input would otherwise stay in the tank and the filters'
        // feedback for the rest of the session. Any non-finite value on the wet path ends up in
        // the filters' last output, so checking that once per stretch is enough.
        auto wetPathIsFinite = true;

        // Settings that hold still take the whole block in one stretch; moving ones split it where
        // the cut-offs step and into short stretches while the mix moves.
        for (int start = 0; start < numSamples;)
        {
            auto length = numSamples - start;

            if (cutOffGlide.isMoving())
                length = juce::jmin (length, cutOffGlide.samplesToNextStep());

            wetPathIsFinite &= runChain (left + start, right + start, length);

            if (cutOffGlide.advance (length))
                designFilters (cutOffGlide.highPass(), cutOffGlide.lowPass());

            start += length;
        }

        if (! wetPathIsFinite)
            clear();
    }

    bool ReverbChain::followBypass() noexcept
    {
        if (justPrepared)
        {
            bypassFade.setCurrentAndTargetValue (targets.bypass ? 0.0f : 1.0f);
            justPrepared = false;
        }

        if (targets.bypass)
        {
            bypassFade.setTargetValue (0.0f);

            if (bypassFade.isSmoothing() || bypassFade.getCurrentValue() > 0.0f)
                return true;

            // Fully engaged: the input passes untouched. The first such block clears what rang when
            // bypass began, so that switching back starts from silence instead of a stale tail.
            if (! cleared)
            {
                clear();
                cleared = true;
            }

            return false;
        }

        cleared = false;
        bypassFade.setTargetValue (1.0f);
        return true;
    }

    void ReverbChain::clear() noexcept
    {
        tank.reset();

        for (auto* filter : { &highPassLeft, &highPassRight, &lowPassLeft, &lowPassRight })
            filter->reset();
    }

    void ReverbChain::designFilters (float highPass, float lowPass) noexcept
    {
        using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

        const FilterDesign design { highPass, lowPass };

        // Designing and copying the sections costs as much as filtering a few dozen frames, and the
        // same settings always give the same coefficients, so only a change is worth the work.
        if (design == appliedDesign)
            return;

        appliedDesign = design;

        const auto highPassCoefficients = Coefficients::makeHighPass (sampleRate, playableCutOff (highPass, sampleRate));
        const auto lowPassCoefficients  = Coefficients::makeLowPass  (sampleRate, playableCutOff (lowPass,  sampleRate));

        highPassLeft.setDesign (highPassCoefficients);
        highPassRight.setDesign (highPassCoefficients);
        lowPassLeft.setDesign (lowPassCoefficients);
        lowPassRight.setDesign (lowPassCoefficients);
    }

    bool ReverbChain::runChain (float* left, float* right, int numSamples) noexcept
    {
        if (! mixRamp.isSmoothing() && ! bypassFade.isSmoothing())
            return runStretch (left, right, numSamples, ConstantMix { mixRamp.getTargetValue() * bypassFade.getTargetValue() });

        // The share of the wet path in each sample's blend: the mix ramp and the bypass fade together.
        std::array<float, longestMovingMixStretch> mixes;
        auto isFinite = true;

        for (int offset = 0; offset < numSamples; offset += longestMovingMixStretch)
        {
            const auto length = juce::jmin (longestMovingMixStretch, numSamples - offset);

            for (int i = 0; i < length; ++i)
                mixes[(size_t) i] = mixRamp.getNextValue() * bypassFade.getNextValue();

            isFinite &= runStretch (left + offset, right + offset, length, MovingMix { mixes.data() });
        }

        return isFinite;
    }

    // The tank runs one frame at a time, on a copy of each frame, with the filters and the blend
    // right behind it. The tank's cost is dominated by the integer divisions that wrap its delay
    // indices; the filters are chains of dependent multiplies and adds that would otherwise wait on
    // their own latency. Interleaved frame by frame, the filters' work fills the cycles the tank
    // leaves idle instead of running after it. Flattening inlines the framework's per-sample calls,
    // which is what lets the processor overlap the two; the result is the same to the bit.
    template <typename Mix>
    [[gnu::flatten]] bool ReverbChain::runStretch (float* left, float* right, int numSamples, Mix mix) noexcept
    {
        auto filteredLeft = 0.0f, filteredRight = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            auto wetLeft = left[i], wetRight = right[i];
            tank.processStereo (&wetLeft, &wetRight, 1);

            filteredLeft  = lowPassLeft.processSample  (highPassLeft.processSample  (wetLeft));
            filteredRight = lowPassRight.processSample (highPassRight.processSample (wetRight));

            const auto wetShare = mix (i);
            left[i]  = (1.0f - wetShare) * left[i]  + wetShare * filteredLeft;
            right[i] = (1.0f - wetShare) * right[i] + wetShare * filteredRight;
        }

        return std::isfinite (filteredLeft) && std::isfinite (filteredRight);
    }
}
