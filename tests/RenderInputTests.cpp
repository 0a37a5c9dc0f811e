#include "AudioFileFixtures.h"
#include "IdenticalBuffers.h"
#include "InputSignal.h"

#include <gtest/gtest.h>

using namespace rendertest;
using torvalune::render::AudioFileInput;
using torvalune::render::SampleFormat;

namespace
{
    struct ValidFileCase
    {
        const char* extension;
        bool plain;              // a WAV with the 44-byte header most tools write
        int numChannels, bits;
        SampleFormat sampleFormat;
    };

    void PrintTo (const ValidFileCase& testCase, std::ostream* os)
    {
        *os << testCase.extension << (testCase.plain ? " plain " : " ") << testCase.bits << "-bit, " << testCase.numChannels << " channels";
    }
}

class ValidInputFile : public ::testing::TestWithParam<ValidFileCase> {};

TEST_P (ValidInputFile, ReadsAsTheFrameworksOwnReaderReadsIt)
{
    const auto& testCase = GetParam();
    const auto data = testCase.plain ? makePlainWavData (testCase.numChannels, testCase.bits)
                                     : makeAudioFileData (testCase.extension, testCase.numChannels, testCase.bits);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, false)));
    ASSERT_NE (reader, nullptr);

    juce::AudioBuffer<float> expected (2, (int) reader->lengthInSamples);
    reader->read (&expected, 0, expected.getNumSamples(), 0, true, true);

    AudioFileInput input (std::make_unique<juce::MemoryInputStream> (data, false), "input");
    EXPECT_EQ (input.getSampleRate(), fixtureSampleRate);
    EXPECT_EQ (input.getExpectedLengthInFrames(), fixtureFrames);
    EXPECT_EQ (input.getSampleFormat(), testCase.sampleFormat);

    // In blocks that divide neither the file nor the framework's own chunks.
    juce::AudioBuffer<float> actual (2, expected.getNumSamples() + 100);
    juce::AudioBuffer<float> block (2, 100);
    auto total = 0;

    for (auto numRead = 100; numRead == 100;)
    {
        numRead = input.read (block, 100);

        for (int channel = 0; channel < 2; ++channel)
            actual.copyFrom (channel, total, block, channel, 0, numRead);

        total += numRead;
    }

    ASSERT_EQ (total, fixtureFrames);
    EXPECT_EQ (input.read (block, 100), 0) << "read on after its end";
    EXPECT_EQ (input.describeShortfall(), "");

    // The framework's reader gives a mono file on both channels too.
    actual.setSize (2, total, true);
    EXPECT_TRUE (testsupport::identical (actual, expected));
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, ValidInputFile, ::testing::Values (
    ValidFileCase { ".wav",  false, 2, 8,  SampleFormat::int16 },
    ValidFileCase { ".wav",  false, 1, 16, SampleFormat::int16 },
    ValidFileCase { ".wav",  false, 2, 24, SampleFormat::int24 },
    ValidFileCase { ".wav",  false, 2, 32, SampleFormat::float32 },
    ValidFileCase { ".wav",  true,  2, 8,  SampleFormat::int16 },
    ValidFileCase { ".wav",  true,  2, 16, SampleFormat::int16 },
    ValidFileCase { ".wav",  true,  1, 24, SampleFormat::int24 },
    ValidFileCase { ".wav",  true,  2, 32, SampleFormat::float32 },
    ValidFileCase { ".aiff", false, 2, 8,  SampleFormat::int16 },
    ValidFileCase { ".aiff", false, 1, 16, SampleFormat::int16 },
    ValidFileCase { ".aiff", false, 2, 24, SampleFormat::int24 },
    ValidFileCase { ".flac", false, 2, 16, SampleFormat::int16 },
    ValidFileCase { ".flac", false, 1, 24, SampleFormat::int24 },
    ValidFileCase { ".ogg",  false, 2, 32, SampleFormat::float32 },
    ValidFileCase { ".ogg",  false, 1, 32, SampleFormat::float32 }),
    [] (const auto& testParam)
    {
        const auto& p = testParam.param;
        return (juce::String (p.extension).substring (1) + (p.plain ? "_plain_" : "_") + juce::String (p.bits) + "_bit_" + juce::String (p.numChannels) + "_channels").toStdString();
    });
