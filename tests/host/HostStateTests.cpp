/*
 * Runs the built plug-in through JUCE's VST3 and LV2 hosts and checks that saving and restoring
 * the host's state brings back exactly what the plug-in held and what the host showed. Each check
 * compares two readings: heldParameterValues, taken from what the host saves, and the texts or
 * values the host's parameters display. The tests cover a reload into a fresh instance, foreign or
 * damaged states wrapped in a real envelope, a restore right after host actions or with an editor
 * open, an LV2 change queued just before a restore, and a VST3 project reopened with its program
 * in several orders. Most steps end with settle, which lets queued changes arrive before anything
 * is read.
 */
#include "ClickMeasure.h"
#include "HostActivity.h"
#include "HostStateEnvelope.h"
#include "HostTestSupport.h"

#include <thread>

using namespace hosttest;

namespace
{
    /** Eight values away from every default, on each parameter's grid (switches typed as numbers,
        which every host reads). */
    const std::pair<const char*, const char*> projectValues[]
    {
        { "Room Size", "0.123" }, { "Damping", "0.77" }, { "Stereo Width", "0.5" }, { "Dry/Wet", "0.42" },
        { "High Pass", "150" }, { "Low Pass", "4000" }, { "Freeze", "1" }, { "Bypass", "1" },
    };

    // Collects the display text of each parameter, keyed by its name. Comparing these catches a
    // display that drifts even when the held values match.
    std::map<juce::String, juce::String> shownTexts (juce::AudioProcessor& instance)
    {
        std::map<juce::String, juce::String> texts;

        for (const auto& name : parameterNames)
            texts[name] = findParameter (instance, name)->getCurrentValueAsText();

        return texts;
    }

    // Returns the whole host state, envelope included, not only the plug-in's own bytes.
    juce::MemoryBlock saveHostState (juce::AudioProcessor& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state;
    }

    // Copies strlen bytes, so the terminating null is not part of the block.
    juce::MemoryBlock textBytes (const char* text)
    {
        return juce::MemoryBlock (text, std::strlen (text));
    }

    // The fixed seed 7 gives the same bytes on every run, each in 0 to 255.
    juce::MemoryBlock randomBytes (int size)
    {
        juce::MemoryBlock bytes ((size_t) size);
        juce::Random random (7);

        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = (char) random.nextInt (256);

        return bytes;
    }

    // Writes the XML in the binary form the plug-in's own bytes use, so these states get past that
    // layer and test what lies inside. The literal has to parse, because the result is
    // dereferenced.
    juce::MemoryBlock xmlState (const char* xml)
    {
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), bytes);
        return bytes;
    }

    // Types each value as text through the parameter, in table order.
    void typeProjectValues (juce::AudioProcessor& instance)
    {
        for (const auto& [name, text] : projectValues)
            testsupport::clickmeasure::typeValue (instance, name, text);
    }

    // The instance comes from HostedBundleTest, one per format parameter.
    class HostState : public HostedBundleTest
    {
    protected:
        void configureProject()
        {
            // All eight values are typed before settle, so one settle lets every queued change
            // arrive.
            typeProjectValues (*instance);
            settle (*instance);
        }
    };
}

TEST_P (HostState, ProjectReloadBringsBackAllEightValues)
{
    configureProject();
    // The values, the texts and the state are taken together, from the same settled instance.
    const auto savedValues = heldParameterValues (GetParam(), *instance);
    const auto savedTexts = shownTexts (*instance);
    const auto projectState = saveHostState (*instance);

    // Exactly one entry per parameter. For LV2 this also shows that the host's enabled port was
    // left out.
    ASSERT_EQ (savedValues.size(), parameterIds.size());
    EXPECT_FLOAT_EQ (savedValues.at ("room"), 0.123f);
    EXPECT_FLOAT_EQ (savedValues.at ("highpass"), 150.0f);
    // A switch is saved as exactly 1, so no tolerance is needed.
    EXPECT_EQ (savedValues.at ("bypass"), 1.0f);

    // A separate fresh instance, so nothing can carry over from the first one except the saved
    // state.
    const auto reloaded = loadBuiltBundle (GetParam());
    ASSERT_NE (reloaded, nullptr);
    reloaded->setStateInformation (projectState.getData(), (int) projectState.getSize());
    settle (*reloaded);

    EXPECT_EQ (heldParameterValues (GetParam(), *reloaded), savedValues);
    EXPECT_EQ (shownTexts (*reloaded), savedTexts);
}

