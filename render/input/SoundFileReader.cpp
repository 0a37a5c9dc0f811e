/*
 * Reads audio in any format libsndfile opens from a juce InputStream and delivers it as
 * per-channel floats. StreamView presents the stream to libsndfile's virtual I/O and can overlay
 * four of its bytes; the constructor opens once and, when a WAV's expected length comes out as
 * zero, overlays its data size field with 0xFFFFFFFF and opens again. open records the rate,
 * channels and format, an expected length, and a declared length recovered from libsndfile's log.
 * read decodes in chunks until the request is met or a short read marks the end, with QuietStderr
 * silencing stderr while opening and while decoding MPEG.
 */
#include "SoundFileReader.h"
#include "RenderError.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <limits>
#include <regex>

namespace torvalune::render
{
    namespace
    {
        /** The encodings read as integers, so that they scale exactly as they always have here;
            the rest (floating point and the lossy codecs) are read as libsndfile decodes them. */
        bool isIntegerEncoding (int format) noexcept
        {
            // Only the listed subtypes are read as floats; every other subtype, including any not
            // named here, counts as integer.
            switch (format & SF_FORMAT_SUBMASK)
            {
                case SF_FORMAT_FLOAT:
                case SF_FORMAT_DOUBLE:
                case SF_FORMAT_VORBIS:
                case SF_FORMAT_OPUS:
                case SF_FORMAT_MPEG_LAYER_I:
                case SF_FORMAT_MPEG_LAYER_II:
                case SF_FORMAT_MPEG_LAYER_III:
                    return false;

                default:
                    return true;
            }
        }

        SampleFormat sampleFormatOf (int format) noexcept
        {
            if (! isIntegerEncoding (format))
                return SampleFormat::float32;

            // Integer encodings of 16 bits or fewer, including the companded and ADPCM ones,
            // report int16; the rest, such as PCM_24 and PCM_32, report int24.
            switch (format & SF_FORMAT_SUBMASK)
            {
                case SF_FORMAT_PCM_S8:
                case SF_FORMAT_PCM_U8:
                case SF_FORMAT_PCM_16:
                case SF_FORMAT_ULAW:
                case SF_FORMAT_ALAW:
                case SF_FORMAT_IMA_ADPCM:
                case SF_FORMAT_MS_ADPCM:
                case SF_FORMAT_GSM610:
                    return SampleFormat::int16;

                default:
                    return SampleFormat::int24;
            }
        }

        /** The bytes one sample takes in an encoding that stores each sample whole; 0 otherwise. */
        int bytesPerSampleOf (int format) noexcept
        {
            // Encodings without a fixed sample size give 0, which open takes as a reason not to
            // turn a WAV data size into frames.
            switch (format & SF_FORMAT_SUBMASK)
            {
                case SF_FORMAT_PCM_S8:
                case SF_FORMAT_PCM_U8:
                case SF_FORMAT_ULAW:
                case SF_FORMAT_ALAW:     return 1;
                case SF_FORMAT_PCM_16:   return 2;
                case SF_FORMAT_PCM_24:   return 3;
                case SF_FORMAT_PCM_32:
                case SF_FORMAT_FLOAT:    return 4;
                case SF_FORMAT_DOUBLE:   return 8;
                default:                 return 0;
            }
        }

        bool isWav (int format) noexcept
        {
            const auto container = format & SF_FORMAT_TYPEMASK;
            return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64;
        }

        /** libsndfile's own reason for a refusal, as part of a sentence. */
        juce::String describeRefusal (const juce::String& name)
        {
            // With no handle yet, sf_error (nullptr) reports why the last open failed.
            if (sf_error (nullptr) == SF_ERR_UNRECOGNISED_FORMAT)
                return name + " is not an audio file in a format that can be read";

            // Line breaks become spaces, a trailing full stop goes and the first letter is lowered
            // so the reason reads on after the colon: 'Bad header.' would give 'name cannot be
            // read: bad header'.
            auto reason = juce::String (sf_strerror (nullptr)).replaceCharacters ("\r\n", "  ").trim().trimCharactersAtEnd (".");
            return name + " cannot be read: " + reason.substring (0, 1).toLowerCase() + reason.substring (1);
        }

