/*
 * Takes a path whose extension picks a row of outputFormats, settles the sample format, and opens
 * libsndfile for writing through StreamWriter onto a PendingFile's stream. write() then feeds it
 * stereo frames, interleaved as ints or floats. commit() must close the SNDFILE first, so that the
 * header is written, and then drop the stream so its buffer is flushed. Only then does PendingFile
 * check for errors and move the file into place. The member order (pendingFile, stream, file)
 * makes destruction close the file before the stream it writes through goes.
 */
#include "AudioFileOutput.h"
#include "RenderError.h"

#include <sndfile.h>

#include <cmath>
#include <limits>

namespace torvalune::render
{
    /** A format the renderer writes, chosen by the output's extension. */
    struct OutputFormat
    {
        const char* extensions;     // lower case, separated by spaces
        const char* name;
        // ORed with the encoding from encodingFor to make libsndfile's format word.
        int container;
        int lossyEncoding;          // 0 for the formats that take --bits
        bool takesFloat;            // whether --bits 32f is possible
        double compressionLevel;    // libsndfile's, from 0 (best) to 1, for a lossy encoding
    };

    namespace
    {
        // The lossy encoders at about the rate each needs to sound as its input: Ogg Vorbis at
        // quality 0.6 (about 192 kbps, as before), Opus at about 130 kbps and MP3 at lame's
        // variable-rate quality 2.
        constexpr OutputFormat outputFormats[] {
            { "wav",       "WAV",        SF_FORMAT_RF64, 0,                        true,  0.0  },
            { "rf64",      "RF64",       SF_FORMAT_RF64, 0,                        true,  0.0  },
            { "w64",       "Wave64",     SF_FORMAT_W64,  0,                        true,  0.0  },
            { "aiff aif",  "AIFF",       SF_FORMAT_AIFF, 0,                        true,  0.0  },
            { "caf",       "CAF",        SF_FORMAT_CAF,  0,                        true,  0.0  },
            { "flac",      "FLAC",       SF_FORMAT_FLAC, 0,                        false, 0.0  },
            { "ogg oga",   "Ogg Vorbis", SF_FORMAT_OGG,  SF_FORMAT_VORBIS,         false, 0.4  },
            { "opus",      "Ogg Opus",   SF_FORMAT_OGG,  SF_FORMAT_OPUS,           false, 0.75 },
            { "mp3",       "MP3",        SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, false, 0.2  }
        };

        // The extension is taken from the name after the last slash, so a dot in a directory never
        // counts. For example, "mix/Take.WAV" gives "wav" and the WAV row. The dot check matters
        // because fromLastOccurrenceOf returns the whole string when there is no dot, so a file
        // named just "wav" would otherwise match.
        const OutputFormat& formatForPath (const juce::String& path)
        {
            const auto name = path.fromLastOccurrenceOf ("/", false, false);
            const auto extension = name.fromLastOccurrenceOf (".", false, false).toLowerCase();

            for (const auto& format : outputFormats)
                if (name.containsChar ('.') && juce::StringArray::fromTokens (format.extensions, " ", "").contains (extension))
                    return format;

            juce::StringArray extensions;

            for (const auto& format : outputFormats)
                extensions.addTokens (format.extensions, " ", "");

            // Lists every extension of every row, so the AIFF row adds both .aiff and .aif.
            throw usageError ("cannot tell the format of " + path + " from its extension; use one of ." + extensions.joinIntoString (", ."));
        }

        const char* describeBits (SampleFormat sampleFormat) noexcept
        {
            switch (sampleFormat)
            {
                case SampleFormat::int16:   return "16";
                case SampleFormat::int24:   return "24";
                case SampleFormat::float32: return "32f";
            }

            return "24";
        }

        juce::StringArray bitChoices (const OutputFormat& format)
        {
            juce::StringArray choices { "16", "24" };

            if (format.takesFloat)
                choices.add ("32f");

            return choices;
        }

        /** An explicit request must be possible; a preference falls back to 24 bits. Nothing for a
            lossy format. */
        std::optional<SampleFormat> chooseSampleFormat (const OutputFormat& format, std::optional<SampleFormat> requested, SampleFormat preferred)
        {
            // The empty optional returned here is what encodingFor turns into the row's lossy
            // encoding, and what write() treats as float.
            if (format.lossyEncoding != 0)
            {
                if (requested.has_value())
                    throw usageError (juce::String (format.name) + " is a lossy format with no sample size to choose; leave out --bits");

                return {};
            }

            if (requested.has_value() && *requested == SampleFormat::float32 && ! format.takesFloat)
                throw usageError (juce::String (format.name) + " cannot be written with --bits 32f; it takes "
                                  + bitChoices (format).joinIntoString (" or "));

            const auto chosen = requested.value_or (preferred);
            // Only a preference degrades silently. For example, FLAC with no --bits and a float32
            // preference is written as int24, while an explicit 32f was refused above.
            return chosen == SampleFormat::float32 && ! format.takesFloat ? SampleFormat::int24 : chosen;
        }

