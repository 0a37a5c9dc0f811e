#pragma once

#include "BuiltBundles.h"

#include <map>
#include <optional>

namespace hosttest
{
    /** A host saves a plug-in inside an envelope of its own: JUCE's VST3 host keeps the component's
        state as text in an XML document, its LV2 host writes a Turtle preset with the control ports'
        values and, in its state:state block, the properties the plug-in saved itself. This reaches
        through the envelope to what the plug-in itself wrote: for LV2, the text of that block. */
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

    /** The values that the plug-in holds, by parameter identifier, read from the host's saved state:
        for VST3 from the plug-in's own bytes, for LV2 from the control ports' values, which the
        plug-in follows. */
    std::map<juce::String, float> heldParameterValues (Format, juce::AudioProcessor& instance);
}
