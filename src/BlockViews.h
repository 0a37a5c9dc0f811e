#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace torvalune
{
    /** Hands the first numFrames frames of a buffer over the way a host hands over a long signal:
        process gets a view onto each block of blockSize frames in turn (the last may be shorter),
        sharing the buffer's samples. */
    template <typename Process>
    void forEachBlock (juce::AudioBuffer<float>& buffer, int numFrames, int blockSize, Process&& process)
    {
        jassert (blockSize > 0 && numFrames <= buffer.getNumSamples());

        for (int start = 0; start < numFrames; start += blockSize)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           juce::jmin (blockSize, numFrames - start));
            process (view);
        }
    }

    /** The same over the whole buffer. */
    template <typename Process>
    void forEachBlock (juce::AudioBuffer<float>& buffer, int blockSize, Process&& process)
    {
        forEachBlock (buffer, buffer.getNumSamples(), blockSize, std::forward<Process> (process));
    }
}
