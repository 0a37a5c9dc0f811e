/*
 * Runs the torvalune-render binary in a scratch directory and checks its files, stdout, stderr and
 * exit codes. The bit-exact cases replay the same preset, settings and timed changes through
 * renderInProcess and demand identical audio. Table-driven suites cover refused arguments and
 * damaged inputs: each refusal must be one stderr line that leaves every file as it was.
 * PendingFile, which every written file goes through, is tested directly, and then by running out
 * of file space and by signals. The last tests read the --impulse decay report, the --plot
 * picture, the lists, and --demo.
 */
#include "AudioFileFixtures.h"
#include "RenderTestSupport.h"

#include "output/PendingFile.h"
#include "Programs.h"

#include <csignal>
#include <sndfile.h>
#include <functional>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

using namespace testsupport;

namespace
{
    // Fixtures are written at 48 kHz, so seconds convert to frames directly: 0.5 s is 24000
    // frames.
    constexpr double sampleRate = 48000.0;

    /** The program index of a factory program, read from the table the plug-in uses. */
    int programIndex (const char* name)
    {
        // Reads the plug-in's own table, so the tests follow any reordering of the programs. An
        // unknown name throws, which fails the test rather than silently picking a program.
        for (size_t i = 0; i < torvalune::factoryPrograms.size(); ++i)
            if (juce::String (torvalune::factoryPrograms[i].name) == name)
                return (int) i;

        throw std::runtime_error ("no program " + std::string (name));
    }

    juce::AudioBuffer<float> decayingNoise (int numChannels, int numSamples)
    {
        auto noise = testsupport::makeNoise (numChannels, numSamples, 7);

        // Fade out, so that the input's own end is quiet and the tail is the reverb's.
        for (int channel = 0; channel < numChannels; ++channel)
            noise.applyGainRamp (channel, 0, numSamples, 1.0f, 0.0f);

        return noise;
    }

    /** JUCE's Debug builds print their version on stderr when they start; Release builds don't. */
    std::string withoutDebugBanner (const std::string& err)
    {
        // Without the multiline flag, ^ matches only at the start of the string. So only a banner
        // on the very first line is removed, and all later text is compared as printed.
        return std::regex_replace (err, std::regex ("^JUCE v[0-9.]+\n"), "");
    }