        int encodingFor (const OutputFormat& format, std::optional<SampleFormat> sampleFormat)
        {
            if (! sampleFormat.has_value())
                return format.lossyEncoding;

            switch (*sampleFormat)
            {
                case SampleFormat::int16:   return SF_FORMAT_PCM_16;
                case SampleFormat::int24:   return SF_FORMAT_PCM_24;
                case SampleFormat::float32: return SF_FORMAT_FLOAT;
            }

            return SF_FORMAT_PCM_24;
        }

        /** The framework writers' conversion: full scale is 2^31 - 1, rounded to the nearest
            integer and clipped, never wrapped. libsndfile then keeps the top bits. */
        int toInteger (float sample) noexcept
        {
            // Widened to double so that the scaling by 2^31 - 1 keeps the float's precision. For
            // example, 0.5 gives 1073741823.5, which rounds to 1073741824 and becomes 16384 in a
            // 16-bit file.
            const auto value = (double) sample;

            // Full-scale negative maps to INT_MIN, one step past -(2^31 - 1), just as positive
            // overloads stop at INT_MAX.
            if (value <= -1.0)
                return std::numeric_limits<int>::min();

            if (value >= 1.0)
                return std::numeric_limits<int>::max();

            return juce::roundToInt (std::numeric_limits<int>::max() * value);
        }
    }

    //==============================================================================
    /** The pending file's stream as libsndfile's virtual I/O sees it: written, sought back into
        for the header, and never read. */
    class AudioFileOutput::StreamWriter final
    {
    public:
        explicit StreamWriter (std::unique_ptr<juce::OutputStream> destination) : stream (std::move (destination)) {}

        // Listed in SF_VIRTUAL_IO's field order: file length, seek, read, write, tell.
        SF_VIRTUAL_IO callbacks { getLength, seek, read, write, tell };

    private:
        static StreamWriter& of (void* user) noexcept   { return *static_cast<StreamWriter*> (user); }

        // The furthest byte written so far, not the current position, so a seek back to the header
        // doesn't shrink the length libsndfile sees.
        static sf_count_t getLength (void* user)
        {
            return (sf_count_t) of (user).length;
        }

        static sf_count_t seek (sf_count_t offset, int whence, void* user)
        {
            auto& writer = of (user);
            // SEEK_SET falls through to a base of 0; SEEK_END counts from the tracked length.
            const auto base = whence == SEEK_CUR ? writer.stream->getPosition() : whence == SEEK_END ? writer.length : 0;
            const auto target = (juce::int64) base + (juce::int64) offset;

            // A negative target or a refused setPosition is reported to libsndfile as -1.
            if (target < 0 || ! writer.stream->setPosition (target))
                return -1;

            return (sf_count_t) target;
        }

        static sf_count_t read (void*, sf_count_t, void*)
        {
            return 0;
        }

        static sf_count_t write (const void* source, sf_count_t count, void* user)
        {
            auto& writer = of (user);

            // Reporting 0 bytes makes libsndfile see a short write. The cause itself is kept by
            // the stream PendingFile created, for throwIfFailed to report.
            if (! writer.stream->write (source, (size_t) count))
                return 0;

            writer.length = juce::jmax (writer.length, writer.stream->getPosition());
            return count;
        }

        static sf_count_t tell (void* user)
        {
            return (sf_count_t) of (user).stream->getPosition();
        }

        std::unique_ptr<juce::OutputStream> stream;
        juce::int64 length = 0;
    };

    // commit() releases the pointer before closing it itself, so this runs only when the output is
    // destroyed uncommitted.
    void AudioFileOutput::FileCloser::operator() (SNDFILE* soundFile) const noexcept
    {
        sf_close (soundFile);
    }

