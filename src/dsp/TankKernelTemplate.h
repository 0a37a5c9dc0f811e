#pragma once

#include "TankKernels.h"

#include <cstddef>

/*  The kernels, written once over a vector of eight floats, for each instruction-set file to
    instantiate with its own vector operations. Everything here is a template on those operations,
    which each file declares in its own anonymous namespace: every function is then compiled once
    per instruction set, for that set alone, and the linker can never hand one set's copy to
    another's caller (as it could with an ordinary inline function, or anything from the standard
    library, compiled for AVX2 in one file and called from baseline code elsewhere).

    The Ops type gives:
        Vector                            eight floats, with +, - and * lane by lane
        load (const float*), store (float*, Vector), broadcast (float)
        transpose (Vector (&)[8])         rows become columns

    How a chunk runs, eight frames at a time: each comb's next eight outputs are one load, since
    everything a chunk reads was written before it started. Their sum, the four all-passes and the
    final blend are then plain arithmetic across eight frames. Only each comb's low-pass depends on
    its previous frame: the eight outputs of eight combs are transposed so that one vector holds
    all eight combs at one frame, the low-passes run frame after frame with one comb per lane, and
    what goes back into the combs is transposed back. Frames left over run one by one. */

namespace torvalune::tank::detail
{
    template <typename Ops>
    struct Kernel
    {
        using Vector = typename Ops::Vector;

        static float undenormalise (float x) noexcept
        {
            if constexpr (undenormalises)
            {
                x += 0.1f;
                x -= 0.1f;
            }

            return x;
        }

        static Vector undenormalise (Vector x) noexcept
        {
            if constexpr (undenormalises)
            {
                const auto offset = Ops::broadcast (0.1f);
                x = x + offset;
                x = x - offset;
            }

            return x;
        }

        //==============================================================================
        /** The sum of the combs' next eight outputs, through the all-passes; frames gets what the
            combs put out, one vector per frame with one comb in each lane. */
        static Vector readCombsThroughAllPasses (Channel& channel, int frame, Vector (&frames)[vectorFrames]) noexcept
        {
            // The framework starts its sum from zero, which turns a negative zero into a positive one.
            auto sum = Ops::broadcast (0.0f);

            for (int c = 0; c < numCombs; ++c)
            {
                const auto& comb = channel.combs[c];
                frames[c] = Ops::load (comb.samples + comb.position + frame);
                sum = sum + frames[c];
            }

            Ops::transpose (frames);

            const auto half = Ops::broadcast (0.5f);

            for (auto& allPass : channel.allPasses)
            {
                auto* samples = allPass.samples + allPass.position + frame;
                const auto buffered = Ops::load (samples);
                Ops::store (samples, undenormalise (sum + buffered * half));
                sum = buffered - sum;
            }

            return sum;
        }

        /** Runs each comb's low-pass over eight frames, from what the combs put out (one frame
            per vector), and leaves in frames what goes back into the combs. With two sides, their
            recurrences run side by side, each filling the other's wait on its latency. */
        template <std::size_t numSides>
        static void runCombFilters (Vector (&filterStates)[numSides], Vector (&frames)[numSides][vectorFrames],
                                    const float* input, const FrameSettings& settings, int frame) noexcept
        {
            for (int i = 0; i < vectorFrames; ++i)
            {
                const auto damping = Ops::broadcast (settings.damping[frame + i]);
                const auto undamped = Ops::broadcast (settings.undamped[frame + i]);
                const auto feedback = Ops::broadcast (settings.feedback[frame + i]);
                const auto in = Ops::broadcast (input[i]);

                for (std::size_t side = 0; side < numSides; ++side)
                {
                    auto& state = filterStates[side];
                    state = undenormalise ((frames[side][i] * undamped) + (state * damping));
                    frames[side][i] = undenormalise (in + (state * feedback));
                }
            }
        }

        static void writeCombs (Channel& channel, int frame, Vector (&frames)[vectorFrames]) noexcept
        {
            Ops::transpose (frames);

            for (int c = 0; c < numCombs; ++c)
            {
                auto& comb = channel.combs[c];
                Ops::store (comb.samples + comb.position + frame, frames[c]);
            }
        }

        //==============================================================================
        /** One frame through one side, exactly as the framework's per-sample loop runs it. */
        static float processFrame (Channel& channel, float input, const FrameSettings& settings, int frame) noexcept
        {
            auto output = 0.0f;

            for (int c = 0; c < numCombs; ++c)
            {
                auto& comb = channel.combs[c];
                auto& filterState = channel.combFilterStates[c];
                auto& sample = comb.samples[comb.position + frame];
                const auto combOutput = sample;

                filterState = undenormalise ((combOutput * settings.undamped[frame]) + (filterState * settings.damping[frame]));
                sample = undenormalise (input + (filterState * settings.feedback[frame]));
                output += combOutput;
            }

            for (auto& allPass : channel.allPasses)
            {
                auto& sample = allPass.samples[allPass.position + frame];
                const auto buffered = sample;
                sample = undenormalise (output + (buffered * 0.5f));
                output = buffered - output;
            }

            return output;
        }

