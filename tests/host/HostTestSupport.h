#pragma once

#include "BuiltBundles.h"
#include "Scenarios.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace hosttest
{
    /** Our eight parameters in the order the processor declares them. */
    inline const std::array<juce::String, 8> parameterNames { "Room Size", "Damping", "Stereo Width", "Dry/Wet",
                                                               "High Pass", "Low Pass", "Freeze", "Bypass" };

    inline const std::array<juce::String, 8> parameterIds { "room", "damp", "width", "mix",
                                                             "highpass", "lowpass", "freeze", "bypass" };

    /** A test that runs once against each built bundle, loaded afresh. */
    class HostedBundleTest : public ::testing::TestWithParam<Format>
    {
    protected:
        void SetUp() override
        {
            instance = loadBuiltBundle (GetParam());
            ASSERT_NE (instance, nullptr);
        }

        juce::AudioProcessorParameter& parameter (const juce::String& name) const
        {
            auto* found = findParameter (*instance, name);

            if (found == nullptr)
                throw std::runtime_error ("the host shows no parameter " + name.toStdString());

            return *found;
        }

        /** Sets the value as a user typing into the host's parameter field would. */
        void typeValue (const juce::String& name, const juce::String& text) const
        {
            auto& p = parameter (name);
            p.setValueNotifyingHost (p.getValueForText (text));
        }

        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    inline const std::vector<Format> bothFormats { Format::lv2, Format::vst3 };

    inline std::string testNameFor (const ::testing::TestParamInfo<Format>& info)
    {
        return formatName (info.param).toStdString();
    }
}
