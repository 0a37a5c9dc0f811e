#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <ostream>

namespace hosttest
{
    enum class Format
    {
        lv2,
        vst3
    };

    juce::String formatName (Format);

    inline void PrintTo (Format format, std::ostream* os)    { *os << formatName (format); }

    /** Loads the bundle that this build tree produced, or the copy that the environment variable
        TORVALUNE_LV2_BUNDLE or TORVALUNE_VST3_BUNDLE names, the way a host does, and prepares it to play. */
    std::unique_ptr<juce::AudioPluginInstance> loadBuiltBundle (Format, double sampleRate = 48000.0, int blockSize = 512);

    /** Unloads the hosts; call before the framework shuts down. */
    void releaseHosts();

    /** Lets the plug-in and the host exchange what they queued for each other, as a running host
        does with every block: an LV2 host sends its parameter changes with the next block, and the
        plug-in reports its own changes back in that block's output. */
    void settle (juce::AudioProcessor& instance);
}
