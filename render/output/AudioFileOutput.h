#pragma once

#include "PendingFile.h"
#include "SampleFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>

// libsndfile's SNDFILE.
struct sf_private_tag;

namespace torvalune::render
{
    struct OutputFormat;

    /** The stereo audio file being rendered into, written by libsndfile in the format its
        extension names.

        Integer samples are made from the float signal as the framework's writers make them
        (scaled by 2^31 - 1, rounded, clipped at full scale, then cut to the file's resolution),
        so that a render's samples are what they always were here. A WAV file is written as
        RF64 from the start and becomes an extensible WAV when it is closed, unless it passed 4 GiB.

        Nothing appears at the path until commit(); see PendingFile.
    */
    class AudioFileOutput final
    {
    public:
        /** Checks the extension and the sample format against what the format can write and
            opens the file; throws a usage error for a wrong request and an I/O error for a file
            libsndfile can't write (such as Opus at 44.1 kHz). */
        AudioFileOutput (const juce::String& path, bool replaceExisting, double sampleRate,
                         std::optional<SampleFormat> requested, SampleFormat preferred);
        ~AudioFileOutput();

        void write (const juce::AudioBuffer<float>& buffer, int numFrames);

        /** Finishes the file and moves it into place; throws if any write failed. */
        void commit();

        /** The largest level that still reads as silence once written in this file's format. */
        float getSilenceThreshold() const noexcept;

        /** For the summary, e.g. "24-bit WAV". */
        juce::String describeFormat() const;

        /** The formats by extension, for --help: a line each, as "  .wav        WAV (--bits 16, 24, 32f)". */
        static juce::String describeWritableFormats();

    private:
        class StreamWriter;
        struct FileCloser
        {
            void operator() (sf_private_tag* file) const noexcept;
        };

        void throwWriteError();

        juce::String path;
        const OutputFormat& format;
        std::optional<SampleFormat> sampleFormat;   // none for a lossy format, which has no choice
        PendingFile pendingFile;
        std::unique_ptr<StreamWriter> stream;
        std::unique_ptr<sf_private_tag, FileCloser> file;
        std::vector<int> integers;
        std::vector<float> floats;
    };
}