        /** What a WAV's data chunk declares, from libsndfile's log of its repair: "data : 1979737200
            (should be 8820)" when the size runs past the end of the file. 0xFFFFFFFF, which
            recorders leave there until they finish, declares nothing. */
        std::optional<juce::int64> declaredWavDataBytes (const std::string& log)
        {
            std::smatch match;

            // The leading newline means only a line that starts with 'data' matches, and only the
            // first such line is used.
            if (! std::regex_search (log, match, std::regex (R"(\ndata : (\d+) \(should be \d+\))")))
                return {};

            const auto bytes = std::stoll (match[1]);
            // The example above gives 1979737200 bytes.
            return bytes == 0xffffffff ? std::nullopt : std::optional<juce::int64> (bytes);
        }

        /** What an AIFF's COMM chunk declares where it disagrees with the audio libsndfile found. */
        std::optional<juce::int64> declaredAiffFrames (const std::string& log)
        {
            std::smatch match;

            if (! std::regex_search (log, match, std::regex (R"(Frame count read from 'COMM' chunk \((\d+)\) not equal)")))
                return {};

            return std::stoll (match[1]);
        }

        /** Where a RIFF file's data chunk keeps its size, found by walking its chunks. */
        std::optional<juce::int64> findWavDataSizeField (juce::InputStream& stream)
        {
            const auto fileSize = stream.getTotalLength();

            for (juce::int64 position = 12; position + 8 <= fileSize;)
            {
                char id[4] {};
                stream.setPosition (position);

                if (stream.read (id, 4) != 4)
                    return {};

                // Returns the offset of the size field, four bytes after the chunk's id: a data
                // chunk at 36 gives 40.
                if (std::equal (id, id + 4, "data"))
                    return position + 4;

                // Sizes are read little-endian, as RIFF keeps them; odd sizes carry a pad byte, as
                // in the PCM decoder's chunk walk.
                const auto size = (juce::int64) (juce::uint32) stream.readInt();
                position += 8 + size + (size & 1);
            }

            return {};
        }
    }

    //==============================================================================
    /** The stream as libsndfile's virtual I/O sees it: read-only, with four bytes replaced where
        a repair asks for it. */
    class SoundFileReader::StreamView final
    {
    public:
        explicit StreamView (std::unique_ptr<juce::InputStream> source) : stream (std::move (source)) {}

        juce::InputStream& getStream() noexcept   { return *stream; }

        void replaceBytes (juce::int64 offset, juce::uint32 littleEndianValue)
        {
            patchOffset = offset;
            // Stored in little-endian byte order, so copying its bytes in order writes the field
            // as the file keeps it.
            patch = juce::ByteOrder::swapIfBigEndian (littleEndianValue);
        }

        // There is no write callback, so libsndfile can only read; every callback gets this view
        // back through the user pointer that open passes.
        SF_VIRTUAL_IO callbacks { getLength, seek, read, nullptr, tell };

    private:
        static StreamView& of (void* user) noexcept   { return *static_cast<StreamView*> (user); }

        static sf_count_t getLength (void* user)
        {
            return (sf_count_t) of (user).stream->getTotalLength();
        }

        static sf_count_t seek (sf_count_t offset, int whence, void* user)
        {
            auto& stream = *of (user).stream;
            // Any whence other than SEEK_CUR or SEEK_END counts from the start.
            const auto base = whence == SEEK_CUR ? stream.getPosition() : whence == SEEK_END ? stream.getTotalLength() : 0;
            const auto target = (juce::int64) base + (juce::int64) offset;

            // A negative target or a refused seek reports -1.
            if (target < 0 || ! stream.setPosition (target))
                return -1;

            return (sf_count_t) stream.getPosition();
        }

        static sf_count_t read (void* destination, sf_count_t count, void* user)
        {
            auto& view = of (user);
            const auto start = view.stream->getPosition();
            // A request is capped at 2^30 bytes to fit the stream's int count, and a failed read
            // counts as zero bytes, so libsndfile sees a short count.
            const auto got = juce::jmax (0, view.stream->read (destination, (int) juce::jmin (count, (sf_count_t) (1 << 30))));

            if (view.patchOffset.has_value())
            {
                const auto* patchBytes = reinterpret_cast<const char*> (&view.patch);

                // Each patched byte lands where its file offset falls in this read: with the field
                // at 40 and a 12-byte read from 36, bytes 4 to 7 of the buffer are replaced; a
                // read that covers only part of the field gets only that part.
                for (int i = 0; i < 4; ++i)
                    if (const auto at = *view.patchOffset + i - start; at >= 0 && at < got)
                        static_cast<char*> (destination)[at] = patchBytes[i];
            }

            return got;
        }

