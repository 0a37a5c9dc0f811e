/*
 * Checks the plug-in's editor through its named children. Each test opens one with OpenEditor on
 * the fixture's processor, finds parts by component ID, and compares layout, bindings, the program
 * selector and painting against the processor's parameters and the suite palette. What the host
 * hears is counted by HostChangeCounter listeners attached around the action under test. Updates
 * that arrive on the message thread are waited for with dispatchPendingMessages or dispatchUntil
 * before the asserts.
 */
#include "EditorTestSupport.h"

#include "FrequencyText.h"
#include "Programs.h"
#include "suite/Colors.h"
#include "suite/OmbrixLookAndFeel.h"

#include <thread>

using namespace testsupport;

namespace
{
    /** Each knob with its parameter and a value no program uses. */
    struct KnobBinding
    {
        // The component IDs of the knob and of its caption, looked up by OpenEditor::part.
        const char* slider;
        const char* caption;
        const char* captionText;
        const char* parameterId;
        // Given in the parameter's own units, which are hertz for the two cut-offs.
        float unusualValue;
    };

    // Covers the six knobs only; the two switches are checked by name where needed.
    const KnobBinding knobBindings[] {
        { "roomSlider",     "roomLabel",     "Room Size", "room",     0.111f },
        { "dampSlider",     "dampLabel",     "Damping",   "damp",     0.222f },
        { "widthSlider",    "widthLabel",    "Width",     "width",    0.333f },
        { "mixSlider",      "mixLabel",      "Dry/Wet",   "mix",      0.444f },
        { "highPassSlider", "highPassLabel", "High Pass", "highpass", 555.0f },
        { "lowPassSlider",  "lowPassLabel",  "Low Pass",  "lowpass",  6666.0f },
    };

    // Sets the order of every snapshot from allParameterValues; the switches are included so that
    // a stray change to them shows too.
    const char* const parameterIds[] { "room", "damp", "width", "mix", "highpass", "lowpass", "freeze", "bypass" };

    // Snapshots compare as whole vectors, so any one moved value makes two snapshots unequal.
    std::vector<float> allParameterValues (juce::AudioProcessor& processor)
    {
        std::vector<float> values;

        for (const auto* id : parameterIds)
            values.push_back (parameterValue (processor, id));

        return values;
    }

    /** Counts the parameter changes reported to the host. */
    struct HostChangeCounter : public juce::AudioProcessorListener
    {
        // Counts each parameter change the processor reports to its listeners, which is how a host
        // learns of it.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override    { ++parameterChanges; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override   {}

        int parameterChanges = 0;
    };

    class EditorFixture : public ::testing::Test
    {
    protected:
        // Knobs must match to within 1e-4 of their parameter's range, which is 0.0001 for a range
        // of 0 to 1; a switch counts as on above 0.5.
        void expectControlsShowTheParameters (const OpenEditor& editor)
        {
            for (const auto& knob : knobBindings)
                EXPECT_NEAR (editor.part<juce::Slider> (knob.slider).getValue(), parameterValue (processor, knob.parameterId),
                             1.0e-4 * parameter (processor, knob.parameterId).getNormalisableRange().getRange().getLength())
                    << knob.slider;

            EXPECT_EQ (editor.part<juce::ToggleButton> ("freezeButton").getToggleState(), parameterValue (processor, "freeze") > 0.5f);
            EXPECT_EQ (editor.part<juce::ToggleButton> ("bypassButton").getToggleState(), parameterValue (processor, "bypass") > 0.5f);
        }

        // Made afresh for every test, so no test sees another test's parameter changes.
        ProcessorWithEditor processor;
    };
}

