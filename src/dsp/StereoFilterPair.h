#pragma once

#include <array>

namespace torvalune
{
    /** A high-pass section followed by a low-pass section on each side, computed exactly as two
        FilterSections in series per side compute them (transposed direct form II, taking over the
        state of the last two inputs and outputs when the design changes), with all four sections
        in the lanes of one vector.

        Each section's output depends on its previous one through a multiply and three adds, so a
        section runs no faster than that chain. In stereo the low-passes run one frame behind the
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

        /** One side's sections alone (0 left, 1 right), for a single channel. */
        void processChannel (int side, float* samples, int numSamples) noexcept;

    private:
        // Lanes: left high-pass, right high-pass, left low-pass, right low-pass.
        using Lanes = float __attribute__ ((vector_size (16)));

        void processLane (int lane, float& sample) noexcept;
        Lanes processLanes (Lanes input) noexcept;

        // Pass-through until the first design.
        Lanes b0 { 1.0f, 1.0f, 1.0f, 1.0f }, b1 {}, b2 {}, a1 {}, a2 {};
        Lanes s1 {}, s2 {};
        Lanes x1 {}, x2 {}, y1 {}, y2 {};
    };
}
