// The formats users have, as sox and ffmpeg write them (tests/render-formats/make-files.sh), read
// by the renderer and compared with what an independent decoder made of the same file.

#include "RenderError.h"
#include "input/SoundFileReader.h"

#include <gtest/gtest.h>

using torvalune::render::SoundFileReader;

namespace
{
    // The directory named by the build's TORVALUNE_FORMAT_FILES macro; every case file and its
    // reference decoding are looked up in it by name.
    const juce::File formatFiles (TORVALUNE_FORMAT_FILES);

    struct FormatCase
    {
        const char* file;
        float tolerance;   // 0 for integer and float files, which must match exactly; a lossy
                           // decoder's precision (sox decodes Vorbis to 16 bits; ffmpeg decodes
                           // MP3 and Opus with decoders of its own)
    };

    // Lets gtest name a failing case by its file instead of dumping the struct's bytes.
    void PrintTo (const FormatCase& testCase, std::ostream* os)  { *os << testCase.file; }

    /** The whole file as the renderer reads it, one channel per channel of the file. */
    juce::AudioBuffer<float> readWhole (const juce::File& file)
    {
        // The reader is given one read of at most 1 << 16 = 65536 frames, and setSize keeps the
        // existing content while trimming the buffer to the frame count it returned.
        SoundFileReader reader (std::make_unique<juce::FileInputStream> (file), file.getFileName());
        juce::AudioBuffer<float> audio (reader.getNumChannels(), 1 << 16);
        const auto numFrames = reader.read (audio, 0, audio.getNumSamples());
        audio.setSize (reader.getNumChannels(), numFrames, true);
        return audio;
    }

    /** The reference decoding, interleaved, as the renderer scales it: sox's 32-bit integers by
        1 / (2^31 - 1), floats as they are. */
    std::vector<float> readReference (const juce::File& file)
    {
        juce::MemoryBlock data;
        // Only the extension chooses the scaling: ".s32" holds 32-bit integers, and anything else
        // is taken as raw 32-bit floats.
        const auto integers = file.getFileExtension() == ".s32";

        // A missing or unreadable reference throws instead of comparing against nothing.
        if (! file.loadFileAsData (data))
            throw std::runtime_error ("no reference " + file.getFullPathName().toStdString());

        // Four bytes per sample in both reference formats, so a 4000-byte reference gives 1000
        // interleaved samples.
        std::vector<float> samples (data.getSize() / 4);

        // With the scale 1 / 0x7fffffff, the integer 0x7fffffff becomes 1.0 and 0x40000000 becomes
        // about 0.5.
        if (integers)
            juce::FloatVectorOperations::convertFixedToFloat (samples.data(), static_cast<const int*> (data.getData()), 1.0f / (float) 0x7fffffff, (int) samples.size());
        else
            std::memcpy (samples.data(), data.getData(), data.getSize());

        return samples;
    }
}

class FormatVariant : public ::testing::TestWithParam<FormatCase> {};

TEST_P (FormatVariant, ReadsAsAnIndependentDecoderReadsIt)
{
    const auto file = formatFiles.getChildFile (GetParam().file);
    // The reference is named after the whole file name, so "sox-s16.wav" looks for
    // "sox-s16.wav.s32" first and "sox-s16.wav.f32" otherwise.
    const auto integerReference = formatFiles.getChildFile (file.getFileName() + ".s32");
    const auto audio = readWhole (file);
    const auto reference = readReference (integerReference.existsAsFile() ? integerReference : formatFiles.getChildFile (file.getFileName() + ".f32"));

    // Frames times channels must equal the interleaved count; the assertion stops the test before
    // the loop below could index past the reference.
    ASSERT_EQ ((size_t) (audio.getNumSamples() * audio.getNumChannels()), reference.size());

    auto largestDifference = 0.0f;

    // The reference is interleaved, so frame 3 of channel 1 in a stereo file is reference[7].
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            largestDifference = juce::jmax (largestDifference, std::abs (audio.getSample (channel, i) - reference[(size_t) (i * audio.getNumChannels() + channel)]));

    EXPECT_LE (largestDifference, GetParam().tolerance);
    // Requires a peak above 0.5, so a reader that returns silence cannot pass by matching a silent
    // or wrongly scaled reference.
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.5f);
}

