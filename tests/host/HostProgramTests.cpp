/*
 * Checks the bundle's factory programs as a host lists and selects them. Each test first pushes
 * every parameter away from the target program. It then selects the program by name through the
 * host and pumps the message loop and one block. Finally it compares the values in the plug-in's
 * saved state against the table. This order matters: the host's own changes must arrive before the
 * selection, and the selection must be processed before reading. The tests also cover reselecting
 * the current program and typing a value right after a change.
 */
#include "HostActivity.h"
#include "HostStateEnvelope.h"
#include "HostTestSupport.h"

#include <algorithm>
#include <cmath>

using namespace hosttest;

namespace
{
    // Values are plain parameter values keyed by the identifiers the saved state uses.
    struct ProgramValues
    {
        const char* name;
        std::map<juce::String, float> values;
    };

    // Every program switches bypass off as well.
    const ProgramValues factoryPrograms[]
    {
        { "Init",       { { "room", 0.6f },  { "damp", 0.3f },  { "width", 1.0f },  { "mix", 0.2f },  { "highpass", 20.0f },  { "lowpass", 20000.0f }, { "freeze", 0.0f }, { "bypass", 0.0f } } },
        { "Small Room", { { "room", 0.3f },  { "damp", 0.5f },  { "width", 0.7f },  { "mix", 0.15f }, { "highpass", 100.0f }, { "lowpass", 12000.0f }, { "freeze", 0.0f }, { "bypass", 0.0f } } },
        { "Large Hall", { { "room", 0.9f },  { "damp", 0.15f }, { "width", 1.0f },  { "mix", 0.35f }, { "highpass", 20.0f },  { "lowpass", 18000.0f }, { "freeze", 0.0f }, { "bypass", 0.0f } } },
        { "Shimmer",    { { "room", 0.85f }, { "damp", 0.05f }, { "width", 1.0f },  { "mix", 0.4f },  { "highpass", 20.0f },  { "lowpass", 20000.0f }, { "freeze", 1.0f }, { "bypass", 0.0f } } },
        { "Dark Space", { { "room", 0.75f }, { "damp", 0.8f },  { "width", 0.85f }, { "mix", 0.3f },  { "highpass", 150.0f }, { "lowpass", 4000.0f },  { "freeze", 0.0f }, { "bypass", 0.0f } } },
    };

    ::testing::AssertionResult holdsProgram (const std::map<juce::String, float>& held, const ProgramValues& program)
    {
        // A size mismatch also catches extra identifiers in the state that the program does not
        // list.
        if (held.size() != program.values.size())
            return ::testing::AssertionFailure() << "the plug-in's saved state holds " << held.size() << " values";

        // Tolerance is relative for values above 1: lowpass 20000 allows 0.02, while room 0.6 uses
        // max(1, 0.6) and allows 1e-6.
        for (const auto& [id, expected] : program.values)
            if (held.count (id) == 0 || std::abs (held.at (id) - expected) > 1.0e-6f * std::max (1.0f, expected))
                return ::testing::AssertionFailure() << id << " is " << (held.count (id) != 0 ? held.at (id) : NAN)
                                                     << ", not " << expected;

        return ::testing::AssertionSuccess();
    }

    /** Moves every parameter away from the program's values, so that selecting it must write each one. */
    void moveAwayFrom (juce::AudioProcessor& instance, const ProgramValues& program)
    {
        for (const auto& [name, text] : { std::pair { "Room Size", "0.111" }, { "Damping", "0.222" }, { "Stereo Width", "0.333" },
                                          { "Dry/Wet", "0.444" }, { "High Pass", "555" }, { "Low Pass", "6666" } })
        {
            auto* p = findParameter (instance, name);
            p->setValueNotifyingHost (p->getValueForText (text));
        }

        // Freeze is set opposite to the program's value, so selecting it must flip the switch
        // whichever way the program has it.
        findParameter (instance, "Freeze")->setValueNotifyingHost (program.values.at ("freeze") > 0.5f ? 0.0f : 1.0f);
        // Bypass goes on because every program turns it off.
        findParameter (instance, "Bypass")->setValueNotifyingHost (1.0f);

        // The host delivers its own changes before it selects the program.
        settle (instance);
    }

