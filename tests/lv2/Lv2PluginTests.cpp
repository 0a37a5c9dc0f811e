/*
 * Tests the LV2 build through lv2test's Library and Instance. Under scripted port automation its
 * output must match, bit for bit, the processor fed the way the wrapper must feed it, for several
 * host block sizes and host feature sets. How the host lays out port memory must not change the
 * sound. Non-finite control values must be ignored, and running must neither allocate nor lock.
 * State must keep only a validated program index, and loading and unloading 200 times must leave
 * no thread behind.
 */
#include "Lv2TestHost.h"

#include "IdenticalBuffers.h"
#include "NoiseSignal.h"
#include "PreparedProcessor.h"
#include "RealtimeProbe.h"

#include <lv2/atom/atom.h>

#include <gtest/gtest.h>

using namespace lv2test;

namespace
{
    // Shared by the reference and the plug-in runs, so both process at the same rate.
    constexpr double sampleRate = 48000.0;

    /** Port values set before a block, by symbol; "enabled" is the host's bypass. */
    using Settings = std::vector<std::pair<std::string, float>>;

    // A set of port values applied before the host block with this index.
    struct Automation
    {
        int block;
        Settings settings;
    };

    // Changes that start ramps, glides and fades, and the host's bypass near the end.
    const std::vector<Automation> automation
    {
        { 0,  { { "mix", 0.5f }, { "highpass", 150.0f }, { "room", 0.8f } } },
        { 40, { { "room", 0.3f }, { "lowpass", 3000.0f }, { "freeze", 1.0f }, { "width", 0.4f } } },
        { 60, { { "freeze", 0.0f }, { "mix", 1.0f }, { "damp", 0.9f } } },
        { 75, { { "enabled", 0.0f } } },
        { 85, { { "enabled", 1.0f }, { "bypass", 1.0f } } },
    };

    // 100 blocks of 512 frames give 51200 frames, so every entry up to block 85 falls inside the
    // signal.
    constexpr int automatedBlocks = 100;

    void applyToPlugin (Instance& instance, const Settings& settings)
    {
        for (const auto& [symbol, value] : settings)
        {
            // "enabled" goes to the host's bypass port, with anything above 0.5 meaning on; every
            // other symbol is written to its control port.
            if (symbol == "enabled")
                instance.setEnabled (value > 0.5f);
            else
                instance.set (symbol, value);
        }
    }

