#pragma once

/*  The high-pass and low-pass sections behind the tank, both sides in the four lanes of one vector,
    and the arithmetic of a step through them.

    Each section is computed exactly as the framework's IIR filter computes one (transposed direct
    form II), and each output depends on the one before through a multiply and three adds. The
    low-passes run one frame behind the high-passes, on what the high-passes gave a frame before,
    so that the four chains advance side by side, one vector operation for all four: a run of
    frames starts with its first frame through the high-passes alone and ends with its last through
    the low-passes alone.

    The arithmetic is a template on an instruction-set type, as the tank's kernels are (see
    TankKernelTemplate.h): each file that runs the sections compiles its own copy, for its own
    instruction set alone. */

namespace torvalune::filters
{
    /** Lanes: left high-pass, right high-pass, left low-pass, right low-pass. */
    using Lanes = float __attribute__ ((vector_size (16)));

    // Plain data, with nothing to construct: the kernels, compiled for other instruction sets,
    // create and copy these (see TankKernelTemplate.h).

    /** The design's coefficients, divided by a0. */
    struct Design
    {
        Lanes b0, b1, b2, a1, a2;
    };

    /** The sections' state, and each section's last two inputs and outputs, from which a new
        design takes its state over. */
    struct State
    {
        Lanes s1, s2;
        Lanes x1, x2, y1, y2;
    };

    struct Sections
    {
        Design design;
        State state;
    };

    /** Sections that pass their input through, at rest. */
    constexpr Sections passThrough { { { 1.0f, 1.0f, 1.0f, 1.0f }, {}, {}, {}, {} }, {} };

    /** A new design, from a frame of a block on. */
    struct Redesign
    {
        int frame;
        Design design;
    };

    /** The redesigns ahead of a run of frames, each of which ends the run and starts another,
        and the frame the run started at. Frames count from the samples in hand, which start at
        origin in the redesigns' count. */
    struct Schedule
    {
        const Redesign* next;
        const Redesign* end;
        int origin;
        int runStart;
    };

    template <typename InstructionSet>
    struct Steps
    {
        /** True if a redesign is due before the frame. */
        static bool redesignsBefore (const Schedule& schedule, int frame) noexcept
        {
            return schedule.next != schedule.end && schedule.next->frame - schedule.origin < frame;
        }

        /** One step of all four lanes, keeping only the state the next step needs. */
        static Lanes advance (const Design& d, Lanes& s1, Lanes& s2, Lanes x) noexcept
        {
            const auto y = (d.b0 * x) + s1;
            s1 = (d.b1 * x) - (d.a1 * y) + s2;
            s2 = (d.b2 * x) - (d.a2 * y);
            return y;
        }

        /** What a frame past a run's first puts into the four lanes: the frame itself into the
            high-passes, and what they gave for the frame before into the low-passes. */
        static Lanes inputAt (const float* left, const float* right, int frame, Lanes lastOutput) noexcept
        {
            return Lanes { left[frame], right[frame], lastOutput[0], lastOutput[1] };
        }

        /** Writes what the low-passes gave, which is the frame before's output. */
        static void writeOutput (float* left, float* right, int frame, Lanes output) noexcept
        {
            left[frame - 1] = output[2];
            right[frame - 1] = output[3];
        }

        /** A frame into a run, which a redesign due at that frame first ends (its last frame
            through the low-passes alone) and starts again under the new design. */
        static void step (Sections& sections, float* left, float* right, int frame, Schedule& schedule) noexcept
        {
            if (schedule.next != schedule.end && schedule.next->frame - schedule.origin == frame)
            {
                if (frame > schedule.runStart)
                    finish (sections, left, right, frame - 1);

                takeOver (sections, schedule.next->design);
                schedule.runStart = frame;
                ++schedule.next;
            }

            step (sections, left, right, frame, schedule.runStart);
        }

        /** Runs frames from first to numFrames - 1, the rest of a run that has reached first, and
            ends the run. */
        static void runToEnd (Sections& sections, float* left, float* right, int first, int numFrames, Schedule& schedule) noexcept
        {
            if (numFrames <= 0)
                return;

            // A copy, which the samples cannot alias: the compiler then keeps the state in
            // registers from frame to frame instead of storing and reloading it, which would
            // lengthen the chain.
            auto running = sections;

            for (int frame = first; frame < numFrames; ++frame)
                step (running, left, right, frame, schedule);

            finish (running, left, right, numFrames - 1);
            sections = running;
        }

        /** A new design takes over the state that each section's last two inputs and outputs
            leave under it, as in direct form I, so that the output moves on from where it was.
            The run must have ended. */
        static void takeOver (Sections& sections, const Design& design) noexcept
        {
            const auto& d = sections.design = design;
            auto& s = sections.state;
            s.s1 = (d.b1 * s.x1) - (d.a1 * s.y1) + ((d.b2 * s.x2) - (d.a2 * s.y2));
            s.s2 = (d.b2 * s.x1) - (d.a2 * s.y1);
        }

    private:
        /** A frame into a run: the first frame goes into the high-passes alone, and what they give
            waits in the state for the low-passes; every other goes into the high-passes while the
            frame before it goes from the high-passes into the low-passes, which gives that frame's
            output. */
        static void step (Sections& sections, float* left, float* right, int frame, int runStart) noexcept
        {
            if (frame == runStart)
            {
                stepLane (sections, 0, left[frame]);
                stepLane (sections, 1, right[frame]);
                return;
            }

            auto& s = sections.state;
            const auto x = inputAt (left, right, frame, s.y1);
            const auto y = advance (sections.design, s.s1, s.s2, x);

            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;
            writeOutput (left, right, frame, y);
        }

        /** The last frame of a run, through the low-passes alone. */
        static void finish (Sections& sections, float* left, float* right, int lastFrame) noexcept
        {
            const auto highPassedLeft = sections.state.y1[0], highPassedRight = sections.state.y1[1];
            left[lastFrame] = stepLane (sections, 2, highPassedLeft);
            right[lastFrame] = stepLane (sections, 3, highPassedRight);
        }

        static float stepLane (Sections& sections, int lane, float x) noexcept
        {
            const auto& d = sections.design;
            auto& s = sections.state;

            const auto y = (d.b0[lane] * x) + s.s1[lane];
            s.s1[lane] = (d.b1[lane] * x) - (d.a1[lane] * y) + s.s2[lane];
            s.s2[lane] = (d.b2[lane] * x) - (d.a2[lane] * y);

            s.x2[lane] = s.x1[lane];
            s.x1[lane] = x;
            s.y2[lane] = s.y1[lane];
            s.y1[lane] = y;

            return y;
        }
    };
}
