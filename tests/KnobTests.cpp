/*
 * Drives a suite::Knob in an open editor with synthetic mouse and wheel events, then checks both
 * the resulting parameter value and the gesture messages the processor sends its listeners.
 * HostLog listens to one parameter index and records begins, changes and ends, with labels that
 * flag any out-of-place one. Its gestures() folds runs of changes, so a whole drag can be compared
 * against begin, change, end. KnobFixture builds the processor, listener, editor and knob in
 * member order, and sets room to 0.5 before listening so setup is never logged.
 */
#include "EditorTestSupport.h"

#include "suite/Knob.h"

#include <chrono>

using namespace testsupport;

namespace
{
    /** What the host hears of one parameter: gestures and the changes inside them. */
    struct HostLog : public juce::AudioProcessorListener
    {
        explicit HostLog (int indexToWatch) : index (indexToWatch) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override
        {
            // Events for every other parameter index of the processor are ignored.
            if (i == index)
                events.push_back (inGesture ? "change" : "change outside a gesture");
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
        {
            if (i == index)
            {
                // A begin while a gesture is already open is logged under its own label, so a
                // doubled begin makes a comparison fail instead of passing unseen.
                events.push_back (inGesture ? "begin inside a gesture" : "begin");
                inGesture = true;
            }
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override
        {
            if (i == index)
            {
                events.push_back (inGesture ? "end" : "end outside a gesture");
                inGesture = false;
            }
        }

        // Required by the listener interface; processor-wide changes are not part of what these
        // tests check.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        /** The log with each run of changes inside a gesture shown once. */
        std::vector<std::string> gestures() const
        {
            std::vector<std::string> folded;

            // Only plain "change" entries collapse: begin, change, change, change, end folds to
            // begin, change, end. Labelled anomalies such as "change outside a gesture" each stay
            // in the log.
            for (const auto& event : events)
                if (folded.empty() || event != "change" || folded.back() != "change")
                    folded.push_back (event);

            return folded;
        }

        const int index;
        bool inGesture = false;
        std::vector<std::string> events;
    };

    const std::vector<std::string> oneGesture { "begin", "change", "end" };

    // Uses the main mouse source, with the component as both event and originating component. The
    // mouse-down position and time equal the event's own, so each call looks like a fresh press at
    // that spot; clicks is the click count the event reports.
    juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                              int clicks = 1, juce::Time time = juce::Time::getCurrentTime())
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, time, position, time, clicks, false };
    }

    const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto leftButtonAndShift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    class KnobFixture : public ::testing::Test
    {
    protected:
        KnobFixture()
        {
            // 0.5 differs from room's default of 0.6, so a return to the default is visible. It is
            // set before the listener is added, so this setup never appears in host.events.
            setParameter (processor, "room", 0.5f);
            processor.addListener (&host);
        }

        ~KnobFixture() override
        {
            // Runs before the members are destroyed, so the processor drops its pointer to host
            // before host goes away.
            processor.removeListener (&host);
        }

        /** A press at the knob's centre, moves by each offset in turn (up is positive), a release. */
        void drag (std::initializer_list<std::pair<float, juce::ModifierKeys>> upwardMoves)
        {
            juce::Point<float> position (75.0f, 75.0f);
            knob.mouseDown (mouseAt (knob, position, leftButton));

            for (const auto& [pixels, mods] : upwardMoves)
            {
                // Offsets accumulate from the previous position, and screen y grows downward, so
                // an upward move subtracts.
                position.y -= pixels;
                knob.mouseDrag (mouseAt (knob, position, mods));
            }

            knob.mouseUp (mouseAt (knob, position, juce::ModifierKeys()));
        }

        void turnWheel (float amount, juce::ModifierKeys mods, juce::Time time)
        {
            // Vertical delta only; the three flags mark the wheel as not reversed, not smooth and
            // not inertial.
            juce::MouseWheelDetails wheel { 0.0f, amount, false, false, false };
            knob.mouseWheelMove (mouseAt (knob, { 75.0f, 75.0f }, mods, 1, time), wheel);
        }

        float room()    { return parameterValue (processor, "room"); }

        ProcessorWithEditor processor;
        // Declaration order matters. host needs the processor to look up room's index, the editor
        // opens on the processor, and knob refers into the editor.
        HostLog host { parameter (processor, "room").getParameterIndex() };
        OpenEditor editor { processor };
        suite::Knob& knob = editor.part<suite::Knob> ("roomSlider");
    };
}

