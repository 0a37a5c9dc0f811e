#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace torvalune
{
    /** The parameters' identifiers. Hosts store them in their projects, so they never change. */
    namespace ParameterIds
    {
        inline constexpr auto room     = "room";
        inline constexpr auto damp     = "damp";
        inline constexpr auto width    = "width";
        inline constexpr auto mix      = "mix";
        inline constexpr auto highPass = "highpass";
        inline constexpr auto lowPass  = "lowpass";
        inline constexpr auto freeze   = "freeze";
        inline constexpr auto bypass   = "bypass";
    }

    /** One row per host parameter, in the order the host sees them. */
    struct ParameterInfo
    {
        const char* id;
        const char* name;
        const char* unit;       // empty for a plain proportion or a switch
        float start, end, interval, skew, defaultValue;
        bool isSwitch;
    };

    inline constexpr std::array<ParameterInfo, 8> parameterTable
    { {
        { ParameterIds::room,     "Room Size",    "",   0.0f,    1.0f,     0.001f, 1.0f, 0.6f,     false },
        { ParameterIds::damp,     "Damping",      "",   0.0f,    1.0f,     0.001f, 1.0f, 0.3f,     false },
        { ParameterIds::width,    "Stereo Width", "",   0.0f,    1.0f,     0.001f, 1.0f, 1.0f,     false },
        { ParameterIds::mix,      "Dry/Wet",      "",   0.0f,    1.0f,     0.001f, 1.0f, 0.2f,     false },
        { ParameterIds::highPass, "High Pass",    "Hz", 20.0f,   1000.0f,  1.0f,   0.3f, 20.0f,    false },
        { ParameterIds::lowPass,  "Low Pass",     "Hz", 1000.0f, 20000.0f, 1.0f,   0.3f, 20000.0f, false },
        { ParameterIds::freeze,   "Freeze",       "",   0.0f,    1.0f,     1.0f,   1.0f, 0.0f,     true  },
        { ParameterIds::bypass,   "Bypass",       "",   0.0f,    1.0f,     1.0f,   1.0f, 0.0f,     true  },
    } };

    inline constexpr auto numParameters = parameterTable.size();

    /** The eight parameter objects, made from the table together with the layout that hands them
        to the processor's parameter store, which then owns them. */
    struct Parameters
    {
        explicit Parameters (juce::AudioProcessorValueTreeState::ParameterLayout&);

        /** All eight, in the table's order. */
        std::array<juce::RangedAudioParameter*, numParameters> all() const noexcept;

        /** Each one's value in its own units (a switch is 0 or 1), in the table's order. */
        std::array<float, numParameters> values() const noexcept;

        juce::AudioParameterFloat& room;
        juce::AudioParameterFloat& damp;
        juce::AudioParameterFloat& width;
        juce::AudioParameterFloat& mix;
        juce::AudioParameterFloat& highPass;
        juce::AudioParameterFloat& lowPass;
        juce::AudioParameterBool& freeze;
        juce::AudioParameterBool& bypass;
    };
}
