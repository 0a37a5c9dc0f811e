// Writes the state-restore fuzzer's seed corpus: states saved by the processor itself, and the
// same states damaged the ways files and hosts damage them. Usage: torvalune-state-seeds <directory>

#include "PluginProcessor.h"

#include <iostream>

namespace
{
    // Saves a freshly constructed processor after configure has changed it, so each seed built
    // here is bytes the processor itself produced through getStateInformation.
    juce::MemoryBlock savedState (const std::function<void (juce::AudioProcessor&)>& configure)
    {
        TorvaluneAudioProcessor processor;
        configure (processor);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    // Sets every parameter to one normalised value, so 0 and 1 put each parameter at the bottom or
    // the top of its own range.
    juce::MemoryBlock stateWithAllAt (float normalisedValue)
    {
        return savedState ([normalisedValue] (juce::AudioProcessor& processor)
        {
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (normalisedValue);
        });
    }

    using XmlEdit = std::function<void (juce::XmlElement&)>;

    // Unwraps the binary form to XML, applies the edit and wraps it again, so the header's length
    // matches the edited text and only the XML content differs.
    juce::MemoryBlock edited (const juce::MemoryBlock& state, const XmlEdit& edit)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        edit (*xml);

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    // Gives an edit that changes one attribute of the child whose id attribute equals id; the
    // saved state has to hold such a child.
    XmlEdit settingAttribute (const char* id, const char* attribute, const char* text)
    {
        return [=] (juce::XmlElement& xml) { xml.getChildByAttribute ("id", id)->setAttribute (attribute, text); };
    }

    /** The state's text edited as text, for damage that no XML element can hold. */
    juce::MemoryBlock withTextReplaced (const juce::MemoryBlock& state, const char* from, const char* to)
    {
        // The first eight bytes are the header that the lines below rebuild: a four-byte magic
        // value followed by a four-byte length.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 8)
                              .replace (from, to);

        juce::MemoryOutputStream stream;
        stream.writeInt ((int) 0x21324356);
        // The length counts the text's UTF-8 bytes plus the terminating zero written after it.
        stream.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        stream << text;
        stream.writeByte (0);
        return stream.getMemoryBlock();
    }

    // Taken by value, so the state passed in stays intact; position has to lie inside the block.
    juce::MemoryBlock withByte (juce::MemoryBlock state, size_t position, juce::uint8 byte)
    {
        static_cast<juce::uint8*> (state.getData())[position] = byte;
        return state;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <directory>\n";
        return 2;
    }

    // Keeps the framework initialised while main runs, because each savedState call constructs a
    // processor.
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    // Saved with program 2 selected; most seeds below are this state changed in one way each, by
    // an XML edit or by damage to its bytes.
    const auto hall = savedState ([] (juce::AudioProcessor& processor) { processor.setCurrentProgram (2); });

    const std::pair<const char*, juce::MemoryBlock> seeds[] {
        { "valid-defaults",         savedState ([] (juce::AudioProcessor&) {}) },
        { "valid-large-hall",       hall },
        { "valid-shimmer-bypassed", savedState ([] (juce::AudioProcessor& processor)
                                    {
                                        processor.setCurrentProgram (3);
                                        // The last parameter in the processor's list goes to the
                                        // top of its range.
                                        processor.getParameters().getLast()->setValueNotifyingHost (1.0f);
                                    }) },
        { "valid-all-lowest",       stateWithAllAt (0.0f) },
        { "valid-all-highest",      stateWithAllAt (1.0f) },
        { "valid-reordered",        edited (hall, [] (juce::XmlElement& xml)
                                    {
                                        auto* room = xml.getChildByAttribute ("id", "room");
                                        // Passing false keeps the element alive, so it can be
                                        // added back as the last child and the parameters appear
                                        // in another order.
                                        xml.removeChildElement (room, false);
                                        xml.addChildElement (room);
                                    }) },
        { "valid-without-program",  edited (hall, [] (juce::XmlElement& xml) { xml.removeAttribute ("program"); }) },
        { "valid-duplicate",        edited (hall, [] (juce::XmlElement& xml)
                                    {
                                        // The copy gets a different value, so two children carry
                                        // the id mix; addChildElement takes ownership of it.
                                        auto* copy = new juce::XmlElement (*xml.getChildByAttribute ("id", "mix"));
                                        copy->setAttribute ("value", "0.5");
                                        xml.addChildElement (copy);
                                    }) },
        { "damaged-header-only",    juce::MemoryBlock (hall.getData(), 8) },
        { "damaged-truncated",      juce::MemoryBlock (hall.getData(), hall.getSize() / 2) },
        { "damaged-length-lies",    withByte (hall, 5, 0x7f) },
        { "damaged-magic",          withByte (hall, 0, 0) },
        { "damaged-no-header",      juce::MemoryBlock (hall.begin() + 8, hall.getSize() - 8) },
        { "damaged-utf8",           withByte (hall, hall.getSize() - 20, 0xf4) },
        { "damaged-other-root",     edited (hall, [] (juce::XmlElement& xml) { xml.setTagName ("PLUGINSTATE"); }) },
        { "damaged-missing-param",  edited (hall, settingAttribute ("lowpass", "id", "lowpas")) },
        { "damaged-not-a-number",   edited (hall, settingAttribute ("room", "value", "loud")) },
        { "damaged-trailing-text",  edited (hall, settingAttribute ("lowpass", "value", "18000Hz")) },
        { "damaged-nan",            edited (hall, settingAttribute ("damp", "value", "nan")) },
        { "damaged-out-of-range",   edited (hall, settingAttribute ("highpass", "value", "1001")) },
        { "damaged-huge",           edited (hall, settingAttribute ("width", "value", "1e300")) },
        { "damaged-long-exponent",  edited (hall, settingAttribute ("damp", "value", "0E1500000059604645")) },
        { "damaged-instruction",    withTextReplaced (hall, "program=\"2\">", "program=\"2\"><?x?>z") },
        { "damaged-program-past-the-last", edited (hall, [] (juce::XmlElement& xml) { xml.setAttribute ("program", "5"); }) },
        { "damaged-program-not-an-index",  edited (hall, [] (juce::XmlElement& xml) { xml.setAttribute ("program", "2.5"); }) },
    };

    if (! directory.createDirectory())
        return 1;

    // The first failed write exits with 1; seeds already written stay.
    for (const auto& [name, data] : seeds)
        if (! directory.getChildFile (name).replaceWithData (data.getData(), data.getSize()))
            return 1;

    std::cout << "wrote " << std::size (seeds) << " seeds to " << directory.getFullPathName() << "\n";
    return 0;
}
