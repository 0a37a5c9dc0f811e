#pragma once

#include "IdenticalBuffers.h"
#include "NoiseSignal.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport
{
    /** Finds a parameter by its id the way a host does: through the processor's parameter list. */
    inline juce::RangedAudioParameter& parameter (juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* candidate : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate); ranged != nullptr && ranged->getParameterID() == id)
                return *ranged;

        ADD_FAILURE() << "no parameter " << id;
        throw std::runtime_error ("missing parameter");
    }

    /** Sets a value in the parameter's own units, as a host or a control would. */
    inline void setParameter (juce::AudioProcessor& processor, const juce::String& id, float value)
    {
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    inline float parameterValue (juce::AudioProcessor& processor, const juce::String& id)
    {
        auto& p = parameter (processor, id);
        return p.convertFrom0to1 (p.getValue());
    }

    inline std::unique_ptr<TorvaluneAudioProcessor> makePreparedProcessor (double sampleRate = 48000.0, int blockSize = 512)
    {
        auto processor = std::make_unique<TorvaluneAudioProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    using noisesignal::makeNoise;

    /** Runs the buffer through the processor in place, in host blocks of blockSize. */
    inline void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            processor.processBlock (block, midi);
        }
    }
}
