#pragma once

#include "DecayProfile.h"

#include <juce_graphics/juce_graphics.h>

namespace torvalune::render
{
    /** Draws a rendered signal's waveform envelope (left channel up, right channel down) above
        its energy decay curves, on time axes, with the title on top. The decay times are shown
        only for an impulse response, the one signal whose decay they describe. */
    juce::Image drawDecayPlot (const DecayProfile& profile, const juce::String& title, bool showDecayTimes);
}
