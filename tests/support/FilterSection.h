#pragma once

#include <array>

namespace testsupport
{
    /** One second-order section in transposed direct form II, computed as the framework's IIR
        filter computes it, taking over the state of its last two inputs and outputs when its
        design changes: the filters behind the tank as the plain code that torvalune::StereoFilterPair
        must equal to the bit. */
    class FilterSection
    {
    public:
        /** Takes a design as the framework's coefficient makers give it: b0, b1, b2, a0, a1, a2. */
        void setDesign (const std::array<float, 6>& design) noexcept
        {
            const auto a0Inverse = design[3] != 0.0f ? 1.0f / design[3] : 0.0f;
            b0 = design[0] * a0Inverse;
            b1 = design[1] * a0Inverse;
            b2 = design[2] * a0Inverse;
            a1 = design[4] * a0Inverse;
            a2 = design[5] * a0Inverse;

            s1 = (b1 * x1) - (a1 * y1) + ((b2 * x2) - (a2 * y2));
            s2 = (b2 * x1) - (a2 * y1);
        }

        void reset() noexcept
        {
            s1 = s2 = x1 = x2 = y1 = y2 = 0.0f;
        }

        float processSample (float x) noexcept
        {
            const auto y = (b0 * x) + s1;
            s1 = (b1 * x) - (a1 * y) + s2;
            s2 = (b2 * x) - (a2 * y);

            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;

            return y;
        }

    private:
        // Pass-through until the first design.
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    /** Both sides through a high-pass and a low-pass section each, frame by frame. */
    struct SeparateSections
    {
        FilterSection highPass[2], lowPass[2];

        void setDesigns (const std::array<float, 6>& highPassDesign, const std::array<float, 6>& lowPassDesign) noexcept
        {
            for (int side = 0; side < 2; ++side)
            {
                highPass[side].setDesign (highPassDesign);
                lowPass[side].setDesign (lowPassDesign);
            }
        }

        void reset() noexcept
        {
            for (int side = 0; side < 2; ++side)
            {
                highPass[side].reset();
                lowPass[side].reset();
            }
        }

        void processStereo (float* left, float* right, int numSamples) noexcept
        {
            for (int i = 0; i < numSamples; ++i)
            {
                left[i]  = lowPass[0].processSample (highPass[0].processSample (left[i]));
                right[i] = lowPass[1].processSample (highPass[1].processSample (right[i]));
            }
        }
    };
}
