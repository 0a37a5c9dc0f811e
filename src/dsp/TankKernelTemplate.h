#pragma once

#include "TankKernels.h"

#include <cstddef>
#include <cstring>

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
    what goes back into the combs is transposed back. Frames left over run one by one.

    The filter sections behind the tank run in the same loop: a group's output depends only on what
    the combs put out, so it is in place before their low-passes run, and the sections take its
    frames meanwhile. Their chain is as long as the combs' and independent of it, so each fills the
    other's wait. */

namespace torvalune::tank::detail
{
    template <typename Ops>
    struct Kernel
    {
        using Vector = typename Ops::Vector;
        using FilterSteps = filters::Steps<Ops>;

        static constexpr std::size_t numSides = 2;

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
        /** Where a chunk reads and writes each line of one side: the lines' positions when it starts. */
        struct Cursors
        {
            float* combs[numCombs];
            float* allPasses[numAllPasses];
        };

        static Cursors cursorsFor (Channel& channel) noexcept
        {
            Cursors cursors;

            for (int c = 0; c < numCombs; ++c)
                cursors.combs[c] = channel.combs[c].samples + channel.combs[c].position;

            for (int a = 0; a < numAllPasses; ++a)
                cursors.allPasses[a] = channel.allPasses[a].samples + channel.allPasses[a].position;

            return cursors;
        }

        /** Eight frames of one side between reading the combs and writing them. */
        struct Group
        {
            Vector frames[vectorFrames];    // what the combs put out, then what goes back in: one frame per vector, one comb per lane
            Vector wet;                     // the combs' sum through the all-passes
        };

        static void readCombsThroughAllPasses (const Cursors& cursors, int frame, Group& group) noexcept
        {
            // The framework starts its sum from zero, which turns a negative zero into a positive one.
            auto sum = Ops::broadcast (0.0f);

            for (int c = 0; c < numCombs; ++c)
            {
                group.frames[c] = Ops::load (cursors.combs[c] + frame);
                sum = sum + group.frames[c];
            }

            Ops::transpose (group.frames);

            const auto half = Ops::broadcast (0.5f);

            for (auto* allPass : cursors.allPasses)
            {
                const auto buffered = Ops::load (allPass + frame);
                Ops::store (allPass + frame, undenormalise (sum + buffered * half));
                sum = buffered - sum;
            }

            group.wet = sum;
        }

        /** The filter sections between the ends of their runs, with only the state the next step
            needs, which the compiler can then keep in registers. The last inputs and outputs, which
            a redesign and the end of a run need, are left out: a run steps with its whole state
            again for at least its last two frames before it ends (see FilterSections.h). */
        struct SectionsInFlight
        {
            filters::Design design;
            filters::Lanes s1, s2, lastOutput;

            void takeFrom (const filters::Sections& sections) noexcept
            {
                design = sections.design;
                s1 = sections.state.s1;
                s2 = sections.state.s2;
                lastOutput = sections.state.y1;
            }

            void giveTo (filters::Sections& sections) const noexcept
            {
                sections.state.s1 = s1;
                sections.state.s2 = s2;
                sections.state.y1 = lastOutput;
            }

            /** A frame past the run's first, whose output from the tank is in place. */
            void step (float* const (&samples)[numSides], int frame) noexcept
            {
                lastOutput = FilterSteps::advance (design, s1, s2, FilterSteps::inputAt (samples[0], samples[1], frame, lastOutput));
                FilterSteps::writeOutput (samples[0], samples[1], frame, lastOutput);
            }
        };

        /** Runs each comb's low-pass over eight frames, from what the combs put out, and leaves
            in the group what goes back into the combs. The two sides' chains run side by side,
            each filling the other's wait, and with them, if there are any, the filter sections
            through the group's frames, whose output from the tank is in place: in flight, or,
            where a run starts or may end, with the whole of their state. */
        template <bool filtering, bool inFlight>
        static void runCombFilters (Vector (&filterStates)[numSides], Group (&groups)[numSides],
                                    const float* input, const FrameSettings& settings, int frame,
                                    filters::Sections* sections, filters::Schedule* schedule,
                                    SectionsInFlight& sectionsInFlight, float* const (&samples)[numSides]) noexcept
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
                    auto& combFrame = groups[side].frames[i];
                    state = undenormalise ((combFrame * undamped) + (state * damping));
                    combFrame = undenormalise (in + (state * feedback));
                }