namespace
{
    // A labelled host state for SCOPED_TRACE. The name says what is wrong with it.
    struct DamagedState
    {
        const char* name;
        juce::MemoryBlock hostState;
    };

    /** States a host may hand back: its own envelope around bytes that are not ours, or not whole. */
    std::vector<DamagedState> damagedStates (Format format, const HostStateEnvelope& envelope, const juce::MemoryBlock& ownState)
    {
        // Wraps the given bytes in the saved envelope, so the host's layer still parses and only
        // the plug-in's part is damaged.
        const auto inEnvelope = [&] (const juce::MemoryBlock& pluginBytes) { return envelope.withPluginState (pluginBytes); };

        // The first four states apply to both formats. NotTheHostsOwnFormat skips the envelope
        // altogether, so the host's own parsing is what has to cope.
        std::vector<DamagedState> states {
            { "Empty",                inEnvelope ({}) },
            { "RandomBytes",          inEnvelope (randomBytes (300)) },
            { "TruncatedOwn",         inEnvelope (juce::MemoryBlock (ownState.getData(), ownState.getSize() / 2)) },
            { "PlainText",            inEnvelope (textBytes ("room=0.9 damp=0.1")) },
            { "NotTheHostsOwnFormat", randomBytes (500) },
        };

        if (format == Format::vst3)
        {
            // All eight identifiers are present, but room is 7, which is outside its range while
            // the other seven are inside theirs. The state as a whole must still leave everything
            // unchanged.
            const auto allEightWithRoomOutOfRange = "<PARAMS><PARAM id=\"room\" value=\"7\"/><PARAM id=\"damp\" value=\"0.1\"/>"
                                                    "<PARAM id=\"width\" value=\"0.1\"/><PARAM id=\"mix\" value=\"0.1\"/>"
                                                    "<PARAM id=\"highpass\" value=\"100\"/><PARAM id=\"lowpass\" value=\"5000\"/>"
                                                    "<PARAM id=\"freeze\" value=\"0\"/><PARAM id=\"bypass\" value=\"0\"/></PARAMS>";

            // The right kind of XML with the wrong root element, as another plug-in might save.
            states.push_back ({ "OtherPlugin",        inEnvelope (xmlState ("<OTHER><PARAM id=\"room\" value=\"0.9\"/></OTHER>")) });
            states.push_back ({ "OneValueOutOfRange", inEnvelope (xmlState (allEightWithRoomOutOfRange)) });
            states.push_back ({ "OnlyOneValue",       inEnvelope (xmlState ("<PARAMS><PARAM id=\"room\" value=\"0.9\"/></PARAMS>")) });
        }
        else
        {
            // Well-formed Turtle whose program is not one of ours; the ports keep the saved values.
            const auto program = [&] (const char* value) { return inEnvelope (textBytes (value)); };

            // LV2 programs that are out of range, negative, given as text, fractional, or saved
            // under another plug-in's URI.
            states.push_back ({ "ProgramOutOfRange",  program ("<" TORVALUNE_LV2_URI "#program> \"5\"^^<http://www.w3.org/2001/XMLSchema#int>") });
            states.push_back ({ "ProgramNegative",    program ("<" TORVALUNE_LV2_URI "#program> \"-1\"^^<http://www.w3.org/2001/XMLSchema#int>") });
            states.push_back ({ "ProgramAsText",      program ("<" TORVALUNE_LV2_URI "#program> \"Large Hall\"") });
            states.push_back ({ "ProgramAsNumber",    program ("<" TORVALUNE_LV2_URI "#program> 2.5") });
            states.push_back ({ "OtherPluginProgram", program ("<urn:other:plugin#program> \"2\"^^<http://www.w3.org/2001/XMLSchema#int>") });
        }

        return states;
    }
}

