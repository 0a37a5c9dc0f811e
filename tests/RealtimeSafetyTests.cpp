/*
 * Checks that audio processing neither allocates heap memory nor takes a lock, using ScopedProbe,
 * which counts both while it exists. The first test proves the probe notices each kind of event,
 * so a zero count in the later tests means something. All three tests skip when isAvailable
 * reports that the sanitizer runtime owns the allocator. Every buffer is made before the probe is
 * created, so only the processing call itself is measured.
 */
#include "RealtimeProbe.h"
#include "TestSupport.h"

using namespace testsupport;

TEST (RealtimeSafety, ProbeSeesAllocationsAndLocks)
{
    if (! testsupport::isAvailable())
        GTEST_SKIP() << "the allocator belongs to the sanitizer runtime in this build";

    testsupport::ScopedProbe probe;
    // A 1000-float heap array and a held CriticalSection must each register at least once.
    const auto block = std::make_unique<float[]> (1000);
    juce::CriticalSection section;
    const juce::ScopedLock lock (section);

    EXPECT_GE (probe.allocations(), 1);
    EXPECT_GE (probe.locks(), 1);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    if (! testsupport::isAvailable())
        GTEST_SKIP() << "the allocator belongs to the sanitizer runtime in this build";

    struct Case { int channels, blockSize; };

    // Blocks range from 0 frames to 20000 against the 512 announced, and channel counts from 0 to
    // 8 against a stereo bus. Every combination must process without allocating.
    const Case cases[] = {
        { 2, 512 }, { 2, 1 }, { 2, 0 }, { 2, 5000 }, { 2, 20000 },
        { 1, 512 }, { 1, 3000 }, { 3, 512 }, { 8, 4096 }, { 0, 512 },
    };

    // off is normal processing; parameter turns on the processor's own bypass parameter; host
    // calls processBlockBypassed, as a host does when it bypasses the plug-in.
    enum class Bypass { off, parameter, host };

    // Announce 512 frames, then hand over blocks of every kind, as hosts do.
    auto processor = makePreparedProcessor (48000.0, 512);
    juce::MidiBuffer midi;

    for (const auto& c : cases)
    {
        // Program 3 turns freeze on and program 4 is Dark Space, so frozen and heavily filtered
        // paths are measured along with the defaults.
        for (const auto program : { 0, 3, 4 })
        {
            processor->setCurrentProgram (program);

            // Fades, ramps and glides start, run across blocks and end in every order.
            for (const auto bypass : { Bypass::off, Bypass::parameter, Bypass::host, Bypass::off })
            {
                setParameter (*processor, "bypass", bypass == Bypass::parameter ? 1.0f : 0.0f);
                // The high pass moves with each case: 20 Hz at 0 frames, about 37.1 Hz at 512, and
                // about 686.7 Hz at 20000. A glide therefore starts every time while staying
                // inside the 20 to 1000 Hz range.
                setParameter (*processor, "highpass", 20.0f + (float) c.blockSize / 30.0f);
                // mix jumps between 0.1 and 1.0 as host bypass begins and ends, which sets off a
                // ramp across the following blocks.
                setParameter (*processor, "mix", bypass == Bypass::host ? 1.0f : 0.1f);
                // The buffer is made before the probe exists, so its own allocation is not
                // counted.
                auto buffer = makeNoise (c.channels, c.blockSize);

                testsupport::ScopedProbe probe;

                if (bypass == Bypass::host)
                    processor->processBlockBypassed (buffer, midi);
                else
                    processor->processBlock (buffer, midi);

                EXPECT_EQ (probe.allocations(), 0) << c.channels << " channels, " << c.blockSize << " frames";
                EXPECT_EQ (probe.locks(), 0) << c.channels << " channels, " << c.blockSize << " frames";
            }
        }
    }
}

TEST (RealtimeSafety, FirstBlockAfterPrepareNeitherAllocatesNorLocks)
{
    if (! testsupport::isAvailable())
        GTEST_SKIP() << "the allocator belongs to the sanitizer runtime in this build";

    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        // Each rate gets a fresh processor, so anything that prepareToPlay left for the first
        // block to allocate would show up here.
        auto processor = makePreparedProcessor (sampleRate, 256);
        auto buffer = makeNoise (2, 256);
        juce::MidiBuffer midi;

        testsupport::ScopedProbe probe;
        processor->processBlock (buffer, midi);

        EXPECT_EQ (probe.allocations(), 0) << sampleRate;
        EXPECT_EQ (probe.locks(), 0) << sampleRate;
    }
}
