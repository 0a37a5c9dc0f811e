/*
 * Checks each hosted bundle's audio against output that a separate reference renderer process
 * writes for the same scenario, block pattern and sample rate. Each case renders the reference
 * once through a child process, which writes raw audio to a temporary folder. The test reads that
 * audio back and caches it by name, then loads the bundle through the format's host. The rendered
 * output must equal that reference sample for sample. The suite runs every combination of both
 * formats, all scenarios, all block patterns and the two rates.
 */
#include "HostTestSupport.h"
#include "IdenticalBuffers.h"
#include "RawAudio.h"

#include <map>
#include <tuple>

using namespace hosttest;
using testsupport::identical;

namespace
{
    using AudioCase = std::tuple<Format, Scenario, BlockPattern, double>;

    /** Runs the reference renderer once per scenario, pattern and rate, and keeps what it wrote. */
    const juce::AudioBuffer<float>* referenceOutput (const Scenario& scenario, const BlockPattern& pattern, double sampleRate)
    {
        // Static, so both formats share one rendering per key for the whole test run; a failed
        // rendering is not cached and is retried by the next case.
        static std::map<juce::String, juce::AudioBuffer<float>> rendered;
        static const juce::TemporaryFile folder;

        // The rate is truncated to an integer, so 44100.0 gives the suffix "-44100" and keys stay
        // usable as file names.
        const auto key = juce::String (scenario.name) + "-" + pattern.name + "-" + juce::String ((int) sampleRate);

        if (const auto found = rendered.find (key); found != rendered.end())
            return &found->second;

        folder.getFile().createDirectory();
        const auto outputFile = folder.getFile().getChildFile (key + ".raw");

        juce::ChildProcess renderer;
        const juce::StringArray command { TORVALUNE_REFERENCE_RENDERER, scenario.name, pattern.name,
                                          juce::String ((int) sampleRate), outputFile.getFullPathName() };

        // Fails on any of three causes: the process cannot start, it runs past two minutes (120000
        // ms), or it exits non-zero; its captured output goes into the failure message.
        if (! renderer.start (command) || ! renderer.waitForProcessToFinish (120000) || renderer.getExitCode() != 0)
        {
            ADD_FAILURE() << "the reference renderer failed: " << renderer.readAllProcessOutput();
            return nullptr;
        }

        auto output = readRawAudio (outputFile, 2);
        // The file is removed as soon as it has been read, whether or not it parsed, so the
        // temporary folder holds no leftovers between keys.
        outputFile.deleteFile();

        if (! output.has_value())
        {
            ADD_FAILURE() << "the reference renderer wrote no usable output";
            return nullptr;
        }

        // Returning a pointer into the map is sound because std::map never moves its elements on
        // later insertions.
        return &rendered.emplace (key, std::move (*output)).first->second;
    }

    std::string audioCaseName (const ::testing::TestParamInfo<AudioCase>& info)
    {
        const auto& [format, scenario, pattern, sampleRate] = info.param;
        // Produces names such as "LV2_<scenario>_<pattern>_48000", which keep each parameter
        // combination apart in the test report.
        return (formatName (format) + "_" + scenario.name + "_" + pattern.name + "_" + juce::String ((int) sampleRate)).toStdString();
    }

    class HostAudio : public ::testing::TestWithParam<AudioCase> {};
}

TEST_P (HostAudio, BundleSoundsBitForBitLikeTheProcessor)
{
    const auto& [format, scenario, pattern, sampleRate] = GetParam();

    const auto* expected = referenceOutput (scenario, pattern, sampleRate);
    ASSERT_NE (expected, nullptr);

    // A reference that merely passed the signal through would prove nothing.
    ASSERT_FALSE (identical (*expected, makeTestSignal (sampleRate)));

    // The host is prepared with the pattern's first block size.
    const auto instance = loadBuiltBundle (format, sampleRate, pattern.blockSizes.front());
    ASSERT_NE (instance, nullptr);

    EXPECT_TRUE (identical (render (*instance, scenario, pattern, sampleRate), *expected));
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostAudio,
                          ::testing::Combine (::testing::ValuesIn (bothFormats),
                                              ::testing::ValuesIn (scenarios()),
                                              ::testing::ValuesIn (blockPatterns()),
                                              ::testing::Values (44100.0, 48000.0)),
                          audioCaseName);