TEST_P (HostState, ForeignOrDamagedStateChangesNothing)
{
    configureProject();
    // Every damaged state is compared against these readings, taken once, before any restore.
    const auto before = heldParameterValues (GetParam(), *instance);
    const auto textsBefore = shownTexts (*instance);
    const HostStateEnvelope envelope (GetParam(), saveHostState (*instance));

    const auto ownState = envelope.getPluginState();
    // Without the plug-in's own bytes, the damaged states could not be built, so the test stops
    // here.
    ASSERT_TRUE (ownState.has_value());

    for (const auto& damaged : damagedStates (GetParam(), envelope, *ownState))
    {
        SCOPED_TRACE (damaged.name);

        // The same instance takes every damaged state in turn. Each one has to leave it as it was,
        // or the comparisons for the states after it fail too.
        instance->setStateInformation (damaged.hostState.getData(), (int) damaged.hostState.getSize());
        settle (*instance);

        EXPECT_EQ (heldParameterValues (GetParam(), *instance), before);
        EXPECT_EQ (shownTexts (*instance), textsBefore);

        // What the plug-in saves itself (the program, with the values for VST3) is as it was.
        EXPECT_EQ (HostStateEnvelope (GetParam(), saveHostState (*instance)).getPluginState(), ownState);
    }
}

//==============================================================================
/*  A host that checks a plug-in's state: save, set a parameter to another value on the host's side,
    restore the saved state at once, read back. Whatever the host did before, the restore must end
    with exactly the saved values, in the plug-in and in the host's view, and a VST3 host must show
    the saved program again. */
namespace
{
    /** Something a host does with a loaded plug-in. */
    struct HostAction
    {
        // A label for SCOPED_TRACE, and the action to perform on the instance.
        const char* name;
        std::function<void (juce::AudioPluginInstance&)> perform;
    };

    void selectProgram (juce::AudioPluginInstance& instance, const char* programName)
    {
        // findProgram turns the name into the index setCurrentProgram needs. The message loop runs
        // at once afterwards, before any settle by the caller.
        instance.setCurrentProgram (findProgram (instance, programName));
        runHostMessageLoop();
    }

