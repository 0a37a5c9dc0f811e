// Uncompressed audio in WAV (RIFF and RF64) and AIFF (AIFF and AIFF-C) files. The header is read
// chunk by chunk up to the audio, and the audio is read only as far as the file really goes.

#include "AudioFileDecoder.h"
#include "RenderError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace torvalune::render
{
    namespace
    {
        // Packs four characters with the first in the lowest byte, so tag ("data") equals what
        // readInt() returns for the bytes d, a, t, a in any file; AIFF chunk ids are compared this
        // way too, even though AIFF sizes are big-endian.
        constexpr juce::uint32 tag (const char (&text)[5]) noexcept
        {
            // As the four bytes read back through InputStream::readInt().
            return (juce::uint32) (juce::uint8) text[0]
                 | (juce::uint32) (juce::uint8) text[1] << 8
                 | (juce::uint32) (juce::uint8) text[2] << 16
                 | (juce::uint32) (juce::uint8) text[3] << 24;
        }

        /** A chunk tag for a message: its text where it is printable, else its bytes in hex. */
        juce::String describeTag (juce::uint32 id)
        {
            // Unpacks the id into its four bytes in file order, undoing tag.
            const char text[] { (char) (id & 0xff), (char) ((id >> 8) & 0xff), (char) ((id >> 16) & 0xff), (char) (id >> 24) };

            // Printable means space through tilde; a single byte outside that range sends the
            // whole tag to hex.
            if (std::all_of (std::begin (text), std::end (text), [] (char c) { return c >= ' ' && c <= '~'; }))
                return "'" + juce::String (text, 4) + "'";

            // The swap puts the first file byte in the top byte so the hex reads in file order:
            // bytes 01 02 03 04 give id 0x04030201, swapped to 0x01020304 and printed as
            // 0x01020304; the padding keeps leading zero bytes visible.
            return "0x" + juce::String::toHexString ((juce::int64) juce::ByteOrder::swap (id)).paddedLeft ('0', 8);
        }

        // This and the two helpers below only build the error; each caller throws what it returns.
        RenderError damaged (const juce::String& name, const juce::String& problem)
        {
            return ioError (name + " is damaged: " + problem);
        }

        RenderError undefinedSampleSize (const juce::String& name, int bits, const char* formatName)
        {
            return ioError (name + " declares " + juce::String (bits) + "-bit samples, which " + formatName + " does not define");
        }

        RenderError compressed (const juce::String& name, const juce::String& encoding)
        {
            return ioError (name + " holds audio encoded as " + encoding + ", which cannot be read");
        }

        //==============================================================================
        enum class Encoding
        {
            // Chosen only for WAV PCM of eight bits or fewer; converterFor reads it as one
            // unsigned byte per sample.
            unsignedInteger,
            signedInteger,
            floatingPoint
        };

        /** Where and how a file keeps its audio. */
        struct PcmLayout
        {
            AudioFileProperties properties;
            Encoding encoding = Encoding::signedInteger;
            // Picks the converter's byte order: false for every WAV, true for AIFF except 'sowt'.
            bool bigEndian = false;
            // The container width, rounded up from the bit depth by setEncoding; zero until
            // setEncoding runs.
            int bytesPerSample = 0;
            // Absolute stream offset of the first frame; the decoder seeks here once, on
            // construction.
            juce::int64 dataStart = 0;
            juce::int64 numFrames = 0;   // what the file holds: the declared length, cut where the data ends

            // Keeps the encoding, bit depth, float flag and byte width consistent with one
            // another; for example 12 bits give (12 + 7) / 8 = 2 bytes and 24 bits give 3.
            void setEncoding (Encoding newEncoding, int bits)
            {
                encoding = newEncoding;
                properties.bitsPerSample = bits;
                properties.floatingPoint = newEncoding == Encoding::floatingPoint;
                bytesPerSample = (bits + 7) / 8;
            }

            juce::int64 getBytesPerFrame() const noexcept
            {
                return (juce::int64) bytesPerSample * properties.numChannels;
            }

            /** Places the audio at start: the declared frames, as far as the data chunk (of
                dataBytes, where its size says anything) and the file go. */
            void locateAudio (juce::int64 start, std::optional<juce::int64> dataBytes, juce::int64 fileSize)
            {
                // The bytes available are whichever is smaller, what the file has after start or
                // what the chunk declares, and never below zero: a 1000-byte file with audio at 44
                // and a declared 2000 bytes holds 956. Without a declared size, value_or
                // (fileSize) can never be the smaller, so the file alone sets the limit.
                const auto bytesHeld = juce::jmax ((juce::int64) 0, juce::jmin (fileSize - start, dataBytes.value_or (fileSize)));

                dataStart = start;
                // Integer division drops a trailing partial frame: 956 bytes of 16-bit stereo, at
                // 4 bytes a frame, give 239 frames.
                properties.maximumFrames = bytesHeld / getBytesPerFrame();
                // A declared length counts only up to what is held: 500 declared frames become 239
                // in the example above, while 100 stay 100; with nothing declared, every held
                // frame is used.
                numFrames = juce::jmin (properties.declaredFrames.value_or (properties.maximumFrames), properties.maximumFrames);
                properties.estimatedFrames = numFrames;
            }
        };

        //==============================================================================
        using AudioData = juce::AudioData;
        using Converter = void (*) (const char* source, int numChannels, float* const* destination, int numFrames);

        // Integers go through 32 bits and are scaled by 1 / (2^31 - 1), as the framework's readers
        // do, so that a file renders exactly as it reads anywhere else in the framework.
        template <typename SourceFormat, typename Endianness>
        void convertIntegers (const char* source, int numChannels, float* const* destination, int numFrames)
        {
            using Source = AudioData::Pointer<SourceFormat, Endianness, AudioData::Interleaved, AudioData::Const>;
            using Integers = AudioData::Pointer<AudioData::Int32, AudioData::NativeEndian, AudioData::NonInterleaved, AudioData::NonConst>;

            for (int channel = 0; channel < numChannels; ++channel)
            {
                // The destination channel serves as scratch for the 32-bit integers and is then
                // converted in place to floats, which relies on int and float both taking four
                // bytes and on the channel holding numFrames samples.
                auto* integers = reinterpret_cast<int*> (destination[channel]);
                // Each channel's samples start that many sample widths into the frame and step
                // numChannels samples apart; widening to Int32 puts a 16-bit 0x4000 at 0x40000000,
                // which the next line scales to about 0.5.
                Integers (integers).convertSamples (Source (source + channel * Source::getBytesPerSample(), numChannels), numFrames);
                juce::FloatVectorOperations::convertFixedToFloat (destination[channel], integers, 1.0f / (float) 0x7fffffff, numFrames);
            }
        }

        template <typename Endianness>
        void convertFloats (const char* source, int numChannels, float* const* destination, int numFrames)
        {
            using Source = AudioData::Pointer<AudioData::Float32, Endianness, AudioData::Interleaved, AudioData::Const>;
            using Floats = AudioData::Pointer<AudioData::Float32, AudioData::NativeEndian, AudioData::NonInterleaved, AudioData::NonConst>;

            for (int channel = 0; channel < numChannels; ++channel)
                Floats (destination[channel]).convertSamples (Source (source + channel * Source::getBytesPerSample(), numChannels), numFrames);
        }

        template <typename Endianness>
        Converter converterFor (Encoding encoding, int bytesPerSample)
        {
            if (encoding == Encoding::floatingPoint)
                return convertFloats<Endianness>;

            // Unsigned samples are chosen only for eight bits or fewer, all of which take one
            // byte, so UInt8 is the only width needed.
            if (encoding == Encoding::unsignedInteger)
                return convertIntegers<AudioData::UInt8, Endianness>;

            // Samples are read by their container width: a 20-bit depth in 3 bytes reads as Int24,
            // and the default covers 4-byte samples, since both header readers throw for integer
            // depths above 32.
            switch (bytesPerSample)
            {
                case 1:  return convertIntegers<AudioData::Int8, Endianness>;
                case 2:  return convertIntegers<AudioData::Int16, Endianness>;
                case 3:  return convertIntegers<AudioData::Int24, Endianness>;
                default: return convertIntegers<AudioData::Int32, Endianness>;
            }
        }

        //==============================================================================
        class PcmDecoder final : public AudioFileDecoder
        {
        public:
            // The converter is chosen once here, by byte order and then by encoding and width, so
            // read makes no per-call choice.
            PcmDecoder (std::unique_ptr<juce::InputStream> source, const PcmLayout& pcmLayout)
                : stream (std::move (source)),
                  layout (pcmLayout),
                  bytesPerFrame ((int) layout.getBytesPerFrame()),
                  convert (layout.bigEndian ? converterFor<AudioData::BigEndian> (layout.encoding, layout.bytesPerSample)
                                            : converterFor<AudioData::LittleEndian> (layout.encoding, layout.bytesPerSample))
            {
                // The stream is positioned once; read then relies on it advancing sequentially,
                // with nothing else seeking it.
                stream->setPosition (layout.dataStart);
            }

            const AudioFileProperties& getProperties() const noexcept override
            {
                return layout.properties;
            }

            // Writes up to numFrames frames into destination from startFrame, in chunks, and
            // returns how many were written; a return below numFrames means the audio has ended.
            int read (juce::AudioBuffer<float>& destination, int startFrame, int numFrames) override
            {
                jassert (destination.getNumChannels() >= layout.properties.numChannels);

                // Clamped to the frames left: asking for 4096 with 300 left gives 300, and 0 once
                // everything has been returned; the result fits in an int since it never exceeds
                // numFrames.
                const auto wanted = (int) juce::jmin ((juce::int64) numFrames, layout.numFrames - position);
                auto done = 0;

                while (done < wanted)
                {
                    const auto chunk = juce::jmin (wanted - done, framesPerChunk);
                    // Sized for a full chunk, so the block grows only on the first call and is
                    // reused afterwards.
                    bytes.ensureSize ((size_t) (framesPerChunk * bytesPerFrame));

                    // A failed read counts as zero bytes, and integer division drops a trailing
                    // partial frame: 1002 bytes at 4 bytes a frame give 250 frames.
                    const auto got = juce::jmax (0, stream->read (bytes.getData(), chunk * bytesPerFrame)) / bytesPerFrame;
                    // Refers to the destination's channel pointers, offset to where this chunk
                    // goes, without copying; only the file's channels are written, even when
                    // destination has more.
                    juce::AudioBuffer<float> stretch (destination.getArrayOfWritePointers(), layout.properties.numChannels, startFrame + done, got);
                    convert (static_cast<const char*> (bytes.getData()), layout.properties.numChannels, stretch.getArrayOfWritePointers(), got);
                    done += got;

                    // The file is shorter than it was when its header was read.
                    if (got < chunk)
                    {
                        // Shrinking the length to what was actually read makes later calls return
                        // 0 at once instead of trying the stream again: position 1000 with 250
                        // frames done sets it to 1250.
                        layout.numFrames = position + done;
                        break;
                    }
                }

                position += done;
                return done;
            }

        private:
            // Bounds the scratch block: 4096 frames of 32-bit stereo take 32768 bytes.
            static constexpr int framesPerChunk = 4096;

            std::unique_ptr<juce::InputStream> stream;
            PcmLayout layout;
            const int bytesPerFrame;
            const Converter convert;
            juce::MemoryBlock bytes;
            // Frames already returned, counted from dataStart; compared with layout.numFrames to
            // find what is left.
            juce::int64 position = 0;
        };

        //==============================================================================
        struct Chunk
        {
            juce::uint32 id;
            // bodyStart is the absolute offset just past the 8-byte header; size is the declared
            // body length, unsigned and so never negative.
            juce::int64 bodyStart, size;
        };

        /** Passes each chunk after the file's 12-byte header to visit, in order, until visit
            returns false or the file ends. The stream is left at the start of the chunk's body. */
        template <typename Visit>
        void forEachChunk (juce::InputStream& stream, bool bigEndian, Visit&& visit)
        {
            const auto fileSize = stream.getTotalLength();

            // A chunk is visited only while its whole 8-byte header fits in the file; a header at
            // 36 in a 44-byte file still qualifies.
            for (juce::int64 position = 12; position + 8 <= fileSize;)
            {
                stream.setPosition (position);
                const auto id = (juce::uint32) stream.readInt();
                // Sizes follow the file's byte order; going through uint32 keeps 0xFFFFFFFF as
                // 4294967295 rather than -1.
                const auto size = (juce::int64) (juce::uint32) (bigEndian ? stream.readIntBigEndian() : stream.readInt());

                // The visitor may read as much of the body as it likes, since the next pass seeks
                // afresh; anything it throws passes straight out to the caller.
                if (! visit (Chunk { id, position + 8, size }))
                    return;

                // Bodies of odd size carry a pad byte: size 7 moves the next header 16 bytes on. A
                // size that runs past the end ends the walk.
                position += 8 + size + (size & 1);
            }
        }

        //==============================================================================
        constexpr int wavPcm = 1, wavFloat = 3, wavExtensible = 0xfffe;

        /** The part of an extensible format's sub-format GUID after its leading format code. */
        constexpr juce::uint8 wavSubFormatTail[] { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

        PcmLayout readWavFormat (juce::InputStream& stream, juce::int64 chunkSize, const juce::String& name)
        {
            // 16 bytes are what the reads below consume: 2 + 2 + 4 + 6 + 2.
            if (chunkSize < 16)
                throw damaged (name, "its format chunk is too short");

            PcmLayout layout;
            auto& properties = layout.properties;
            // Read through uint16 so that a code with the top bit set stays positive;
            // wavExtensible compares as 65534, not -2.
            auto encoding = (int) (juce::uint16) stream.readShort();
            properties.numChannels = (juce::uint16) stream.readShort();
            properties.sampleRate = (juce::uint32) stream.readInt();
            stream.skipNextBytes (6);   // bytes per second and per frame: both follow from the rest
            const auto bits = (int) (juce::uint16) stream.readShort();

            if (encoding == wavExtensible)
            {
                // The basic 16 bytes, the 8 skipped bytes and the 16-byte sub-format make 40.
                if (chunkSize < 40)
                    throw damaged (name, "its format chunk is too short");

                stream.skipNextBytes (8);   // extension size, valid bits and channel mask: the
                                            // container's size is what reading takes
                juce::uint8 subFormat[16] {};
                stream.read (subFormat, (int) sizeof (subFormat));
                // The sub-format's first two bytes hold the format code in little-endian order;
                // when the remaining 14 bytes differ from the table, -1 sends the file to the
                // final branch as an unknown format.
                encoding = std::memcmp (subFormat + 2, wavSubFormatTail, sizeof (wavSubFormatTail)) == 0
                             ? (int) juce::ByteOrder::littleEndianShort (subFormat)
                             : -1;
            }

            checkChannelsAndRate (properties, name);

            if (encoding == wavPcm)
            {
                if (bits < 1 || bits > 32)
                    throw undefinedSampleSize (name, bits, "WAV");

                // Eight bits and fewer are unsigned in WAV files.
                layout.setEncoding (bits <= 8 ? Encoding::unsignedInteger : Encoding::signedInteger, bits);
            }
            else if (encoding == wavFloat)
            {
                // 64-bit float is reported as unreadable audio rather than as an undefined depth.
                if (bits != 32)
                    throw bits == 64 ? compressed (name, "64-bit floating point") : undefinedSampleSize (name, bits, "WAV");

                layout.setEncoding (Encoding::floatingPoint, bits);
            }
            else
            {
                // Codes are shown as four hex digits: code 2 gives 'WAV format 0002'.
                throw compressed (name, encoding < 0 ? juce::String ("an unknown extensible format")
                                                     : "WAV format " + juce::String::toHexString (encoding).paddedLeft ('0', 4));
            }

            return layout;
        }

        PcmLayout readWavLayout (juce::InputStream& stream, const juce::String& name)
        {
            // Expects the stream at its first byte. Only an RF64 first tag enables ds64 handling;
            // any other is read as plain RIFF.
            const auto isRF64 = (juce::uint32) stream.readInt() == tag ("RF64");
            std::optional<juce::int64> longDataSize;   // an RF64 file's, from its ds64 chunk
            std::optional<PcmLayout> format, layout;

            forEachChunk (stream, false, [&] (const Chunk& chunk)
            {
                // ds64 counts only if it comes before data, since the walk stops at data.
                if (chunk.id == tag ("ds64") && isRF64 && chunk.size >= 28)
                {
                    stream.skipNextBytes (8);   // the RIFF size
                    // The second 64-bit field, little-endian like the rest of the file, is the
                    // data size.
                    longDataSize = stream.readInt64();
                }
                else if (chunk.id == tag ("fmt "))
                {
                    // A later fmt chunk replaces an earlier one, as long as data has not yet been
                    // reached.
                    format = readWavFormat (stream, chunk.size, name);
                }
                else if (chunk.id == tag ("data"))
                {
                    if (! format.has_value())
                        throw damaged (name, "its audio comes before its format chunk");

                    // Recorders that stream to disk write 0 or 0xFFFFFFFF here until they finish,
                    // and RF64 files write 0xFFFFFFFF and give the size in their ds64 chunk.
                    std::optional<juce::int64> dataBytes;

                    // An RF64 data chunk of 0xFFFFFFFF with a ds64 size of 6000000000 takes that
                    // size; any other 0 or 0xFFFFFFFF leaves dataBytes empty, so locateAudio takes
                    // the audio to the end of the file.
                    if (isRF64 && chunk.size == 0xffffffff && longDataSize.value_or (0) > 0)
                        dataBytes = longDataSize;
                    else if (chunk.size != 0 && chunk.size != 0xffffffff)
                        dataBytes = chunk.size;

                    layout = format;

                    // Only a stated size declares a length: 8820 bytes of 16-bit stereo declare
                    // 2205 frames.
                    if (dataBytes.has_value())
                        layout->properties.declaredFrames = *dataBytes / layout->getBytesPerFrame();

                    layout->locateAudio (chunk.bodyStart, dataBytes, stream.getTotalLength());
                }

                // Returns false once data is found, so no chunk after it is visited.
                return ! layout.has_value();
            });

            if (! format.has_value())
                throw damaged (name, "it has no format chunk");

            if (! layout.has_value())
                throw ioError (name + " holds no audio");

            return *layout;
        }

        //==============================================================================
        /** The 80-bit extended-precision number AIFF gives its sample rate in. */
        double readExtended (juce::InputStream& stream)
        {
            // One sign bit and a 15-bit exponent biased by 16383, then a 64-bit mantissa whose top
            // bit is the integer part; a short read leaves zeros and gives 0.
            juce::uint8 bytes[10] {};
            stream.read (bytes, (int) sizeof (bytes));

            const auto exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
            const auto mantissa = (juce::uint64) juce::ByteOrder::bigEndianInt64 (bytes + 2);

            // An exponent of all ones covers infinities as well as NaNs; both become NaN.
            if (exponent == 0x7fff)
                return std::numeric_limits<double>::quiet_NaN();

            // The mantissa is taken as an integer, so 63 more comes off the exponent: 44100 Hz is
            // stored as exponent 0x400E (16398) with 0xAC44 shifted up 48 bits, and 16398 - 16383
            // - 63 = -48 brings it back to 44100.
            const auto magnitude = std::ldexp ((double) mantissa, exponent - 16383 - 63);
            return (bytes[0] & 0x80) != 0 ? -magnitude : magnitude;
        }

        PcmLayout readAiffCommon (juce::InputStream& stream, juce::int64 chunkSize, bool isAifc, const juce::String& name)
        {
            // 18 bytes are what the reads below need: 2 + 4 + 2 + 10.
            if (chunkSize < 18)
                throw damaged (name, "its COMM chunk is too short");

            PcmLayout layout;
            layout.properties.numChannels = stream.readShortBigEndian();
            layout.properties.declaredFrames = (juce::uint32) stream.readIntBigEndian();
            const auto bits = (int) stream.readShortBigEndian();
            layout.properties.sampleRate = readExtended (stream);
            // The compression type follows those 18 bytes only in AIFF-C, and only when the chunk
            // holds it; it is read with readInt so that it compares with tag. Plain AIFF counts as
            // NONE.
            const auto compression = isAifc && chunkSize >= 22 ? (juce::uint32) stream.readInt() : tag ("NONE");

            checkChannelsAndRate (layout.properties, name);

            // All three are signed integers, and only 'sowt' stores them little-endian. There is
            // no unsigned case here, so 8-bit AIFF samples are read as signed.
            if (compression == tag ("NONE") || compression == tag ("twos") || compression == tag ("sowt"))
            {
                if (bits < 1 || bits > 32)
                    throw undefinedSampleSize (name, bits, "AIFF");

                layout.setEncoding (Encoding::signedInteger, bits);
                layout.bigEndian = compression != tag ("sowt");
            }
            else if (compression == tag ("fl32") || compression == tag ("FL32"))
            {
                // The declared depth is ignored here: this is always 32-bit big-endian float.
                layout.setEncoding (Encoding::floatingPoint, 32);
                layout.bigEndian = true;
            }
            else
            {
                throw compressed (name, describeTag (compression));
            }

            return layout;
        }

        PcmLayout readAiffLayout (juce::InputStream& stream, const juce::String& name)
        {
            stream.setPosition (8);
            const auto isAifc = (juce::uint32) stream.readInt() == tag ("AIFC");
            std::optional<PcmLayout> layout;
            std::optional<juce::int64> soundStart, soundBytes;

            forEachChunk (stream, true, [&] (const Chunk& chunk)
            {
                if (chunk.id == tag ("COMM"))
                {
                    layout = readAiffCommon (stream, chunk.size, isAifc, name);
                }
                else if (chunk.id == tag ("SSND"))
                {
                    // The SSND body starts with an offset and a block size, 8 bytes in all, then
                    // the offset's worth of padding before the audio: a body at 54 with offset 0
                    // and size 10008 gives audio at 62 and 10000 bytes.
                    const auto offset = (juce::int64) (juce::uint32) stream.readIntBigEndian();
                    soundStart = chunk.bodyStart + 8 + offset;
                    // An offset larger than the chunk makes this negative, which locateAudio
                    // clamps to zero frames.
                    soundBytes = chunk.size - 8 - offset;
                }

                // The walk stops once both chunks are seen, in either order; unlike in WAV, the
                // audio may come before COMM.
                return ! (layout.has_value() && soundStart.has_value());
            });

            if (! layout.has_value())
                throw damaged (name, "it has no COMM chunk");

            if (! soundStart.has_value())
                throw ioError (name + " holds no audio");

            // The declared frames here come from COMM, capped by the SSND size and the file size.
            layout->locateAudio (*soundStart, soundBytes, stream.getTotalLength());
            return *layout;
        }
    }

    //==============================================================================
    std::unique_ptr<AudioFileDecoder> openWavDecoder (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
    {
        // Header errors throw before any decoder exists; the decoder then owns the stream and
        // seeks it to the audio.
        const auto layout = readWavLayout (*stream, name);
        return std::make_unique<PcmDecoder> (std::move (stream), layout);
    }

    std::unique_ptr<AudioFileDecoder> openAiffDecoder (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
    {
        const auto layout = readAiffLayout (*stream, name);
        return std::make_unique<PcmDecoder> (std::move (stream), layout);
    }
}