    /** The processor itself, fed as the wrapper must feed it: the same changes before the same block,
        each host block in pieces of at most maxBlock frames. */
    juce::AudioBuffer<float> renderReference (const juce::AudioBuffer<float>& input, int hostBlock, int maxBlock)
    {
        // Prepared for the block size that the wrapper itself should prepare the processor for in
        // this case.
        auto processor = testsupport::makePreparedProcessor (sampleRate, maxBlock);
        auto output = input;
        juce::MidiBuffer midi;
        // Mirrors the host's enabled port: while it is off, pieces go through processBlockBypassed
        // instead.
        auto enabled = true;

        for (int block = 0, start = 0; start < output.getNumSamples(); ++block, start += hostBlock)
        {
            for (const auto& change : automation)
            {
                // Changes land at host block boundaries, before the block, the same as in
                // renderThroughPlugin.
                if (change.block != block)
                    continue;

                for (const auto& [symbol, value] : change.settings)
                {
                    if (symbol == "enabled")
                    {
                        enabled = value > 0.5f;
                        continue;
                    }

                    // Port symbols are used as the processor's parameter ids. Values are in plain
                    // units and are mapped to 0..1 through each parameter's range, so highpass 150
                    // becomes its normalised equivalent.
                    auto* parameter = processor->apvts.getParameter (symbol);
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
                }
            }

            // The last host block can be short: 51200 frames in blocks of 5000 gives ten full
            // blocks and a final 1200.
            const auto length = juce::jmin (hostBlock, output.getNumSamples() - start);

            // Pieces of at most maxBlock: a 512-frame host block with a maximum of 64 runs as
            // eight pieces, and a 5000-frame block with 4096 runs as 4096 and then 904.
            for (int offset = 0; offset < length; offset += maxBlock)
            {
                juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), 2, start + offset, juce::jmin (maxBlock, length - offset));

                if (enabled)
                    processor->processBlock (piece, midi);
                else
                    processor->processBlockBypassed (piece, midi);
            }
        }

        return output;
    }

    juce::AudioBuffer<float> renderThroughPlugin (Instance& instance, const juce::AudioBuffer<float>& input, int hostBlock)
    {
        // Processes a copy in place, block by block, so input stays untouched for later
        // comparison.
        auto output = input;

        for (int block = 0, start = 0; start < output.getNumSamples(); ++block, start += hostBlock)
        {
            for (const auto& change : automation)
                if (change.block == block)
                    applyToPlugin (instance, change.settings);

            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, juce::jmin (hostBlock, output.getNumSamples() - start));
            // Each call gets one host block's view; only the last view may be shorter than
            // hostBlock.
            instance.process (view, hostBlock);
        }

        return output;
    }

    struct BlockCase
    {
        const char* name;
        int hostBlock;
        HostFeatures features;
        int maxBlockUsed;   // what the wrapper must prepare the processor for
    };

    // With 51200 frames, blocks of 5000 give 11 host blocks and blocks of 20000 give 3, so only
    // block 0's automation reaches those cases. As the last case shows, a maximum of 64 offered
    // with false as the first feature still leaves the processor prepared for 4096.
    const BlockCase blockCases[]
    {
        { "HostBlocksOf512",                       512,   {},                    4096 },
        { "SingleFrames",                          1,     {},                    4096 },
        { "BlocksLongerThanTheDefaultMaximum",     5000,  {},                    4096 },
        { "BlocksLongerThanTheHostsOwnMaximum",    512,   { true, 64 },          64 },
        { "OddBlocksWithinTheHostsMaximum",        300,   { true, 300 },         300 },
        { "NoFeaturesAtAll",                       20000, { false, {} },         4096 },
        { "MaximumOfferedWithoutAMap",             512,   { false, 64 },         4096 },
    };

    // Lets gtest print a case by its name in failure messages.
    void PrintTo (const BlockCase& c, std::ostream* os)    { *os << c.name; }

    class Lv2Blocks : public ::testing::TestWithParam<BlockCase> {};
}

TEST_P (Lv2Blocks, SoundsBitForBitLikeTheProcessorWhileItsPortsChange)
{
    const auto& c = GetParam();
    const Library library;
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    Instance instance (library, sampleRate, c.features);
    ASSERT_TRUE (instance.isValid());

    const auto input = testsupport::makeNoise (2, automatedBlocks * 512);
    // For single frames the reference still uses 512-frame host blocks, so the automation sits on
    // the same frames as in the plug-in run below.
    const auto expected = renderReference (input, c.hostBlock == 1 ? 512 : c.hostBlock, c.maxBlockUsed);

    // Single frames: the same automation lands on the frames where 512-frame blocks would start.
    auto output = input;

    // Each 512-frame view is processed with a block size of 1, so the plug-in runs frame by frame
    // while changes still arrive on 512-frame boundaries.
    if (c.hostBlock == 1)
    {
        for (int block = 0; block < automatedBlocks; ++block)
        {
            for (const auto& change : automation)
                if (change.block == block)
                    applyToPlugin (instance, change.settings);

            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, block * 512, 512);
            instance.process (view, 1);
        }
    }
    else
    {
        output = renderThroughPlugin (instance, input, c.hostBlock);
    }

    // Guards against an empty pass: if the reference merely equalled the input, matching it would
    // prove nothing.
    ASSERT_FALSE (testsupport::identical (expected, input));
    EXPECT_TRUE (testsupport::identical (output, expected));
}