    // Processes numBlocks consecutive slices of the test signal, each getBlockSize samples long.
    // With 512-sample blocks, block 2 covers samples 1024 to 1535. The signal must hold at least
    // numBlocks times that many samples.
    void playBlocks (juce::AudioPluginInstance& instance, int numBlocks)
    {
        auto signal = makeTestSignal (instance.getSampleRate());
        juce::MidiBuffer midi;

        for (int block = 0; block < numBlocks; ++block)
        {
            // The buffer refers to the signal's own channel memory, so each block is processed in
            // place.
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(),
                                           block * instance.getBlockSize(), instance.getBlockSize());
            instance.processBlock (view, midi);
        }
    }

    /** What the host shows, as values in each parameter's own units. */
    std::map<juce::String, float> shownValues (juce::AudioProcessor& instance)
    {
        std::map<juce::String, float> values;

        for (size_t i = 0; i < parameterNames.size(); ++i)
        {
            const auto text = findParameter (instance, parameterNames[i])->getCurrentValueAsText();
            values[parameterIds[i]] = text == "On" ? 1.0f : text == "Off" ? 0.0f : text.getFloatValue();
        }

        return values;
    }

    ::testing::AssertionResult hostShowsWhatThePluginHolds (Format format, juce::AudioPluginInstance& instance)
    {
        const auto held = heldParameterValues (format, instance);

        for (const auto& [id, shown] : shownValues (instance))
            if (held.count (id) == 0 || std::abs (held.at (id) - shown) > 1.0e-6f * std::max (1.0f, shown))
                return ::testing::AssertionFailure() << "the host shows " << id << " at " << shown
                                                     << ", the plug-in holds " << (held.count (id) != 0 ? held.at (id) : NAN);

        return ::testing::AssertionSuccess();
    }

    // Six ways to reach a state worth saving, each starting from a fresh instance.
    const std::vector<HostAction> activitiesBeforeSaving
    {
        { "Nothing",              [] (auto&) {} },
        { "ProgramSelected",      [] (auto& instance) { selectProgram (instance, "Shimmer"); settle (instance); } },
        { "ParametersSet",        [] (auto& instance) { typeProjectValues (instance); settle (instance); } },
        { "ProgramThenEdits",     [] (auto& instance)
                                  {
                                      selectProgram (instance, "Dark Space");
                                      // A normalized value, set after the program, so the saved
                                      // state holds an edit on top of a program.
                                      findParameter (instance, "Dry/Wet")->setValueNotifyingHost (0.9f);
                                      settle (instance);
                                  } },
        { "EverythingThenAProgram", [] (auto& instance)
                                  {
                                      typeProjectValues (instance);
                                      selectProgram (instance, "Large Hall");
                                      playBlocks (instance, 4);
                                  } },
        { "BlocksProcessed",      [] (auto& instance) { typeProjectValues (instance); playBlocks (instance, 4); } },
    };

    /** What the host does between saving and restoring. */
    const std::vector<HostAction> changesBeforeRestoring
    {
        { "RoomSizeTyped",        [] (auto& instance)
                                  {
                                      auto* room = findParameter (instance, "Room Size");
                                      // getValueForText turns the typed 0.987 into the normalized
                                      // value that setValueNotifyingHost expects.
                                      room->setValueNotifyingHost (room->getValueForText ("0.987"));
                                  } },
        { "ProgramSelected",      [] (auto& instance) { selectProgram (instance, "Small Room"); } },
        { "EverythingThenAProgram", [] (auto& instance)
                                  {
                                      // Moves every parameter, the host's own included, to
                                      // normalized 0.7 before the program change.
                                      for (auto* p : instance.getParameters())
                                          p->setValueNotifyingHost (0.7f);

                                      selectProgram (instance, "Large Hall");
                                  } },
    };

    /** Performs the activity on a fresh instance, then the save, change, restore and read-back. */
    void checkRestoreAfter (Format format, const HostAction& activity)
    {
        // Each change gets its own fresh instance. If a load fails, ASSERT_NE leaves the whole
        // function, so the remaining changes for this activity are skipped.
        for (const auto& change : changesBeforeRestoring)
        {
            SCOPED_TRACE (std::string (activity.name) + ", then " + change.name + " before the restore");

            const auto instance = loadBuiltBundle (format);
            ASSERT_NE (instance, nullptr);
            activity.perform (*instance);
            // Checked before saving, so a mismatch here points at the activity and not at the
            // restore.
            EXPECT_TRUE (hostShowsWhatThePluginHolds (format, *instance));

            const auto saved = saveHostState (*instance);
            const auto savedValues = heldParameterValues (format, *instance);
            // The program is kept for the VST3 check below.
            const auto savedProgram = instance->getCurrentProgram();

            change.perform (*instance);

            // An LV2 host sends a parameter change with the next block: let it arrive first, so that the
            // restore has something to undo (see the test below for one that has not arrived).
            if (format == Format::lv2)
                settle (*instance);

            instance->setStateInformation (saved.getData(), (int) saved.getSize());
            settle (*instance);

            // The held values must match those taken right after saving, whatever the change did
            // in between.
            EXPECT_EQ (heldParameterValues (format, *instance), savedValues);
            EXPECT_TRUE (hostShowsWhatThePluginHolds (format, *instance));

            // JUCE's LV2 host remembers the preset it applied last, whatever the state says.
            if (format == Format::vst3)
            {
                EXPECT_EQ (instance->getCurrentProgram(), savedProgram);
            }
        }
    }

    const std::vector<HostAction> editorActivities
    {
        { "EditorOpenedAndClosed",               [] (auto& instance)
                                                 {
                                                     typeProjectValues (instance);
                                                     // The window is a temporary, so the editor opens and
                                                     // closes within this statement, before settle.
                                                     EXPECT_NE (HostedEditorWindow (instance).get(), nullptr);
                                                     settle (instance);
                                                 } },
        { "ProgramSelectedWhileTheEditorIsOpen", [] (auto& instance)
                                                 {
                                                     // The window lives until the end of the lambda, so
                                                     // the program changes while the editor is open.
                                                     const HostedEditorWindow window (instance);
                                                     EXPECT_NE (window.get(), nullptr);
                                                     selectProgram (instance, "Shimmer");
                                                     settle (instance);
                                                 } },
    };

    // These fixtures have no shared instance, because checkRestoreAfter loads its own for each
    // pair.
    class HostStateAfterActivity : public ::testing::TestWithParam<Format> {};

    // Needs a display: run under xvfb-run.
    class HostStateAfterEditor : public ::testing::TestWithParam<Format> {};
}

