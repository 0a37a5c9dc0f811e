// libFuzzer target for what the renderer does with an input file: libsndfile telling its format,
// reading its header and decoding its first blocks, from memory through its virtual I/O, with the
// renderer's own repair of a WAV whose data size is 0. Whatever bytes a file holds, opening it must
// either refuse it with one line and exit status 1, or give a mono or stereo signal at a real
// sample rate; and reading must never deliver more frames than asked for, nor any once the signal
// has ended.

#include "input/InputSignal.h"
#include "RenderError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace torvalune::render;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

namespace
{
    // As the renderer reads by default, and far enough into the file for several of its frames.
    constexpr int blockSize = 512, maximumBlocks = 64;

    [[noreturn]] void fail (const char* brokenPromise)
    {
        std::fprintf (stderr, "input file: %s\n", brokenPromise);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    std::optional<AudioFileInput> input;

    try
    {
        input.emplace (std::make_unique<juce::MemoryInputStream> (data, size, false), "input");
    }
    catch (const RenderError& error)
    {
        if (error.getExitCode() != ExitCode::ioError || juce::String (error.what()).containsChar ('\n'))
            fail ("refused other than in one line with exit status 1");

        return 0;
    }

    if (! (input->getSampleRate() >= minimumSampleRate && input->getSampleRate() <= maximumSampleRate))
        fail ("opened at a sample rate no audio file has");

    if (input->getExpectedLengthInFrames() < 0)
        fail ("expects a negative length");

    juce::AudioBuffer<float> block (2, blockSize);

    for (int i = 0; i < maximumBlocks; ++i)
    {
        const auto numFrames = input->read (block, blockSize);

        if (numFrames < 0 || numFrames > blockSize)
            fail ("read more frames than asked for, or fewer than none");

        if (numFrames < blockSize)
        {
            if (input->read (block, blockSize) != 0)
                fail ("read on after the end of its signal");

            break;
        }
    }

    return 0;
}