INSTANTIATE_TEST_SUITE_P (Lv2, Lv2Blocks, ::testing::ValuesIn (blockCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (Lv2Plugin, SoundsTheSameWhateverMemoryTheHostGivesItsPorts)
{
    const Library library;
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    const auto input = testsupport::makeNoise (2, 20000);

    // Blocks longer than the plug-in's default maximum run in parts.
    const auto play = [&] (PortMemory memory, const juce::AudioBuffer<float>& audio, int blockSize)
    {
        // A fresh instance for each play, so no reverb state carries over from one memory layout
        // to the next.
        Instance instance (library, sampleRate);
        instance.set ("mix", 0.8f);
        auto output = audio;
        instance.process (output, blockSize, memory);
        return output;
    };

    for (const auto blockSize : { 512, 5000 })
    {
        // The apart layout is the reference that the in-place and crossed layouts must match
        // exactly.
        const auto expected = play (PortMemory::apart, input, blockSize);
        ASSERT_FALSE (testsupport::identical (expected, input));
        EXPECT_TRUE (testsupport::identical (play (PortMemory::inPlace, input, blockSize), expected)) << blockSize;
        EXPECT_TRUE (testsupport::identical (play (PortMemory::crossed, input, blockSize), expected)) << blockSize;

        // With no left input, the plug-in must sound as if it were fed silence on the left, which
        // is compared against the apart layout fed rightOnly.
        auto rightOnly = input;
        rightOnly.clear (0, 0, rightOnly.getNumSamples());
        EXPECT_TRUE (testsupport::identical (play (PortMemory::noLeftInput, input, blockSize), play (PortMemory::apart, rightOnly, blockSize)))
            << blockSize;
    }
}

TEST (Lv2Plugin, NonFiniteControlValuesAreIgnored)
{
    const Library library;
    // Two instances with the same mix play the same first signal, so they carry equal state into
    // the second half of the test.
    Instance reference (library, sampleRate), instance (library, sampleRate);
    reference.set ("mix", 0.6f);
    instance.set ("mix", 0.6f);

    auto expected = testsupport::makeNoise (2, 8192), output = expected;
    reference.process (expected, 512);
    instance.process (output, 512);

    // A host writes nonsense to every port: each parameter stays where it was.
    for (const auto& symbol : controlSymbols())
        instance.set (symbol, std::numeric_limits<float>::quiet_NaN());

    // After the NaN pass, both signs of infinity go to two ports that have frequency-like ranges.
    instance.set ("room", std::numeric_limits<float>::infinity());
    instance.set ("lowpass", -std::numeric_limits<float>::infinity());

    // The reference never received the bad values, so any difference in this second signal can
    // only come from them.
    expected = testsupport::makeNoise (2, 8192, 2);
    output = expected;
    reference.process (expected, 512);
    instance.process (output, 512);

    EXPECT_TRUE (testsupport::identical (output, expected));
}

TEST (Lv2Plugin, RunNeitherAllocatesNorLocks)
{
    if (! testsupport::isAvailable())
        GTEST_SKIP() << "the allocator belongs to the sanitizer runtime in this build";

    const Library library;

    {
        // The probe sees what the library does: creating an instance allocates.
        testsupport::ScopedProbe probe;
        const Instance instance (library, sampleRate);
        // Shows the probe catches this library's allocations, so the zero counts below carry
        // weight.
        ASSERT_GT (probe.allocations(), 0);
    }

    Instance instance (library, sampleRate);
    auto step = 0;

    // Covers single frames, odd lengths, 4096, and lengths beyond it that the plug-in must run in
    // parts.
    for (const auto blockSize : { 512, 1, 37, 4096, 5000, 20000 })
    {
        auto buffer = testsupport::makeNoise (2, blockSize);

        // A change on every port, the host's bypass switched, at every length.
        for (int repeat = 0; repeat < 4; ++repeat, ++step)
        {
            for (const auto& symbol : controlSymbols())
                instance.set (symbol, (step % 2 == 0) ? 0.9f : 0.1f);

            // The highpass moves within 20..919 Hz and the lowpass within 1000..19999 Hz; at step
            // 5 they are 205 and 5555.
            instance.set ("highpass", 20.0f + (float) (step * 37 % 900));
            instance.set ("lowpass", 1000.0f + (float) (step * 911 % 19000));
            // Every third step turns the host's bypass on, so it switches both ways across the
            // runs.
            instance.setEnabled (step % 3 != 2);

            // The probe covers only process, not the port writes above it.
            testsupport::ScopedProbe probe;
            instance.process (buffer, blockSize);

            EXPECT_EQ (probe.allocations(), 0) << blockSize << " frames, step " << step;
            EXPECT_EQ (probe.locks(), 0) << blockSize << " frames, step " << step;
        }
    }
}

TEST (Lv2State, KeepsTheProgramIndexAndLeavesThePortsTheirValues)
{
    const Library library;
    Instance restored (library, sampleRate), untouched (library, sampleRate);

    // A fresh instance reports program 0.
    EXPECT_EQ (restored.saveProgram(), 0);

    // Shimmer's own values differ from the ports' everywhere: restoring its index must change none.
    const int32_t shimmer = 3;
    // An Int atom of four bytes is accepted.
    EXPECT_EQ (restored.restoreProgram (&shimmer, sizeof (shimmer), LV2_ATOM__Int), LV2_STATE_SUCCESS);
    EXPECT_EQ (restored.saveProgram(), 3);

    const auto input = testsupport::makeNoise (2, 16384);
    auto output = input, expected = input;
    // Both play the same input; identical output proves that restoring the index changed no port.
    restored.process (output, 512);
    untouched.process (expected, 512);
    EXPECT_TRUE (testsupport::identical (output, expected));

    const int64_t darkSpace = 4;
    // A Long atom of eight bytes is accepted as well.
    EXPECT_EQ (restored.restoreProgram (&darkSpace, sizeof (darkSpace), LV2_ATOM__Long), LV2_STATE_SUCCESS);
    EXPECT_EQ (restored.saveProgram(), 4);
}

TEST (Lv2State, RefusesWhatIsNotAProgramIndex)
{
    struct BadValue
    {
        const char* name;
        std::vector<char> bytes;
        const char* type;
        LV2_State_Status expected;
    };

    // Copies a value's bytes in this machine's memory order.
    const auto bytesOf = [] (auto value) { return std::vector<char> ((const char*) &value, (const char*) &value + sizeof (value)); };

    // Indices outside the program range give ERR_UNKNOWN; a wrong atom type, or an Int of only two
    // bytes, gives ERR_BAD_TYPE.
    const BadValue badValues[]
    {
        { "PastTheLastProgram", bytesOf ((int32_t) 5),  LV2_ATOM__Int,   LV2_STATE_ERR_UNKNOWN },
        { "Negative",           bytesOf ((int32_t) -1), LV2_ATOM__Int,   LV2_STATE_ERR_UNKNOWN },
        { "HugeLong",           bytesOf ((int64_t) 1 << 40), LV2_ATOM__Long, LV2_STATE_ERR_UNKNOWN },
        { "Float",              bytesOf (2.0f),         LV2_ATOM__Float, LV2_STATE_ERR_BAD_TYPE },
        { "IntOfTheWrongSize",  { 2, 0 },               LV2_ATOM__Int,   LV2_STATE_ERR_BAD_TYPE },
        { "Text",               { 'T', 'w', 'o', 0 },   LV2_ATOM__String, LV2_STATE_ERR_BAD_TYPE },
    };

    const Library library;
    Instance instance (library, sampleRate);
    const int32_t largeHall = 2;
    // Starts from program 2 so that each refusal can be checked to leave it in place.
    ASSERT_EQ (instance.restoreProgram (&largeHall, sizeof (largeHall), LV2_ATOM__Int), LV2_STATE_SUCCESS);

    for (const auto& bad : badValues)
    {
        SCOPED_TRACE (bad.name);
        EXPECT_EQ (instance.restoreProgram (bad.bytes.data(), bad.bytes.size(), bad.type), bad.expected);
        // After every refusal the saved index must still be 2.
        EXPECT_EQ (instance.saveProgram(), 2);
    }
}

TEST (Lv2State, WithoutAUridMapThereIsNothingToSave)
{
    const Library library;
    Instance instance (library, sampleRate, { false, {} });
    ASSERT_TRUE (instance.isValid());
    // With no map the instance reports no saved program at all, rather than an index.
    EXPECT_EQ (instance.saveProgram(), std::nullopt);
}

TEST (Lv2Lifecycle, LoadsRunsAndUnloads200TimesLeavingNoThread)
{
    // Counted before anything is loaded.
    const auto threadsBefore = countThreads();
    const auto input = testsupport::makeNoise (2, 2048);

    for (int i = 0; i < 200; ++i)
    {
        const Library library;
        ASSERT_TRUE (library.isLoaded()) << library.getError();
        // Alternates between 48000 and 44100 Hz, so successive instances differ in rate.
        Instance instance (library, i % 2 == 0 ? 48000.0 : 44100.0);
        ASSERT_TRUE (instance.isValid());

        auto buffer = input;
        instance.set ("mix", 0.5f);
        instance.process (buffer, 512);
    }

    // Each iteration's Instance and Library are destroyed at the end of its scope, so by now all
    // 200 are unloaded.
    EXPECT_EQ (countThreads(), threadsBefore);
}
