/*
 * Checks that three command-line LV2 hosts (lv2apply, lv2file and ffmpeg), loading the built
 * bundle, produce what torvalune-render produces from the same file and port settings. Each test
 * writes a stereo input into a temporary folder, then runs torvalune-render and one tool as child
 * processes. It reads the three files back and compares them sample by sample. The tools and the
 * settings lists are crossed into twelve named cases, so each tool meets defaults, several ports,
 * a frozen all-wet render and a bypassed render.
 */
#include "Lv2TestHost.h"

#include "NoiseSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** Port values in the form each tool takes them, and in torvalune-render's --set. */
    using Settings = std::vector<std::pair<juce::String, juce::String>>;

    // A tool's name and a builder that turns the input file, the output file and the settings into
    // an argument list ready for ChildProcess.
    struct ToolCase
    {
        const char* name;
        juce::StringArray (*command) (const juce::File& input, const juce::File& output, const Settings&);
    };

    // Every tool finds the bundle through LV2_PATH, set for it by env.
    juce::StringArray withBundlePath (juce::StringArray command)
    {
        // Both inserts go at index 0, so the command reads env, then LV2_PATH set to the bundle's
        // parent folder, then the tool; run relies on index 2 being the tool when it reports a
        // failed start.
        command.insert (0, "LV2_PATH=" + juce::File (TORVALUNE_LV2_BUNDLE).getParentDirectory().getFullPathName());
        command.insert (0, "env");
        return command;
    }

    const ToolCase tools[]
    {
        { "lv2apply", [] (const juce::File& input, const juce::File& output, const Settings& settings)
                      {
                          // lv2apply takes each port as a separate -c, symbol, value triple, with
                          // the plug-in URI last.
                          juce::StringArray command { TORVALUNE_LV2APPLY, "-i", input.getFullPathName(), "-o", output.getFullPathName() };

                          for (const auto& [symbol, value] : settings)
                              command.addArray (juce::StringArray { "-c", symbol, value });

                          command.add (JucePlugin_LV2URI);
                          return withBundlePath (command);
                      } },
        { "lv2file",  [] (const juce::File& input, const juce::File& output, const Settings& settings)
                      {
                          // lv2file takes each port as one argument after -p, so room 0.8 becomes
                          // -p room:0.8.
                          juce::StringArray command { TORVALUNE_LV2FILE, "-i", input.getFullPathName(), "-o", output.getFullPathName() };

                          for (const auto& [symbol, value] : settings)
                              command.addArray (juce::StringArray { "-p", symbol + ":" + value });

                          command.add (JucePlugin_LV2URI);
                          return withBundlePath (command);
                      } },
        { "ffmpeg",   [] (const juce::File& input, const juce::File& output, const Settings& settings)
                      {
                          // Inside a filter description a colon is escaped twice: once for the graph, once for the option.
                          auto filter = "lv2=p=" + juce::String (JucePlugin_LV2URI).replace (":", "\\\\:");
                          // Settings are joined with | into one c option: room 0.8 and damp 0.45
                          // give :c=room=0.8|damp=0.45, and with no settings the option is left
                          // off.
                          juce::StringArray values;

                          for (const auto& [symbol, value] : settings)
                              values.add (symbol + "=" + value);

                          if (! values.isEmpty())
                              filter << ":c=" << values.joinIntoString ("|");

                          // -nostdin keeps ffmpeg from reading standard input, -y lets it
                          // overwrite the output, and pcm_f32le keeps the samples as 32-bit float
                          // so no integer rounding enters the comparison.
                          return withBundlePath ({ TORVALUNE_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                                   "-i", input.getFullPathName(), "-af", filter, "-c:a", "pcm_f32le",
                                                   output.getFullPathName() });
                      } },
    };

    struct SettingsCase
    {
        const char* name;
        Settings settings;
    };

    // Values are strings, as each tool receives them on its command line; Bypassed is the one case
    // the test expects to leave the input bit-exact.
    const SettingsCase settingsCases[]
    {
        { "Defaults",        {} },
        { "SeveralPorts",    { { "room", "0.8" }, { "damp", "0.45" }, { "width", "0.6" }, { "mix", "0.7" },
                               { "highpass", "200" }, { "lowpass", "9000" } } },
        { "FrozenAndAllWet", { { "room", "0.9" }, { "freeze", "1" }, { "mix", "1" }, { "lowpass", "4000" } } },
        { "Bypassed",        { { "mix", "0.9" }, { "bypass", "1" } } },
    };

    constexpr double sampleRate = 44100.0;

    /** A second and a half of noise and a tone, as 32-bit float, which every tool keeps. */
    juce::File writeInput (const juce::File& folder)
    {
        // 1.5 s at 44.1 kHz is 66150 frames. From frame 13230 (0.3 s) on, the noise is replaced by
        // sines of amplitude 0.3 at 0.05 radians per sample on the left and 0.1 on the right.
        auto signal = testsupport::makeNoise (2, (int) (1.5 * sampleRate));

        for (int i = (int) (0.3 * sampleRate); i < signal.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                signal.setSample (channel, i, 0.3f * (float) std::sin (0.05 * i * (channel + 1)));

        const auto file = folder.getChildFile ("input.wav");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
        return file;
    }

    std::optional<juce::AudioBuffer<float>> read (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        // A file that cannot be opened, or that is not stereo, yields an empty optional instead of
        // a buffer of the wrong shape.
        if (reader == nullptr || reader->numChannels != 2)
            return {};

        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    ::testing::AssertionResult run (const juce::StringArray& command)
    {
        juce::ChildProcess process;

        if (! process.start (command))
            return ::testing::AssertionFailure() << "cannot start " << command[2];

        // Output is read to the end before waiting, so a failure shows whatever the tool printed;
        // a run longer than 60 s or a non-zero exit code fails with the full command line.
        const auto output = process.readAllProcessOutput();

        if (! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
            return ::testing::AssertionFailure() << command.joinIntoString (" ") << " failed: " << output;

        return ::testing::AssertionSuccess();
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto largest = 0.0f;

        // Walks a's length in both channels, so b must be at least as long; the result is the peak
        // absolute difference.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

        return largest;
    }

    // gtest prints test parameters through these overloads, so a failure names the tool and the
    // settings case instead of dumping raw bytes.
    void PrintTo (const ToolCase& tool, std::ostream* os)            { *os << tool.name; }
    void PrintTo (const SettingsCase& settings, std::ostream* os)    { *os << settings.name; }

    using ToolRender = std::tuple<ToolCase, SettingsCase>;

    class Lv2Tools : public ::testing::TestWithParam<ToolRender> {};
}

TEST_P (Lv2Tools, RenderThroughTheBundleAsTorvaluneRenderDoes)
{
    const auto& [tool, settings] = GetParam();
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    const auto input = writeInput (folder.getFile());
    const auto rendered = folder.getFile().getChildFile ("torvalune-render.wav");
    const auto throughTool = folder.getFile().getChildFile (juce::String (tool.name) + ".wav");

    // --tail 0 keeps the render as long as its input, as the tools' outputs are, whose length the
    // test compares; --bits 32f asks for float samples.
    juce::StringArray render { TORVALUNE_RENDER_PATH, "--quiet", "--tail", "0", "--bits", "32f" };

    for (const auto& [id, value] : settings.settings)
        render.addArray (juce::StringArray { "--set", id + "=" + value });

    render.addArray (juce::StringArray { input.getFullPathName(), rendered.getFullPathName() });

    ASSERT_TRUE (run (render));
    ASSERT_TRUE (run (tool.command (input, throughTool, settings.settings)));

    const auto expected = read (rendered);
    const auto output = read (throughTool);
    const auto original = read (input);
    ASSERT_TRUE (expected.has_value() && output.has_value() && original.has_value());
    ASSERT_EQ (output->getNumSamples(), expected->getNumSamples());

    // The tolerance of 1e-6 admits only float-level differences between torvalune-render and the
    // tool.
    EXPECT_LE (largestDifference (*output, *expected), 1.0e-6f);

    // Only a bypassed render may leave the input as it was.
    if (juce::String (settings.name) == "Bypassed")
        EXPECT_EQ (largestDifference (*output, *original), 0.0f);
    else
        EXPECT_GT (largestDifference (*output, *original), 0.01f);
}

// Combine crosses all three tools with all four settings lists; the name generator joins the two
// names, giving lv2file_FrozenAndAllWet for instance.
INSTANTIATE_TEST_SUITE_P (Lv2, Lv2Tools, ::testing::Combine (::testing::ValuesIn (tools), ::testing::ValuesIn (settingsCases)),
                          [] (const auto& testInfo)
                          {
                              return std::string (std::get<0> (testInfo.param).name) + "_" + std::get<1> (testInfo.param).name;
                          });
