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

        b0 = lanes (0) * a0Inverse;
        b1 = lanes (1) * a0Inverse;
        b2 = lanes (2) * a0Inverse;
        a1 = lanes (4) * a0Inverse;
        a2 = lanes (5) * a0Inverse;

        s1 = (b1 * x1) - (a1 * y1) + ((b2 * x2) - (a2 * y2));
        s2 = (b2 * x1) - (a2 * y1);
    }

    void StereoFilterPair::reset() noexcept
    {
        s1 = s2 = x1 = x2 = y1 = y2 = Lanes {};
    }

    StereoFilterPair::Lanes StereoFilterPair::processLanes (Lanes x) noexcept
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

    void StereoFilterPair::processLane (int lane, float& sample) noexcept
    {
        const auto x = sample;
        const auto y = (b0[lane] * x) + s1[lane];
        s1[lane] = (b1[lane] * x) - (a1[lane] * y) + s2[lane];
        s2[lane] = (b2[lane] * x) - (a2[lane] * y);

        x2[lane] = x1[lane];
        x1[lane] = x;
        y2[lane] = y1[lane];
        y1[lane] = y;

        sample = y;
    }

    void StereoFilterPair::processStereo (float* left, float* right, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        // The first frame through the high-passes alone, the last through the low-passes alone;
        // every step between takes a frame into the high-passes and the frame before into the
        // low-passes.
        auto highPassedLeft = left[0], highPassedRight = right[0];
        processLane (0, highPassedLeft);
        processLane (1, highPassedRight);

        for (int i = 1; i < numSamples; ++i)
        {
            const auto y = processLanes (Lanes { left[i], right[i], highPassedLeft, highPassedRight });
            highPassedLeft = y[0];
            highPassedRight = y[1];
            left[i - 1] = y[2];
            right[i - 1] = y[3];
        }

        processLane (2, highPassedLeft);
        processLane (3, highPassedRight);
        left[numSamples - 1] = highPassedLeft;
        right[numSamples - 1] = highPassedRight;
    }
}
