#pragma once

#include "PluginProcessor.h"

#include <memory>

namespace testsupport
{
    /** A processor set up as a host sets one up before its first block. */
    inline std::unique_ptr<TorvaluneAudioProcessor> makePreparedProcessor (double sampleRate = 48000.0, int blockSize = 512)
    {
        auto processor = std::make_unique<TorvaluneAudioProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }
}
