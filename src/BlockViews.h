#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace torvalune
{
    /** Hands a long buffer over the way a host does: process gets a view onto each block of
        blockSize frames in turn (the last may be shorter), sharing the buffer's samples. */
    template <typename Process>
    void forEachBlock (juce::AudioBuffer<float>& buffer, int blockSize, Process&& process)
    {
        jassert (blockSize > 0);

        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           juce::jmin (blockSize, buffer.getNumSamples() - start));
            process (view);
        }
    }
}
