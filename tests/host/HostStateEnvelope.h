#pragma once

#include "BuiltBundles.h"

#include <map>
#include <optional>

namespace hosttest
{
    /** A host saves a plug-in inside an envelope of its own: JUCE's VST3 host keeps the component's
        state as text in an XML document, its LV2 host keeps the plug-in's state string in a Turtle
        preset. This reaches through the envelope to the bytes that the plug-in itself wrote. */
    class HostStateEnvelope
    {
    public:
        HostStateEnvelope (Format, const juce::MemoryBlock& hostState);

        /** The plug-in's own saved bytes, or nothing when the envelope has none. */
        std::optional<juce::MemoryBlock> getPluginState() const;

        /** The same host state with the plug-in's bytes replaced, as a host would hand it back. */
        juce::MemoryBlock withPluginState (const juce::MemoryBlock& pluginState) const;

    private:
        Format format;
        juce::MemoryBlock hostState;
    };

    /** The values that the plug-in holds, by parameter identifier, read from the host's saved state. */
    std::map<juce::String, float> heldParameterValues (Format, juce::AudioProcessor& instance);
}