                if constexpr (filtering && inFlight)
                    sectionsInFlight.step (samples, frame + i);
                else if constexpr (filtering)
                    FilterSteps::step (*sections, samples[0], samples[1], frame + i, *schedule);
            }
        }

        static void writeCombs (const Cursors& cursors, int frame, Group& group) noexcept
        {
            Ops::transpose (group.frames);

            for (int c = 0; c < numCombs; ++c)
                Ops::store (cursors.combs[c] + frame, group.frames[c]);
        }

        //==============================================================================
        /** One frame through one side, exactly as the framework's per-sample loop runs it. */
        static float processFrame (const Cursors& cursors, float* filterStates, float input,
                                   const FrameSettings& settings, int frame) noexcept
        {
            auto output = 0.0f;

            for (int c = 0; c < numCombs; ++c)
            {
                auto& sample = cursors.combs[c][frame];
                auto& filterState = filterStates[c];
                const auto combOutput = sample;

                filterState = undenormalise ((combOutput * settings.undamped[frame]) + (filterState * settings.damping[frame]));
                sample = undenormalise (input + (filterState * settings.feedback[frame]));
                output += combOutput;
            }

            for (auto* allPass : cursors.allPasses)
            {
                auto& sample = allPass[frame];
                const auto buffered = sample;
                sample = undenormalise (output + (buffered * 0.5f));
                output = buffered - output;
            }

            return output;
        }

        //==============================================================================
        // The copies run as whole blocks: element by element, they took a tenth of the tank's time.

        /** Before a chunk: what it will read past the end of the line is the start of the line. */
        static void startChunk (DelayLine& line, int numFrames) noexcept
        {
            const auto pastEnd = line.position + numFrames - line.size;

            if (pastEnd > 0)
                std::memcpy (line.samples + line.size, line.samples, sizeof (float) * (std::size_t) pastEnd);
        }

        /** After a chunk: what it wrote past the end goes to the start, and the line moves on. */
        static void finishChunk (DelayLine& line, int numFrames) noexcept
        {
            const auto pastEnd = line.position + numFrames - line.size;

            if (pastEnd > 0)
                std::memcpy (line.samples, line.samples + line.size, sizeof (float) * (std::size_t) pastEnd);

            line.position = pastEnd >= 0 ? pastEnd : line.position + numFrames;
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
        /** What goes into the tank: the sum of both sides, scaled by the input gain. */
        static Vector inputOf (const float* const (&samples)[numSides], int frame, const Vector& inputGain) noexcept
        {
            return (Ops::load (samples[0] + frame) + Ops::load (samples[1] + frame)) * inputGain;
        }

        static float inputOf (const float* const (&samples)[numSides], int frame, float inputGain) noexcept
        {
            return (samples[0][frame] + samples[1][frame]) * inputGain;
        }

        /** The wet sides blended with the input: each side takes the other's at the second wet gain. */
        template <typename Value>
        static void blend (const Value (&wet)[numSides], Value (&samples)[numSides], Value dry, Value wet1, Value wet2) noexcept
        {
            const auto left = samples[0], right = samples[1];
            samples[0] = wet[0] * wet1 + wet[1] * wet2 + left * dry;
            samples[1] = wet[1] * wet1 + wet[0] * wet2 + right * dry;
        }

        /** One chunk through both sides, from the inputs to the outputs (which may be the same
            memory), and then through the filter sections if there are any. */
        template <bool filtering>
        static void run (Channel& left, Channel& right, const StereoFrames& frames, int numFrames,
                         const FrameSettings& settings, filters::Sections* sections, filters::Schedule* schedule) noexcept
        {
            Channel* const channels[] { &left, &right };
            const float* const inputs[] { frames.leftInput, frames.rightInput };
            float* const outputs[] { frames.leftOutput, frames.rightOutput };

            Cursors cursors[numSides];

            for (std::size_t side = 0; side < numSides; ++side)
            {
                startChunk (*channels[side], numFrames);
                cursors[side] = cursorsFor (*channels[side]);
            }

            const auto vectorEnd = numFrames / vectorFrames * vectorFrames;

            if (vectorEnd > 0)
            {
                const auto inputGain = Ops::broadcast (settings.inputGain);
                Vector filterStates[numSides];

                for (std::size_t side = 0; side < numSides; ++side)
                    filterStates[side] = Ops::load (channels[side]->combFilterStates);

                // The sections as the groups leave them, and in flight: copies, which the samples
                // cannot alias, so that the compiler need not reload them after every output the
                // sections store.
                filters::Sections running;
                SectionsInFlight sectionsInFlight;
                auto wasInFlight = false;

                if constexpr (filtering)
                    running = *sections;

                for (int frame = 0; frame < vectorEnd; frame += vectorFrames)
                {
                    Group groups[numSides];
                    float input[vectorFrames];
                    Vector wet[numSides], blended[numSides];

                    for (std::size_t side = 0; side < numSides; ++side)
                    {
                        readCombsThroughAllPasses (cursors[side], frame, groups[side]);
                        wet[side] = groups[side].wet;
                        blended[side] = Ops::load (inputs[side] + frame);
                    }

                    // The tank's output depends only on what the combs put out, so it is in place
                    // before their low-passes run, and the filter sections can take it meanwhile.
                    Ops::store (input, inputOf (inputs, frame, inputGain));
                    blend (wet, blended, Ops::load (settings.dryGain + frame), Ops::load (settings.wetGain1 + frame),
                           Ops::load (settings.wetGain2 + frame));

                    for (std::size_t side = 0; side < numSides; ++side)
                        Ops::store (outputs[side] + frame, blended[side]);

                    // The sections step in flight, except where a run starts (the first group),
                    // where it ends (the last) and where a redesign is within two frames.
                    auto inFlight = false;

                    if constexpr (filtering)
                        inFlight = frame > 0 && frame + vectorFrames < vectorEnd
                                && ! FilterSteps::redesignsBefore (*schedule, frame + vectorFrames + 2);

                    if (inFlight != wasInFlight)
                    {
                        if (inFlight)
                            sectionsInFlight.takeFrom (running);
                        else
                            sectionsInFlight.giveTo (running);

                        wasInFlight = inFlight;
                    }

                    if (inFlight)
                        runCombFilters<filtering, true> (filterStates, groups, input, settings, frame, &running, schedule, sectionsInFlight, outputs);
                    else
                        runCombFilters<filtering, false> (filterStates, groups, input, settings, frame, &running, schedule, sectionsInFlight, outputs);

                    for (std::size_t side = 0; side < numSides; ++side)
                        writeCombs (cursors[side], frame, groups[side]);
                }

                for (std::size_t side = 0; side < numSides; ++side)
                    Ops::store (channels[side]->combFilterStates, filterStates[side]);

                if constexpr (filtering)
                    *sections = running;
            }

            for (int frame = vectorEnd; frame < numFrames; ++frame)
            {
                const auto input = inputOf (inputs, frame, settings.inputGain);
                float wet[numSides], blended[numSides];

                for (std::size_t side = 0; side < numSides; ++side)
                {
                    wet[side] = processFrame (cursors[side], channels[side]->combFilterStates, input, settings, frame);
                    blended[side] = inputs[side][frame];
                }

                blend (wet, blended, settings.dryGain[frame], settings.wetGain1[frame], settings.wetGain2[frame]);

                for (std::size_t side = 0; side < numSides; ++side)
                    outputs[side][frame] = blended[side];
            }

            for (auto* channel : channels)
                finishChunk (*channel, numFrames);

            if constexpr (filtering)
                FilterSteps::runToEnd (*sections, frames.leftOutput, frames.rightOutput, vectorEnd, numFrames, *schedule);
        }

        static void processStereo (Channel& left, Channel& right, const StereoFrames& frames, int numFrames,
                                   const FrameSettings& settings) noexcept
        {
            run<false> (left, right, frames, numFrames, settings, nullptr, nullptr);
        }

        static void processStereoThenFilter (Channel& left, Channel& right, const StereoFrames& frames, int numFrames,
                                             const FrameSettings& settings, filters::Sections& sections,
                                             filters::Schedule& schedule) noexcept
        {
            run<true> (left, right, frames, numFrames, settings, &sections, &schedule);
        }

        static const Kernels& kernels() noexcept
        {
            static constexpr Kernels table { processStereo, processStereoThenFilter };
            return table;
        }
    };
}