    juce::MemoryBlock contentsOf (const juce::File& file)
    {
        // A file that cannot be read leaves the block empty, so an unreadable input compares as
        // changed.
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    class RenderEndToEnd : public ::testing::Test
    {
    protected:
        // Each test gets its own directory. The renderer runs with this directory as its working
        // directory, so bare file names in the arguments refer to it.
        ScratchDirectory scratch;

        // fileSizeLimit is passed through to runRenderer for the test that needs writes to fail
        // part way.
        RunResult run (const std::vector<std::string>& arguments, std::optional<long> fileSizeLimit = {})
        {
            return runRenderer (arguments, scratch.get(), fileSizeLimit);
        }

        // The frame count is seconds times 48000, truncated, so 0.1 s gives 4800 frames. The
        // default of 32 bits keeps the noise unquantised.
        juce::File makeInput (const juce::String& name, int numChannels = 2, double seconds = 1.0, int bits = 32)
        {
            const auto file = scratch.file (name);
            writeAudioFile (file, decayingNoise (numChannels, (int) (seconds * sampleRate)), sampleRate, bits);
            return file;
        }
    };
}

//==============================================================================
struct BitExactCase
{
    // Identifies the case in gtest's output through PrintTo, and, after filtering by nameOf, in
    // the test name.
    const char* description;
    // Arguments given to the renderer ahead of the common ones that the test body appends.
    std::vector<std::string> options;
    // The program the in-process run loads; empty means it stays at the defaults. It must name the
    // same program that the options select.
    std::optional<const char*> program;
    // Values applied from the first sample in the in-process run, each in its parameter's own
    // units.
    std::vector<std::pair<juce::String, float>> settings;
    // Each entry is the frame at which an @-timed option takes effect, as rounded from its
    // seconds.
    std::vector<TimedSetting> timedSettings;   // at 48 kHz
    // The block size of the in-process run. It must match --block, or 512 when the options give
    // none.
    int blockSize;
};

// gtest prints the parameter of a failing case with PrintTo; this prints the description instead
// of raw bytes.
void PrintTo (const BitExactCase& testCase, std::ostream* os)  { *os << testCase.description; }

std::string nameOf (const ::testing::TestParamInfo<BitExactCase>& info)
{
    // Test names may hold only letters, digits and underscores. So anything but lower-case letters
    // and spaces is dropped, and spaces become underscores: "settings after a preset, freeze on"
    // becomes settings_after_a_preset_freeze_on.
    return juce::String (info.param.description).retainCharacters ("abcdefghijklmnopqrstuvwxyz ").replace (" ", "_").toStdString();
}

class RenderMatchesHost : public RenderEndToEnd, public ::testing::WithParamInterface<BitExactCase> {};

TEST_P (RenderMatchesHost, OutputEqualsTheProcessorRunInProcessBitForBit)
{
    // Timed changes fall inside blocks, so a change made at the start of its block would differ.
    const auto& testCase = GetParam();
    const auto input = makeInput ("in.wav");
    auto arguments = testCase.options;
    // 32-bit float output puts no quantisation between the file and the in-process buffer. 1.5 s
    // of tail is 72000 frames on both sides.
    arguments.insert (arguments.end(), { "--tail", "1.5", "--bits", "32f", "--quiet", "in.wav", "out.wav" });

    const auto result = run (arguments);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // The same input, block size, tail, program, settings and timed changes are replayed in this
    // process. An identical result means the renderer adds nothing of its own.
    const auto expected = renderInProcess (readAudioFile (input).audio, sampleRate, testCase.blockSize, (int) (1.5 * sampleRate),
                                           testCase.program.has_value() ? std::optional<int> (programIndex (*testCase.program)) : std::nullopt,
                                           testCase.settings, testCase.timedSettings);
    EXPECT_TRUE (testsupport::identical (readAudioFile (scratch.file ("out.wav")).audio, expected));
}

// "small room" in lower case and "4" both select programs, so names match whatever their case and
// a bare number is taken as an index: 4 is Dark Space.
INSTANTIATE_TEST_SUITE_P (PresetsAndSettings, RenderMatchesHost, ::testing::Values (
    BitExactCase { "preset by name", { "--preset", "Large Hall" }, "Large Hall", {}, {}, 512 },
    BitExactCase { "preset by index in odd blocks", { "--preset", "4", "--block", "100" }, "Dark Space", {}, {}, 100 },
    BitExactCase { "settings in own units",
                   { "--set", "room=0.85", "--set", "highpass=120", "--set", "lowpass=6000", "--set", "mix=1", "--set", "width=0.5" },
                   std::nullopt, { { "room", 0.85f }, { "highpass", 120.0f }, { "lowpass", 6000.0f }, { "mix", 1.0f }, { "width", 0.5f } }, {}, 512 },
    BitExactCase { "settings after a preset, freeze on",
                   { "--preset", "small room", "--set", "freeze=on", "--set", "damp=0.9", "--block", "4096" },
                   "Small Room", { { "freeze", 1.0f }, { "damp", 0.9f } }, {}, 4096 }),
    nameOf);

// Times in seconds become frames by rounding at 48 kHz: 0.6001 s is 28804.8, giving 28805, and
// 0.2001 s gives 9605. 0.30125 s gives 14460, which is 124 frames into block 28 of 512. The
// options give their times out of order, and the expected lists are sorted by frame.
INSTANTIATE_TEST_SUITE_P (Automation, RenderMatchesHost, ::testing::Values (
    BitExactCase { "mix ramp and filter glides inside blocks",
                   { "--set", "mix=0.9@0.30125", "--set", "lowpass=3000@0.5", "--set", "highpass=400@0.5" },
                   std::nullopt, {}, { { 14460, "mix", 0.9f }, { 24000, "lowpass", 3000.0f }, { 24000, "highpass", 400.0f } }, 512 },
    BitExactCase { "freeze held from a moment, released in the tail",
                   { "--preset", "Shimmer", "--set", "freeze=off", "--set", "freeze=off@1.9003", "--set", "freeze=on@0.6001", "--block", "100" },
                   "Shimmer", { { "freeze", 0.0f } }, { { 28805, "freeze", 1.0f }, { 91214, "freeze", 0.0f } }, 100 },
    BitExactCase { "bypass faded out and back, given out of order",
                   { "--preset", "Large Hall", "--set", "bypass=off@0.71", "--set", "bypass=on@0.2001" },
                   "Large Hall", {}, { { 9605, "bypass", 1.0f }, { 34080, "bypass", 0.0f } }, 512 }),
    nameOf);

TEST_F (RenderEndToEnd, FreezeFromTheFirstSampleIsToldAndATimedFreezeHoldsWhatRings)
{
    // A 16-bit input, one second long.
    makeInput ("in.wav", 2, 1.0, 16);

    // Frozen from the start, the reverb takes in nothing: no tail, and one line to say why.
    const auto frozen = run ({ "--preset", "Shimmer", "--quiet", "in.wav", "frozen.wav" });
    ASSERT_EQ (frozen.exitCode, 0) << frozen.err;
    const auto frozenErr = withoutDebugBanner (frozen.err);
    // The line must open stderr; rfind at position 0 is a prefix test.
    EXPECT_EQ (frozenErr.rfind ("torvalune-render: Freeze is on from the first sample", 0), 0u) << frozenErr;
    // Exactly one newline means exactly one line of explanation.
    EXPECT_EQ (std::count (frozenErr.begin(), frozenErr.end(), '\n'), 1) << frozenErr;
    // Less than 1.2 s from a 1.0 s input: with freeze on from the start, nothing rings, so the
    // default tail is trimmed almost at once.
    EXPECT_LT (readAudioFile (scratch.file ("frozen.wav")).audio.getNumSamples(), (int) (1.2 * sampleRate));

    // Frozen half way through, what rings then is held to the end of the plug-in's tail.
    const auto held = run ({ "--preset", "Shimmer", "--set", "freeze=off", "--set", "freeze=on@0.5", "--quiet", "in.wav", "held.wav" });
    ASSERT_EQ (held.exitCode, 0) << held.err;
    EXPECT_EQ (withoutDebugBanner (held.err), "");
    const auto heldAudio = readAudioFile (scratch.file ("held.wav")).audio;
    // 1.0 s of input plus the full 5 s tail that the processor declares, which is 288000 frames.
    // The held sound never falls silent, so nothing is trimmed.
    ASSERT_EQ (heldAudio.getNumSamples(), (int) (6.0 * sampleRate));
    // The RMS of the last second, from 5.0 s to 6.0 s, shows that the sound is still held at the
    // very end.
    EXPECT_GT (heldAudio.getRMSLevel (0, (int) (5.0 * sampleRate), (int) sampleRate), 0.01f);

    // A change after the end of the render is said to have changed nothing, however late it is.
    const auto late = run ({ "--set", "mix=1@30", "--set", "room=0.2@40", "--set", "width=0@1e15", "--tail", "1", "--quiet", "in.wav", "late.wav" });
    ASSERT_EQ (late.exitCode, 0) << late.err;
    EXPECT_EQ (withoutDebugBanner (late.err),
               "torvalune-render: --set mix=1@30, --set room=0.2@40, --set width=0@1e+15 came after the end of the render (2.00 s) "
               "and changed nothing\n");
}

TEST_F (RenderEndToEnd, IntegerOutputClipsAtFullScaleInsteadOfWrapping)
{
    // Two channels of four frames, with the same four samples written to each channel.
    juce::AudioBuffer<float> loud (2, 4);
    const float samples[] { 1.5f, -1.5f, 0.5f, -2.0f };

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 4; ++i)
            loud.setSample (channel, i, samples[i]);

