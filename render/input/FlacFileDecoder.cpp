// FLAC files, through libFLAC's stream decoder (the library the framework's own FLAC reader uses
// here): one frame at a time, so that the audio ends where the file's frames end.

#include "AudioFileDecoder.h"
#include "RenderError.h"

#include <FLAC/stream_decoder.h>

#include <new>

namespace torvalune::render
{
    namespace
    {
        // A FLAC frame holds at most 65536 frames of audio and takes at least ten bytes: a
        // six-byte header, a subframe of at least a byte per channel and a two-byte checksum.
        constexpr juce::int64 maximumFramesPerFlacFrame = 65536, minimumFlacFrameBytes = 10;

        // Decodes through libFLAC's callback interface. Each static callback turns its client
        // pointer back into this object, the read callbacks pull from the owned stream, and the
        // write callback converts one FLAC frame into decoded, from which read() copies out across
        // calls.
        class FlacDecoder final : public AudioFileDecoder
        {
        public:
            FlacDecoder (std::unique_ptr<juce::InputStream> source, const juce::String& name)
                : stream (std::move (source)), decoder (FLAC__stream_decoder_new())
            {
                if (decoder == nullptr)
                    throw std::bad_alloc();

                // Nothing in properties is known until the decoder has run to the end of the
                // metadata, because takeMetadata stores STREAMINFO during that call. A header that
                // stops short, fails to process or never carries STREAMINFO ends in the same I/O
                // error.
                if (FLAC__stream_decoder_init_stream (decoder.get(), readBytes, seekTo, tell, getLength, isAtEnd,
                                                      takeFrame, takeMetadata, noteError, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK
                    || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get())
                    || ! streamInfo.has_value())
                    throw ioError (name + " is damaged: its FLAC header is incomplete");

                properties.sampleRate = streamInfo->sample_rate;
                properties.numChannels = (int) streamInfo->channels;
                properties.bitsPerSample = (int) streamInfo->bits_per_sample;
                // This is an upper bound from the file size: every ten bytes could at most be one
                // frame of 65536 samples. A 1,000,000-byte file therefore allows 100,000 × 65536 =
                // 6,553,600,000 frames.
                properties.maximumFrames = stream->getTotalLength() / minimumFlacFrameBytes * maximumFramesPerFlacFrame;

                // A length of 0 means the encoder didn't know it.
                if (streamInfo->total_samples > 0)
                    properties.declaredFrames = (juce::int64) streamInfo->total_samples;

                // Together with the bit-depth check below, this runs before the estimate, keeping
                // its divisor bitsPerSample × numChannels at 4 or more.
                checkChannelsAndRate (properties, name);

                // This range also keeps the shift in useFrame between 0 and 28 bits.
                if (properties.bitsPerSample < 4 || properties.bitsPerSample > 32)
                    throw ioError (name + " declares " + juce::String (properties.bitsPerSample) + "-bit samples, which FLAC does not define");

                // As long as the file would be uncompressed: short of the truth, as FLAC compresses.
                properties.estimatedFrames = stream->getTotalLength() * 8 / (properties.bitsPerSample * properties.numChannels);
            }

            const AudioFileProperties& getProperties() const noexcept override
            {
                return properties;
            }

            // Copies from the frame already decoded first, and asks decodeNextFrame() for another
            // only when that one is used up; leftover samples wait in decoded. With 4096-sample
            // FLAC frames and numFrames 1000, calls one to four each take 1000, and the fifth
            // takes the last 96, then decodes the next frame for the other 904.
            int read (juce::AudioBuffer<float>& destination, int startFrame, int numFrames) override
            {
                auto done = 0;

                while (done < numFrames && (framesTaken < decoded.getNumSamples() || decodeNextFrame()))
                {
                    const auto length = juce::jmin (numFrames - done, decoded.getNumSamples() - framesTaken);

                    for (int channel = 0; channel < properties.numChannels; ++channel)
                        destination.copyFrom (channel, startFrame + done, decoded, channel, framesTaken, length);

                    framesTaken += length;
                    done += length;
                }

                return done;
            }

        private:
            /** Decodes one more frame; false once there is none. */
            bool decodeNextFrame()
            {
                while (! ended)
                {
                    // A process_single call can consume metadata or skip damage without delivering
                    // audio. Emptying decoded first means a non-zero size afterwards proves
                    // useFrame ran during this call.
                    decoded.setSize (properties.numChannels, 0, false, false, true);
                    framesTaken = 0;

                    const auto positionBefore = stream->getPosition();
                    const auto processed = FLAC__stream_decoder_process_single (decoder.get());

                    if (decoded.getNumSamples() > 0)
                        return true;

                    // libFLAC returns from a call only with a frame or at the end, but a call that
                    // neither decodes nor reads anything must not be made again and again.
                    const auto state = FLAC__stream_decoder_get_state (decoder.get());
                    // Once set, ended stops all further decoding, so read() returns 0 from then
                    // on. It is set on a failed call, end of stream or abort, or when the stream
                    // did not move, which keeps a stuck decoder from looping forever.
                    ended = ! processed || state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED
                            || stream->getPosition() == positionBefore;
                }

                return false;
            }

