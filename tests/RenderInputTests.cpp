/*
 * Builds fixture files in memory for each format and variant, and reads each one twice: once with
 * JUCE's own format reader as the expected result and once with AudioFileInput. AudioFileInput's
 * reported sample rate, length and sample format are checked, and it is read in 100-frame blocks
 * until a short read. The assembled samples must equal the framework's exactly, and AudioFileInput
 * must return nothing after the end and report no shortfall.
 */
#include "AudioFileFixtures.h"
#include "IdenticalBuffers.h"
#include "input/InputSignal.h"

#include <gtest/gtest.h>

using namespace testsupport;
using torvalune::render::AudioFileInput;
using torvalune::render::SampleFormat;

namespace
{
    enum class Variant
    {
        asWritten,   // by the framework's writer
        plain,       // a WAV with the 44-byte header most tools write
        tagged       // behind an ID3v2 tag, as some taggers leave FLAC files
    };

    struct ValidFileCase
    {
        const char* extension;
        Variant variant;
        int numChannels, bits;
        SampleFormat sampleFormat;
    };

    // Indexed by the Variant's integer value, so its order must follow the enum. The empty first
    // entry keeps "asWritten" out of printed and generated names.
    const char* const variantNames[] { "", "plain_", "tagged_" };

    // Prints, for example, ".wav plain_16-bit, 2 channels".
    void PrintTo (const ValidFileCase& testCase, std::ostream* os)
    {
        *os << testCase.extension << " " << variantNames[(int) testCase.variant] << testCase.bits << "-bit, " << testCase.numChannels << " channels";
    }

    juce::MemoryBlock makeFile (const ValidFileCase& testCase)
    {
        // A plain case is always WAV, whatever the extension says.
        if (testCase.variant == Variant::plain)
            return makePlainWavData (testCase.numChannels, testCase.bits);

        const auto data = makeAudioFileData (testCase.extension, testCase.numChannels, testCase.bits);
        // A tagged case wraps the framework-written file in an ID3v2 tag.
        return testCase.variant == Variant::tagged ? withId3Tag (data) : data;
    }
}

class ValidInputFile : public ::testing::TestWithParam<ValidFileCase> {};

TEST_P (ValidInputFile, ReadsAsTheFrameworksOwnReaderReadsIt)
{
    const auto& testCase = GetParam();
    const auto data = makeFile (testCase);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The stream refers to data without copying it, so data must outlive the reader.
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, false)));
    ASSERT_NE (reader, nullptr);

    // Two channels even for mono files, so the expected and actual buffers have the same shape.
    juce::AudioBuffer<float> expected (2, (int) reader->lengthInSamples);
    reader->read (&expected, 0, expected.getNumSamples(), 0, true, true);

    AudioFileInput input (std::make_unique<juce::MemoryInputStream> (data, false), "input");
    EXPECT_EQ (input.getSampleRate(), fixtureSampleRate);
    // An Ogg Vorbis header declares no length; the others are believed.
    if (juce::String (testCase.extension) != ".ogg")
    {
        EXPECT_EQ (input.getExpectedLengthInFrames(), fixtureFrames);
    }
    // As the table shows, 8-bit files report int16 and 32-bit files report float32.
    EXPECT_EQ (input.getSampleFormat(), testCase.sampleFormat);

    // In blocks that divide neither the file nor the framework's own chunks.
    juce::AudioBuffer<float> actual (2, expected.getNumSamples() + 100);
    juce::AudioBuffer<float> block (2, 100);
    auto total = 0;

    // The loop ends on the first read that fills less than the whole block. If the length is a
    // multiple of 100, this is a read of 0 frames, which copies nothing.
    for (auto numRead = 100; numRead == 100;)
    {
        numRead = input.read (block, 100);

        for (int channel = 0; channel < 2; ++channel)
            actual.copyFrom (channel, total, block, channel, 0, numRead);

        total += numRead;
    }

    ASSERT_EQ (total, fixtureFrames);
    // A further read after the end must return 0 frames, not repeat or invent samples.
    EXPECT_EQ (input.read (block, 100), 0) << "read on after its end";
    // An empty description means the input reports no shortfall against its expected length.
    EXPECT_EQ (input.describeShortfall(), "");

    // The framework's reader gives a mono file on both channels too.
    actual.setSize (2, total, true);
    EXPECT_TRUE (testsupport::identical (actual, expected));
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, ValidInputFile, ::testing::Values (
    ValidFileCase { ".wav",  Variant::asWritten, 2, 8,  SampleFormat::int16 },
    ValidFileCase { ".wav",  Variant::asWritten, 1, 16, SampleFormat::int16 },
    ValidFileCase { ".wav",  Variant::asWritten, 2, 24, SampleFormat::int24 },
    ValidFileCase { ".wav",  Variant::asWritten, 2, 32, SampleFormat::float32 },
    ValidFileCase { ".wav",  Variant::plain,     2, 8,  SampleFormat::int16 },
    ValidFileCase { ".wav",  Variant::plain,     2, 16, SampleFormat::int16 },
    ValidFileCase { ".wav",  Variant::plain,     1, 24, SampleFormat::int24 },
    ValidFileCase { ".wav",  Variant::plain,     2, 32, SampleFormat::float32 },
    ValidFileCase { ".aiff", Variant::asWritten, 2, 8,  SampleFormat::int16 },
    ValidFileCase { ".aiff", Variant::asWritten, 1, 16, SampleFormat::int16 },
    ValidFileCase { ".aiff", Variant::asWritten, 2, 24, SampleFormat::int24 },
    ValidFileCase { ".flac", Variant::asWritten, 2, 16, SampleFormat::int16 },
    ValidFileCase { ".flac", Variant::asWritten, 1, 24, SampleFormat::int24 },
    ValidFileCase { ".flac", Variant::tagged,    2, 16, SampleFormat::int16 },
    ValidFileCase { ".ogg",  Variant::asWritten, 2, 32, SampleFormat::float32 },
    ValidFileCase { ".ogg",  Variant::asWritten, 1, 32, SampleFormat::float32 }),
    [] (const auto& testParam)
    {
        const auto& p = testParam.param;
        // Strips the leading dot, so a case gives a name such as "wav_plain_16_bit_2_channels".
        return (juce::String (p.extension).substring (1) + "_" + variantNames[(int) p.variant] + juce::String (p.bits) + "_bit_"
                + juce::String (p.numChannels) + "_channels").toStdString();
    });
