/*
 * Hosts our LV2 and VST3 builds and several other reverb LV2 plug-ins through JUCE's plug-in
 * formats, and times each on a minute of stereo noise in 512-frame blocks at 48 kHz. main checks
 * the arguments and that no bundle in ~/.lv2 would shadow ours, searches the given folder for LV2s
 * and loads every entry with load. It stops unless both our builds load, then times all loaded
 * plug-ins in turns with process and prints ns per frame, real-time factors, the LV2/VST3 ratio
 * and a cheaper-or-not verdict per peer. Peers that fail to load are reported and skipped.
 */
#include "Measurement.h"
#include "NoiseSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>

namespace
{
    using measurement::median;
    using measurement::secondsFor;
    using measurement::verdict;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int signalSeconds = 60;
    constexpr int rounds = 5;

    struct Peer
    {
        const char* name;
        const char* uri;   // for an LV2; empty for our VST3, loaded from its bundle
    };

    // ours and ourVst3 are pushed first into hosted; main's checks and comparisons rely on them
    // sitting at indices 0 and 1.
    constexpr Peer ours { "Torvalune", TORVALUNE_LV2_URI };
    constexpr Peer ourVst3 { "Torvalune (VST3)", "" };

    // Other reverb plug-ins, each found by its LV2 URI among the plug-ins the host can see.
    constexpr Peer peers[] {
        { "Calf Reverb",           "http://calf.sourceforge.net/plugins/Reverb" },
        { "Dragonfly Room Reverb", "urn:dragonfly:room" },
        { "Dragonfly Hall Reverb", "https://github.com/michaelwillis/dragonfly-reverb" },
        { "Ardour a-Reverb",       "urn:ardour:a-reverb" },
    };

    // instance stays null with error set when loading fails; nanosecondsPerFrame gets one entry
    // per round.
    struct Hosted
    {
        const Peer* peer;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;
        std::vector<double> nanosecondsPerFrame;
    };

    // Only the first description found for file is instantiated. On failure the returned pointer
    // is null and error says why.
    std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& file, juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, file);

        if (descriptions.isEmpty())
        {
            error = "not installed";
            return {};
        }

        auto instance = format.createInstanceFromDescription (*descriptions.getFirst(), sampleRate, blockSize, error);

        if (instance != nullptr)
        {
            // Buses are enabled and rate and block size set before prepareToPlay, so the plug-in
            // prepares for the channel layout it will receive.
            instance->enableAllBuses();
            instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
            instance->prepareToPlay (sampleRate, blockSize);
        }

        return instance;
    }

    /** Runs the whole signal through the plug-in in host blocks; returns the seconds it took. */
    double process (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& signal, juce::AudioBuffer<float>& work)
    {
        // Sized to whichever side has more channels. The last setSize argument avoids reallocating
        // when work already has the room from a previous call.
        const auto numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        work.setSize (numChannels, signal.getNumSamples(), false, false, true);

        // Source channels repeat by modulo: a four-channel plug-in would get left, right, left,
        // right.
        for (int channel = 0; channel < numChannels; ++channel)
            work.copyFrom (channel, 0, signal, channel % signal.getNumChannels(), 0, signal.getNumSamples());

        // The views are made before the clock starts, so only processBlock calls are timed.
        auto blocks = measurement::splitIntoBlocks (work, blockSize);
        juce::MidiBuffer midi;

        return secondsFor ([&]
        {
            for (auto& block : blocks)
            {
                // Cleared before every block, so MIDI a plug-in wrote into the buffer never
                // reaches the next block.
                midi.clear();
                instance.processBlock (block, midi);
            }
        });
    }
}

