#pragma once

#include <array>

namespace torvalune
{
    /** A high-pass section followed by a low-pass section on each side, each section computed
        exactly as the framework's IIR filter computes one (transposed direct form II) except where
        its design changes, with all four sections in the lanes of one vector.

        The framework's filter keeps its state when its coefficients change, but that state only
        means something for the coefficients that wrote it: under a new design it is off by the
        change in every coefficient times the recent signal, and the output jumps. Here a new
        design takes over the state that the section's last two inputs and outputs leave under
        it, as in direct form I, so the output moves on from where it was.

        Each section's output depends on its previous one through a multiply and three adds, so a
        section runs no faster than that chain. The low-passes run one frame behind the
        high-passes, on what the high-passes gave a frame before: the four chains then advance
        side by side, one vector operation for all four. */
    class StereoFilterPair
    {
    public:
        /** Designs as the framework's coefficient makers give them: b0, b1, b2, a0, a1, a2. Both
            sides take the same designs. */
        void setDesigns (const std::array<float, 6>& highPass, const std::array<float, 6>& lowPass) noexcept;

        void reset() noexcept;

        void processStereo (float* left, float* right, int numSamples) noexcept;

    private:
        // Lanes: left high-pass, right high-pass, left low-pass, right low-pass.
        using Lanes = float __attribute__ ((vector_size (16)));

        struct Design
        {
            // Pass-through until the first design.
            Lanes b0 { 1.0f, 1.0f, 1.0f, 1.0f }, b1 {}, b2 {}, a1 {}, a2 {};
        };

        struct State
        {
            Lanes s1 {}, s2 {};
            Lanes x1 {}, x2 {}, y1 {}, y2 {};
        };

        static Lanes step (const Design&, State&, Lanes input) noexcept;
        static void stepLane (const Design&, State&, int lane, float& sample) noexcept;

        Design design;
        State state;
    };
}