        //==============================================================================
        /** Before a chunk: what it will read past the end of the line is the start of the line. */
        static void startChunk (DelayLine& line, int numFrames) noexcept
        {
            for (int i = line.size; i < line.position + numFrames; ++i)
                line.samples[i] = line.samples[i - line.size];
        }

        /** After a chunk: what it wrote past the end goes to the start, and the line moves on. */
        static void finishChunk (DelayLine& line, int numFrames) noexcept
        {
            const auto end = line.position + numFrames;

            for (int i = line.size; i < end; ++i)
                line.samples[i - line.size] = line.samples[i];

            line.position = end >= line.size ? end - line.size : end;
        }

        static void startChunk (Channel& channel, int numFrames) noexcept
        {
            for (auto& comb : channel.combs)
                startChunk (comb, numFrames);

            for (auto& allPass : channel.allPasses)
                startChunk (allPass, numFrames);
        }

        static void finishChunk (Channel& channel, int numFrames) noexcept
        {
            for (auto& comb : channel.combs)
                finishChunk (comb, numFrames);

            for (auto& allPass : channel.allPasses)
                finishChunk (allPass, numFrames);
        }

        //==============================================================================
        static void processStereo (Channel& left, Channel& right, float* leftSamples, float* rightSamples,
                                   int numFrames, const FrameSettings& settings) noexcept
        {
            startChunk (left, numFrames);
            startChunk (right, numFrames);
            auto frame = 0;

            if (numFrames >= vectorFrames)
            {
                const auto inputGain = Ops::broadcast (settings.inputGain);
                Vector filterStates[2] { Ops::load (left.combFilterStates), Ops::load (right.combFilterStates) };

                for (; frame + vectorFrames <= numFrames; frame += vectorFrames)
                {
                    const auto leftIn = Ops::load (leftSamples + frame);
                    const auto rightIn = Ops::load (rightSamples + frame);

                    float input[vectorFrames];
                    Ops::store (input, (leftIn + rightIn) * inputGain);

                    Vector frames[2][vectorFrames];
                    const auto leftWet = readCombsThroughAllPasses (left, frame, frames[0]);
                    const auto rightWet = readCombsThroughAllPasses (right, frame, frames[1]);

                    runCombFilters (filterStates, frames, input, settings, frame);

                    writeCombs (left, frame, frames[0]);
                    writeCombs (right, frame, frames[1]);

                    const auto dry = Ops::load (settings.dryGain + frame);
                    const auto wet1 = Ops::load (settings.wetGain1 + frame);
                    const auto wet2 = Ops::load (settings.wetGain2 + frame);

                    Ops::store (leftSamples + frame,  leftWet * wet1 + rightWet * wet2 + leftIn * dry);
                    Ops::store (rightSamples + frame, rightWet * wet1 + leftWet * wet2 + rightIn * dry);
                }

                Ops::store (left.combFilterStates, filterStates[0]);
                Ops::store (right.combFilterStates, filterStates[1]);
            }

            for (; frame < numFrames; ++frame)
            {
                auto& l = leftSamples[frame];
                auto& r = rightSamples[frame];
                const auto input = (l + r) * settings.inputGain;
                const auto leftWet = processFrame (left, input, settings, frame);
                const auto rightWet = processFrame (right, input, settings, frame);
                const auto dry = settings.dryGain[frame], wet1 = settings.wetGain1[frame], wet2 = settings.wetGain2[frame];

                l = leftWet * wet1 + rightWet * wet2 + l * dry;
                r = rightWet * wet1 + leftWet * wet2 + r * dry;
            }

            finishChunk (left, numFrames);
            finishChunk (right, numFrames);
        }

        static void processMono (Channel& channel, float* samples, int numFrames, const FrameSettings& settings) noexcept
        {
            startChunk (channel, numFrames);
            auto frame = 0;

            if (numFrames >= vectorFrames)
            {
                const auto inputGain = Ops::broadcast (settings.inputGain);
                Vector filterStates[1] { Ops::load (channel.combFilterStates) };

                for (; frame + vectorFrames <= numFrames; frame += vectorFrames)
                {
                    const auto in = Ops::load (samples + frame);

                    float input[vectorFrames];
                    Ops::store (input, in * inputGain);

                    Vector frames[1][vectorFrames];
                    const auto wet = readCombsThroughAllPasses (channel, frame, frames[0]);
                    runCombFilters (filterStates, frames, input, settings, frame);
                    writeCombs (channel, frame, frames[0]);

                    Ops::store (samples + frame, wet * Ops::load (settings.wetGain1 + frame) + in * Ops::load (settings.dryGain + frame));
                }

                Ops::store (channel.combFilterStates, filterStates[0]);
            }

            for (; frame < numFrames; ++frame)
            {
                auto& sample = samples[frame];
                const auto wet = processFrame (channel, sample * settings.inputGain, settings, frame);
                sample = wet * settings.wetGain1[frame] + sample * settings.dryGain[frame];
            }

            finishChunk (channel, numFrames);
        }

        static const Kernels& kernels() noexcept
        {
            static constexpr Kernels table { processStereo, processMono };
            return table;
        }
    };
}