    // Written as 32-bit float so that the values beyond full scale survive in the input.
    writeAudioFile (scratch.file ("loud.wav"), loud, sampleRate, 32);

    for (const auto* bits : { "16", "24" })
    {
        SCOPED_TRACE (bits);
        // With bypass on and no tail, the output is the input converted to integers. --force is
        // needed because out.wav is reused on the second pass.
        ASSERT_EQ (run ({ "--set", "bypass=on", "--tail", "0", "--bits", bits, "--force", "--quiet", "loud.wav", "out.wav" }).exitCode, 0);

        const auto output = readAudioFile (scratch.file ("out.wav")).audio;
        // The largest positive integer sample, read back as float: 32767/32768 at 16 bits and
        // 8388607/8388608 at 24 bits. 1.5 must clip to it rather than wrap to a negative value,
        // while -1.5 and -2.0 clip to -1.
        const auto fullScale = std::string (bits) == "16" ? 32767.0f / 32768.0f : 8388607.0f / 8388608.0f;
        ASSERT_EQ (output.getNumSamples(), 4);
        EXPECT_FLOAT_EQ (output.getSample (0, 0), fullScale);
        EXPECT_FLOAT_EQ (output.getSample (0, 1), -1.0f);
        // 0.5 is within range, so it passes through to within one quantisation step.
        EXPECT_NEAR (output.getSample (0, 2), 0.5f, 1.0e-4f);
        EXPECT_FLOAT_EQ (output.getSample (1, 3), -1.0f);
    }
}

