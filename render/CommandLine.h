#pragma once

#include "SampleFormat.h"

#include <optional>
#include <vector>

namespace torvalune::render
{
    /** One --set ID=VALUE[@SECONDS], still as text: its meaning depends on the parameter. */
    struct ParameterAssignment
    {
        juce::String id;
        juce::String value;
        std::optional<double> seconds;   // when, in the input's time; none for from the start

        /** As it was given, for messages. */
        juce::String describe() const;
    };

    /** What the command line asks for. */
    struct RenderOptions
    {
        enum class Action
        {
            render,
            listPresets,
            listParameters,
            showHelp,
            showVersion
        };

        Action action = Action::render;

        juce::String preset;                                // a name or an index; empty for none
        std::vector<ParameterAssignment> assignments;       // applied after the preset, in order
        std::optional<double> tailSeconds;                  // none: the plug-in's tail, trimmed
        int blockSize = 512;
        std::optional<SampleFormat> sampleFormat;           // none: the input's
        bool replaceExisting = false;
        bool quiet = false;
        bool impulse = false;
        bool demo = false;
        juce::String plotPath;                              // empty for no plot

        juce::String inputPath;                             // empty for the demo and the impulse
        juce::String outputPath;
    };

    /** Parses the arguments after the program name; throws a usage error for anything wrong. */
    RenderOptions parseCommandLine (const juce::StringArray& arguments);

    /** Reads a whole argument as a finite number; anything else gives nothing. */
    std::optional<double> parseNumber (const juce::String& text);

    /** The text --help prints. */
    juce::String usageText();
}
