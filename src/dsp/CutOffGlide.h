#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace torvalune
{
    /** The two cut-offs on their way to new values. Each moves in small geometric steps, one every
        stepLength samples, and arrives about 20 ms after a change: a redesign under the filter
        sections' running state then never jumps far enough to be heard. */
    class CutOffGlide
    {
    public:
        static constexpr int stepLength = 32;

        void prepare (double sampleRate, double glideSeconds) noexcept;
        void jumpTo (float highPass, float lowPass) noexcept;
        void setTargets (float highPass, float lowPass) noexcept;

        bool isMoving() const noexcept;
        int samplesToNextStep() const noexcept      { return samplesLeftInStep; }
        float highPass() const noexcept             { return highPassFrequency.getCurrentValue(); }
        float lowPass() const noexcept              { return lowPassFrequency.getCurrentValue(); }

        /** Moves on by numSamples, at most samplesToNextStep(); true when the cut-offs moved. */
        bool advance (int numSamples) noexcept;

    private:
        using Frequency = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;

        Frequency highPassFrequency { 20.0f }, lowPassFrequency { 20000.0f };
        int samplesLeftInStep = stepLength;
    };
}
