// Ogg Vorbis files, through libvorbisfile (the library the framework's own Ogg reader uses here),
// decoded until the stream really ends.
//
// The file is opened as a stream that can't seek: a seekable file is scanned from its end when it
// opens, and that scan leaks memory on a chained stream with a damaged link (libvorbisfile 1.3.7).
// Decoding goes straight through anyway, and no Ogg Vorbis header declares a length.

#include "AudioFileDecoder.h"
#include "RenderError.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace torvalune::render
{
    namespace
    {
        // An Ogg page of 255 packets takes at least 255 lacing bytes and 255 bytes of packets,
        // and a Vorbis packet gives at most half of its largest block, 4096 frames.
        constexpr juce::int64 maximumFramesPerOggByte = 2048;

        class VorbisDecoder final : public AudioFileDecoder
        {
        public:
            VorbisDecoder (std::unique_ptr<juce::InputStream> source, const juce::String& name)
                : stream (std::move (source))
            {
                const ov_callbacks callbacks { readBytes, nullptr, nullptr, nullptr };

                if (ov_open_callbacks (this, &vorbis.file, nullptr, 0, callbacks) != 0)
                    throw ioError (describeUnreadable (name));

                vorbis.opened = true;
                const auto* info = ov_info (&vorbis.file, -1);
                rate = info->rate;
                properties.sampleRate = (double) info->rate;
                properties.numChannels = info->channels;
                properties.bitsPerSample = 32;
                properties.floatingPoint = true;
                properties.maximumFrames = stream->getTotalLength() * maximumFramesPerOggByte;

                checkChannelsAndRate (properties, name);

                // At the bit rate the encoder aimed at, or a usual one where it names none.
                const auto bitsPerSecond = info->bitrate_nominal > 0 ? (double) info->bitrate_nominal : 128000.0;
                properties.estimatedFrames = (juce::int64) juce::jmin ((double) properties.maximumFrames,
                                                                       (double) stream->getTotalLength() * 8.0 * properties.sampleRate / bitsPerSecond);
            }

            const AudioFileProperties& getProperties() const noexcept override
            {
                return properties;
            }

            int read (juce::AudioBuffer<float>& destination, int startFrame, int numFrames) override
            {
                auto done = 0;

                while (done < numFrames && ! ended)
                {
                    const auto positionBefore = stream->getPosition();
                    float** samples = nullptr;
                    const auto got = (int) ov_read_float (&vorbis.file, &samples, numFrames - done, nullptr);

                    if (got > 0)
                    {
                        // A chained stream may go on in another channel layout or rate; that is
                        // other audio, which ends this one.
                        const auto* info = ov_info (&vorbis.file, -1);
                        ended = info == nullptr || info->channels != properties.numChannels || info->rate != rate;

                        if (! ended)
                        {
                            for (int channel = 0; channel < properties.numChannels; ++channel)
                                destination.copyFrom (channel, startFrame + done, samples[channel], got);

                            done += got;
                        }
                    }
                    else
                    {
                        // A hole (damaged or missing pages) is skipped, as long as reading goes on.
                        ended = got != OV_HOLE || stream->getPosition() == positionBefore;
                    }
                }

                return done;
            }

        private:
            static VorbisDecoder& of (void* client) noexcept
            {
                return *static_cast<VorbisDecoder*> (client);
            }

            static size_t readBytes (void* buffer, size_t size, size_t count, void* client)
            {
                if (size == 0)
                    return 0;

                const auto bytes = juce::jmin (size * count, (size_t) (1 << 20));
                return (size_t) juce::jmax (0, of (client).stream->read (buffer, (int) bytes)) / size;
            }

            struct OpenedFile
            {
                ~OpenedFile()
                {
                    if (opened)
                        ov_clear (&file);
                }

                OggVorbis_File file {};
                bool opened = false;
            };

            std::unique_ptr<juce::InputStream> stream;
            OpenedFile vorbis;   // after the stream, so that it goes first
            AudioFileProperties properties;
            long rate = 0;
            bool ended = false;
        };
    }

    std::unique_ptr<AudioFileDecoder> openVorbisDecoder (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
    {
        return std::make_unique<VorbisDecoder> (std::move (stream), name);
    }
}
