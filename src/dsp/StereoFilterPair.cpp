/*
 * Packs the framework's coefficient arrays into one four-lane design and runs the sections over
 * stereo blocks through the filter steps. setDesign hands a design to takeOver, reset clears only
 * the state and keeps the design, and processStereo runs each block as a single run.
 */
#include "StereoFilterPair.h"

#include <cstddef>

namespace torvalune
{
    namespace
    {
        // The sections' arithmetic, compiled here for the baseline instruction set.
        struct Baseline;
        using Steps = filters::Steps<Baseline>;
    }

    filters::Design StereoFilterPair::designFor (const std::array<float, 6>& highPass, const std::array<float, 6>& lowPass) noexcept
    {
        using filters::Lanes;

        const auto lanes = [&] (std::size_t coefficient)
        {
            // Each coefficient fills two high-pass lanes and two low-pass lanes, with the same
            // value on both sides.
            return Lanes { highPass[coefficient], highPass[coefficient], lowPass[coefficient], lowPass[coefficient] };
        };

        const auto a0 = lanes (3);
        Lanes a0Inverse {};

        // A zero a0 gives a zero inverse, so that lane's coefficients become zeros rather than
        // infinities.
        for (int lane = 0; lane < 4; ++lane)
            a0Inverse[lane] = a0[lane] != 0.0f ? 1.0f / a0[lane] : 0.0f;

        // Index 3 is a0 itself and is left out of the result: b0 = 1 with a0 = 2 gives 0.5.
        return { lanes (0) * a0Inverse, lanes (1) * a0Inverse, lanes (2) * a0Inverse, lanes (4) * a0Inverse, lanes (5) * a0Inverse };
    }

    void StereoFilterPair::setDesigns (const std::array<float, 6>& highPass, const std::array<float, 6>& lowPass) noexcept
    {
        setDesign (designFor (highPass, lowPass));
    }

    void StereoFilterPair::setDesign (const filters::Design& design) noexcept
    {
        Steps::takeOver (sections, design);
    }

    void StereoFilterPair::reset() noexcept
    {
        sections.state = filters::State {};
    }

    void StereoFilterPair::processStereo (float* left, float* right, int numSamples) noexcept
    {
        filters::Schedule noRedesigns { nullptr, nullptr, 0, 0 };
        Steps::runToEnd (sections, left, right, 0, numSamples, noRedesigns);
    }
}