//==============================================================================
TEST_F (EditorFixture, LaysOutEveryPartInsideTheWindowWithoutOverlaps)
{
    const OpenEditor editor (processor);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 820, 465));

    const char* const parts[] { "header", "spatialDisplay", "freezeButton", "bypassButton", "presetLabel", "presetBox",
                                "roomLabel", "roomSlider", "dampLabel", "dampSlider", "widthLabel", "widthSlider",
                                "highPassLabel", "highPassSlider", "mixLabel", "mixSlider", "lowPassLabel", "lowPassSlider" };
    // There must be as many children as names, so no unnamed component hides among them.
    EXPECT_EQ (editor->getNumChildComponents(), (int) std::size (parts));

    for (const auto* part : parts)
    {
        const auto bounds = editor.part (part).getBounds();
        EXPECT_TRUE (editor->getLocalBounds().contains (bounds)) << part << " " << bounds.toString();
        EXPECT_FALSE (bounds.isEmpty()) << part;
        EXPECT_TRUE (editor.part (part).isVisible()) << part;

        // Every pair is checked in both orders; a part is skipped only when compared with itself.
        for (const auto* other : parts)
            EXPECT_TRUE (other == part || ! bounds.intersects (editor.part (other).getBounds())) << part << " and " << other;
    }

    // The header spans the top; the left column holds the display, the two switches and the
    // preset row, one under the other, and the knobs stand to its right.
    const auto& header = editor.part ("header");
    // The height is zeroed so that only the left edge, the top and the full 820 width are
    // compared.
    EXPECT_EQ (header.getBounds().withHeight (0), juce::Rectangle<int> (0, 0, 820, 0));

    const char* const column[] { "spatialDisplay", "freezeButton", "bypassButton", "presetBox" };

    for (size_t i = 0; i < std::size (column); ++i)
    {
        // Each part starts at or below the previous one's bottom, the first one below the header,
        // and each ends left of the first knob column.
        EXPECT_GE (editor.part (column[i]).getY(), i == 0 ? header.getBottom() : editor.part (column[i - 1]).getBottom()) << column[i];
        EXPECT_LT (editor.part (column[i]).getRight(), editor.part ("roomSlider").getX()) << column[i];
    }

    // The preset row is tall enough to use, its label just left of the selector.
    const auto label = editor.part ("presetLabel").getBounds(), selector = editor.part ("presetBox").getBounds();
    EXPECT_GE (selector.getHeight(), 20);
    EXPECT_EQ (label.getY(), selector.getY());
    EXPECT_LE (label.getRight(), selector.getX());
}

TEST_F (EditorFixture, ArrangesTheKnobsInTwoRowsWithTheirCaptionsAbove)
{
    const OpenEditor editor (processor);

    // Room Size, Damping, Width above; High Pass, Dry/Wet, Low Pass below; columns aligned.
    const char* const grid[2][3] { { "room", "damp", "width" }, { "highPass", "mix", "lowPass" } };

    for (int row = 0; row < 2; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            const juce::String name (grid[row][column]);
            const auto knob = editor.part (name + "Slider").getBounds();
            const auto caption = editor.part (name + "Label").getBounds();
            // The row-0 knob of the same column and the first knob of the same row, used to check
            // that the grid lines up.
            const auto top = editor.part (juce::String (grid[0][column]) + "Slider").getBounds();
            const auto left = editor.part (juce::String (grid[row][0]) + "Slider").getBounds();

            SCOPED_TRACE (name);
            EXPECT_EQ (knob.getWidth(), knob.getHeight());
            // With y aligned and heights zeroed, this compares only x and width, so the caption
            // spans exactly the knob.
            EXPECT_EQ (caption.withHeight (0), knob.withY (caption.getY()).withHeight (0));
            // The caption sits directly on top of its knob, with no gap.
            EXPECT_EQ (caption.getBottom(), knob.getY());
            EXPECT_EQ (knob.getX(), top.getX());
            EXPECT_EQ (knob.getY(), left.getY());

            if (row == 1)
            {
                // The second row starts below the first row's knob, not just below its caption.
                EXPECT_GT (knob.getY(), top.getBottom());
            }

            if (column > 0)
            {
                // Neighbouring knobs in a row leave a gap between them.
                EXPECT_GT (knob.getX(), editor.part (juce::String (grid[row][column - 1]) + "Slider").getRight());
            }
        }
    }
}

TEST_F (EditorFixture, CannotBeResizedAndHasNoResizeCorner)
{
    const OpenEditor editor (processor);

    EXPECT_FALSE (editor->isResizable());

    for (auto* child : editor->getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);
}

