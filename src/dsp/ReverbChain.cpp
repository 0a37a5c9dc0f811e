#include "ReverbChain.h"

#include <cmath>

namespace torvalune
{
    namespace
    {
        // Once bypass has fully engaged, the tank is cleared over the blocks that follow, this many
        // delay samples for each frame of a block: a few nanoseconds per frame, where the whole
        // clear in one small block would cost as much as running several. It takes about 10 ms
        // at any rate.
        constexpr int delaySamplesClearedPerFrame = 64;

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
        reverbParams.wetLevel = tankWetLevel;
        reverbParams.dryLevel = tankDryLevel;
    }

    void ReverbChain::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;

        if (isRunnable())
        {
            reverb.setSampleRate (sampleRate);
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

        if (! isRunnable() || ! followBypass (numSamples))
            return;

        // Host input can carry subnormal values, which cost time on many processors here and in
        // the plug-ins after this one; the flush only ever changes values that small.
        const juce::ScopedNoDenormals noDenormals;

        reverbParams.roomSize   = targets.roomSize;
        reverbParams.damping    = targets.damping;
        reverbParams.width      = targets.width;
        reverbParams.freezeMode = targets.freeze ? 1.0f : 0.0f;
        reverb.setParameters (reverbParams);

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

        if (const auto design = redesignFor (cutOffGlide.highPass(), cutOffGlide.lowPass()))
            filters.setDesign (*design);

        // A single NaN or infinity in the input would otherwise stay in the tank and the filters'
        // feedback for the rest of the session.
        auto wetPathIsFinite = true;

        // The block runs in pieces that fit the scratch buffers, each a whole number of the tank's
        // chunks where the block allows, which is what the tank runs fastest.
        const auto chunkLength = reverb.getChunkLength();
        const auto longestPiece = scratchFrames / chunkLength * chunkLength;

        for (int start = 0; start < numSamples;)
        {
            const auto length = juce::jmin (longestPiece, numSamples - start);
            wetPathIsFinite &= runWetPath (left + start, right + start, length);
            blend (left + start, right + start, length);
            start += length;
        }

        if (! wetPathIsFinite)
            clear();
    }

    bool ReverbChain::followBypass (int numSamples) noexcept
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

            // Fully engaged: the input passes untouched. What rang when bypass began is cleared, so
            // that switching back starts from silence instead of a stale tail: the filters at
            // once, the tank a part in each block.
            if (! cleared)
            {
                filters.reset();
                tankIsClearing = true;
                cleared = true;
            }

            if (tankIsClearing)
                tankIsClearing = ! reverb.continueClearing (numSamples * delaySamplesClearedPerFrame);

            return false;
        }

        // Back before the tank's clear has finished: the rest at once.
        if (tankIsClearing)
        {
            reverb.reset();
            tankIsClearing = false;
        }

        cleared = false;
        bypassFade.setTargetValue (1.0f);
        return true;
    }

    void ReverbChain::clear() noexcept
    {
        reverb.reset();
        tankIsClearing = false;
        filters.reset();
    }

    std::optional<filters::Design> ReverbChain::redesignFor (float highPass, float lowPass) noexcept
    {
        using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

        const FilterDesign design { highPass, lowPass };

        // Designing the sections costs as much as filtering a few dozen frames, and the same
        // settings always give the same coefficients, so only a change is worth the work; a
        // redesign to the same coefficients would also move the sections' state.
        if (design == appliedDesign)
            return std::nullopt;

        appliedDesign = design;

        return StereoFilterPair::designFor (Coefficients::makeHighPass (sampleRate, playableCutOff (highPass, sampleRate)),
                                            Coefficients::makeLowPass  (sampleRate, playableCutOff (lowPass,  sampleRate)));
    }

    bool ReverbChain::runWetPath (const float* left, const float* right, int numSamples) noexcept
    {
        // The filters change design wherever the cut-offs step. The glide is known ahead, so the
        // redesigns are worked out first and the tank runs every frame with the sections behind
        // it; a step at the last frame's end takes effect from the next block on.
        auto numRedesigns = 0;
        std::optional<filters::Design> redesignAtEnd;

        for (int start = 0; start < numSamples && cutOffGlide.isMoving();)
        {
            const auto length = juce::jmin (numSamples - start, cutOffGlide.samplesToNextStep());
            start += length;

            if (! cutOffGlide.advance (length))
                continue;

            if (auto design = redesignFor (cutOffGlide.highPass(), cutOffGlide.lowPass()))
            {
                if (start == numSamples)
                    redesignAtEnd = design;
                else
                {
                    jassert (numRedesigns < maxRedesigns);
                    redesigns[(size_t) numRedesigns++] = { start, *design };
                }
            }
        }

        reverb.processStereo (left, right, wetLeft.data(), wetRight.data(), numSamples, filters.getSections(), redesigns.data(), numRedesigns);

        if (redesignAtEnd)
            filters.setDesign (*redesignAtEnd);

        // A non-finite value stays in the tank's and the filters' feedback once it is there, so
        // any on the wet path shows in the last filtered frame.
        const auto last = (size_t) numSamples - 1;
        return std::isfinite (wetLeft[last]) && std::isfinite (wetRight[last]);
    }

    void ReverbChain::blend (float* left, float* right, int numSamples) noexcept
    {
        if (! mixRamp.isSmoothing() && ! bypassFade.isSmoothing())
            return blend (left, right, numSamples, ConstantMix { mixRamp.getTargetValue() * bypassFade.getTargetValue() });

        // The share of the wet path in each sample's blend: the mix ramp and the bypass fade together.
        // They step on copies, which the values written cannot alias: the compiler then keeps them
        // in registers instead of storing and reloading them at every sample.
        auto mix = mixRamp, fade = bypassFade;

        // Mostly the mix alone moves: the fade then only repeats its target.
        if (! fade.isSmoothing())
            for (int i = 0; i < numSamples; ++i)
                mixes[(size_t) i] = mix.getNextValue() * fade.getTargetValue();
        else
            for (int i = 0; i < numSamples; ++i)
                mixes[(size_t) i] = mix.getNextValue() * fade.getNextValue();

        mixRamp = mix;
        bypassFade = fade;

        blend (left, right, numSamples, MovingMix { mixes.data() });
    }

    template <typename Mix>
    void ReverbChain::blend (float* left, float* right, int numSamples, Mix mix) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto wetShare = mix (i);
            left[i]  = (1.0f - wetShare) * left[i]  + wetShare * wetLeft[(size_t) i];
            right[i] = (1.0f - wetShare) * right[i] + wetShare * wetRight[(size_t) i];
        }
    }
}
