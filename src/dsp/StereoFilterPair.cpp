#include "StereoFilterPair.h"

#include <cstddef>

namespace torvalune
{
    void StereoFilterPair::setDesigns (const std::array<float, 6>& highPass, const std::array<float, 6>& lowPass) noexcept
    {
        const auto lanes = [&] (std::size_t coefficient)
        {
            return Lanes { highPass[coefficient], highPass[coefficient], lowPass[coefficient], lowPass[coefficient] };
        };

        const auto a0 = lanes (3);
        Lanes a0Inverse {};

        for (int lane = 0; lane < 4; ++lane)
            a0Inverse[lane] = a0[lane] != 0.0f ? 1.0f / a0[lane] : 0.0f;

        auto& d = design;
        d.b0 = lanes (0) * a0Inverse;
        d.b1 = lanes (1) * a0Inverse;
        d.b2 = lanes (2) * a0Inverse;
        d.a1 = lanes (4) * a0Inverse;
        d.a2 = lanes (5) * a0Inverse;

        auto& s = state;
        s.s1 = (d.b1 * s.x1) - (d.a1 * s.y1) + ((d.b2 * s.x2) - (d.a2 * s.y2));
        s.s2 = (d.b2 * s.x1) - (d.a2 * s.y1);
    }

    void StereoFilterPair::reset() noexcept
    {
        state = {};
    }

    StereoFilterPair::Lanes StereoFilterPair::step (const Design& d, State& s, Lanes x) noexcept
    {
        const auto y = (d.b0 * x) + s.s1;
        s.s1 = (d.b1 * x) - (d.a1 * y) + s.s2;
        s.s2 = (d.b2 * x) - (d.a2 * y);

        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;

        return y;
    }

    void StereoFilterPair::stepLane (const Design& d, State& s, int lane, float& sample) noexcept
    {
        const auto x = sample;
        const auto y = (d.b0[lane] * x) + s.s1[lane];
        s.s1[lane] = (d.b1[lane] * x) - (d.a1[lane] * y) + s.s2[lane];
        s.s2[lane] = (d.b2[lane] * x) - (d.a2[lane] * y);

        s.x2[lane] = s.x1[lane];
        s.x1[lane] = x;
        s.y2[lane] = s.y1[lane];
        s.y1[lane] = y;

        sample = y;
    }

    void StereoFilterPair::processStereo (float* left, float* right, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        // Copies, which the samples cannot alias: the compiler then keeps the state in registers
        // from frame to frame instead of storing and reloading it, which would lengthen the chain.
        const auto d = design;
        auto s = state;

        // The first frame through the high-passes alone, the last through the low-passes alone;
        // every step between takes a frame into the high-passes and the frame before into the
        // low-passes.
        auto highPassedLeft = left[0], highPassedRight = right[0];
        stepLane (d, s, 0, highPassedLeft);
        stepLane (d, s, 1, highPassedRight);

        for (int i = 1; i < numSamples; ++i)
        {
            const auto y = step (d, s, Lanes { left[i], right[i], highPassedLeft, highPassedRight });
            highPassedLeft = y[0];
            highPassedRight = y[1];
            left[i - 1] = y[2];
            right[i - 1] = y[3];
        }

        stepLane (d, s, 2, highPassedLeft);
        stepLane (d, s, 3, highPassedRight);
        left[numSamples - 1] = highPassedLeft;
        right[numSamples - 1] = highPassedRight;

        state = s;
    }
}
