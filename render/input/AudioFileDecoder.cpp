#include "AudioFileDecoder.h"
#include "RenderError.h"

#include <cstring>

namespace torvalune::render
{
    namespace
    {
        using Opener = std::unique_ptr<AudioFileDecoder> (*) (std::unique_ptr<juce::InputStream>, const juce::String&);

        /** A format's signature: a tag at the start of the file and, where there is one, a
            second tag at byte 8 (the form type of RIFF and IFF files). */
        struct Signature
        {
            const char* tag;
            const char* formType;
            Opener open;
        };

        /** How far a FLAC file's own signature is from its start: some taggers put an ID3v2 tag
            first, which libFLAC skips. The tag's size is in its bytes 6 to 9, seven bits each. */
        int flacSignatureOffset (const char* start, int numRead)
        {
            if (numRead < 10 || std::memcmp (start, "ID3", 3) != 0)
                return 0;

            auto tagSize = 0;

            for (int i = 6; i < 10; ++i)
                tagSize = (tagSize << 7) | (start[i] & 0x7f);

            return 10 + tagSize;
        }

        constexpr Signature signatures[] {
            { "RIFF", "WAVE", openWavDecoder },
            { "RF64", "WAVE", openWavDecoder },
            { "FORM", "AIFF", openAiffDecoder },
            { "FORM", "AIFC", openAiffDecoder },
            { "fLaC", nullptr, openFlacDecoder },
            { "OggS", nullptr, openVorbisDecoder }
        };
    }

    std::unique_ptr<AudioFileDecoder> openAudioFileDecoder (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
    {
        char start[12] {};
        const auto numRead = stream->read (start, (int) sizeof (start));

        const auto hasTag = [&] (const char* tag, int offset)
        {
            return numRead >= offset + 4 && std::memcmp (start + offset, tag, 4) == 0;
        };

        for (const auto& signature : signatures)
        {
            if (hasTag (signature.tag, 0) && (signature.formType == nullptr || hasTag (signature.formType, 8)))
            {
                stream->setPosition (0);
                return signature.open (std::move (stream), name);
            }
        }

        if (const auto offset = flacSignatureOffset (start, numRead); offset > 0)
        {
            char flacTag[4] {};
            stream->setPosition (offset);

            if (stream->read (flacTag, 4) == 4 && std::memcmp (flacTag, "fLaC", 4) == 0)
            {
                stream->setPosition (0);
                return openFlacDecoder (std::move (stream), name);
            }
        }

        throw ioError (describeUnreadable (name));
    }

    juce::String describeUnreadable (const juce::String& name)
    {
        return name + " is not a WAV, AIFF, FLAC or Ogg Vorbis file that can be read";
    }

    void checkChannelsAndRate (const AudioFileProperties& properties, const juce::String& name)
    {
        if (properties.numChannels < 1 || properties.numChannels > 2)
            throw ioError (name + " has " + juce::String (properties.numChannels) + " channels; only mono and stereo files can be rendered");

        // Written so that a rate that is no number fails too.
        if (! (properties.sampleRate >= minimumSampleRate && properties.sampleRate <= maximumSampleRate))
            throw ioError (name + " declares a sample rate of " + juce::String (properties.sampleRate) + " Hz; real audio files run at "
                           + juce::String (minimumSampleRate, 0) + " to " + juce::String (maximumSampleRate, 0) + " Hz");
    }
}
