#pragma once

#include "PluginControl.h"
#include "input/InputSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace torvalune::render
{
    /** What follows the input: reverb rendered from silence. */
    struct TailSettings
    {
        juce::int64 numFrames = 0;

        /** When set, trailing frames that stay below the threshold on every channel are dropped. */
        std::optional<float> trimBelow;
    };

    /** Hosts a processor the way a plug-in host does, for one stereo render: it configures the
        buses and rate, calls prepareToPlay, feeds processBlock block by block, and releases it.

        Changes in time reach the parameter objects between blocks, at their very frame: a block
        that a change falls inside is split there, as hosts with sample-accurate automation do,
        so that the plug-in's own ramps, glides and fades start where they should. */
    class Renderer final
    {
    public:
        /** Receives each rendered stretch of audio: the first numFrames frames of the buffer. */
        using Destination = std::function<void (const juce::AudioBuffer<float>& audio, int numFrames)>;

        Renderer (juce::AudioProcessor& processor, int blockSize);

        /** The changes must be in the order of their frames; those that fall after the end of
            the render are left unapplied (see getUnappliedChanges()). */
        void render (InputSignal& input, const TailSettings& tail, const std::vector<ParameterChange>& changes,
                     const Destination& destination);

        /** After a render: the changes that came after its end. */
        std::vector<ParameterChange> getUnappliedChanges() const;

    private:
        void processInBlocks (juce::AudioBuffer<float>& audio, int numFrames);
        void applyChangesDue();
        void renderTail (juce::int64 numFrames, const Destination& destination);
        void renderTrimmedTail (int numFrames, float threshold, const Destination& destination);

        juce::AudioProcessor& processor;
        const int blockSize;
        juce::AudioBuffer<float> block;
        juce::MidiBuffer midi;
        std::vector<ParameterChange> pending;
        size_t nextChange = 0;
        juce::int64 position = 0;   // the frame the next block starts at
    };
}