    //==============================================================================
    AudioFileOutput::AudioFileOutput (const juce::String& outputPath, bool replaceExisting, double sampleRate,
                                      std::optional<SampleFormat> requested, SampleFormat preferred)
        : path (outputPath),
          format (formatForPath (outputPath)),
          sampleFormat (chooseSampleFormat (format, requested, preferred)),
          pendingFile (outputPath, replaceExisting),
          stream (std::make_unique<StreamWriter> (pendingFile.createStream()))
    {
        SF_INFO info {};
        // libsndfile takes an integer rate, so 44100.4 Hz becomes 44100.
        info.samplerate = juce::roundToInt (sampleRate);
        info.channels = 2;
        info.format = format.container | encodingFor (format, sampleFormat);

        // Rejects container, encoding, rate and channel combinations libsndfile can't write,
        // before anything is written.
        if (! sf_format_check (&info))
            throw ioError ("cannot write " + juce::String (format.name) + " at " + juce::String (info.samplerate) + " Hz to " + path);

        // The StreamWriter is the user pointer passed to every callback, so it must live as long
        // as the SNDFILE.
        file.reset (sf_open_virtual (&stream->callbacks, SFM_WRITE, &info, stream.get()));

        // With no handle, sf_strerror gives libsndfile's last open error. Its line breaks are
        // flattened, the text after the last "Error : " is kept, and the final dot is dropped.
        if (file == nullptr)
            throw ioError ("cannot write " + juce::String (format.name) + " at " + juce::String (info.samplerate) + " Hz to " + path
                           + ": " + juce::String (sf_strerror (nullptr)).replaceCharacters ("\r\n", "  ").trim()
                                        .fromLastOccurrenceOf ("Error : ", false, false).trimCharactersAtEnd ("."));

        auto* handle = file.get();

        // Only the plain "wav" row is let fall back to WAV on close; a .rf64 output stays RF64.
        if (juce::String (format.extensions) == "wav")
            sf_command (handle, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);

        if (format.lossyEncoding != 0)
        {
            auto level = format.compressionLevel;
            // The level is copied into a local because sf_command takes a non-const pointer.
            sf_command (handle, SFC_SET_COMPRESSION_LEVEL, &level, (int) sizeof (level));
        }
    }

    AudioFileOutput::~AudioFileOutput() = default;

    void AudioFileOutput::write (const juce::AudioBuffer<float>& buffer, int numFrames)
    {
        auto* handle = file.get();
        // The buffer must have at least two channels; only the first two are written.
        const auto* left = buffer.getReadPointer (0);
        const auto* right = buffer.getReadPointer (1);
        sf_count_t written = 0;

        // Integers for 16 and 24 bits; float for 32f and for lossy formats, whose sampleFormat is
        // empty.
        if (sampleFormat.has_value() && *sampleFormat != SampleFormat::float32)
        {
            // The scratch vectors are members, so their storage is reused from call to call.
            integers.resize ((size_t) numFrames * 2);

            for (int i = 0; i < numFrames; ++i)
            {
                integers[(size_t) (2 * i)] = toInteger (left[i]);
                integers[(size_t) (2 * i + 1)] = toInteger (right[i]);
            }

            written = sf_writef_int (handle, integers.data(), numFrames);
        }
        else
        {
            floats.resize ((size_t) numFrames * 2);

            for (int i = 0; i < numFrames; ++i)
            {
                floats[(size_t) (2 * i)] = left[i];
                floats[(size_t) (2 * i + 1)] = right[i];
            }

            written = sf_writef_float (handle, floats.data(), numFrames);
        }

        // Any short count, from a disk error or an encoder failure, ends the render.
        if (written != numFrames)
            throwWriteError();
    }

    void AudioFileOutput::commit()
    {
        // Closing completes the file's header; the stream then goes, and the file into place.
        const auto closed = sf_close (file.release());
        // Destroying the stream flushes its last buffered bytes, so a failure there is only
        // visible to the throwIfFailed that follows.
        stream.reset();
        pendingFile.throwIfFailed();

        // A system error from the stream is reported before libsndfile's own close error, since it
        // names the actual cause.
        if (closed != 0)
            throw ioError ("cannot write " + path + ": " + juce::String (sf_error_number (closed)).trimCharactersAtEnd ("."));

        pendingFile.commit();
    }

    void AudioFileOutput::throwWriteError()
    {
        // A recorded errno, such as a full disk, is more telling than libsndfile's message, so it
        // is thrown first.
        pendingFile.throwIfFailed();
        throw ioError ("cannot write " + path + ": " + juce::String (sf_strerror (file.get())).trimCharactersAtEnd ("."));
    }

    float AudioFileOutput::getSilenceThreshold() const noexcept
    {
        // One step of the written resolution; floating-point and lossy files count as 24-bit
        // here, since nothing below that is heard or kept by most tools.
        return std::ldexp (1.0f, sampleFormat == SampleFormat::int16 ? -15 : -23);
    }

    juce::String AudioFileOutput::describeFormat() const
    {
        if (! sampleFormat.has_value())
            return format.name;

        // Yields "MP3" for a lossy format, "24-bit WAV", or "32-bit float CAF".
        return (*sampleFormat == SampleFormat::float32 ? juce::String ("32-bit float ") : juce::String (describeBits (*sampleFormat)) + "-bit ")
               + format.name;
    }

    juce::String AudioFileOutput::describeWritableFormats()
    {
        juce::String text;

        for (const auto& format : outputFormats)
            text << "  " << ("." + juce::String (format.extensions).replace (" ", ", .")).paddedRight (' ', 12) << format.name
                 << (format.lossyEncoding != 0 ? juce::String() : " (--bits " + bitChoices (format).joinIntoString (", ") + ")") << "\n";

        return text;
    }
}
