#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>

namespace torvalune::render
{
    /** What an audio file's header says about the audio in it. */
    struct AudioFileProperties
    {
        double sampleRate = 0.0;
        int numChannels = 0;
        int bitsPerSample = 0;
        bool floatingPoint = false;

        /** The length the header declares, if it declares one. */
        std::optional<juce::int64> declaredFrames;

        /** The most frames a file of this size could hold in this format: a declared length
            beyond it is not to be believed. */
        juce::int64 maximumFrames = 0;

        /** A guess at the length, for a progress bar and the like, when none is declared. */
        juce::int64 estimatedFrames = 0;
    };

    /** Reads the audio of one file, frame after frame, and knows where that audio really ends.

        The framework's readers can't be used for this: past the end of the audio a file really
        holds they deliver silence for as long as its header claims, and a damaged header can
        make them spin or allocate what it says. Each decoder here reads only the bytes the file
        has, always makes progress, and refuses a header it can't believe with an I/O error.
    */
    class AudioFileDecoder
    {
    public:
        virtual ~AudioFileDecoder() = default;

        virtual const AudioFileProperties& getProperties() const noexcept = 0;

        /** Decodes the next frames into the buffer's first channels (one per channel of the file),
            from startFrame on. Returns how many it decoded: fewer than numFrames only where the
            audio ends, and none ever after. */
        virtual int read (juce::AudioBuffer<float>& destination, int startFrame, int numFrames) = 0;
    };

    /** Tells the format from the file's first bytes and reads its header; throws an I/O error,
        naming the file by the given name, when it is no audio file this can read. */
    std::unique_ptr<AudioFileDecoder> openAudioFileDecoder (std::unique_ptr<juce::InputStream> stream, const juce::String& name);

    // The decoders of each format, for openAudioFileDecoder(); each expects the stream at the
    // start of a file whose first bytes are its format's.
    std::unique_ptr<AudioFileDecoder> openWavDecoder (std::unique_ptr<juce::InputStream> stream, const juce::String& name);
    std::unique_ptr<AudioFileDecoder> openAiffDecoder (std::unique_ptr<juce::InputStream> stream, const juce::String& name);
    std::unique_ptr<AudioFileDecoder> openFlacDecoder (std::unique_ptr<juce::InputStream> stream, const juce::String& name);
    std::unique_ptr<AudioFileDecoder> openVorbisDecoder (std::unique_ptr<juce::InputStream> stream, const juce::String& name);

    /** The refusal for a file that is none of the formats this reads. */
    juce::String describeUnreadable (const juce::String& name);

    /** The sample rates real audio files have: from the lowest of old telephone and game audio
        to the highest any converter runs at. */
    constexpr double minimumSampleRate = 1000.0, maximumSampleRate = 768000.0;

    /** Throws an I/O error unless the file is mono or stereo, at a sample rate real files have:
        each decoder checks this before it trusts anything else its header says. */
    void checkChannelsAndRate (const AudioFileProperties& properties, const juce::String& name);
}