        static sf_count_t tell (void* user)
        {
            return (sf_count_t) of (user).stream->getPosition();
        }

        std::unique_ptr<juce::InputStream> stream;
        std::optional<juce::int64> patchOffset;
        juce::uint32 patch = 0;
    };

    class SoundFileReader::QuietStderr final
    {
    public:
        QuietStderr()
        {
            // Flushed first so that output already buffered still reaches the real stderr.
            std::fflush (stderr);

            // Redirects only when both descriptors were obtained; otherwise stderr is left as it
            // was.
            if (saved >= 0 && nothing >= 0)
                ::dup2 (nothing, STDERR_FILENO);
        }

        ~QuietStderr()
        {
            // Flushes whatever was written meanwhile into /dev/null before stderr is restored.
            std::fflush (stderr);

            if (saved >= 0)
                ::dup2 (saved, STDERR_FILENO);

            for (const auto fd : { saved, nothing })
                if (fd >= 0)
                    ::close (fd);
        }

    private:
        // Both descriptors are taken as the members initialise, before the constructor body runs,
        // and are marked close-on-exec so child processes do not inherit them.
        const int saved = ::fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int nothing = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);

        JUCE_DECLARE_NON_COPYABLE (QuietStderr)
    };

    void SoundFileReader::FileCloser::operator() (SNDFILE* soundFile) const noexcept
    {
        sf_close (soundFile);
    }

    //==============================================================================
    SoundFileReader::SoundFileReader (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
        : view (std::make_unique<StreamView> (std::move (stream))),
          interleaved ((size_t) (framesPerChunk * 3))   // two channels' samples, then one channel's integers
    {
        open (name);

        // A WAV that opens with an expected length of zero is reopened with its data chunk's size
        // field reading 0xFFFFFFFF in place of what the file holds.
        if (isWav (format) && expectedFrames == 0)
        {
            if (const auto sizeField = findWavDataSizeField (view->getStream()); sizeField.has_value())
            {
                // The old handle is closed and the stream rewound before the second open reuses
                // the same view.
                file.reset();
                view->getStream().setPosition (0);
                view->replaceBytes (*sizeField, 0xffffffff);
                open (name);
            }
        }

        // The interleaved buffer has room for only two channels' samples per frame, so only mono
        // and stereo can be read.
        if (numChannels < 1 || numChannels > 2)
            throw ioError (name + " has " + juce::String (numChannels) + " channels; only mono and stereo files can be rendered");

        // Written so that a rate that is no number fails too.
        if (! (sampleRate >= minimumSampleRate && sampleRate <= maximumSampleRate))
            throw ioError (name + " declares a sample rate of " + juce::String (sampleRate) + " Hz; real audio files run at "
                           + juce::String (minimumSampleRate, 0) + " to " + juce::String (maximumSampleRate, 0) + " Hz");
    }

    // Defined here, where StreamView and QuietStderr are complete types.
    SoundFileReader::~SoundFileReader() = default;

    void SoundFileReader::open (const juce::String& name)
    {
        SF_INFO info {};

        {
            // Quiet only while opening; the scope ends before any error is thrown.
            const QuietStderr quiet;
            file.reset (sf_open_virtual (&view->callbacks, SFM_READ, &info, view.get()));
        }

        if (file == nullptr)
            throw ioError (describeRefusal (name));

        // Every open overwrites these fields, so a reopen replaces them all.
        sampleRate = (double) info.samplerate;
        numChannels = info.channels;
        format = info.format;
        integerSamples = isIntegerEncoding (format);

        const auto fileSize = view->getStream().getTotalLength();
        // SF_COUNT_MAX or a negative count means libsndfile does not know the length.
        const auto knownLength = info.frames != SF_COUNT_MAX && info.frames >= 0;

        // Where the length is not even believable as a guess (no format packs more than a few
        // dozen frames into a byte), the file's size as 16-bit audio is one.
        constexpr juce::int64 mostFramesPerByte = 64;
        // A length is kept only up to 64 frames per file byte; otherwise a 1000000-byte stereo
        // file is expected to hold 1000000 / 4 = 250000 frames.
        expectedFrames = knownLength && info.frames <= fileSize * mostFramesPerByte ? (juce::int64) info.frames
                                                                                    : fileSize / (2 * juce::jmax (1, numChannels));

        // An Ogg or MPEG stream's length is found by reading it, not declared.
        const auto container = format & SF_FORMAT_TYPEMASK;
        // Reset so that a reopened file does not keep the earlier declared length.
        declaredFrames.reset();

        if (! knownLength || container == SF_FORMAT_OGG || container == SF_FORMAT_MPEG)
            return;

        std::string log (8192, '\0');
        // sf_command returns the log's length; a negative result leaves the log empty.
        log.resize ((size_t) juce::jmax (0, sf_command (file.get(), SFC_GET_LOG_INFO, log.data(), (int) log.size())));
        // libsndfile's own count stands unless the log shows that the header said otherwise.
        declaredFrames = (juce::int64) info.frames;

        if (const auto bytesPerFrame = (juce::int64) bytesPerSampleOf (format) * numChannels; isWav (format) && bytesPerFrame > 0)
        {
            // Taking the log example, 1979737200 bytes of 16-bit stereo declare 494934300 frames.
            if (const auto dataBytes = declaredWavDataBytes (log))
                declaredFrames = *dataBytes / bytesPerFrame;
        }
        else if (const auto aiffFrames = declaredAiffFrames (log))
        {
            // Reached for every file that is not a WAV with a fixed sample size; the pattern
            // matches only the COMM frame-count message.
            declaredFrames = *aiffFrames;
        }
    }

    double SoundFileReader::getSampleRate() const noexcept                      { return sampleRate; }
    int SoundFileReader::getNumChannels() const noexcept                        { return numChannels; }
    SampleFormat SoundFileReader::getSampleFormat() const noexcept              { return sampleFormatOf (format); }
    std::optional<juce::int64> SoundFileReader::getDeclaredFrames() const noexcept { return declaredFrames; }
    juce::int64 SoundFileReader::getExpectedFrames() const noexcept             { return expectedFrames; }

    int SoundFileReader::read (juce::AudioBuffer<float>& destination, int startFrame, int numFrames)
    {
        jassert (destination.getNumChannels() >= numChannels);
        // MPEG decoding stays quiet for the whole call, as opening does.
        std::optional<QuietStderr> quiet;

        if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
            quiet.emplace();

        // The third block of framesPerChunk floats, past two channels' interleaved samples, holds
        // one channel's integers at a time.
        auto* integers = reinterpret_cast<int*> (interleaved.get() + framesPerChunk * 2);
        auto done = 0;

        // ended stays set, so once a short read is seen, later calls return 0 without asking
        // libsndfile.
        while (done < numFrames && ! ended)
        {
            const auto wanted = juce::jmin (numFrames - done, framesPerChunk);
            // A negative or oversized count from libsndfile is clamped into the range 0 to wanted.
            const auto got = (int) juce::jlimit ((sf_count_t) 0, (sf_count_t) wanted,
                                                 integerSamples ? sf_readf_int (file.get(), reinterpret_cast<int*> (interleaved.get()), wanted)
                                                                : sf_readf_float (file.get(), interleaved.get(), wanted));

            for (int channel = 0; channel < numChannels; ++channel)
            {
                auto* samples = destination.getWritePointer (channel, startFrame + done);

                if (integerSamples)
                {
                    const auto* source = reinterpret_cast<const int*> (interleaved.get());

                    for (int i = 0; i < got; ++i)
                        integers[i] = source[i * numChannels + channel];

                    // Scaled by the same 1 / (2^31 - 1) as the PCM decoder's integers.
                    juce::FloatVectorOperations::convertFixedToFloat (samples, integers, 1.0f / (float) 0x7fffffff, got);
                }
                else
                {
                    // Float samples are only de-interleaved.
                    for (int i = 0; i < got; ++i)
                        samples[i] = interleaved[i * numChannels + channel];
                }
            }

            done += got;
            // Fewer frames than asked for marks the end of the audio.
            ended = got < wanted;
        }

        return done;
    }
}
