#include "TurtleWriter.h"

#include "PluginProcessor.h"

#include <iostream>

/*  Writes the LV2 bundle's Turtle files beside its binary, from the processor's own declarations.
    Usage: torvalune-lv2-turtle <bundle folder> <binary file name> */
int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " <bundle folder> <binary file name>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto processor = std::make_unique<TorvaluneAudioProcessor>();
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! bundle.isDirectory())
    {
        std::cerr << "no bundle folder " << bundle.getFullPathName() << "\n";
        return 1;
    }

    if (const auto result = torvalune::lv2::writeBundleDescription (*processor, bundle, argv[2]); result.failed())
    {
        std::cerr << result.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
