#pragma once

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
        buses and rate, calls prepareToPlay, feeds processBlock block by block, and releases it. */
    class Renderer final
    {
    public:
        /** Receives each rendered stretch of audio: the first numFrames frames of the buffer. */
        using Destination = std::function<void (const juce::AudioBuffer<float>& audio, int numFrames)>;

        Renderer (juce::AudioProcessor& processor, int blockSize);

        void render (InputSignal& input, const TailSettings& tail, const Destination& destination);

    private:
        void processInBlocks (juce::AudioBuffer<float>& audio, int numFrames);
        void renderTail (juce::int64 numFrames, const Destination& destination);
        void renderTrimmedTail (int numFrames, float threshold, const Destination& destination);

        juce::AudioProcessor& processor;
        const int blockSize;
        juce::AudioBuffer<float> block;
        juce::MidiBuffer midi;
    };
}
