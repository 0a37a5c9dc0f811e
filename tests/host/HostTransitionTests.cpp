/*
 * Runs two host-level checks against each built bundle format: that changing a setting while audio
 * plays makes no click, and that NaN or infinite values the host writes to any parameter never
 * reach the output. The transition cases pair every format with every SettingChange from
 * settingChanges() and load their own instance at clickmeasure's rate and block size. The
 * parameter-value cases reuse HostedBundleTest, which loads a fresh instance per format before
 * each test.
 */
#include "ClickMeasure.h"
#include "HostTestSupport.h"
#include "NoiseSignal.h"

#include <cmath>
#include <tuple>

using namespace hosttest;
using namespace testsupport;

namespace
{
    using TransitionCase = std::tuple<Format, SettingChange>;

    // Names each combined case as the format's name and the change's name joined by an underscore.
    std::string transitionCaseName (const ::testing::TestParamInfo<TransitionCase>& info)
    {
        const auto& [format, change] = info.param;
        return (formatName (format) + "_" + change.name).toStdString();
    }

    /** Sets a change's value: through our parameter, or through the host's own bypass switch. */
    void apply (juce::AudioProcessor& instance, const SettingChange& change, const char* text)
    {
        // A change with no parameter name stands for the host's own bypass switch; any other
        // change is typed into our parameter by name.
        if (change.parameterName != nullptr)
            return clickmeasure::typeValue (instance, change.parameterName, text);

        auto* hostBypass = instance.getBypassParameter();
        // An ASSERT in a void function only returns from apply; the enclosing test is still marked
        // failed.
        ASSERT_NE (hostBypass, nullptr);
        // Uses the same "On"/"Off" text as the parameter changes: "On" gives 1, any other text
        // gives 0.
        hostBypass->setValueNotifyingHost (juce::String (text) == "On" ? 1.0f : 0.0f);
    }

    class HostTransitions : public ::testing::TestWithParam<TransitionCase> {};

    class HostParameterValues : public HostedBundleTest {};
}

TEST_P (HostTransitions, SettingChangesDoNotClick)
{
    const auto& [format, change] = GetParam();
    // Loaded at clickmeasure's sample rate and block size, the same ones its measurement plays
    // with.
    const auto instance = loadBuiltBundle (format, clickmeasure::sampleRate, clickmeasure::blockSize);
    ASSERT_NE (instance, nullptr);

    // Both formats deliver what the host sets with the next block, so these reach the first one.
    clickmeasure::typeValue (*instance, "Low Pass", "1000");
    // Setting the before value ahead of playback leaves the before-to-after step as the only
    // change in the measured audio.
    apply (*instance, change, change.before);

    // The first lambda processes each block in place and ignores the flag; the second applies the
    // after value when playThroughChange calls it.
    const auto output = clickmeasure::playThroughChange ([&] (juce::AudioBuffer<float>& block, bool)
                                                         {
                                                             juce::MidiBuffer midi;
                                                             instance->processBlock (block, midi);
                                                         },
                                                         [&] { apply (*instance, change, change.after); });

    EXPECT_TRUE (clickmeasure::isClickFree (output));
}

// Combine produces every format paired with every setting change.
INSTANTIATE_TEST_SUITE_P (Bundles, HostTransitions,
                          ::testing::Combine (::testing::ValuesIn (bothFormats), ::testing::ValuesIn (settingChanges())),
                          transitionCaseName);

TEST_P (HostParameterValues, NonFiniteValuesFromTheHostNeverReachTheOutput)
{
    constexpr float badValues[] { std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity() };

    // With Dry/Wet at 0.5, processed sound reaches the output, not only the dry input.
    typeValue ("Dry/Wet", "0.5");
    const auto input = testsupport::makeNoise (2, 512);
    juce::MidiBuffer midi;

    for (const auto& name : parameterNames)
    {
        for (const auto badValue : badValues)
        {
            auto& p = parameter (name);
            // Remembers the normalised value so that each bad value, and then the next parameter,
            // starts from a good setting.
            const auto good = p.getValue();
            p.setValueNotifyingHost (badValue);

            // Eight blocks give a bad value that only shows through state carried between blocks
            // time to surface.
            for (int block = 0; block < 8; ++block)
            {
                // processBlock works in place, so each block starts from a fresh copy of the same
                // noise.
                auto buffer = input;
                instance->processBlock (buffer, midi);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << name << " = " << badValue << ", block " << block;
            }

            p.setValueNotifyingHost (good);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostParameterValues, ::testing::ValuesIn (bothFormats), testNameFor);
