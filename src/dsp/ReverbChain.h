#pragma once

#include "CutOffGlide.h"
#include "ReverbTank.h"
#include "StereoFilterPair.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <optional>

namespace torvalune
{
    /** Where the chain is headed: the reverb tank's settings, the wet/dry mix, the two cut-offs
        of the filters behind the tank, and whether the input passes through untouched. */
    struct ChainSettings
    {
        float roomSize, damping, width;     // 0 to 1
        bool freeze;
        float mix;                          // 0 is the input alone, 1 the filtered wet path alone
        float highPass, lowPass;            // Hz
        bool bypass;
    };

    /** The reverb itself, knowing nothing of hosts: a stereo block in, the same block out.

        The block runs through the reverb tank (the framework's reverb, computed to the bit by
        ReverbTank) and then through a high-pass and a low-pass filter per side into a wet path of
        its own, and the result is blended with the untouched input by the mix. Nothing a new
        setting changes jumps: the mix ramps and the cut-offs glide over 20 ms, the tank smooths
        its own settings, and bypass fades the processed sound into the input, after which the
        input passes through bit for bit and the tank and the filters are cleared. */
    class ReverbChain
    {
    public:
        /** The tank's own levels, which never change. Its dry level is not zero: the wet path
            carries the input at the tank's dry level beside the reverberation, and the mix blends
            that with the untouched input. */
        static constexpr float tankWetLevel = 0.33f;
        static constexpr float tankDryLevel = 0.4f;

        /** How long a change of mix, cut-off or bypass takes, at any sample rate. */
        static constexpr double transitionSeconds = 0.02;

        ReverbChain();

        /** Sizes the tank for the rate and clears the tank and the filters; the next block starts
            at its settings, with nothing to ramp from. At a rate the tank cannot run at, every
            block passes through untouched. */
        void prepare (double sampleRate);

        /** The settings the next block moves to. */
        void setTargets (const ChainSettings&) noexcept;

        /** Runs a block in place. Only the first numInputChannels sides (0, 1 or 2) carry input: a
            mono input feeds both sides of the tank and is the dry signal on both, and no input is
            silence. */
        void process (float* left, float* right, int numSamples, int numInputChannels) noexcept;

    private:
        /** What the filter sections were last designed for. */
        struct FilterDesign
        {
            float highPass, lowPass;

            bool operator== (const FilterDesign& other) const noexcept
            {
                return highPass == other.highPass && lowPass == other.lowPass;
            }
        };

        /** The mix as it applies to one sample: constant, or one value per sample while it moves. */
        struct ConstantMix
        {
            float value;
            float operator() (int) const noexcept    { return value; }
        };

        struct MovingMix
        {
            const float* values;
            float operator() (int i) const noexcept  { return values[i]; }
        };

        bool isRunnable() const noexcept;
        bool followBypass (int numSamples) noexcept;
        void clear() noexcept;

        /** The sections' design for the cut-offs, unless they are designed for them already; from
            then on they count as designed for them. */
        std::optional<filters::Design> redesignFor (float highPass, float lowPass) noexcept;

        // Runs the samples through the tank and the filters into the wet scratch buffers,
        // and returns false when the wet path has gone non-finite.
        bool runWetPath (const float* left, const float* right, int numSamples) noexcept;

        // Blends the wet scratch buffers into the samples, in place.
        void blend (float* left, float* right, int numSamples) noexcept;

        template <typename Mix>
        void blend (float* left, float* right, int numSamples, Mix) noexcept;

        // The frames the wet path holds at once.
        static constexpr int scratchFrames = 1024;

        // The most redesigns the cut-offs' glide can step to within them.
        static constexpr int maxRedesigns = scratchFrames / CutOffGlide::stepLength + 1;

        double sampleRate = 0.0;
        ChainSettings targets {};

        ReverbTank reverb;
        ReverbTank::Parameters reverbParams;

        // The framework's designs, run in sections that can change design under a running signal.
        StereoFilterPair filters;

        // The wet path of the frames in hand, and the share of it in each frame's blend while the
        // mix or the bypass fade moves.
        std::array<float, scratchFrames> wetLeft {}, wetRight {}, mixes {};

        // Empty until the first block designs the sections.
        std::optional<FilterDesign> appliedDesign;

        // Where the sections change design within the frames in hand.
        std::array<filters::Redesign, maxRedesigns> redesigns {};

        // The bypass fade scales the mix: fading the processed output into the input is fading the
        // wet share of the blend out.
        juce::SmoothedValue<float> mixRamp, bypassFade { 1.0f };
        CutOffGlide cutOffGlide;

        // Set by prepare: the first block, bypassed or not, starts where the bypass switch is.
        bool justPrepared = true;

        // Set while the tank and the filters are silent after a clear by prepare or once bypass has
        // fully engaged. (The clear after a non-finite sample is not one: the settings keep moving.)
        bool cleared = true;

        // Set while the tank's clear after bypass is spread over bypassed blocks.
        bool tankIsClearing = false;
    };
}