TEST_F (EditorFixture, KnobsAreDraggableRotariesWithAnEditableValueBelow)
{
    const OpenEditor editor (processor);

    for (const auto& knob : knobBindings)
    {
        SCOPED_TRACE (knob.slider);
        const auto& slider = editor.part<juce::Slider> (knob.slider);

        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        // The value box is 70 by 20; the paint test reads text from the knob's bottom 20 pixels.
        EXPECT_EQ (slider.getTextBoxWidth(), 70);
        EXPECT_EQ (slider.getTextBoxHeight(), 20);
        EXPECT_TRUE (slider.isTextBoxEditable());
        // Compared by address, so it must be the shared instance itself, not merely a look of the
        // same type.
        EXPECT_EQ (&slider.getLookAndFeel(), &suite::ombrixLookAndFeel());
        // The palette's text colour, which the shared look sets for the value box.
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxTextColourId).getARGB(), 0xffe8e8e8u);
        EXPECT_EQ (editor.part<juce::Label> (knob.caption).getText(), knob.captionText);
    }

    // Only the knobs draw in the suite's style.
    for (const auto* other : { "header", "freezeButton", "presetBox", "roomLabel" })
        EXPECT_NE (&editor.part (other).getLookAndFeel(), &suite::ombrixLookAndFeel()) << other;
}

TEST_F (EditorFixture, KnobsAndSwitchesAreBoundToTheirParametersBothWays)
{
    // Set before the editor exists, so the controls must take their values when they are built,
    // not from a later change.
    for (const auto& knob : knobBindings)
        setParameter (processor, knob.parameterId, knob.unusualValue);

    // Bypass is at 1 so the switch has to show on when the editor opens.
    setParameter (processor, "bypass", 1.0f);

    const OpenEditor editor (processor);
    expectControlsShowTheParameters (editor);

    // A user's change of a control reaches its parameter, and only that one.
    for (const auto& knob : knobBindings)
    {
        auto& slider = editor.part<juce::Slider> (knob.slider);
        // Three quarters of the way along: for a range of 20 to 20000 that is 20 + 0.75 * 19980 =
        // 15005.
        const auto target = slider.getMinimum() + 0.75 * (slider.getMaximum() - slider.getMinimum());
        const auto before = allParameterValues (processor);

        slider.setValue (target, juce::sendNotificationSync);

        auto after = allParameterValues (processor);
        // The knob's slot in parameterIds; each const char* entry compares with the std::string by
        // content.
        const auto changed = (size_t) (std::find (std::begin (parameterIds), std::end (parameterIds), std::string (knob.parameterId)) - std::begin (parameterIds));
        EXPECT_NEAR (after[changed], slider.getValue(), 1.0e-3 * (slider.getMaximum() - slider.getMinimum())) << knob.slider;
        // Copying back the expected change leaves the vectors equal only if no other parameter
        // moved.
        after[changed] = before[changed];
        EXPECT_EQ (after, before) << knob.slider;
    }

    // Bypass goes from the 1 set above back to off, and freeze must end at exactly 1.
    editor.part<juce::ToggleButton> ("freezeButton").setToggleState (true, juce::sendNotificationSync);
    editor.part<juce::ToggleButton> ("bypassButton").setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (processor, "freeze"), 1.0f);
    EXPECT_EQ (parameterValue (processor, "bypass"), 0.0f);
}

TEST_F (EditorFixture, SwitchesAreLabelledInTheSuiteColours)
{
    const OpenEditor editor (processor);

    for (const auto& [part, text] : { std::pair { "freezeButton", "FREEZE" }, std::pair { "bypassButton", "BYPASS" } })
    {
        const auto& button = editor.part<juce::ToggleButton> (part);
        EXPECT_EQ (button.getButtonText(), text);
        EXPECT_EQ (button.findColour (juce::ToggleButton::textColourId).getARGB(), 0xffe8e8e8u);
        EXPECT_EQ (button.findColour (juce::ToggleButton::tickColourId).getARGB(), 0xff4a9effu);
    }
}