int main (int argc, char** argv)
{
    // Exit code 2 marks bad usage or environment, 1 a build that failed to load.
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <folder holding the built Torvalune.lv2> <built Torvalune.vst3>\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;

    // The host also scans ~/.lv2; a bundle with the same URI there would shadow the one just built.
    if (juce::File ("~/.lv2/Torvalune.lv2").exists())
    {
        std::fprintf (stderr, "~/.lv2/Torvalune.lv2 would be loaded instead of the built bundle: "
                              "run with HOME set to an empty folder (scripts/bench.sh does)\n");
        return 2;
    }

    juce::LV2PluginFormat format;
    // The folder is resolved against the working directory, and true makes the search recurse into
    // it.
    format.searchPathsForPlugins (juce::FileSearchPath (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName()),
                                  true);

    // Our VST3 through JUCE's VST3 host: the LV2 should cost no more than it.
    juce::VST3PluginFormat vst3Format;

    std::vector<Hosted> hosted;
    hosted.push_back ({ &ours, {}, {}, {} });
    hosted.push_back ({ &ourVst3, {}, {}, {} });

    for (const auto& peer : peers)
        hosted.push_back ({ &peer, {}, {}, {} });

    // Our VST3 is loaded from its bundle file; every other entry, our LV2 included, by URI through
    // the LV2 format.
    for (auto& plugin : hosted)
        plugin.instance = plugin.peer == &ourVst3
                              ? load (vst3Format, juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).getFullPathName(), plugin.error)
                              : load (format, plugin.peer->uri, plugin.error);

    // Only the first two entries, our builds, are required; a missing peer is reported later
    // instead.
    for (size_t i = 0; i < 2; ++i)
    {
        if (hosted[i].instance == nullptr)
        {
            std::fprintf (stderr, "could not load the built %s: %s\n", hosted[i].peer->name, hosted[i].error.toRawUTF8());
            return 1;
        }
    }

    // 60 s at 48 kHz: 2,880,000 frames, 5625 blocks of 512.
    const auto signal = testsupport::makeNoise (2, signalSeconds * (int) sampleRate);
    juce::AudioBuffer<float> work;

    // Round by round, every plug-in in turn, so that a change of machine load touches all alike.
    for (int round = 0; round < rounds; ++round)
        for (auto& plugin : hosted)
            if (plugin.instance != nullptr)
                plugin.nanosecondsPerFrame.push_back (process (*plugin.instance, signal, work) * 1.0e9 / signal.getNumSamples());

    std::printf ("Peers through JUCE's LV2 host, our VST3 through its VST3 host, default settings (%.0f kHz, %d-frame blocks, %d s of stereo noise; "
                 "medians of %d runs)\n"
                 "real-time factor = seconds of audio processed per second of processing\n\n",
                 sampleRate / 1000.0, blockSize, signalSeconds, rounds);
    std::printf ("%-24s %10s %17s\n", "plug-in", "ns/frame", "real-time factor");

    for (auto& plugin : hosted)
    {
        if (plugin.instance == nullptr)
        {
            std::printf ("%-24s %s\n", plugin.peer->name, ("not loaded: " + plugin.error).toRawUTF8());
            continue;
        }

        const auto nanoseconds = median (plugin.nanosecondsPerFrame);
        // Real-time factor = 1e9 / (ns × 48000); at 100 ns per frame that is about 208x.
        std::printf ("%-24s %10.1f %16.0fx\n", plugin.peer->name, nanoseconds, 1.0e9 / (nanoseconds * sampleRate));
    }

    std::printf ("\n");
    const auto ourCost = median (hosted.front().nanosecondsPerFrame);

    // The two formats run one after the other in each round: their ratio round by round leaves out
    // most of what the rest of the machine does meanwhile.
    std::vector<double> lv2PerVst3;

    // Both our builds loaded, so their vectors hold one entry per round and the indices line up.
    for (size_t round = 0; round < hosted.front().nanosecondsPerFrame.size(); ++round)
        lv2PerVst3.push_back (hosted[0].nanosecondsPerFrame[round] / hosted[1].nanosecondsPerFrame[round]);

    const auto lv2PerVst3Median = median (lv2PerVst3);
    std::printf ("Torvalune's LV2 no costlier per frame than its VST3: %s (LV2/VST3, median of the rounds' ratios, %.3f)\n",
                 verdict (lv2PerVst3Median <= 1.0), lv2PerVst3Median);

    for (size_t i = 2; i < hosted.size(); ++i)
    {
        const auto& plugin = hosted[i];
        // The comparison is strict: equal cost does not count as cheaper.
        std::printf ("Torvalune cheaper per frame than %s: %s\n", plugin.peer->name,
                     plugin.instance == nullptr ? "not checked (peer not loaded)"
                                                : verdict (ourCost < median (plugin.nanosecondsPerFrame)));
    }

    return 0;
}
