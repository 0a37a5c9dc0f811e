#include "HostStateEnvelope.h"

namespace hosttest
{
    namespace
    {
        constexpr auto vst3ComponentTag = "IComponent";

        // The LV2 wrapper stores the plug-in's bytes as this state property.
        const juce::String lv2StateProperty = "<" TORVALUNE_LV2_URI ":StateString> \"";

        std::unique_ptr<juce::XmlElement> parseVst3Envelope (const juce::MemoryBlock& hostState)
        {
            return juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        }

        // Both hosts keep the bytes in JUCE's own base-64 text.
        juce::String encode (const juce::MemoryBlock& bytes)
        {
            return bytes.toBase64Encoding();
        }

        std::optional<juce::MemoryBlock> decode (const juce::String& text)
        {
            juce::MemoryBlock bytes;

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
            const auto* component = envelope != nullptr ? envelope->getChildByName (vst3ComponentTag) : nullptr;

            if (component == nullptr)
                return {};

            return decode (component->getAllSubText());
        }

        const auto text = hostState.toString();
        const auto start = text.indexOf (lv2StateProperty);

        if (start < 0)
            return {};

        return decode (text.substring (start + lv2StateProperty.length()).upToFirstOccurrenceOf ("\"", false, false));
    }

    juce::MemoryBlock HostStateEnvelope::withPluginState (const juce::MemoryBlock& pluginState) const
    {
        if (format == Format::vst3)
        {
            auto envelope = parseVst3Envelope (hostState);
            jassert (envelope != nullptr);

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
        const auto start = text.indexOf (lv2StateProperty) + lv2StateProperty.length();
        const auto end = text.indexOfChar (start, '"');
        jassert (start >= lv2StateProperty.length() && end > start);

        const auto replaced = text.replaceSection (start, end - start, encode (pluginState));
        return juce::MemoryBlock (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() + 1);
    }

    std::map<juce::String, float> heldParameterValues (Format format, juce::AudioProcessor& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);

        std::map<juce::String, float> values;
        const auto pluginState = HostStateEnvelope (format, hostState).getPluginState();

        if (! pluginState.has_value())
            return values;

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (pluginState->getData(), (int) pluginState->getSize()))
            for (const auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
                values[parameter->getStringAttribute ("id")] = (float) parameter->getDoubleAttribute ("value");

        return values;
    }
}
