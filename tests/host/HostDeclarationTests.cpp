#include "HostTestSupport.h"

using namespace hosttest;

namespace
{
    /** What each host shows where the formats differ. */
    struct HostView
    {
        double tailSeconds;
        std::vector<juce::String> parameterList;   // every parameter the host lists, in its order
        std::array<juce::String, 8> defaultTexts;  // in our parameters' order
        std::array<juce::String, 8> units;         // the label a host shows beside each value
        bool bypassIsHostsSwitch;                  // our Bypass is what the host's bypass button moves
    };

    HostView expectedView (Format format)
    {
        if (format == Format::vst3)
            // The wrapper appends a program selector to our eight; our Bypass is the host's bypass switch.
            return { 5.0,
                     { "Room Size", "Damping", "Stereo Width", "Dry/Wet", "High Pass", "Low Pass", "Freeze", "Bypass",
                       "Program" },
                     { "0.600", "0.300", "1.000", "0.200", "20", "20000", "Off", "Off" },
                     { "", "", "", "", "Hz", "Hz", "", "" },
                     true };

        // LV2 has no tail. The host lists the control ports in their order, ours and then the "enabled"
        // port, shown as its bypass. Its text for a float is the host's own number format, and it shows
        // no unit: it reads none from a port, though the cut-offs declare hertz for hosts that do.
        return { 0.0,
                 { "Room Size", "Damping", "Stereo Width", "Dry/Wet", "High Pass", "Low Pass", "Freeze", "Bypass", "Bypass" },
                 { "0.6", "0.3", "1", "0.2", "20", "20000", "Off", "Off" },
                 { "", "", "", "", "", "", "", "" },
                 false };
    }

    class HostDeclarations : public HostedBundleTest {};
}

TEST_P (HostDeclarations, NameLayoutAndNoMidi)
{
    const auto description = instance->getPluginDescription();

    EXPECT_EQ (instance->getName(), "Torvalune");
    EXPECT_EQ (description.manufacturerName, "Ombrix");
    EXPECT_FALSE (description.isInstrument);

    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBusesLayout().getMainInputChannelSet(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBusesLayout().getMainOutputChannelSet(), juce::AudioChannelSet::stereo());

    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), expectedView (GetParam()).tailSeconds);
}

TEST_P (HostDeclarations, ListsOurEightParametersBesideTheHostsOwn)
{
    std::vector<juce::String> listed;

    for (auto* p : instance->getParameters())
        listed.push_back (p->getName (1024));

    const auto view = expectedView (GetParam());
    EXPECT_EQ (listed, view.parameterList);

    for (size_t i = 0; i < parameterNames.size(); ++i)
    {
        const auto& name = parameterNames[i];
        auto& ours = parameter (name);
        EXPECT_TRUE (ours.isAutomatable()) << name;
        EXPECT_EQ (ours.getLabel(), view.units[i]) << name;
        EXPECT_EQ (&ours == instance->getBypassParameter(), view.bypassIsHostsSwitch && name == "Bypass")
            << "our " << name << " as the host's bypass switch";
    }
}

TEST_P (HostDeclarations, HostTextForEachDefault)
{
    const auto expectedTexts = expectedView (GetParam()).defaultTexts;

    for (size_t i = 0; i < parameterNames.size(); ++i)
    {
        auto& p = parameter (parameterNames[i]);
        EXPECT_EQ (p.getText (p.getDefaultValue(), 1024), expectedTexts[i]) << parameterNames[i];
        EXPECT_EQ (p.getCurrentValueAsText(), expectedTexts[i]) << parameterNames[i];
    }
}

TEST (HostLv2Declarations, ParametersAreControlPortsWithOurIdentifiersAsSymbols)
{
    const auto instance = loadBuiltBundle (Format::lv2);
    ASSERT_NE (instance, nullptr);

    for (size_t i = 0; i < parameterNames.size(); ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (findParameter (*instance, parameterNames[i]));
        ASSERT_NE (hosted, nullptr) << parameterNames[i];
        EXPECT_EQ (hosted->getParameterID(), "sym:" + parameterIds[i]);
    }

    // The host's bypass is the "enabled" port, not a parameter of ours.
    auto* hostBypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (instance->getBypassParameter());
    ASSERT_NE (hostBypass, nullptr);
    EXPECT_EQ (hostBypass->getParameterID(), "sym:enabled");
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostDeclarations, ::testing::ValuesIn (bothFormats), testNameFor);