TEST_F (KnobFixture, EveryKnobIsOne)
{
    // The id is streamed with the failure, so it names the part that did not resolve as a
    // suite::Knob.
    for (const auto* id : { "roomSlider", "dampSlider", "widthSlider", "mixSlider", "highPassSlider", "lowPassSlider" })
        EXPECT_NO_THROW (editor.part<suite::Knob> (id)) << id;
}

TEST_F (KnobFixture, ADragMovesAQuarterOfTheTravelPerSixtyTwoPixelsAsOneGesture)
{
    // With a sensitivity of 250 pixels per full travel, two 25-pixel moves give 50 / 250 = 0.2,
    // taking 0.5 to 0.7. A quarter of the travel is 62.5 pixels.
    ASSERT_EQ (knob.getMouseDragSensitivity(), 250);

    drag ({ { 25.0f, leftButton }, { 25.0f, leftButton } });

    EXPECT_NEAR (room(), 0.7f, 1.0e-6f);
    EXPECT_EQ (host.gestures(), oneGesture);
}

TEST_F (KnobFixture, ShiftMakesADragTenTimesFinerAndCanComeAndGoWithoutAJump)
{
    // With Shift held a full travel takes 2500 pixels, so 50 / 2500 = 0.02 and 0.5 becomes 0.52.
    drag ({ { 50.0f, leftButtonAndShift } });
    EXPECT_NEAR (room(), 0.52f, 1.0e-6f);
    EXPECT_EQ (host.gestures(), oneGesture);

    // Coarse, fine, coarse again in one drag: each stretch adds its own share, and the host sees
    // a single gesture.
    host.events.clear();
    drag ({ { 20.0f, leftButton }, { 50.0f, leftButtonAndShift }, { 20.0f, leftButton } });
    // The stretches add 20 / 250 = 0.08, then 50 / 2500 = 0.02, then 0.08 again. Each continues
    // from where the last left off, so toggling Shift never jumps the value.
    EXPECT_NEAR (room(), 0.52f + 0.08f + 0.02f + 0.08f, 1.0e-6f);
    EXPECT_EQ (host.gestures(), oneGesture);

    // Down as finely, to the end of the travel and no further.
    host.events.clear();
    // 7000 pixels down at 2500 per travel would be 2.8 travels below 0.7; the value stops at
    // exactly 0.0, and the gesture still closes once.
    drag ({ { -2000.0f, leftButtonAndShift }, { -5000.0f, leftButtonAndShift } });
    EXPECT_EQ (room(), 0.0f);
    EXPECT_EQ (host.gestures(), oneGesture);
}

TEST_F (KnobFixture, AClickThatChangesNothingOrARightClickTellsTheHostNothing)
{
    // A bare press and release, then a drag of zero pixels: neither changes room, so neither may
    // begin a gesture.
    drag ({});
    drag ({ { 0.0f, leftButton } });

    // Nor does the right button, with or without a drag: the knobs have no menu.
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    knob.mouseDown (mouseAt (knob, { 75.0f, 75.0f }, rightButton));
    knob.mouseDrag (mouseAt (knob, { 75.0f, 25.0f }, rightButton));
    knob.mouseUp (mouseAt (knob, { 75.0f, 25.0f }, juce::ModifierKeys()));

    EXPECT_EQ (room(), 0.5f);
    EXPECT_TRUE (host.events.empty()) << ::testing::PrintToString (host.events);
}