TEST_P (HostStateAfterActivity, RestoreAtOnceReadsBackTheSavedState)
{
    for (const auto& activity : activitiesBeforeSaving)
        checkRestoreAfter (GetParam(), activity);
}

TEST_P (HostStateAfterEditor, RestoreAtOnceReadsBackTheSavedState)
{
    // Without a primary display no editor can open, so the test stops with a hint instead of
    // failing inside each activity.
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
        << "no display: run the editor tests under xvfb-run";

    for (const auto& activity : editorActivities)
        checkRestoreAfter (GetParam(), activity);
}

TEST (HostLv2State, ARestoreOverridesAChangeMadeJustBeforeIt)
{
    // The host queues the change for the next block but restores at once. The restore writes the
    // control ports, which the plug-in follows, so the saved value stands, in the plug-in and in the
    // host's view alike.
    const auto instance = loadBuiltBundle (Format::lv2);
    ASSERT_NE (instance, nullptr);
    typeProjectValues (*instance);
    settle (*instance);
    const auto saved = saveHostState (*instance);

    auto* room = findParameter (*instance, "Room Size");
    // No settle before the restore, so the host still holds the change when it restores.
    room->setValueNotifyingHost (room->getValueForText ("0.987"));
    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*instance);

    // 0.123 is the Room Size that typeProjectValues typed before saving.
    EXPECT_FLOAT_EQ (heldParameterValues (Format::lv2, *instance).at ("room"), 0.123f);
    EXPECT_TRUE (hostShowsWhatThePluginHolds (Format::lv2, *instance));
}

//==============================================================================
/*  A VST3 host reopening a project: a fresh instance gets the saved state and, around it, the
    program the project had, through the wrapper's Program parameter. Hosts do that in either order,
    or not at all, and the edits made after picking the program must survive every one. */
namespace
{
    // join waits for the thread, so the captured reference is still valid while it runs.
    void selectProgramFromAnotherThread (juce::AudioPluginInstance& instance, int program)
    {
        // JUCE's host holds a change made off its message thread until its next flush, which a
        // restore starts with: the program then reaches the plug-in just before the state does.
        std::thread ([&] { instance.setCurrentProgram (program); }).join();
    }

    // One way a host may reapply a project: a name for tracing, and the calls in their order.
    struct ReopeningOrder
    {
        const char* name;
        std::function<void (juce::AudioPluginInstance&, int program, const juce::MemoryBlock& state)> reopen;
    };

    // StateOnly ignores the program, so the program has to come back from the state itself.
    const ReopeningOrder reopeningOrders[]
    {
        { "ProgramThenState",                [] (auto& instance, int program, const auto& state)
                                             {
                                                 instance.setCurrentProgram (program);
                                                 instance.setStateInformation (state.getData(), (int) state.getSize());
                                             } },
        { "ProgramFromAnotherThreadThenState", [] (auto& instance, int program, const auto& state)
                                             {
                                                 selectProgramFromAnotherThread (instance, program);
                                                 instance.setStateInformation (state.getData(), (int) state.getSize());
                                             } },
        { "StateThenProgram",                [] (auto& instance, int program, const auto& state)
                                             {
                                                 instance.setStateInformation (state.getData(), (int) state.getSize());
                                                 instance.setCurrentProgram (program);
                                             } },
        { "StateOnly",                       [] (auto& instance, int, const auto& state)
                                             {
                                                 instance.setStateInformation (state.getData(), (int) state.getSize());
                                             } },
    };
}

