#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace torvalune::render
{
    /** A new value for one parameter, checked and ready for its parameter object. */
    struct ParameterChange
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float normalisedValue = 0.0f;
        juce::int64 frame = 0;       // where it applies, for a change in time
        juce::String description;    // as the command line gave it

        void apply() const          { parameter->setValueNotifyingHost (normalisedValue); }
    };

    /** The plug-in's programs and parameters, driven only through the juce::AudioProcessor
        interface and its parameter objects, the way a host drives them. */
    class PluginControl final
    {
    public:
        explicit PluginControl (juce::AudioProcessor& processor);

        /** Selects a factory program by name (any letter case) or index; throws a usage error
            listing the programs when there is none such. Returns its name. */
        juce::String selectProgram (const juce::String& nameOrIndex);

        /** Reads a setting in a parameter's own units; throws a usage error for an unknown id or
            a value outside the parameter's range. The change's frame is left at 0. */
        ParameterChange prepare (const ParameterAssignment& assignment) const;

        /** The settings given with a time, each at its frame at the given rate, in the order
            they apply (those at the same frame in the order given). */
        std::vector<ParameterChange> schedule (const std::vector<ParameterAssignment>& assignments, double sampleRate) const;

        /** Whether Freeze is on as the first sample is processed, after the changes at frame 0. */
        bool isFrozenAtStart (const std::vector<ParameterChange>& scheduled) const;

        juce::String listPrograms() const;
        juce::String listParameters() const;

    private:
        /** Throws a usage error listing the ids when there is no parameter of this id. */
        juce::RangedAudioParameter& findParameter (const juce::String& id) const;
        juce::String describePrograms (const juce::String& separator) const;

        juce::AudioProcessor& processor;
        std::vector<juce::RangedAudioParameter*> parameters;   // in the order the host sees them
    };
}
