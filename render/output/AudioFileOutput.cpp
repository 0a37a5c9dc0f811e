#include "AudioFileOutput.h"
#include "RenderError.h"

#include <cmath>

namespace torvalune::render
{
    namespace
    {
        int bitsFor (SampleFormat sampleFormat) noexcept
        {
            switch (sampleFormat)
            {
                case SampleFormat::int16:   return 16;
                case SampleFormat::int24:   return 24;
                case SampleFormat::float32: return 32;
            }

            return 24;
        }

        juce::String describeBits (int bits)
        {
            return bits == 32 ? "32f" : juce::String (bits);
        }

        juce::AudioFormat& formatForPath (juce::AudioFormatManager& formats, const juce::String& path)
        {
            const auto name = path.fromLastOccurrenceOf ("/", false, false);
            const auto extension = name.fromLastOccurrenceOf (".", true, false);

            if (auto* format = name.containsChar ('.') ? formats.findFormatForFileExtension (extension) : nullptr)
                return *format;

            throw usageError ("cannot tell the format of " + path + " from its extension; use one of "
                              + formats.getWildcardForAllFormats().replace ("*", "").replace (";", ", "));
        }

        /** An explicit request must be possible; a preference falls back to what the format has. */
        int chooseBits (juce::AudioFormat& format, std::optional<SampleFormat> requested, SampleFormat preferred)
        {
            const auto possible = format.getPossibleBitDepths();

            if (requested.has_value())
            {
                if (possible.contains (bitsFor (*requested)))
                    return bitsFor (*requested);

                juce::StringArray choices;

                for (const auto bits : possible)
                    choices.add (describeBits (bits));

                throw usageError (format.getFormatName() + " cannot be written with --bits " + describeBits (bitsFor (*requested))
                                  + "; it takes " + choices.joinIntoString (" or "));
            }

            for (const auto bits : { bitsFor (preferred), 24 })
                if (possible.contains (bits))
                    return bits;

            return possible.getLast();
        }

        // FLAC's default compression level and Vorbis at about 192 kbps; PCM formats have no options.
        int qualityOptionFor (juce::AudioFormat& format)
        {
            const auto options = format.getQualityOptions();

            for (const auto* preferred : { "5 (Default)", "192 kbps" })
                if (options.contains (preferred))
                    return options.indexOf (preferred);

            return 0;
        }
    }

    //==============================================================================
    AudioFileOutput::AudioFileOutput (juce::AudioFormatManager& formats, const juce::String& outputPath, bool replaceExisting,
                                      double sampleRate, std::optional<SampleFormat> requested, SampleFormat preferred)
        : path (outputPath),
          format (&formatForPath (formats, outputPath)),
          bitsPerSample (chooseBits (*format, requested, preferred)),
          pendingFile (outputPath, replaceExisting)
    {
        auto stream = pendingFile.createStream();
        writer.reset (format->createWriterFor (stream.get(), sampleRate, 2, bitsPerSample, {}, qualityOptionFor (*format)));

        if (writer == nullptr)
            throw ioError ("cannot write " + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz to " + path);

        stream.release();   // the writer owns it now
    }

    void AudioFileOutput::write (const juce::AudioBuffer<float>& buffer, int numFrames)
    {
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, numFrames))
        {
            pendingFile.throwIfFailed();
            throw ioError ("cannot write " + path);
        }
    }

    void AudioFileOutput::commit()
    {
        // The writer completes the file's header and closes the stream when it goes.
        writer.reset();
        pendingFile.commit();
    }

    float AudioFileOutput::getSilenceThreshold() const noexcept
    {
        // One step of the written resolution; floating-point files count as 24-bit here,
        // since nothing below that is heard or kept by most tools.
        return std::ldexp (1.0f, -(juce::jmin (bitsPerSample, 24) - 1));
    }

    juce::String AudioFileOutput::describeFormat() const
    {
        // A format with a single depth (Ogg Vorbis, which is lossy) is named alone.
        if (format->getPossibleBitDepths().size() == 1)
            return format->getFormatName();

        return (bitsPerSample == 32 ? juce::String ("32-bit float ") : juce::String (bitsPerSample) + "-bit ") + format->getFormatName();
    }
}
