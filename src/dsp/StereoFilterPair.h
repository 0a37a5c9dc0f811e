#pragma once

#include "FilterSections.h"

#include <array>

namespace torvalune
{
    /** A high-pass section followed by a low-pass section on each side, each section computed
        exactly as the framework's IIR filter computes one (transposed direct form II) except where
        its design changes, with all four sections in the lanes of one vector (see FilterSections.h).

        The framework's filter keeps its state when its coefficients change, but that state only
        means something for the coefficients that wrote it: under a new design it is off by the
        change in every coefficient times the recent signal, and the output jumps. Here a new
        design takes over the state that the section's last two inputs and outputs leave under
        it, as in direct form I, so the output moves on from where it was. */
    class StereoFilterPair
    {
    public:
        /** Designs as the framework's coefficient makers give them: b0, b1, b2, a0, a1, a2. Both
            sides take the same designs. */
        static filters::Design designFor (const std::array<float, 6>& highPass, const std::array<float, 6>& lowPass) noexcept;

        /** A new design, from the next frame on. Pass-through until the first. */
        void setDesigns (const std::array<float, 6>& highPass, const std::array<float, 6>& lowPass) noexcept;
        void setDesign (const filters::Design&) noexcept;

        void reset() noexcept;

        void processStereo (float* left, float* right, int numSamples) noexcept;

        /** The sections, for the reverb tank to run behind itself (ReverbTank::processStereo). */
        filters::Sections& getSections() noexcept    { return sections; }

    private:
        filters::Sections sections = filters::passThrough;
    };
}