            // Runs inside process_single through takeFrame. Aborting puts the decoder in the
            // ABORTED state, which decodeNextFrame treats as the end.
            FLAC__StreamDecoderWriteStatus useFrame (const FLAC__Frame& frame, const FLAC__int32* const* samples)
            {
                // A frame that contradicts the header is no part of this audio.
                if ((int) frame.header.channels != properties.numChannels || (int) frame.header.bits_per_sample != properties.bitsPerSample)
                    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

                const auto numSamples = (int) frame.header.blocksize;
                // Moves each sample's top bit to bit 31. For 16-bit audio the shift is 16, so
                // 32767 becomes 0x7fff0000 and scales to about 0.99997.
                const auto shift = 32 - properties.bitsPerSample;
                decoded.setSize (properties.numChannels, numSamples, false, false, true);
                // Scratch space for one channel at a time, rewritten in full for each channel.
                integers.realloc ((size_t) numSamples);

                // Left-aligned in 32 bits and scaled as the framework's FLAC reader does.
                for (int channel = 0; channel < properties.numChannels; ++channel)
                {
                    // Casting to unsigned makes the left shift of a negative sample well defined;
                    // read back as int, the sign sits in bit 31.
                    for (int i = 0; i < numSamples; ++i)
                        integers[i] = (int) ((juce::uint32) samples[channel][i] << shift);

                    juce::FloatVectorOperations::convertFixedToFloat (decoded.getWritePointer (channel), integers, 1.0f / (float) 0x7fffffff, numSamples);
                }

                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            }

            //==============================================================================
            static FlacDecoder& of (void* client) noexcept
            {
                // Every callback gets this object's address as the client data passed to
                // init_stream, so the object must stay where it is while the decoder lives.
                return *static_cast<FlacDecoder*> (client);
            }

            static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte* buffer, size_t* numBytes, void* client)
            {
                // Reads at most 1 MiB per call because the stream takes an int count; libFLAC asks
                // again for the rest. A negative result is reported as zero bytes, which then
                // signals end of stream.
                const auto got = of (client).stream->read (buffer, (int) juce::jmin (*numBytes, (size_t) (1 << 20)));
                *numBytes = (size_t) juce::jmax (0, got);
                return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
            }

            static FLAC__StreamDecoderSeekStatus seekTo (const FLAC__StreamDecoder*, FLAC__uint64 position, void* client)
            {
                auto& stream = *of (client).stream;
                // Refuses a target past the file's length before touching the stream, so libFLAC
                // gets an error instead of a position beyond the data.
                return position <= (FLAC__uint64) stream.getTotalLength() && stream.setPosition ((juce::int64) position)
                           ? FLAC__STREAM_DECODER_SEEK_STATUS_OK : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
            }

            static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* position, void* client)
            {
                *position = (FLAC__uint64) of (client).stream->getPosition();
                return FLAC__STREAM_DECODER_TELL_STATUS_OK;
            }

            static FLAC__StreamDecoderLengthStatus getLength (const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
            {
                *length = (FLAC__uint64) of (client).stream->getTotalLength();
                return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
            }

            static FLAC__bool isAtEnd (const FLAC__StreamDecoder*, void* client)
            {
                return of (client).stream->isExhausted();
            }

            static FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                             const FLAC__int32* const samples[], void* client)
            {
                return of (client).useFrame (*frame, samples);
            }

            static void takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
            {
                // Only STREAMINFO is kept; the constructor refuses a file whose metadata never
                // supplied it.
                if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
                    of (client).streamInfo = metadata->data.stream_info;
            }

            // libFLAC skips a damaged frame and looks for the next one by itself.
            static void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

            //==============================================================================
            struct DecoderDeleter
            {
                void operator() (FLAC__StreamDecoder* d) const noexcept  { FLAC__stream_decoder_delete (d); }
            };

            std::unique_ptr<juce::InputStream> stream;
            std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder;
            // Stays empty until takeMetadata sees STREAMINFO inside the constructor.
            std::optional<FLAC__StreamMetadata_StreamInfo> streamInfo;
            AudioFileProperties properties;
            juce::AudioBuffer<float> decoded;
            juce::HeapBlock<int> integers;
            // How many samples of decoded read() has already handed out.
            int framesTaken = 0;
            bool ended = false;
        };
    }

    std::unique_ptr<AudioFileDecoder> openFlacDecoder (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
    {
        return std::make_unique<FlacDecoder> (std::move (stream), name);
    }
}
