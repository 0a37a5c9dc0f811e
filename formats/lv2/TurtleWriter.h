#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace torvalune::lv2
{
    /** The bundle's Turtle files, written from what the processor itself declares: its parameters'
        names, ranges and defaults become the control ports, and its programs' values the presets.
        Selecting programs changes the processor: give it one of its own. */
    struct TurtleFiles
    {
        juce::String manifest, dsp, ui, presets;
    };

    TurtleFiles describe (juce::AudioProcessor&, const juce::String& binaryName);

    /** Writes the four files into the bundle folder; false, with the reason, when one cannot be written. */
    juce::Result writeBundleDescription (juce::AudioProcessor&, const juce::File& bundle, const juce::String& binaryName);
}