// The name generator turns '-' and '.' into '_' because gtest test names allow only letters,
// digits and underscores: "sox-s16.wav" becomes "sox_s16_wav".
INSTANTIATE_TEST_SUITE_P (BySoxAndFfmpeg, FormatVariant, ::testing::Values (
    FormatCase { "sox-u8.wav",          0.0f },
    FormatCase { "sox-s16.wav",         0.0f },
    FormatCase { "sox-s16-mono.wav",    0.0f },
    FormatCase { "sox-s24.wav",         0.0f },
    FormatCase { "sox-s32.wav",         0.0f },
    FormatCase { "sox-f32.wav",         0.0f },
    FormatCase { "sox-f64.wav",         0.0f },
    FormatCase { "sox-alaw.wav",        0.0f },
    FormatCase { "sox-ulaw.wav",        0.0f },
    FormatCase { "sox-ima-adpcm.wav",   0.0f },
    FormatCase { "sox-ms-adpcm.wav",    0.0f },
    FormatCase { "sox-s16.aiff",        0.0f },
    FormatCase { "sox-s24.aiff",        0.0f },
    FormatCase { "sox-f32.aifc",        0.0f },
    FormatCase { "sox-s16.flac",        0.0f },
    FormatCase { "sox-s24.flac",        0.0f },
    FormatCase { "sox-vorbis.ogg",      2.0e-5f },
    FormatCase { "sox-s16.w64",         0.0f },
    FormatCase { "sox-s16.caf",         0.0f },
    FormatCase { "sox-s16.au",          0.0f },
    FormatCase { "sox-ulaw.au",         0.0f },
    FormatCase { "ffmpeg-s16.wav",      0.0f },
    FormatCase { "ffmpeg-s24.wav",      0.0f },
    FormatCase { "ffmpeg-f32.wav",      0.0f },
    FormatCase { "ffmpeg-f64.wav",      0.0f },
    FormatCase { "ffmpeg-rf64.wav",     0.0f },
    FormatCase { "ffmpeg-s16.w64",      0.0f },
    FormatCase { "ffmpeg-s16.aiff",     0.0f },
    FormatCase { "ffmpeg-s24.caf",      0.0f },
    FormatCase { "ffmpeg-s16.flac",     0.0f },
    FormatCase { "ffmpeg-vorbis.ogg",   2.0e-5f },
    FormatCase { "ffmpeg-mp3.mp3",      1.0e-5f },
    FormatCase { "ffmpeg-opus.opus",    1.0e-6f }),
    [] (const auto& testParam) { return juce::String (testParam.param.file).replaceCharacters ("-.", "__").toStdString(); });

// Passes only if reading throws a RenderError whose exit code is ioError and whose message starts
// with the file name followed by "cannot be read: ". Any other exception escapes and gtest reports
// it as an error.
TEST (FormatVariant, OggFlacIsRefusedInOneLine)
{
    try
    {
        readWhole (formatFiles.getChildFile ("ffmpeg-flac.oga"));
        // Reached only if readWhole returned normally.
        FAIL() << "read a file libsndfile does not read";
    }
    catch (const torvalune::render::RenderError& error)
    {
        EXPECT_EQ (error.getExitCode(), torvalune::render::ExitCode::ioError);
        // indexOf returning 0 means the expected text is a prefix of the message; the streamed
        // what() shows the actual message when the check fails.
        EXPECT_EQ (juce::String (error.what()).indexOf ("ffmpeg-flac.oga cannot be read: "), 0) << error.what();
    }
}
