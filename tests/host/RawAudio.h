#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/*  How the reference renderer hands its output to the host tests: the channels one after the
    other, as 32-bit floats in this machine's byte order, so that no value is rounded on the way. */
namespace hosttest
{
    inline bool writeRawAudio (const juce::AudioBuffer<float>& audio, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);

        if (! stream.openedOk())
            return false;

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            stream.write (audio.getReadPointer (channel), sizeof (float) * (size_t) audio.getNumSamples());

        stream.flush();
        return stream.getStatus().wasOk();
    }

    inline std::optional<juce::AudioBuffer<float>> readRawAudio (const juce::File& file, int numChannels)
    {
        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes) || bytes.getSize() % (sizeof (float) * (size_t) numChannels) != 0)
            return {};

        const auto numSamples = (int) (bytes.getSize() / (sizeof (float) * (size_t) numChannels));
        juce::AudioBuffer<float> audio (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            bytes.copyTo (audio.getWritePointer (channel), (int) (sizeof (float) * (size_t) (channel * numSamples)),
                          sizeof (float) * (size_t) numSamples);

        return audio;
    }
}
