/*
 * Checks how the processor saves and restores its state. savedState captures getStateInformation's
 * block; wrappedText packs arbitrary text behind the binary header that copyXmlToBinary writes, so
 * malformed XML reaches setStateInformation unparsed; savedXmlWith edits a default processor's
 * saved XML as plain text. The tests cover an exact round trip including the program index, a
 * state without the index, the saved layout, and a long list of broken or foreign blobs that must
 * leave both values and program untouched.
 */
#include "TestSupport.h"

using namespace testsupport;

namespace
{
    juce::MemoryBlock savedState (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** Wraps text the way copyXmlToBinary does, without parsing it first. */
    juce::MemoryBlock wrappedText (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        // Header number first, then the UTF-8 byte count, as copyXmlToBinary lays them out.
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        // writeString also writes a terminating zero, which the byte count leaves out.
        out.writeString (text);
        // flush trims the external block to the bytes actually written.
        out.flush();
        return block;
    }

    juce::String savedXmlWith (const juce::String& from, const juce::String& to)
    {
        TorvaluneAudioProcessor processor;
        const auto state = savedState (processor);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        // String::replace changes every occurrence, and the result is never reparsed, so broken
        // markup survives into the blob.
        return xml->toString().replace (from, to);
    }
}

TEST (State, RoundTripRestoresEveryValueAndTheProgramIndexExactly)
{
    TorvaluneAudioProcessor original;
    original.setCurrentProgram (4);
    setUnusualValues (original);
    const auto state = savedState (original);

    TorvaluneAudioProcessor restored;
    // A different program is selected first, so restoring must actively move the index back to 4.
    restored.setCurrentProgram (1);
    restored.setStateInformation (state.getData(), (int) state.getSize());

    // The index comes back with the values edited since, not with the program's own values.
    EXPECT_EQ (snapshot (restored), snapshot (original));
    EXPECT_EQ (restored.getCurrentProgram(), 4);
}

TEST (State, StateSavedWithoutAProgramIndexLeavesItAsItIs)
{
    TorvaluneAudioProcessor original;
    setUnusualValues (original);
    const auto state = savedState (original);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    xml->removeAttribute ("program");
    juce::MemoryBlock withoutIndex;
    juce::AudioProcessor::copyXmlToBinary (*xml, withoutIndex);

    TorvaluneAudioProcessor restored;
    restored.setCurrentProgram (3);
    restored.setStateInformation (withoutIndex.getData(), (int) withoutIndex.getSize());

    EXPECT_EQ (snapshot (restored), snapshot (original));
    // Index 3 from before the load survives, while the values still come from the state.
    EXPECT_EQ (restored.getCurrentProgram(), 3);
}

TEST (State, SavedStateIsTheParameterStoreTaggedParams)
{
    TorvaluneAudioProcessor processor;
    setParameter (processor, "highpass", 150.0f);
    const auto state = savedState (processor);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    EXPECT_EQ (xml->getStringAttribute ("program"), "0");
    EXPECT_EQ (xml->getNumChildElements(), 8);
    ASSERT_NE (xml->getChildByAttribute ("id", "highpass"), nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "highpass")->getDoubleAttribute ("value"), 150.0);
}

TEST (State, AnythingButAWholeStateOfOursChangesNothing)
{
    TorvaluneAudioProcessor reference;
    const auto valid = savedState (reference);

    juce::MemoryBlock truncated (valid.getData(), valid.getSize() - 40);
    juce::MemoryBlock garbage (777);
    juce::Random (42).fillBitsRandomly (garbage.getData(), garbage.getSize());
    juce::MemoryBlock badUtf8 = valid;
    // Byte 20 lies past the 8-byte header, inside the XML text.
    static_cast<char*> (badUtf8.getData())[20] = (char) 0xf4;
    juce::MemoryBlock lyingLength = valid;
    // writeInt stores the length little-endian, so byte 5 is its second byte; 0x7f there makes the
    // claim at least 0x7f00, that is 32512 bytes.
    static_cast<juce::uint8*> (lyingLength.getData())[5] = 0x7f;  // the text size claims far more than there is

    struct Case { const char* what; juce::MemoryBlock data; };

    // Replacements ending in x=" keep the XML well-formed: value="20000 followed by the rest R"
    // becomes value="20000Hz" x="R", so only the value itself is wrong.
    const Case cases[] = {
        { "empty",                 {} },
        { "random bytes",          garbage },
        { "truncated",             truncated },
        { "invalid UTF-8",         badUtf8 },
        { "length beyond the end", lyingLength },
        { "raw XML without header", juce::MemoryBlock (valid.begin() + 8, valid.getSize() - 8) },
        { "someone else's XML",    wrappedText ("<PLUGINSTATE><PARAM id=\"room\" value=\"0.5\"/></PLUGINSTATE>") },
        { "a parameter missing",   wrappedText (savedXmlWith ("id=\"lowpass\"", "id=\"lowpas\"")) },
        { "a value not a number",  wrappedText (savedXmlWith ("value=\"20000", "value=\"loud")) },
        { "a value trailing text", wrappedText (savedXmlWith ("value=\"20000", "value=\"20000Hz\" x=\"")) },
        { "a value of NaN",        wrappedText (savedXmlWith ("value=\"20000", "value=\"nan\" x=\"")) },
        { "a value out of range",  wrappedText (savedXmlWith ("value=\"20000", "value=\"90000")) },
        { "a value that is a sign", wrappedText (savedXmlWith ("value=\"20000", "value=\"-\" x=\"")) },
        { "a value with a long exponent", wrappedText (savedXmlWith ("id=\"room\" value=\"0.6", "id=\"room\" value=\"0.5E4294967296\" x=\"")) },
        { "an instruction before text", wrappedText (savedXmlWith ("program=\"0\">", "program=\"0\"><?x?>z")) },
        { "a comment",             wrappedText (savedXmlWith ("program=\"0\">", "program=\"0\"><!-- x -->")) },
        { "a program past the last", wrappedText (savedXmlWith ("program=\"0\"", "program=\"5\"")) },
        { "a negative program",    wrappedText (savedXmlWith ("program=\"0\"", "program=\"-1\"")) },
        { "a program not a whole number", wrappedText (savedXmlWith ("program=\"0\"", "program=\"1.0\"")) },
        { "a program by name",     wrappedText (savedXmlWith ("program=\"0\"", "program=\"Shimmer\"")) },
        { "an empty program",      wrappedText (savedXmlWith ("program=\"0\"", "program=\"\"")) },
        { "nested far deeper than a state of ours",
          wrappedText ("<PARAMS>" + juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000) + "</PARAMS>") },
    };

    for (const auto& c : cases)
    {
        TorvaluneAudioProcessor processor;
        setUnusualValues (processor);
        processor.setCurrentProgram (2);
        // Unusual values are set both before and after selecting program 2, so the values differ
        // from program 2's own and a load that merely reapplied the program would show.
        setUnusualValues (processor);
        const auto before = snapshot (processor);

        processor.setStateInformation (c.data.getData(), (int) c.data.getSize());

        EXPECT_EQ (snapshot (processor), before) << c.what;
        EXPECT_EQ (processor.getCurrentProgram(), 2) << c.what;
    }
}

TEST (State, NullPointerAndNegativeSizeAreIgnored)
{
    TorvaluneAudioProcessor processor;
    setUnusualValues (processor);
    const auto before = snapshot (processor);

    // A null pointer with a positive size, then real bytes with a negative size; both must leave
    // the values as they were.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation ("abc", -5);

    EXPECT_EQ (snapshot (processor), before);
}
