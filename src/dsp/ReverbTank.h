#pragma once

#include "TankKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <optional>
#include <vector>

namespace torvalune
{
    /** The framework's reverb tank (juce::Reverb: eight combs and four all-passes per side, its
        settings, their smoothing, freeze, the delay lengths it scales with the sample rate and its
        reset), computing exactly the same output, to the bit, at a fraction of the cost.

        The framework runs the tank one sample at a time and wraps every delay index with an
        integer division. Here the frames run in chunks no longer than the shortest delay, so that
        everything a chunk reads was written before it started: eight frames at a time are then
        one vector for every read, write, all-pass and sum, and only each comb's low-pass stays a
        frame-by-frame recurrence, with the eight combs of a side in the eight lanes of a vector.
        The widest kernel the processor can run is chosen when the tank is made. */
    class ReverbTank
    {
    public:
        /** The same settings, with the same meaning and defaults, as juce::Reverb::Parameters. */
        struct Parameters
        {
            float roomSize   = 0.5f;
            float damping    = 0.5f;
            float wetLevel   = 0.33f;
            float dryLevel   = 0.4f;
            float width      = 1.0f;
            float freezeMode = 0.0f;    // frozen from 0.5 up
        };

        enum class Kernel
        {
            portable,
            sse2,
            avx2
        };

        /** True for the portable kernel everywhere, SSE2 on every x86-64 processor, and AVX2 where
            the processor and the operating system support it. */
        static bool canRun (Kernel) noexcept;
        static Kernel fastestKernel() noexcept;
        static const char* getName (Kernel) noexcept;

        /** Set up as the framework's tank starts: default settings at 44.1 kHz. */
        explicit ReverbTank (Kernel = fastestKernel());

        /** New settings: the levels, damping and room size move there over 10 ms, as in the framework. */
        void setParameters (const Parameters&) noexcept;

        /** Sizes the delays for the rate and clears them; this allocates. */
        void setSampleRate (double sampleRate);

        /** Clears the delays, leaving the settings and their smoothing where they are. */
        void reset() noexcept;

        /** Clears the delays as reset() does, spread over calls for a caller that cannot afford
            the whole clear in one block: each call clears at most maxSamples more delay samples
            (the first starts the clear), and returns true once the tank is as reset() leaves it.
            The tank must not run until then; reset() finishes at once what is left. */
        bool continueClearing (int maxSamples) noexcept;

        void processStereo (float* left, float* right, int numSamples) noexcept;

        /** The same from the inputs to the outputs (which may be the same memory), and then through
            the filter sections behind the tank, redesigned at the frames the redesigns give
            (ascending, each before numSamples): to the bit what StereoFilterPair::processStereo
            gives for the frames between the redesigns, with StereoFilterPair::setDesign at each.
            The kernels run the sections beside the tank's own work, where they cost a fraction of
            what they cost apart. */
        void processStereo (const float* leftInput, const float* rightInput, float* leftOutput, float* rightOutput,
                            int numSamples, filters::Sections& sectionsBehind,
                            const filters::Redesign* redesigns = nullptr, int numRedesigns = 0) noexcept;

        /** The frames the tank runs at once at its rate: blocks of a whole number of them cost least. */
        int getChunkLength() const noexcept     { return chunkLength; }

    private:
        /** A smoothed setting and its values for each frame of the next chunk. While it holds
            still, the values already written are kept rather than written again. */
        class FrameValues
        {
        public:
            juce::SmoothedValue<float> smoothed;

            /** Readies the values for numFrames frames; returns how many it wrote anew. */
            int next (int numFrames) noexcept;

            const float* data() const noexcept   { return values.data(); }

        private:
            std::array<float, tank::longestChunk> values {};
            bool holdsTarget = false;   // every value is heldTarget, which smoothing has reached
            float heldTarget = 0.0f;
        };

        static bool isFrozen (float freezeMode) noexcept    { return freezeMode >= 0.5f; }

        void updateDamping() noexcept;
        void restartDelays() noexcept;
        tank::FrameSettings nextFrameSettings (int numFrames) noexcept;

        const tank::Kernels& kernels;
        Parameters parameters;
        float gain = 0.0f;

        FrameValues damping, feedback, dryGain, wetGain1, wetGain2;
        std::array<float, tank::longestChunk> undamped {};

        std::array<tank::Channel, 2> channels;
        std::vector<float> delaySamples;
        int chunkLength = 0;

        // While continueClearing is under way: how much of the delays it has cleared.
        std::optional<size_t> samplesCleared;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbTank)
    };
}
