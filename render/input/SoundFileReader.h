#pragma once

#include "SampleFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>

// libsndfile's SNDFILE.
struct sf_private_tag;

namespace torvalune::render
{
    /** Reads an audio file of any format and encoding libsndfile reads, from a stream, frame after
        frame, as far as its audio really goes.

        libsndfile repairs what damaged files commonly get wrong: it cuts a length that runs past
        the end of the file, and reads a FLAC or Ogg stream until its frames end. What it repaired
        is kept, so that the renderer can say how much of the declared audio a file held. The one
        repair it lacks, a WAV whose data size a recorder left at 0, is made here: the file is
        read again with that size taken as unknown, which libsndfile reads to the end of the file.

        The MPEG decoder libsndfile uses (mpg123) writes a note on stderr for every damaged frame it
        skips, and nothing can ask it not to; the reader keeps stderr shut while libsndfile opens
        a file and decodes MPEG audio, so that the renderer's messages stay its own.

        Integer samples are scaled by 1 / (2^31 - 1) from their 32-bit left-aligned values, as the
        framework's readers and writers do, so that a file renders as it reads anywhere else here.
    */
    class SoundFileReader final
    {
    public:
        /** Opens the stream; throws an I/O error, naming the file by the given name, when it is no
            audio libsndfile reads, or not mono or stereo at a sample rate real files have. */
        SoundFileReader (std::unique_ptr<juce::InputStream> stream, const juce::String& name);
        ~SoundFileReader();

        double getSampleRate() const noexcept;
        int getNumChannels() const noexcept;

        /** The sample format that keeps what the file's encoding holds: 16-bit for 16 bits and
            fewer, 24-bit for more, floating point for floating point and the lossy codecs. */
        SampleFormat getSampleFormat() const noexcept;

        /** The length the file's header declares, where it declares one: more than the file holds
            when libsndfile had to cut it. */
        std::optional<juce::int64> getDeclaredFrames() const noexcept;

        /** How long the audio is expected to be, for a progress bar and the like: what libsndfile
            expects where that can be believed, else a guess from the file's size. */
        juce::int64 getExpectedFrames() const noexcept;

        /** Decodes the next frames into the buffer's first channels (one per channel of the file),
            from startFrame on. Returns how many it decoded: fewer than numFrames only where the
            audio ends, and none ever after. */
        int read (juce::AudioBuffer<float>& destination, int startFrame, int numFrames);

    private:
        class StreamView;
        struct FileCloser
        {
            void operator() (sf_private_tag* file) const noexcept;
        };

        void open (const juce::String& name);

        static constexpr int framesPerChunk = 4096;

        /** Holds stderr on /dev/null while it lives. */
        class QuietStderr;

        std::unique_ptr<StreamView> view;
        std::unique_ptr<sf_private_tag, FileCloser> file;
        double sampleRate = 0.0;
        int numChannels = 0, format = 0;
        bool integerSamples = false;
        std::optional<juce::int64> declaredFrames;
        juce::int64 expectedFrames = 0;
        juce::HeapBlock<float> interleaved;
        bool ended = false;

        JUCE_DECLARE_NON_COPYABLE (SoundFileReader)
    };

    /** The sample rates real audio files have: from the lowest of old telephone and game audio
        to the highest any converter runs at. */
    constexpr double minimumSampleRate = 1000.0, maximumSampleRate = 768000.0;
}