TEST_F (KnobFixture, DoubleClickOrAltClickReturnsToTheDefaultAsOneGesture)
{
    const auto press = [this] (juce::ModifierKeys mods, int clicks)
    {
        knob.mouseDown (mouseAt (knob, { 75.0f, 75.0f }, mods, clicks));

        // Only the second press of a double-click is followed by mouseDoubleClick.
        if (clicks == 2)
            knob.mouseDoubleClick (mouseAt (knob, { 75.0f, 75.0f }, mods, clicks));

        knob.mouseUp (mouseAt (knob, { 75.0f, 75.0f }, juce::ModifierKeys(), clicks));
    };

    // The framework delivers a double-click as a press, a release, a second press, the
    // double-click itself and a release.
    press (leftButton, 1);
    // From 0.5 the double-click returns room to its default of 0.6 within one gesture.
    press (leftButton, 2);
    EXPECT_FLOAT_EQ (room(), 0.6f);
    EXPECT_EQ (host.gestures(), oneGesture);

    setParameter (processor, "room", 0.25f);
    host.events.clear();
    // Alt with the left button does the same from a single click, here starting at 0.25.
    press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), 1);
    EXPECT_FLOAT_EQ (room(), 0.6f);
    EXPECT_EQ (host.gestures(), oneGesture);

    // Already there: nothing to tell.
    host.events.clear();
    // Room is already at 0.6, so the whole double-click sequence must not begin any gesture.
    press (leftButton, 1);
    press (leftButton, 2);
    EXPECT_TRUE (host.events.empty());
}

TEST_F (KnobFixture, WheelTurnsInARowAreOneGestureAndShiftMakesThemFiner)
{
    const auto start = juce::Time::getCurrentTime();

    // Turns 20 ms apart form one run. Each 0.1 adds 0.1 × 0.15 = 0.015, so three give 0.545, and
    // the log ends on change because the gesture is still open.
    for (int turn = 0; turn < 3; ++turn)
        turnWheel (0.1f, juce::ModifierKeys(), start + juce::RelativeTime::milliseconds (turn * 20));

    // The framework's own wheel step, 15 % of the travel per unit of movement.
    EXPECT_NEAR (room(), 0.5f + 3 * 0.015f, 1.0e-6f);
    EXPECT_EQ (host.gestures(), (std::vector<std::string> { "begin", "change" }));

    // A repeated event changes nothing.
    turnWheel (0.1f, juce::ModifierKeys(), start + juce::RelativeTime::milliseconds (40));
    EXPECT_NEAR (room(), 0.545f, 1.0e-6f);

    // Once the wheel rests the gesture ends.
    EXPECT_TRUE (dispatchUntil ([&] { return ! host.inGesture; }));
    EXPECT_EQ (host.gestures(), oneGesture);

    host.events.clear();
    // Five seconds later a new run starts. With Shift, -1.0 moves a tenth of the plain step, 1.0 ×
    // 0.15 / 10 = 0.015, taking 0.545 to 0.53.
    turnWheel (-1.0f, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), start + juce::RelativeTime::seconds (5));
    EXPECT_NEAR (room(), 0.545f - 0.015f, 1.0e-6f);
}

TEST (KnobInAClosingEditor, EndsTheGestureTheWheelLeftOpen)
{
    ProcessorWithEditor processor;
    HostLog host { parameter (processor, "mix").getParameterIndex() };
    // The listener is added before the editor opens and removed only after it closes, so a gesture
    // end sent during teardown is still logged.
    processor.addListener (&host);

    {
        const OpenEditor editor (processor);
        auto& knob = editor.part<suite::Knob> ("mixSlider");
        const auto centre = juce::Point<float> (75.0f, 75.0f);
        // One turn leaves a gesture open until the wheel rests; the editor is destroyed at the
        // closing brace while that gesture is still open.
        knob.mouseWheelMove (mouseAt (knob, centre, juce::ModifierKeys()), { 0.0f, 0.5f, false, false, false });
        EXPECT_TRUE (host.inGesture);
    }

    processor.removeListener (&host);
    EXPECT_EQ (host.gestures(), oneGesture);
}
