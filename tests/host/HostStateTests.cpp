#include "HostStateEnvelope.h"
#include "HostTestSupport.h"

using namespace hosttest;

namespace
{
    /** Eight values away from every default, on each parameter's grid. */
    const std::pair<const char*, const char*> projectValues[]
    {
        { "Room Size", "0.123" }, { "Damping", "0.77" }, { "Stereo Width", "0.5" }, { "Dry/Wet", "0.42" },
        { "High Pass", "150" }, { "Low Pass", "4000" }, { "Freeze", "On" }, { "Bypass", "On" },
    };

    std::map<juce::String, juce::String> shownTexts (juce::AudioProcessor& instance)
    {
        std::map<juce::String, juce::String> texts;

        for (const auto& name : parameterNames)
            texts[name] = findParameter (instance, name)->getCurrentValueAsText();

        return texts;
    }

    juce::MemoryBlock saveHostState (juce::AudioProcessor& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state;
    }

    juce::MemoryBlock textBytes (const char* text)
    {
        return juce::MemoryBlock (text, std::strlen (text));
    }

    juce::MemoryBlock randomBytes (int size)
    {
        juce::MemoryBlock bytes ((size_t) size);
        juce::Random random (7);

        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = (char) random.nextInt (256);

        return bytes;
    }

    juce::MemoryBlock xmlState (const char* xml)
    {
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), bytes);
        return bytes;
    }

    class HostState : public HostedBundleTest
    {
    protected:
        void configureProject()
        {
            for (const auto& [name, text] : projectValues)
                typeValue (name, text);

            settle (*instance);
        }
    };
}

TEST_P (HostState, ProjectReloadBringsBackAllEightValues)
{
    configureProject();
    const auto savedValues = heldParameterValues (GetParam(), *instance);
    const auto savedTexts = shownTexts (*instance);
    const auto projectState = saveHostState (*instance);

    ASSERT_EQ (savedValues.size(), parameterIds.size());
    EXPECT_FLOAT_EQ (savedValues.at ("room"), 0.123f);
    EXPECT_FLOAT_EQ (savedValues.at ("highpass"), 150.0f);
    EXPECT_EQ (savedValues.at ("bypass"), 1.0f);

    const auto reloaded = loadBuiltBundle (GetParam());
    ASSERT_NE (reloaded, nullptr);
    reloaded->setStateInformation (projectState.getData(), (int) projectState.getSize());
    settle (*reloaded);

    EXPECT_EQ (heldParameterValues (GetParam(), *reloaded), savedValues);
    EXPECT_EQ (shownTexts (*reloaded), savedTexts);
}

namespace
{
    struct DamagedState
    {
        const char* name;
        juce::MemoryBlock hostState;
    };

    /** States a host may hand back: its own envelope around bytes that are not ours, or not whole. */
    std::vector<DamagedState> damagedStates (const HostStateEnvelope& envelope, const juce::MemoryBlock& ownState)
    {
        const auto inEnvelope = [&] (const juce::MemoryBlock& pluginBytes) { return envelope.withPluginState (pluginBytes); };
        const auto allEightWithRoomOutOfRange = "<PARAMS><PARAM id=\"room\" value=\"7\"/><PARAM id=\"damp\" value=\"0.1\"/>"
                                                "<PARAM id=\"width\" value=\"0.1\"/><PARAM id=\"mix\" value=\"0.1\"/>"
                                                "<PARAM id=\"highpass\" value=\"100\"/><PARAM id=\"lowpass\" value=\"5000\"/>"
                                                "<PARAM id=\"freeze\" value=\"0\"/><PARAM id=\"bypass\" value=\"0\"/></PARAMS>";

        return {
            { "Empty",                inEnvelope ({}) },
            { "RandomBytes",          inEnvelope (randomBytes (300)) },
            { "TruncatedOwn",         inEnvelope (juce::MemoryBlock (ownState.getData(), ownState.getSize() / 2)) },
            { "PlainText",            inEnvelope (textBytes ("room=0.9 damp=0.1")) },
            { "OtherPlugin",          inEnvelope (xmlState ("<OTHER><PARAM id=\"room\" value=\"0.9\"/></OTHER>")) },
            { "OneValueOutOfRange",   inEnvelope (xmlState (allEightWithRoomOutOfRange)) },
            { "OnlyOneValue",         inEnvelope (xmlState ("<PARAMS><PARAM id=\"room\" value=\"0.9\"/></PARAMS>")) },
            { "NotTheHostsOwnFormat", randomBytes (500) },
        };
    }
}

TEST_P (HostState, ForeignOrDamagedStateChangesNothing)
{
    configureProject();
    const auto before = heldParameterValues (GetParam(), *instance);
    const auto textsBefore = shownTexts (*instance);
    const HostStateEnvelope envelope (GetParam(), saveHostState (*instance));

    const auto ownState = envelope.getPluginState();
    ASSERT_TRUE (ownState.has_value());

    for (const auto& damaged : damagedStates (envelope, *ownState))
    {
        SCOPED_TRACE (damaged.name);

        instance->setStateInformation (damaged.hostState.getData(), (int) damaged.hostState.getSize());
        settle (*instance);

        EXPECT_EQ (heldParameterValues (GetParam(), *instance), before);
        EXPECT_EQ (shownTexts (*instance), textsBefore);
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostState, ::testing::ValuesIn (bothFormats), testNameFor);
