/*
 * Reaches into a host's saved state to read or replace the bytes the plug-in wrote itself, and
 * reads from that state the parameter values the plug-in holds. For VST3 the host state is JUCE's
 * binary XML, with the component's bytes base-64 encoded as the text of an IComponent child. For
 * LV2 it is Turtle text, and its state:state [ ... ] block holds the plug-in's own part.
 * getPluginState and withPluginState walk the same path through the envelope in opposite
 * directions, so bytes read by one can be written back by the other. heldParameterValues takes LV2
 * values from the port entries, and VST3 values from PARAM elements inside the plug-in's own
 * bytes.
 */
#include "HostStateEnvelope.h"

#include <regex>

namespace hosttest
{
    namespace
    {
        // The child of the VST3 envelope whose text is the base-64 form of the component's bytes.
        constexpr auto vst3ComponentTag = "IComponent";

        // JUCE's LV2 host writes the port values and, inside this block, what the plug-in itself saved.
        const juce::String lv2StateOpening = "state:state [";
        const juce::String lv2StateClosing = "]";

        std::unique_ptr<juce::XmlElement> parseVst3Envelope (const juce::MemoryBlock& hostState)
        {
            // Gives null when the bytes are not in the binary XML form that copyXmlToBinary
            // writes, for example random bytes.
            return juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        }

        /** Where the plug-in's own part of an LV2 host state lies in its text, if it has one. */
        std::optional<juce::Range<int>> findLv2PluginState (const juce::String& text)
        {
            const auto opening = text.indexOf (lv2StateOpening);

            if (opening < 0)
                return {};

            // The range starts just after the opening's last character. With the opening at index
            // 10, the 13-character opening puts start at 23.
            const auto start = opening + lv2StateOpening.length();
            // The range ends at the first ] after start, so it leaves out both brackets. If no ]
            // follows the opening, there is no plug-in part.
            const auto end = text.indexOf (start, lv2StateClosing);

            if (end < 0)
                return {};

            return juce::Range<int> (start, end);
        }

        // The VST3 host keeps the bytes in JUCE's own base-64 text.
        juce::String encode (const juce::MemoryBlock& bytes)
        {
            return bytes.toBase64Encoding();
        }

        std::optional<juce::MemoryBlock> decode (const juce::String& text)
        {
            juce::MemoryBlock bytes;

            // Text that is not in JUCE's base-64 form gives nothing, rather than whatever bytes
            // were decoded.
            if (! bytes.fromBase64Encoding (text))
                return {};

            return bytes;
        }
    }

    HostStateEnvelope::HostStateEnvelope (Format formatToUse, const juce::MemoryBlock& state)
        : format (formatToUse), hostState (state)
    {
    }

    std::optional<juce::MemoryBlock> HostStateEnvelope::getPluginState() const
    {
        if (format == Format::vst3)
        {
            const auto envelope = parseVst3Envelope (hostState);
            // A host state that does not parse, or parses without an IComponent child, has no
            // plug-in part.
            const auto* component = envelope != nullptr ? envelope->getChildByName (vst3ComponentTag) : nullptr;

            if (component == nullptr)
                return {};

            return decode (component->getAllSubText());
        }

        const auto text = hostState.toString();
        const auto range = findLv2PluginState (text);

        if (! range.has_value())
            return {};

        const auto ownText = text.substring (range->getStart(), range->getEnd());
        // The copy leaves out the terminating null, so the block holds exactly the text between
        // the brackets.
        return juce::MemoryBlock (ownText.toRawUTF8(), ownText.getNumBytesAsUTF8());
    }

    juce::MemoryBlock HostStateEnvelope::withPluginState (const juce::MemoryBlock& pluginState) const
    {
        if (format == Format::vst3)
        {
            auto envelope = parseVst3Envelope (hostState);
            jassert (envelope != nullptr);

            // Without an IComponent child, the envelope is written back unchanged. Otherwise all
            // of the child's text is replaced by the new bytes in base-64.
            if (auto* component = envelope->getChildByName (vst3ComponentTag))
            {
                component->deleteAllTextElements();
                component->addTextElement (encode (pluginState));
            }

            juce::MemoryBlock result;
            juce::AudioProcessor::copyXmlToBinary (*envelope, result);
            return result;
        }

        const auto text = hostState.toString();
        const auto range = findLv2PluginState (text);
        jassert (range.has_value());

        // The new bytes are read as text and put where the old block's contents were, and the
        // brackets around them stay.
        const auto replaced = text.replaceSection (range->getStart(), range->getLength(), pluginState.toString());
        // This copy keeps the terminating null, one byte more than the text itself.
        return juce::MemoryBlock (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() + 1);
    }

    std::map<juce::String, float> heldParameterValues (Format format, juce::AudioProcessor& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);

        std::map<juce::String, float> values;

        // An LV2 plug-in's values are its control ports, which the host saves: "lv2:symbol "room" ;
        // pset:value 0.123" for each, beside the host's own bypass port, which is not ours.
        if (format == Format::lv2)
        {
            const std::string text = hostState.toString().toStdString();
            // Captures the symbol, and the value up to whitespace or ]. For example, lv2:symbol
            // "room" ; pset:value 0.123 gives room = 0.123.
            const std::regex portValue (R"re(lv2:symbol "(\w+)" ;\s*pset:value ([^\s\]]+))re");

            for (auto match = std::sregex_iterator (text.begin(), text.end(), portValue); match != std::sregex_iterator(); ++match)
                if (const juce::String symbol ((*match)[1].str()); symbol != "enabled")
                    values[symbol] = juce::String ((*match)[2].str()).getFloatValue();

            return values;
        }

        // An envelope with no plug-in part gives an empty map, and so do plug-in bytes that are
        // not binary XML.
        const auto pluginState = HostStateEnvelope (format, hostState).getPluginState();

        if (! pluginState.has_value())
            return values;

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (pluginState->getData(), (int) pluginState->getSize()))
            for (const auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
                values[parameter->getStringAttribute ("id")] = (float) parameter->getDoubleAttribute ("value");

        return values;
    }
}
