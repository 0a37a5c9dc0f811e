#pragma once

#include "PendingFile.h"
#include "SampleFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace torvalune::render
{
    /** The stereo audio file being rendered into, in the format its extension names.

        Nothing appears at the path until commit(); see PendingFile.
    */
    class AudioFileOutput final
    {
    public:
        /** Checks the extension and the sample format against what the format can write;
            throws a usage error otherwise, before anything is created. */
        AudioFileOutput (juce::AudioFormatManager& formats, const juce::String& path, bool replaceExisting,
                         double sampleRate, std::optional<SampleFormat> requested, SampleFormat preferred);

        void write (const juce::AudioBuffer<float>& buffer, int numFrames);

        /** Finishes the file and moves it into place; throws if any write failed. */
        void commit();

        /** The largest level that still reads as silence once written in this file's format. */
        float getSilenceThreshold() const noexcept;

        /** For the summary, e.g. "24-bit WAV". */
        juce::String describeFormat() const;

    private:
        juce::String path;
        juce::AudioFormat* format = nullptr;
        int bitsPerSample = 0;
        PendingFile pendingFile;
        std::unique_ptr<juce::AudioFormatWriter> writer;
    };
}