TEST_F (RenderEndToEnd, MonoInputIsRenderedAsStereoWithBothChannelsTheSame)
{
    const auto input = makeInput ("mono.wav", 1);
    const auto result = run ({ "--preset", "Shimmer", "--tail", "0.5", "--bits", "32f", "--quiet", "mono.wav", "out.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto mono = readAudioFile (input).audio;
    // The expected output is built by copying the mono channel into both channels of a stereo
    // buffer and rendering that in process with the same preset and tail.
    juce::AudioBuffer<float> stereo (2, mono.getNumSamples());
    stereo.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    stereo.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());

    EXPECT_TRUE (testsupport::identical (readAudioFile (scratch.file ("out.wav")).audio,
                                         renderInProcess (stereo, sampleRate, 512, (int) (0.5 * sampleRate), programIndex ("Shimmer"), {})));
}

struct OutputFormatCase
{
    const char* name;
    int format;           // SF_FORMAT_* as libsndfile reads the file back
    // A lossy file need not decode to the length that was encoded, so only the lossless cases
    // check the frame count.
    bool lossy;
};

TEST_F (RenderEndToEnd, OutputFormatFollowsTheExtensionAndBitsFollowTheInput)
{
    // The input is 16-bit, so every lossless output is expected to come out as 16-bit PCM as well.
    makeInput ("in16.wav", 2, 0.5, 16);

    const OutputFormatCase cases[] {
        // Written as RF64, which becomes an extensible WAV when it closes under 4 GiB.
        { "out.wav",  SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,        false },
        { "out.WAV",  SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,        false },
        { "out.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16,         false },
        { "out.w64",  SF_FORMAT_W64  | SF_FORMAT_PCM_16,         false },
        { "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16,         false },
        { "out.caf",  SF_FORMAT_CAF  | SF_FORMAT_PCM_16,         false },
        { "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,         false },
        { "out.ogg",  SF_FORMAT_OGG  | SF_FORMAT_VORBIS,         true },
        { "out.opus", SF_FORMAT_OGG  | SF_FORMAT_OPUS,           true },
        { "out.mp3",  SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true }
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        const auto result = run ({ "--tail", "0.25", "--quiet", "in16.wav", testCase.name });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto output = readSoundFile (scratch.file (testCase.name));
        // The masks keep the container and the sample encoding and drop the endianness bits.
        EXPECT_EQ (output.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), testCase.format);
        EXPECT_EQ (output.audio.getNumChannels(), 2);
        EXPECT_EQ (output.sampleRate, sampleRate);
        // An RMS above 0.01 shows that real audio was written, not silence.
        EXPECT_GT (output.audio.getRMSLevel (0, 0, output.audio.getNumSamples()), 0.01f);

        if (! testCase.lossy)
        {
            // 0.5 s of input plus 0.25 s of tail is 0.75 s, or 36000 frames.
            EXPECT_EQ (output.audio.getNumSamples(), (int) (0.75 * sampleRate));
        }
    }
}

//==============================================================================
TEST_F (RenderEndToEnd, AnExplicitTailIsRenderedInFull)
{
    makeInput ("in.wav", 2, 0.5);

    for (const auto* seconds : { "0", "0.25", "2" })
    {
        SCOPED_TRACE (seconds);
        // While bypassed, the tail is silent, and the test expects that only an explicit --tail
        // keeps it. 0, 0.25 and 2 s of tail give 24000, 36000 and 120000 frames.
        const auto result = run ({ "--set", "bypass=on", "--tail", seconds, "--force", "--quiet", "in.wav", "out.wav" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (readAudioFile (scratch.file ("out.wav")).audio.getNumSamples(),
                   (int) (0.5 * sampleRate) + juce::roundToInt (std::stod (seconds) * sampleRate));
    }
}

TEST_F (RenderEndToEnd, TheDefaultTailStopsWhereTheOutputFallsSilent)
{
    makeInput ("in.wav", 2, 0.5, 16);
    const auto inputFrames = (int) (0.5 * sampleRate);
    // One 16-bit quantisation step, 1/32768, is the level the checks below use to tell audible
    // output from silence.
    const auto oneStep = 1.0f / 32768.0f;

    ASSERT_EQ (run ({ "--preset", "Small Room", "--quiet", "in.wav", "trimmed.wav" }).exitCode, 0);
    // The same input and preset rendered with a fixed 5 s tail, to compare against the trimmed
    // default.
    ASSERT_EQ (run ({ "--preset", "Small Room", "--tail", "5", "--quiet", "in.wav", "full.wav" }).exitCode, 0);

    const auto trimmed = readAudioFile (scratch.file ("trimmed.wav")).audio;
    auto full = readAudioFile (scratch.file ("full.wav")).audio;
    const auto length = trimmed.getNumSamples();

    // More than 0.1 s must remain after the 24000 input frames; otherwise the reverb's own tail
    // was cut.
    ASSERT_GT (length, inputFrames + (int) (0.1 * sampleRate)) << "the reverb's tail was cut";
    ASSERT_LT (length, full.getNumSamples()) << "a small room should be silent well within the declared 5 s";

    // The trimmed file is the full one up to its last audible frame; after it, the full one
    // holds nothing above one 16-bit step.
    juce::AudioBuffer<float> prefix (full.getArrayOfWritePointers(), 2, 0, length);
    EXPECT_TRUE (testsupport::identical (trimmed, prefix));
    // The last kept frame still reaches one step on at least one channel, so trimming stops just
    // after the last frame at or above that level.
    EXPECT_GE (juce::jmax (std::abs (trimmed.getSample (0, length - 1)), std::abs (trimmed.getSample (1, length - 1))), oneStep);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_LE (full.getMagnitude (channel, length, full.getNumSamples() - length), oneStep);

    // With the reverb bypassed the tail is pure silence and nothing of it is kept.
    ASSERT_EQ (run ({ "--set", "bypass=on", "--quiet", "in.wav", "bypassed.wav" }).exitCode, 0);
    // Bypassed, the output is exactly the 24000 input frames, with no tail at all.
    EXPECT_EQ (readAudioFile (scratch.file ("bypassed.wav")).audio.getNumSamples(), inputFrames);
}

//==============================================================================
struct ErrorCase
{
    const char* description;
    std::vector<std::string> arguments;
    // The exit code the renderer must end with; the rows use 1 and 2.
    int exitCode;
    // A part of the single stderr line that must appear; several rows give only the start or the
    // end of the line.
    const char* message;
};

void PrintTo (const ErrorCase& testCase, std::ostream* os)  { *os << testCase.description; }

class RenderRefuses : public RenderEndToEnd, public ::testing::WithParamInterface<ErrorCase>
{
protected:
    void SetUp() override
    {
        // Builds every file the table's arguments name: a 3-channel file, a 44.1 kHz file, an
        // empty file, a text file, a file to keep, and a directory.
        makeInput ("in.wav");
        makeInput ("three.wav", 3, 0.1);
        writeAudioFile (scratch.file ("cd.wav"), decayingNoise (2, 4410), 44100.0, 16);
        scratch.file ("empty.wav").create();
        scratch.file ("notes.txt").replaceWithText ("not audio at all");
        scratch.file ("existing.wav").replaceWithText ("keep me");
        scratch.file ("folder").createDirectory();
        // in-link.wav and picture.png are symbolic links to in.wav, and in-hardlink.wav below is a
        // second name for the same file.
        scratch.file ("in.wav").createSymbolicLink (scratch.file ("in-link.wav"), false);
        scratch.file ("in.wav").createSymbolicLink (scratch.file ("picture.png"), false);
        ::link (scratch.file ("in.wav").getFullPathName().toRawUTF8(), scratch.file ("in-hardlink.wav").getFullPathName().toRawUTF8());
    }
};

TEST_P (RenderRefuses, WithOneLineItsExitCodeAndNoFileTouched)
{
    const auto& testCase = GetParam();
    // Directory names and input bytes are taken before the run, so any file that is made, removed
    // or changed shows up afterwards.
    const auto namesBefore = scratch.listNames();
    const auto inputBefore = contentsOf (scratch.file ("in.wav"));

    const auto result = run (testCase.arguments);

    EXPECT_EQ (result.exitCode, testCase.exitCode) << result.err;
    EXPECT_NE (result.err.find (testCase.message), std::string::npos) << result.err;
    // The one line must begin with the program's name.
    EXPECT_EQ (withoutDebugBanner (result.err).rfind ("torvalune-render: ", 0), 0u) << result.err;
    const auto err = withoutDebugBanner (result.err);
    EXPECT_EQ (std::count (err.begin(), err.end(), '\n'), 1) << err;
    // No file may be left behind, including any temporary file.
    EXPECT_EQ (scratch.listNames(), namesBefore);
    EXPECT_EQ (scratch.file ("existing.wav").loadFileAsString(), "keep me");
    EXPECT_TRUE (contentsOf (scratch.file ("in.wav")) == inputBefore);
}

// folder/../in.wav, the symbolic link and the hard link all reach in.wav by another name. The hard
// link has no link to resolve, so the check cannot rest on names alone. The 44.1 kHz file is
// refused for Opus with exit 1, once the output format is known. A plot named picture.png would
// write through its link over the input, so it is refused before anything is written.
INSTANTIATE_TEST_SUITE_P (BadInput, RenderRefuses, ::testing::Values (
    ErrorCase { "missing input",        { "nowhere.wav", "out.wav" },           1, "cannot read nowhere.wav: No such file or directory" },
    ErrorCase { "empty input",          { "empty.wav", "out.wav" },             1, "empty.wav is empty" },
    ErrorCase { "non audio input",      { "notes.txt", "out.wav" },             1, "notes.txt is not an audio file in a format that can be read" },
    ErrorCase { "directory as input",   { "folder", "out.wav" },                1, "folder is a directory" },
    ErrorCase { "three channels",       { "three.wav", "out.wav" },             1, "three.wav has 3 channels; only mono and stereo" },
    ErrorCase { "unknown preset",       { "--preset", "Cathedral", "in.wav", "out.wav" }, 2, "unknown preset 'Cathedral'; the presets are 0 \"Init\", 1 \"Small Room\"" },
    ErrorCase { "preset index too big", { "--preset", "5", "in.wav", "out.wav" }, 2, "unknown preset '5'" },
    ErrorCase { "unknown parameter",    { "--set", "size=1", "in.wav", "out.wav" }, 2, "unknown parameter 'size'; the ids are room, damp, width, mix, highpass, lowpass, freeze, bypass" },
    ErrorCase { "value out of range",   { "--set", "highpass=5000", "in.wav", "out.wav" }, 2, "highpass takes a number from 20 Hz to 1000 Hz, not '5000'" },
    ErrorCase { "value not a number",   { "--set", "room=big", "in.wav", "out.wav" }, 2, "room takes a number from 0 to 1, not 'big'" },
    ErrorCase { "bad switch value",     { "--set", "freeze=maybe", "in.wav", "out.wav" }, 2, "freeze is a switch: give on or off" },
    ErrorCase { "unknown extension",    { "in.wav", "out.mp4" },                2, "cannot tell the format of out.mp4 from its extension; use one of .wav, .rf64" },
    ErrorCase { "bits the format lacks", { "--bits", "32f", "in.wav", "out.flac" }, 2, "FLAC cannot be written with --bits 32f; it takes 16 or 24" },
    ErrorCase { "bits of a lossy format", { "--bits", "16", "in.wav", "out.ogg" }, 2, "Ogg Vorbis is a lossy format with no sample size to choose" },
    ErrorCase { "rate the format lacks", { "cd.wav", "out.opus" },              1, "cannot write Ogg Opus at 44100 Hz to out.opus" },
    ErrorCase { "output exists",        { "in.wav", "existing.wav" },           2, "existing.wav exists; add --force to replace it" },
    ErrorCase { "output is a directory", { "--force", "in.wav", "folder" },     2, "folder is a directory" },
    ErrorCase { "output is the input",  { "--force", "in.wav", "in.wav" },      2, "in.wav is the input file itself" },
    ErrorCase { "output spelled apart", { "--force", "in.wav", "folder/../in.wav" }, 2, "is the input file itself" },
    ErrorCase { "output through a link", { "--force", "in.wav", "in-link.wav" }, 2, "is the input file itself" },
    ErrorCase { "output is a hard link", { "--force", "in.wav", "in-hardlink.wav" }, 2, "is the input file itself" },
    ErrorCase { "plot over the input",  { "--force", "--plot", "picture.png", "in.wav", "out.wav" }, 2, "picture.png is the input file itself" },
    ErrorCase { "plot not a png",       { "--plot", "decay.jpg", "in.wav", "out.wav" }, 2, "--plot writes a PNG picture" },
    ErrorCase { "missing directory",    { "in.wav", "no/such/dir/out.wav" },    1, "cannot write in no/such/dir: No such file or directory" },
    ErrorCase { "parent is a file",     { "in.wav", "notes.txt/out.wav" },      1, "cannot write in notes.txt: Not a directory" },
    ErrorCase { "unknown option",       { "--loud", "in.wav", "out.wav" },      2, "unknown option --loud" },
    ErrorCase { "no output",            { "--preset", "Init" },                 2, "no OUTPUT file given" },
    ErrorCase { "a single file",        { "--force", "in.wav" },                2, "give INPUT and OUTPUT, as in torvalune-render in.wav out.wav (or --demo OUTPUT" },
    ErrorCase { "demo with input",      { "--demo", "in.wav", "out.wav" },      2, "--demo renders the built-in demo and takes no INPUT" },
    ErrorCase { "demo and impulse",     { "--demo", "--impulse", "out.wav" },   2, "--impulse and --demo each choose what to render" },
    ErrorCase { "time not a number",    { "--set", "freeze=on@soon", "in.wav", "out.wav" }, 2, "--set takes a time in seconds from 0 on after @" },
    ErrorCase { "negative time",        { "--set", "mix=1@-2", "in.wav", "out.wav" }, 2, "not 'mix=1@-2'" },
    ErrorCase { "timed value wrong",    { "--set", "room=2@1", "in.wav", "out.wav" }, 2, "room takes a number from 0 to 1, not '2'" },
    ErrorCase { "impulse with input",   { "--impulse", "in.wav", "out.wav" },   2, "--impulse renders a unit impulse and takes no INPUT" },
    ErrorCase { "bad block size",       { "--block", "0", "in.wav", "out.wav" }, 2, "--block takes a whole number of frames" },
    ErrorCase { "negative tail",        { "--tail", "-1", "in.wav", "out.wav" }, 2, "--tail takes a number of seconds" }),
    [] (const auto& testParam) { return juce::String (testParam.param.description).replace (" ", "_").toStdString(); });

//==============================================================================
namespace testsupport
{
    // Declared in testsupport, next to DamagedFile, so that gtest finds it by argument-dependent
    // lookup.
    void PrintTo (const DamagedFile& damaged, std::ostream* os)  { *os << damaged.name; }
}

class RenderDamagedInput : public RenderEndToEnd, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P (RenderDamagedInput, RendersTheAudioTheFileHoldsOrRefusesInOneLine)
{
    const auto& damaged = GetParam();
    // The bytes are written under the fixture's own name, so its extension chooses the reader.
    ASSERT_TRUE (scratch.file (damaged.name).replaceWithData (damaged.damaged.data(), damaged.damaged.size()));

    // Bypassed, the output is the input followed by the silent tail.
    const auto result = run ({ "--tail", "0.1", "--bits", "32f", "--set", "bypass=on", "--quiet", damaged.name, "out.wav" });
    const auto err = withoutDebugBanner (result.err);

    // An empty message means the renderer must stay silent. Otherwise its single line must start
    // with the program name and the file's name, and contain the message.
    if (std::string (damaged.message).empty())
    {
        EXPECT_EQ (err, "");
    }
    else
    {
        EXPECT_NE (err.find (damaged.message), std::string::npos) << err;
        EXPECT_EQ (err.rfind ("torvalune-render: " + std::string (damaged.name), 0), 0u) << err;
        EXPECT_EQ (std::count (err.begin(), err.end(), '\n'), 1) << err;
    }

    // Without framesHeld, the file must be refused with exit 1 and nothing written, so the
    // directory holds only the damaged file.
    if (! damaged.framesHeld.has_value())
    {
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_EQ (scratch.listNames(), damaged.name);
        return;
    }

    ASSERT_EQ (result.exitCode, 0) << err;
    const auto held = *damaged.framesHeld;
    // 0.1 s at the fixtures' own sample rate, which need not be this file's 48 kHz.
    const auto tailFrames = (int) (0.1 * fixtureSampleRate);
    auto output = readAudioFile (scratch.file ("out.wav")).audio;
    // The expected length is the frames the damaged file still holds plus the tail.
    ASSERT_EQ (output.getNumSamples(), held + tailFrames);

    // The intact copy keeps the damaged file's extension, dot included: "x.flac" gives
    // "intact.flac". Both files are therefore decoded by the same reader.
    const auto intactFile = scratch.file ("intact" + juce::String (damaged.name).fromLastOccurrenceOf (".", true, false));
    intactFile.replaceWithData (damaged.intact.data(), damaged.intact.size());
    auto intact = readAudioFile (intactFile).audio;
    // The first held frames must equal those of the intact file. Both buffers refer to existing
    // memory without copying it.
    EXPECT_TRUE (testsupport::identical (juce::AudioBuffer<float> (output.getArrayOfWritePointers(), 2, held),
                                         juce::AudioBuffer<float> (intact.getArrayOfWritePointers(), 2, held)));

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (output.getMagnitude (channel, held, tailFrames), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (DamagedFiles, RenderDamagedInput, ::testing::ValuesIn (makeDamagedFiles()),
    [] (const auto& testParam) { return juce::String (testParam.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789").toStdString(); });

TEST_F (RenderEndToEnd, ADamagedMp3RendersWithNothingOfItsDecoderOnStderr)
{
    // The MPEG decoder notes every frame it skips on stderr, where the renderer's one line goes.
    auto mp3 = contentsOf (juce::File (TORVALUNE_FORMAT_FILES).getChildFile ("ffmpeg-mp3.mp3"));
    // Makes sure bytes 1000 to 1199 exist before they are zeroed.
    ASSERT_GT (mp3.getSize(), 1200u);
    // Zeroing these 200 bytes damages the MPEG stream part way through, so the decoder must skip
    // some frames.
    std::fill (static_cast<char*> (mp3.getData()) + 1000, static_cast<char*> (mp3.getData()) + 1200, 0);
    ASSERT_TRUE (scratch.file ("damaged.mp3").replaceWithData (mp3.getData(), mp3.getSize()));

    const auto result = run ({ "--tail", "0", "--quiet", "damaged.mp3", "out.wav" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (withoutDebugBanner (result.err), "");
    // Even so, the output has the fixtures' full frame count, with no tail added.
    EXPECT_EQ (readAudioFile (scratch.file ("out.wav")).audio.getNumSamples(), fixtureFrames);
}

//==============================================================================
// Every file the renderer writes (and the snapshot tool's picture) goes through a PendingFile:
// it appears whole, or not at all.
namespace
{
    class PendingFileTest : public ::testing::Test
    {
    protected:
        ScratchDirectory scratch;
        // Declared after scratch, so the directory exists when this path is built; members are
        // initialised in declaration order.
        const juce::String path = scratch.file ("out.wav").getFullPathName();

        // Writes the text as 8-bit characters with no byte-order mark and its line endings left
        // unchanged.
        static void write (torvalune::PendingFile& file, const char* text)
        {
            file.createStream()->writeText (text, false, false, nullptr);
        }

        // Returns a system_error's message so tests can compare its exact text. It returns "no
        // failure" when nothing throws, so a missing throw shows up in the comparison.
        static std::string failureOf (const std::function<void()>& action)
        {
            try
            {
                action();
            }
            catch (const std::system_error& error)
            {
                return error.what();
            }

            return "no failure";
        }
    };
}

TEST_F (PendingFileTest, EachWritesAHiddenFileOfItsOwnBesideTheDestinationAndReplacesNothingUnlessAllowed)
{
    {
        // Two pending files for the same destination, neither of which may replace an existing
        // file.
        torvalune::PendingFile first (path, false), second (path, false);
        // Each has its own hidden temporary file: a dot, the destination name, and a six-character
        // suffix.
        EXPECT_TRUE (std::regex_match (scratch.listNames(), std::regex (R"(\.out\.wav\.\w{6} \.out\.wav\.\w{6})"))) << scratch.listNames();

        write (first, "first");
        write (second, "second");
        // The first commit creates out.wav with the first file's text.
        first.commit();
        EXPECT_EQ (scratch.file ("out.wav").loadFileAsString(), "first");

        // A file that appeared at the destination meanwhile stays, unless replacing was asked for.
        EXPECT_EQ (failureOf ([&] { second.commit(); }), "cannot create " + path.toStdString() + ": File exists");
    }

    // Leaving the scope removed the second file's temporary, since it was never committed.
    EXPECT_EQ (scratch.listNames(), "out.wav");
    EXPECT_EQ (scratch.file ("out.wav").loadFileAsString(), "first");
}

TEST_F (PendingFileTest, ReplacingPutsANewFileWithTheUsualPermissionsInPlaceOfALinkWithoutFollowingIt)
{
    const auto target = scratch.file ("target.txt");
    ASSERT_TRUE (target.replaceWithText ("keep me"));
    ASSERT_TRUE (target.createSymbolicLink (scratch.file ("out.wav"), false));

    // Under umask 022, a file created the usual way gets 0666 with 022 removed, that is 0644, the
    // mode checked below.
    const auto previousMask = ::umask (022);
    torvalune::PendingFile file (path, true);
    ::umask (previousMask);
    write (file, "new");
    file.commit();

    // Not the private permissions mkstemp gives a temporary file.
    struct stat info {};
    // lstat, not stat, so the check sees out.wav itself: a regular file that has replaced the
    // link, not the link's target.
    EXPECT_EQ (::lstat (path.toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode));
    EXPECT_EQ (info.st_mode & 0777, 0644u);
    EXPECT_EQ (scratch.file ("out.wav").loadFileAsString(), "new");
    EXPECT_EQ (target.loadFileAsString(), "keep me");
    EXPECT_EQ (scratch.listNames(), "out.wav target.txt");
}

TEST_F (PendingFileTest, AFileNotCommittedLeavesNothingAndTheOldFileAsItWas)
{
    ASSERT_TRUE (scratch.file ("out.wav").replaceWithText ("keep me"));

    // Given up before its stream was made, and by an exception part way through writing.
    {
        // Destroyed with no stream ever made and no commit.
        torvalune::PendingFile unused (path, true);
    }

    // The file is destroyed during unwinding with part of its text written, and its temporary must
    // be gone afterwards.
    EXPECT_THROW ({
        torvalune::PendingFile file (path, true);
        auto stream = file.createStream();
        stream->writeString ("part of it");
        throw std::runtime_error ("failed part way");
    }, std::runtime_error);

    EXPECT_EQ (scratch.listNames(), "out.wav");
    EXPECT_EQ (scratch.file ("out.wav").loadFileAsString(), "keep me");
    // The constructor itself throws when the directory is missing, before any stream exists.
    EXPECT_EQ (failureOf ([&] { torvalune::PendingFile file (scratch.file ("missing/out.wav").getFullPathName(), true); }),
               "cannot write in " + scratch.file ("missing").getFullPathName().toStdString() + ": No such file or directory");
}

TEST_F (RenderEndToEnd, AWriteThatFailsPartWayLeavesNothingAndKeepsTheOldFile)
{
    // The file-size limit stops the writes part way; SIGXFSZ is left at its default action,
    // which would kill the renderer before it could remove its temporary file.
    makeInput ("in.wav", 2, 2.0, 24);
    scratch.file ("existing.wav").replaceWithText ("keep me");
    // 64 KiB. Two seconds of 24-bit stereo at 48 kHz is 96000 frames of 6 bytes, 576000 bytes in
    // all, so the write stops long before the end.
    constexpr long limit = 64 * 1024;

    // Once for a new file, and once over an existing file with --force.
    for (const auto* output : { "out.wav", "existing.wav" })
    {
        SCOPED_TRACE (output);
        const auto result = run ({ "--force", "--quiet", "in.wav", output }, limit);

        EXPECT_EQ (result.exitCode, 1);
        EXPECT_NE (result.err.find ("cannot write " + std::string (output) + ": File too large"), std::string::npos) << result.err;
        // Neither out.wav nor a temporary file is left, and existing.wav still reads "keep me".
        EXPECT_EQ (scratch.listNames(), "existing.wav in.wav");
        EXPECT_EQ (scratch.file ("existing.wav").loadFileAsString(), "keep me");
    }
}

class RenderInterrupted : public RenderEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P (RenderInterrupted, LeavesNoFiles)
{
    makeInput ("in.wav", 2, 0.1);

    // An hour of tail takes long enough to be caught in the middle.
    const auto pid = ::fork();

    // In the child, the process moves into the scratch directory and becomes the renderer. Exit
    // code 127 reports that exec failed.
    if (pid == 0)
    {
        ::chdir (scratch.get().getFullPathName().toRawUTF8());
        ::execl (TORVALUNE_RENDER_PATH, TORVALUNE_RENDER_PATH, "--quiet", "--tail", "3600", "--plot", "decay.png", "in.wav", "out.wav", (char*) nullptr);
        ::_exit (127);
    }

    // Both the audio's and the plot's temporary files are made before rendering starts.
    const auto temporaryFileExists = [&]
    {
        const auto names = scratch.listNames();
        // listNames separates names with spaces, so two spaces mean three names: in.wav plus the
        // audio and plot temporaries.
        return std::count (names.begin(), names.end(), ' ') == 2;
    };

    // Polls every 50 ms, for at most 200 attempts, or 10 s.
    for (int attempt = 0; attempt < 200 && ! temporaryFileExists(); ++attempt)
        juce::Thread::sleep (50);

    ASSERT_TRUE (temporaryFileExists());
    // Another 200 ms so that the signal arrives after setup, while the tail is being rendered.
    juce::Thread::sleep (200);
    ::kill (pid, GetParam());

    int status = 0;
    ::waitpid (pid, &status, 0);

    // The child must end by the same signal, not with an exit code, so the renderer must still die
    // by that signal after cleaning up.
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == GetParam());
    // Both temporary files are gone and nothing new remains.
    EXPECT_EQ (scratch.listNames(), "in.wav");
}

INSTANTIATE_TEST_SUITE_P (BySignal, RenderInterrupted, ::testing::Values (SIGINT, SIGTERM, SIGHUP),
    [] (const auto& testParam) { return std::string (::sigabbrev_np (testParam.param)); });

//==============================================================================
namespace
{
    /** The left channel's RT60 from the line the binary prints for --impulse. */
    std::optional<double> leftDecayTime (const std::string& out)
    {
        std::smatch match;

        // A reading of n/a does not match the digits, so it gives no value.
        if (std::regex_search (out, match, std::regex ("RT60 \\(T30\\): left ([0-9.]+) s")))
            return std::stod (match[1]);

        return {};
    }
}

TEST_F (RenderEndToEnd, ImpulseDecayTimeIsPlausibleAndGrowsWithRoomSize)
{
    std::vector<double> decayTimes;

    for (const auto* room : { "0.3", "0.6", "0.9" })
    {
        // damp stays at 0.2, so only room changes between the three runs.
        const auto result = run ({ "--impulse", "--quiet", "--force", "--set", "room=" + std::string (room), "--set", "damp=0.2", "ir.wav" });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto rt60 = leftDecayTime (result.out);
        ASSERT_TRUE (rt60.has_value()) << result.out;
        decayTimes.push_back (*rt60);
    }

    // The shortest decay must exceed 0.2 s and the longest must stay under 10 s.
    EXPECT_GT (decayTimes.front(), 0.2);
    EXPECT_LT (decayTimes.back(), 10.0);
    EXPECT_LT (decayTimes[0], decayTimes[1]);
    // Room 0.9 must decay in more than 1.5 times the time of room 0.6, not merely longer.
    EXPECT_LT (decayTimes[1] * 1.5, decayTimes[2]);

    const auto frozen = run ({ "--impulse", "--quiet", "--set", "freeze=on", "frozen.wav" });
    EXPECT_EQ (frozen.exitCode, 0);
    // A frozen impulse response never decays, so no decay time can be given.
    EXPECT_NE (frozen.out.find ("left n/a"), std::string::npos) << frozen.out;
}

TEST_F (RenderEndToEnd, AMissingDecayTimeIsExplained)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* explanation;
    };

    // Four ways to get no decay time: Shimmer freezes from the start, so nothing enters; freeze
    // switched on at 0.2 s holds the level; 0.5 s is too short a tail for Large Hall to fall 35
    // dB; and mix 0 leaves only the dry impulse.
    const Case cases[] {
        { { "--preset", "Shimmer" },                                                  "the response stops instead of decaying: nothing reverberates" },
        { { "--preset", "Shimmer", "--tail", "3" },                                   "the response stops instead of decaying: nothing reverberates" },
        { { "--preset", "Shimmer", "--set", "freeze=off", "--set", "freeze=on@0.2", "--tail", "2" },
                                                                                      "the response does not decay; it holds its level to the end" },
        { { "--preset", "Large Hall", "--tail", "0.5" },                              "the decay does not fall by 35 dB within 0.50 s; try a longer --tail" },
        { { "--set", "mix=0" },                                                       "nothing follows the direct sound" }
    };

    for (const auto& testCase : cases)
    {
        auto arguments = testCase.arguments;
        // The common arguments come after each case's own.
        arguments.insert (arguments.end(), { "--impulse", "--quiet", "--force", "ir.wav" });
        SCOPED_TRACE (testCase.explanation);

        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // Both channels must read n/a, with the explanation in brackets after them.
        EXPECT_NE (result.out.find ("left n/a, right n/a (n/a: " + std::string (testCase.explanation)), std::string::npos) << result.out;
    }
}

TEST_F (RenderEndToEnd, PlotIsAPictureWithTextAndBothCurves)
{
    const auto result = run ({ "--impulse", "--quiet", "--preset", "Large Hall", "--plot", "decay.png", "ir.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto image = juce::ImageFileFormat::loadFrom (scratch.file ("decay.png"));
    ASSERT_TRUE (image.isValid());

    // Counts the pixels inside area for which matches returns true, reading each one from the
    // decoded PNG.
    const auto countPixels = [&] (juce::Rectangle<int> area, auto&& matches)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += matches (image.getPixelAt (x, y)) ? 1 : 0;

        return count;
    };

    const auto isDark = [] (juce::Colour c) { return c.getBrightness() < 0.3f; };
    // Strong blue with little red marks one curve, and strong red with little blue marks the
    // other, so the two colours cannot be confused.
    const auto isBlue = [] (juce::Colour c) { return c.getBlue() > 180 && c.getRed() < 120; };
    const auto isOrange = [] (juce::Colour c) { return c.getRed() > 180 && c.getBlue() < 120; };

    // The title strip holds text; the decay panel (the lower half) holds both channels' curves.
    const auto lowerHalf = image.getBounds().withTrimmedTop (image.getHeight() / 2);
    // The top 50 pixel rows must hold more than 200 dark pixels, which is taken as text.
    EXPECT_GT (countPixels (image.getBounds().withHeight (50), isDark), 200);
    EXPECT_GT (countPixels (lowerHalf, isBlue), 500);
    EXPECT_GT (countPixels (lowerHalf, isOrange), 500);
}

TEST_F (RenderEndToEnd, ListsComeFromThePlugIn)
{
    const auto presets = run ({ "--list-presets" });
    const auto parameters = run ({ "--list-params" });
    ASSERT_EQ (presets.exitCode, 0);
    ASSERT_EQ (parameters.exitCode, 0);

    // Every factory program name and every parameter id from the plug-in's own tables must appear
    // in the printed lists.
    for (const auto& program : torvalune::factoryPrograms)
        EXPECT_NE (presets.out.find (program.name), std::string::npos) << program.name;

    for (const auto& info : torvalune::parameterTable)
        EXPECT_NE (parameters.out.find (info.id), std::string::npos) << info.id;

    // Each parameter line gives the id, the name, the range, the default and the unit in
    // space-separated columns. A switch lists its states where a range would be.
    EXPECT_TRUE (std::regex_search (parameters.out, std::regex ("\nhighpass +High Pass +20 to 1000 +20 +Hz\n")));
    EXPECT_TRUE (std::regex_search (parameters.out, std::regex ("\nfreeze +Freeze +off, on +off\n")));
}

TEST_F (RenderEndToEnd, TheDemoRendersWhenAskedForAndSaysWhereItWent)
{
    const auto result = run ({ "--demo", "--preset", "Large Hall", "demo.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // stdout starts with "Wrote", the absolute path of the file, and what was rendered through
    // which preset.
    const auto where = "Wrote " + scratch.file ("demo.wav").getFullPathName().toStdString() + ": demo through Large Hall";
    EXPECT_EQ (result.out.rfind (where, 0), 0u) << result.out;
    const auto demo = readAudioFile (scratch.file ("demo.wav"));
    // The demo comes out at 24 bits even though no --bits was given, and it lasts more than 3.5 s
    // with a peak above 0.1.
    EXPECT_EQ (demo.bitsPerSample, 24);
    EXPECT_GT (demo.audio.getNumSamples(), (int) (3.5 * sampleRate));
    EXPECT_GT (demo.audio.getMagnitude (0, demo.audio.getNumSamples()), 0.1f);
}
