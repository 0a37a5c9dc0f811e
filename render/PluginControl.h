#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace torvalune::render
{
    /** The plug-in's programs and parameters, driven only through the juce::AudioProcessor
        interface and its parameter objects, the way a host drives them. */
    class PluginControl final
    {
    public:
        explicit PluginControl (juce::AudioProcessor& processor);

        /** Selects a factory program by name (any letter case) or index; throws a usage error
            listing the programs when there is none such. Returns its name. */
        juce::String selectProgram (const juce::String& nameOrIndex);

        /** Sets a parameter from text in its own units; throws a usage error for an unknown
            id or a value outside the parameter's range. */
        void assign (const ParameterAssignment& assignment);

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
