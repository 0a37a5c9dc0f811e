#include "PluginProcessor.h"
#include "RawAudio.h"
#include "Scenarios.h"

#include <iostream>

/*  Plays one scenario through the processor itself, linked from the same shared code as the
    bundles, and writes the output for the host tests to compare with what a bundle plays.

    Usage: torvalune-reference-renderer <scenario> <block pattern> <sample rate> <output file> */
namespace
{
    template <typename Table>
    const typename Table::value_type* findByName (const Table& table, const juce::String& name)
    {
        for (const auto& entry : table)
            if (name == entry.name)
                return &entry;

        return nullptr;
    }
}

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: " << argv[0] << " <scenario> <block pattern> <sample rate> <output file>\n";
        return 2;
    }

    const auto* scenario = findByName (hosttest::scenarios(), argv[1]);
    const auto* pattern = findByName (hosttest::blockPatterns(), argv[2]);
    const auto sampleRate = juce::String (argv[3]).getDoubleValue();

    if (scenario == nullptr || pattern == nullptr || sampleRate <= 0.0)
    {
        std::cerr << "unknown scenario, block pattern or sample rate\n";
        return 2;
    }

    // The parameter store expects the framework's message thread to exist.
    juce::ScopedJuceInitialiser_GUI juce;
    TorvaluneAudioProcessor processor;
    const auto output = hosttest::render (processor, *scenario, *pattern, sampleRate);

    if (! hosttest::writeRawAudio (output, juce::File::getCurrentWorkingDirectory().getChildFile (argv[4])))
    {
        std::cerr << "could not write " << argv[4] << "\n";
        return 1;
    }

    return 0;
}