TEST (HostVst3Reopen, EditsMadeAfterAProgramSurviveEveryOrderOfRestoring)
{
    const auto project = loadBuiltBundle (Format::vst3);
    ASSERT_NE (project, nullptr);
    const auto largeHall = findProgram (*project, "Large Hall");
    // The edits come after the program, so restoring must not let the program's values override
    // them.
    selectProgram (*project, "Large Hall");
    testsupport::clickmeasure::typeValue (*project, "Damping", "0.77");
    testsupport::clickmeasure::typeValue (*project, "Dry/Wet", "0.55");
    settle (*project);
    // The message loop runs after settle, so anything the edits posted is handled before saving.
    runHostMessageLoop();

    const auto saved = saveHostState (*project);
    const auto savedValues = heldParameterValues (Format::vst3, *project);
    ASSERT_FLOAT_EQ (savedValues.at ("damp"), 0.77f);
    ASSERT_FLOAT_EQ (savedValues.at ("mix"), 0.55f);

    for (const auto& order : reopeningOrders)
    {
        SCOPED_TRACE (order.name);
        const auto reopened = loadBuiltBundle (Format::vst3);
        ASSERT_NE (reopened, nullptr);

        // Every order gets a fresh instance, the same saved state, and the Large Hall index found
        // on the first instance.
        order.reopen (*reopened, largeHall, saved);
        // Settle, message loop, then settle again, so that whatever the loop passes on still
        // reaches the plug-in before the values are read.
        settle (*reopened);
        runHostMessageLoop();
        settle (*reopened);

        EXPECT_EQ (heldParameterValues (Format::vst3, *reopened), savedValues);
        EXPECT_TRUE (hostShowsWhatThePluginHolds (Format::vst3, *reopened));
        // Holds for StateOnly as well, where the only way the program can come back is through the
        // saved state.
        EXPECT_EQ (reopened->getCurrentProgram(), largeHall);
    }
}

TEST (HostVst3State, AProjectSavedWhenBypassWasNotTheHostsSwitchReopensAsSaved)
{
    // Saved by version 1.0.0, whose wrapper showed a Bypass of its own beside ours: Large Hall,
    // Damping 0.77, Dry/Wet 0.55 and our Bypass on, the wrapper's switch off.
    const auto saved = juce::File (TORVALUNE_HOST_FIXTURES).getChildFile ("vst3-state-1.0.0.bin");
    juce::MemoryBlock state;
    ASSERT_TRUE (saved.loadFileAsData (state));

    const auto reopened = loadBuiltBundle (Format::vst3);
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    settle (*reopened);
    runHostMessageLoop();

    // All eight values are listed, defaults included, so an unexpected default shows up as a
    // mismatch.
    const std::map<juce::String, float> expected { { "room", 0.9f }, { "damp", 0.77f }, { "width", 1.0f }, { "mix", 0.55f },
                                                   { "highpass", 20.0f }, { "lowpass", 18000.0f }, { "freeze", 0.0f },
                                                   { "bypass", 1.0f } };
    // The same checks run on the held values and on the shown values, each of which must have
    // exactly eight entries.
    for (const auto& [what, values] : { std::pair { "held", heldParameterValues (Format::vst3, *reopened) },
                                        std::pair { "shown", shownValues (*reopened) } })
    {
        ASSERT_EQ (values.size(), expected.size()) << what;

        for (const auto& [id, value] : expected)
            EXPECT_FLOAT_EQ (values.at (id), value) << what << " " << id;
    }
    EXPECT_EQ (reopened->getCurrentProgram(), findProgram (*reopened, "Large Hall"));

    // The host's bypass button shows it.
    ASSERT_NE (reopened->getBypassParameter(), nullptr);
    // The host's bypass parameter reads 1, matching the plug-in's Bypass from the saved state.
    EXPECT_EQ (reopened->getBypassParameter()->getValue(), 1.0f);
}

// Each fixture runs once per format in bothFormats, and testNameFor names the instances.
INSTANTIATE_TEST_SUITE_P (Bundles, HostState, ::testing::ValuesIn (bothFormats), testNameFor);
INSTANTIATE_TEST_SUITE_P (Bundles, HostStateAfterActivity, ::testing::ValuesIn (bothFormats), testNameFor);
INSTANTIATE_TEST_SUITE_P (Bundles, HostStateAfterEditor, ::testing::ValuesIn (bothFormats), testNameFor);
