#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <ostream>
#include <vector>

/*  What the host tests play through a loaded bundle, and the reference renderer through the
    processor itself. Both programs compile this file against their own copy of JUCE, and drive
    a juce::AudioProcessor the same way, so any difference in the output is the bundle's. */
namespace hosttest
{
    /** A value typed into a parameter, which is found by the name the host shows. Switches are typed
        as 0 or 1: JUCE's LV2 host shows a toggled port as "On" or "Off" but reads typed text as a number. */
    struct TypedValue
    {
        const char* parameterName;
        const char* text;
    };

    struct Scenario
    {
        const char* name;
        const char* programName;           // selected through the program interface before anything else
        std::vector<TypedValue> atStart;   // set by the host before the first block
        std::vector<TypedValue> halfway;   // automation at the block boundary nearest the middle
    };

    const std::vector<Scenario>& scenarios();

    inline void PrintTo (const Scenario& scenario, std::ostream* os)    { *os << scenario.name; }

    /** Block sizes cycle through the pattern; the largest is the size the host prepares for. */
    struct BlockPattern
    {
        const char* name;
        std::vector<int> blockSizes;
    };

    const std::vector<BlockPattern>& blockPatterns();

    inline void PrintTo (const BlockPattern& pattern, std::ostream* os)    { *os << pattern.name; }

    /** Two seconds of stereo: a noise burst, tones and clicks, then silence for the tail. */
    juce::AudioBuffer<float> makeTestSignal (double sampleRate);

    /** Our parameter with this name, in preference to a host's own bypass switch of the same name. */
    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor&, const juce::String& name);

    /** The index at which the processor lists this program, or -1. */
    int findProgram (juce::AudioProcessor&, const juce::String& name);

    /** Prepares the processor, selects the program, lets one block of silence pass, sets the values and
        plays the test signal through it. The silent block matters to VST3: its wrapper applies a program
        a second time when the next block arrives, over any value set in between. */
    juce::AudioBuffer<float> render (juce::AudioProcessor&, const Scenario&, const BlockPattern&, double sampleRate);
}