//==============================================================================
TEST_F (EditorFixture, SelectorListsTheProgramsAndShowsTheCurrentOne)
{
    processor.setCurrentProgram (2);
    setParameter (processor, "room", 0.123f);   // a program, then a tweak: opening must keep both
    const auto valuesBefore = allParameterValues (processor);

    HostChangeCounter host;
    // Counting covers the editor's construction and the messages it queues, so a program applied
    // later by the editor still shows.
    processor.addListener (&host);
    const OpenEditor editor (processor);
    dispatchPendingMessages();
    processor.removeListener (&host);

    const auto& selector = editor.part<juce::ComboBox> ("presetBox");
    ASSERT_EQ (selector.getNumItems(), processor.getNumPrograms());

    for (int i = 0; i < selector.getNumItems(); ++i)
    {
        // Item ids run from 1 because a combo box uses 0 for no selection, so program 2 is id 3.
        EXPECT_EQ (selector.getItemId (i), i + 1);
        EXPECT_EQ (selector.getItemText (i), processor.getProgramName (i));
    }

    EXPECT_EQ (selector.getSelectedId(), 3);
    EXPECT_EQ (selector.getText(), "Large Hall");
    EXPECT_EQ (editor.part<juce::Label> ("presetLabel").getText(), "Preset:");

    // Opening sends the host nothing and leaves the program, every value and the controls as they
    // were.
    EXPECT_EQ (host.parameterChanges, 0);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (allParameterValues (processor), valuesBefore);
    expectControlsShowTheParameters (editor);
}

