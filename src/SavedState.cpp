#include "SavedState.h"

#include "Programs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace torvalune
{
    namespace
    {
        constexpr auto stateTag = "PARAMS";
        constexpr auto parameterTag = "PARAM";
        constexpr auto programAttribute = "program";

        /** Parses the framework's binary wrapping of an XML text; nothing for anything else. */
        std::unique_ptr<juce::XmlElement> parseWrappedXml (const void* data, int sizeInBytes)
        {
            // The layout AudioProcessor::copyXmlToBinary writes: a magic number, the text size, the text.
            constexpr juce::uint32 magicNumber = 0x21324356;
            constexpr int headerSize = 8;

            // Ours is a few hundred bytes. Anything much larger is not ours, and the framework's XML
            // reader recurses once per nesting level: deeply nested tags would exhaust the stack.
            constexpr int largestStateSize = 4096;

            if (data == nullptr || sizeInBytes <= headerSize || sizeInBytes > largestStateSize)
                return {};

            const auto* bytes = static_cast<const char*> (data);
            const auto textSize = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

            // A truncated block is refused rather than parsed in part.
            if (juce::ByteOrder::littleEndianInt (bytes) != magicNumber || textSize <= 0 || textSize > sizeInBytes - headerSize)
                return {};

            const auto* text = bytes + headerSize;

            if (! juce::CharPointer_UTF8::isValidString (text, textSize))
                return {};

            const auto xmlText = juce::String::fromUTF8 (text, textSize);

            // Ours holds no processing instruction or comment after its declaration, and the
            // framework's XML reader can loop for ever on one followed by text inside an element.
            const auto body = xmlText.startsWith ("<?xml") ? xmlText.fromFirstOccurrenceOf ("?>", false, false) : xmlText;

            if (body.contains ("<?") || body.contains ("<!"))
                return {};

            return juce::parseXML (xmlText);
        }

        /** A plain decimal number, optionally with a short exponent, and nothing else: the form our
            states write. A longer exponent would also overflow the framework's number reader. */
        bool isPlainNumber (const juce::String& text)
        {
            auto p = text.getCharPointer();
            const auto skipDigits = [&p]
            {
                int count = 0;

                for (; p.isDigit(); ++p)
                    ++count;

                return count;
            };

            if (*p == '-')
                ++p;

            auto mantissaDigits = skipDigits();

            if (*p == '.')
            {
                ++p;
                mantissaDigits += skipDigits();
            }

            if (mantissaDigits == 0)
                return false;

            if (*p == 'e' || *p == 'E')
            {
                ++p;

                if (*p == '+' || *p == '-')
                    ++p;

                if (const auto exponentDigits = skipDigits(); exponentDigits == 0 || exponentDigits > 3)
                    return false;
            }

            return p.isEmpty();
        }

        /** A program index as our states write it: a few decimal digits and nothing else. */
        std::optional<int> parseProgramIndex (const juce::String& text)
        {
            if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
                return {};

            const auto index = text.getIntValue();

            if (index >= (int) factoryPrograms.size())
                return {};

            return index;
        }

        /** The whole text must be a number within the parameter's range, or the value is not ours. */
        std::optional<float> parseValue (const juce::String& text, const ParameterInfo& info)
        {
            if (! isPlainNumber (text))
                return {};

            const auto value = text.getDoubleValue();

            // A double beyond a float's range has no float to become.
            if (! (std::abs (value) <= std::numeric_limits<float>::max()))
                return {};

            const auto narrowed = (float) value;

            if (narrowed < info.start || narrowed > info.end)
                return {};

            return narrowed;
        }
    }

    juce::MemoryBlock SavedState::write() const
    {
        juce::XmlElement xml (stateTag);

        if (program.has_value())
            xml.setAttribute (programAttribute, *program);

        // In the order the parameter store has always written them: by identifier.
        std::array<size_t, numParameters> order;

        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;

        std::sort (order.begin(), order.end(),
                   [] (size_t a, size_t b) { return std::strcmp (parameterTable[a].id, parameterTable[b].id) < 0; });

        for (const auto i : order)
        {
            auto* element = xml.createNewChildElement (parameterTag);
            element->setAttribute ("id", parameterTable[i].id);
            element->setAttribute ("value", (double) values[i]);
        }

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    std::optional<SavedState> SavedState::read (const void* data, int sizeInBytes)
    {
        const auto xml = parseWrappedXml (data, sizeInBytes);

        if (xml == nullptr || ! xml->hasTagName (stateTag))
            return {};

        SavedState state;

        if (xml->hasAttribute (programAttribute))
        {
            state.program = parseProgramIndex (xml->getStringAttribute (programAttribute));

            if (! state.program.has_value())
                return {};
        }

        for (size_t i = 0; i < numParameters; ++i)
        {
            const auto& info = parameterTable[i];
            const auto* element = xml->getChildByAttribute ("id", info.id);

            if (element == nullptr || ! element->hasTagName (parameterTag))
                return {};

            const auto value = parseValue (element->getStringAttribute ("value"), info);

            if (! value.has_value())
                return {};

            state.values[i] = *value;
        }

        return state;
    }
}