    /** Selects the program from the host's program list, as a user does, and lets the host run on. */
    void select (juce::AudioProcessor& instance, const ProgramValues& program)
    {
        instance.setCurrentProgram (findProgram (instance, program.name));
        // The loop runs before the block, so timer-driven changes from the program reach the
        // plug-in within that block.
        runHostMessageLoop();
        settle (instance);
    }

    class HostPrograms : public HostedBundleTest {};
}

TEST_P (HostPrograms, ListsTheFiveFactoryProgramsByName)
{
    std::vector<juce::String> listed;

    for (int i = 0; i < instance->getNumPrograms(); ++i)
        listed.push_back (instance->getProgramName (i));

    std::vector<juce::String> ours;

    for (const auto& program : factoryPrograms)
        ours.push_back (program.name);

    // LV2 presets come in the order the host's RDF store returns them.
    if (GetParam() == Format::lv2)
    {
        // Only set equality is checked for LV2, since its listing order is not fixed.
        std::sort (listed.begin(), listed.end());
        std::sort (ours.begin(), ours.end());
    }

    EXPECT_EQ (listed, ours);
}

TEST_P (HostPrograms, SelectingAProgramSetsAllEightParameters)
{
    // Last to first, so that no selection names the program that is already current.
    for (auto program = std::rbegin (factoryPrograms); program != std::rend (factoryPrograms); ++program)
    {
        SCOPED_TRACE (program->name);
        moveAwayFrom (*instance, *program);

        select (*instance, *program);

        // The host must also report the selected program as current, not just apply its values.
        EXPECT_EQ (instance->getCurrentProgram(), findProgram (*instance, program->name));
        EXPECT_TRUE (holdsProgram (heldParameterValues (GetParam(), *instance), *program));
    }
}

TEST_P (HostPrograms, SelectingTheCurrentProgramAgainAppliesItAgain)
{
    // LV2 alone can show whether reselecting the current program reapplies it.
    if (GetParam() == Format::vst3)
        GTEST_SKIP() << "a VST3 host selects programs through the wrapper's program parameter, and JUCE's "
                        "wrapper calls setCurrentProgram only for an index other than getCurrentProgram(); "
                        "that must report the program selected, since the host shows it as the current one";

    const auto& smallRoom = factoryPrograms[1];
    // Makes Small Room current first, so the second selection names the program already selected.
    select (*instance, smallRoom);
    moveAwayFrom (*instance, smallRoom);

    select (*instance, smallRoom);

    EXPECT_TRUE (holdsProgram (heldParameterValues (GetParam(), *instance), smallRoom));
}

TEST_P (HostPrograms, ValueSetRightAfterAProgramStays)
{
    // Selecting Large Hall first makes Dark Space a real change.
    select (*instance, factoryPrograms[2]);

    // No block between the program change and the value typed after it.
    instance->setCurrentProgram (findProgram (*instance, "Dark Space"));
    runHostMessageLoop();
    // Typed after the loop but before any block, so the program's writes and this value meet in
    // the same block, and the typed value must win.
    typeValue ("Dry/Wet", "0.9");
    settle (*instance);

    EXPECT_FLOAT_EQ (heldParameterValues (GetParam(), *instance).at ("mix"), 0.9f);
}

TEST_P (HostPrograms, HostShowsTheValuesAProgramSet)
{
    const auto& darkSpace = factoryPrograms[4];
    select (*instance, darkSpace);

    std::map<juce::String, float> shown;

    // Reads the host's displayed text and parses it, so "Off" becomes 0 and matches the switches
    // that Dark Space turns off.
    for (size_t i = 0; i < parameterNames.size(); ++i)
        shown[parameterIds[i]] = parameter (parameterNames[i]).getCurrentValueAsText().getFloatValue();

    EXPECT_TRUE (holdsProgram (shown, darkSpace));
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostPrograms, ::testing::ValuesIn (bothFormats), testNameFor);
