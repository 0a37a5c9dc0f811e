#pragma once

#include "BlockViews.h"
#include "PluginProcessor.h"

#include <memory>

namespace testsupport
{
    /** A processor set up as a host sets one up before its first block, with the editor the factory makes. */
    inline std::unique_ptr<TorvaluneAudioProcessor> makePreparedProcessor (double sampleRate = 48000.0, int blockSize = 512,
                                                                           TorvaluneAudioProcessor::EditorFactory editorFactory = nullptr)
    {
        auto processor = std::make_unique<TorvaluneAudioProcessor> (editorFactory);
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    /** Runs the buffer through the processor in place, in host blocks of blockSize. */
    inline void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
    {
        juce::MidiBuffer midi;
        torvalune::forEachBlock (buffer, blockSize, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
    }
}
