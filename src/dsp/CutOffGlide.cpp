/*
 * Moves both cut-offs together in steps of stepLength samples: each step counts down in advance
 * and, once it reaches zero, both smoothed frequencies take one value further. The caller sets
 * targets, runs advance in pieces no longer than samplesToNextStep(), and redesigns its filters
 * whenever advance returns true.
 */
#include "CutOffGlide.h"

namespace torvalune
{
    void CutOffGlide::prepare (double sampleRate, double glideSeconds) noexcept
    {
        // The smoothing counts steps, not samples: at 48000 Hz and a 0.02 s glide, 48000 / 32 =
        // 1500 steps per second, so a glide takes 30 steps.
        const auto stepsPerSecond = sampleRate / stepLength;
        highPassFrequency.reset (stepsPerSecond, glideSeconds);
        lowPassFrequency.reset (stepsPerSecond, glideSeconds);
        samplesLeftInStep = stepLength;
    }

    void CutOffGlide::jumpTo (float highPass, float lowPass) noexcept
    {
        highPassFrequency.setCurrentAndTargetValue (highPass);
        lowPassFrequency.setCurrentAndTargetValue (lowPass);
        samplesLeftInStep = stepLength;
    }

    void CutOffGlide::setTargets (float highPass, float lowPass) noexcept
    {
        // A glide starts a full step from now, so that its first redesign is never a short one.
        if (! isMoving())
            samplesLeftInStep = stepLength;

        highPassFrequency.setTargetValue (highPass);
        lowPassFrequency.setTargetValue (lowPass);
    }

    bool CutOffGlide::isMoving() const noexcept
    {
        return highPassFrequency.isSmoothing() || lowPassFrequency.isSmoothing();
    }

    bool CutOffGlide::advance (int numSamples) noexcept
    {
        if (! isMoving())
            return false;

        samplesLeftInStep -= numSamples;
        // A caller that passes more than samplesToNextStep() would skip a step's end.
        jassert (samplesLeftInStep >= 0);

        if (samplesLeftInStep > 0)
            return false;

        samplesLeftInStep = stepLength;
        highPassFrequency.getNextValue();
        lowPassFrequency.getNextValue();
        return true;
    }
}