TEST_F (EditorFixture, PickingAProgramAppliesItOnce)
{
    // What one program change costs the host, measured on a processor of its own.
    TorvaluneAudioProcessor reference;
    HostChangeCounter referenceHost;
    reference.addListener (&referenceHost);
    reference.setCurrentProgram (3);
    reference.removeListener (&referenceHost);
    // A count of zero would let the equality below pass even if no program were applied at all.
    ASSERT_GT (referenceHost.parameterChanges, 0);

    const OpenEditor editor (processor);
    auto& selector = editor.part<juce::ComboBox> ("presetBox");

    // Jumps forward and back, ending on program 0; each pick must cost the host exactly as many
    // changes as the reference's one change to program 3.
    for (const auto program : { 3, 1, 4, 0 })
    {
        SCOPED_TRACE (program);
        HostChangeCounter host;
        processor.addListener (&host);
        selector.setSelectedId (program + 1, juce::sendNotificationSync);
        processor.removeListener (&host);

        EXPECT_EQ (host.parameterChanges, referenceHost.parameterChanges);
        EXPECT_EQ (processor.getCurrentProgram(), program);
        // Room is checked against the factory table as a sample of the program's values.
        EXPECT_FLOAT_EQ (parameterValue (processor, "room"), torvalune::factoryPrograms[(size_t) program].room);
        expectControlsShowTheParameters (editor);
    }

    // Clearing the selection selects no program.
    HostChangeCounter host;
    processor.addListener (&host);
    // Id 0 empties the selector; the processor stays on program 0, where the loop left it, and no
    // change is reported.
    selector.setSelectedId (0, juce::sendNotificationSync);
    processor.removeListener (&host);
    EXPECT_EQ (host.parameterChanges, 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

namespace
{
    /** How many pixels of the palette's accent the selector draws left of its arrow. */
    int accentPixelsBesideTheName (const OpenEditor& editor)
    {
        auto& selector = editor.part<ProgramSelector> ("presetBox");
        const auto image = render (selector, suite::Colors::background);
        // Blue over red by more than 0x40 picks out accent shades such as 4a9eff (a difference of
        // 0xb5) and rejects the grey 0a0a0a background; the right 30 pixels are left out.
        return countPixels (image, image.getBounds().withTrimmedRight (30),
                            [] (juce::Colour c) { return c.getBlue() > c.getRed() + 0x40; });
    }
}

TEST_F (EditorFixture, SelectorFollowsProgramsTheHostChoosesFromAnyThread)
{
    const OpenEditor editor (processor);
    const auto& selector = editor.part<ProgramSelector> ("presetBox");

    for (const auto program : { 3, 4, 1 })
    {
        SCOPED_TRACE (program);

        // The host's own thread, as a VST3 host's program parameter arrives.
        std::thread ([&] { processor.setCurrentProgram (program); }).join();

        // The selector follows on the message thread, so the test dispatches messages until it
        // shows the program's id.
        EXPECT_TRUE (dispatchUntil ([&] { return selector.getSelectedId() == program + 1; }));
        EXPECT_EQ (selector.getText(), processor.getProgramName (program));
        // A program that has just been chosen carries no edit mark.
        EXPECT_FALSE (selector.showsEdits());
        expectControlsShowTheParameters (editor);
    }

    // A restored state names its program too.
    juce::MemoryBlock state;
    TorvaluneAudioProcessor other;
    other.setCurrentProgram (2);
    other.getStateInformation (state);
    // Restoring another processor's state, saved on program 2, must rename the selector in the
    // same way.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (dispatchUntil ([&] { return selector.getText() == "Large Hall"; }));
}

TEST_F (EditorFixture, SelectorMarksEditsAndTheProgramsOwnValuesClearTheMark)
{
    processor.setCurrentProgram (2);
    const OpenEditor editor (processor);
    const auto& selector = editor.part<ProgramSelector> ("presetBox");
    ASSERT_FALSE (selector.showsEdits());
    const auto plainAccent = accentPixelsBesideTheName (editor);

    // The edited value, and the value that program 2 gives that parameter.
    struct Edit { const char* id; float edited, programs; };

    // Every value of the program counts, however small the change; Bypass does not.
    for (const auto& edit : { Edit { "damp", 0.77f, 0.15f }, Edit { "room", 0.901f, 0.9f }, Edit { "lowpass", 17999.0f, 18000.0f },
                              Edit { "freeze", 1.0f, 0.0f } })
    {
        SCOPED_TRACE (edit.id);
        // Each edit is made alone; room's 0.901 against the program's 0.9 shows that a change of
        // 0.001 still counts.
        setParameter (processor, edit.id, edit.edited);
        EXPECT_TRUE (dispatchUntil ([&] { return selector.showsEdits(); }));
        EXPECT_EQ (selector.getText(), "Large Hall");
        EXPECT_EQ (processor.getCurrentProgram(), 2);
        // The edit mark adds more than 10 accent pixels beside the name, and restoring the value
        // brings the count back exactly.
        EXPECT_GT (accentPixelsBesideTheName (editor), plainAccent + 10);

        setParameter (processor, edit.id, edit.programs);
        EXPECT_TRUE (dispatchUntil ([&] { return ! selector.showsEdits(); }));
        EXPECT_EQ (accentPixelsBesideTheName (editor), plainAccent);
    }

    setParameter (processor, "bypass", 1.0f);
    // A change that must not mark edits can only be checked by waiting: three refresh periods,
    // which is 300 ms at 10 refreshes a second.
    juce::Thread::sleep (3000 / ProgramSelector::refreshesPerSecond);
    dispatchPendingMessages();
    EXPECT_FALSE (selector.showsEdits());

    // Picking the program again clears edits the way its values do.
    setParameter (processor, "width", 0.5f);
    EXPECT_TRUE (dispatchUntil ([&] { return selector.showsEdits(); }));
    // Switching away and back to program 2 clears the mark at once, without any messages being
    // dispatched.
    editor.part<ProgramSelector> ("presetBox").setSelectedId (1, juce::sendNotificationSync);
    editor.part<ProgramSelector> ("presetBox").setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FALSE (selector.showsEdits());
}

//==============================================================================
TEST_F (EditorFixture, CutOffBoxesShowHertzAndKilohertz)
{
    const OpenEditor editor (processor);

    struct Shown { const char* id; const char* slider; float value; const char* text; };

    for (const auto& shown : { Shown { "highpass", "highPassSlider", 20.0f, "20 Hz" },
                               Shown { "highpass", "highPassSlider", 150.0f, "150 Hz" },
                               Shown { "highpass", "highPassSlider", 1000.0f, "1 kHz" },
                               Shown { "lowpass", "lowPassSlider", 1200.0f, "1.2 kHz" },
                               Shown { "lowpass", "lowPassSlider", 6666.0f, "6.666 kHz" },
                               Shown { "lowpass", "lowPassSlider", 20000.0f, "20 kHz" } })
    {
        setParameter (processor, shown.id, shown.value);
        // The box shows the new value only after the queued messages run.
        dispatchPendingMessages();
        EXPECT_EQ (valueBoxText (editor.part<juce::Slider> (shown.slider)), shown.text) << shown.value;
    }

    // The others keep the parameter's own text.
    EXPECT_EQ (valueBoxText (editor.part<juce::Slider> ("roomSlider")), "0.600");
    EXPECT_EQ (valueBoxText (editor.part<juce::Slider> ("mixSlider")), "0.200");
}

TEST_F (EditorFixture, CutOffBoxesReadWhatUsersType)
{
    const OpenEditor editor (processor);
    auto& lowPass = editor.part<juce::Slider> ("lowPassSlider");

    struct Typed { const char* text; float value; };

    // Each typed over a value of 5000 Hz; text that is no frequency leaves it there.
    for (const auto& typed : { Typed { "1.2k", 1200.0f }, Typed { "1200", 1200.0f }, Typed { "1200 Hz", 1200.0f },
                               Typed { "1.2 kHz", 1200.0f }, Typed { " 12.5KHZ ", 12500.0f }, Typed { "3456.4hz", 3456.0f },
                               Typed { "99k", 20000.0f }, Typed { "10", 1000.0f },
                               Typed { "", 5000.0f }, Typed { "loud", 5000.0f }, Typed { "-300", 5000.0f },
                               Typed { "1.2.3", 5000.0f }, Typed { "k", 5000.0f }, Typed { "12 Hz k", 5000.0f } })
    {
        SCOPED_TRACE (typed.text);
        // Reset before each entry and dispatched, so each typed text starts from a box that shows
        // 5000 Hz.
        setParameter (processor, "lowpass", 5000.0f);
        dispatchPendingMessages();

        // Out-of-range numbers come back as 20000 and 1000 Hz, and 3456.4 comes back as 3456;
        // empty, negative or malformed text leaves 5000.
        typeIntoValueBox (lowPass, typed.text);

        EXPECT_FLOAT_EQ (parameterValue (processor, "lowpass"), typed.value);
        // Afterwards the box shows the stored value in the cut-off format, whatever was typed.
        EXPECT_EQ (valueBoxText (lowPass), torvalune::frequencyToText (typed.value));
    }
}

//==============================================================================
TEST_F (EditorFixture, OpeningAndClosingChangesNothing)
{
    // Program 4 plus three edits, the switches among them, all of which must survive.
    processor.setCurrentProgram (4);
    setParameter (processor, "mix", 0.77f);
    setParameter (processor, "freeze", 1.0f);
    setParameter (processor, "bypass", 1.0f);
    const auto valuesBefore = allParameterValues (processor);

    HostChangeCounter host;
    processor.addListener (&host);

    for (int i = 0; i < 40; ++i)
    {
        const OpenEditor editor (processor);
        ASSERT_EQ (processor.getActiveEditor(), &*editor);

        // Painting every tenth opening exercises drawing without rendering all 40.
        if (i % 10 == 0)
            render (*editor);

        dispatchPendingMessages();
    }

    processor.removeListener (&host);

    // OpenEditor's destructor tells the processor that each editor is gone, so none stays active.
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_EQ (host.parameterChanges, 0);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_EQ (allParameterValues (processor), valuesBefore);
}

TEST_F (EditorFixture, PaintsTheBackgroundAndEveryPart)
{
    // The text pixel counts below need at least one installed typeface.
    ASSERT_FALSE (juce::Font::findAllTypefaceNames().isEmpty()) << "no fonts installed: text would draw nothing";

    const OpenEditor editor (processor);
    const auto image = render (*editor);

    EXPECT_EQ (argbAt (image, 5, 460), 0xff0a0a0au);   // bottom left corner: the editor's own background

    // Each caption and each knob's value box shows text; each knob draws its track.
    const auto isText = [] (juce::Colour c) { return c.getRed() > 0x60 && c.getRed() == c.getBlue(); };
    // Red of exactly 0x20, the accentGlow value, or blue well above red, as the accent shades
    // give.
    const auto isArc = [] (juce::Colour c) { return c.getRed() == 0x20 || c.getBlue() > c.getRed() + 0x40; };

    for (const auto& knob : knobBindings)
    {
        SCOPED_TRACE (knob.slider);
        const auto caption = editor.part (knob.caption).getBounds();
        const auto slider = editor.part (knob.slider).getBounds();

        EXPECT_GT (countPixels (image, caption, isText), 10);
        // The knob's bottom 20 pixels, which hold its value box.
        EXPECT_GT (countPixels (image, slider.withTop (slider.getBottom() - 20), isText), 10);
        // The top 130 pixels, where the track and the value arc are drawn.
        EXPECT_GT (countPixels (image, slider.withHeight (130), isArc), 200);
    }

    // The switches, the preset caption and the selector must each show text too.
    for (const auto* part : { "freezeButton", "bypassButton", "presetLabel", "presetBox" })
        EXPECT_GT (countPixels (image, editor.part (part).getBounds(), isText), 10) << part;
}
