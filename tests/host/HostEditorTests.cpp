/*
 * Opens bundle editors through the host the way a user does, repeatedly, and checks their window
 * and size. A final test checks that an open LV2 editor does not echo host-set values back over
 * later ones. Every test needs a display, which the shared fixture's SetUp asserts before the
 * bundle is loaded.
 */
#include "HostActivity.h"
#include "HostStateEnvelope.h"
#include "HostTestSupport.h"

using namespace hosttest;

namespace
{
    // Opening more than once catches editors that only fail on a second creation after the first
    // was destroyed.
    constexpr auto timesToOpen = 3;

    class HostVst3Editor : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Without a primary display the desktop window cannot be created, so the test stops
            // here with a hint instead of failing later inside the editor.
            ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
                << "no display: run the editor tests under xvfb-run";
        }
    };

    // Inherits only the display check; the separate name keeps LV2 editor tests apart in reports.
    class HostLv2Editor : public HostVst3Editor {};
}

TEST_F (HostVst3Editor, OpensAndClosesRepeatedly)
{
    const auto instance = loadBuiltBundle (Format::vst3);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    for (int i = 0; i < timesToOpen; ++i)
    {
        // Scoped to one iteration, so each pass destroys the editor before the next one opens it.
        const HostedEditorWindow window (*instance);
        ASSERT_NE (window.get(), nullptr) << "opening " << i + 1;
        EXPECT_TRUE (window.get()->isOnDesktop());
    }

    // Once the last window is gone, the processor must hold no editor.
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
}

TEST_F (HostVst3Editor, Is820By465Pixels)
{
    const auto instance = loadBuiltBundle (Format::vst3);
    ASSERT_NE (instance, nullptr);

    for (int i = 0; i < timesToOpen; ++i)
    {
        const HostedEditorWindow window (*instance);
        ASSERT_NE (window.get(), nullptr);
        EXPECT_EQ (window.get()->getWidth(), 820) << "opening " << i + 1;
        EXPECT_EQ (window.get()->getHeight(), 465) << "opening " << i + 1;
    }
}

TEST_F (HostLv2Editor, OpensAndClosesRepeatedlyAt820By465Pixels)
{
    const auto instance = loadBuiltBundle (Format::lv2);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    for (int i = 0; i < timesToOpen; ++i)
    {
        const HostedEditorWindow window (*instance);
        ASSERT_NE (window.get(), nullptr) << "opening " << i + 1;
        EXPECT_TRUE (window.get()->isOnDesktop());
        EXPECT_EQ (window.get()->getWidth(), 820) << "opening " << i + 1;
        EXPECT_EQ (window.get()->getHeight(), 465) << "opening " << i + 1;
    }

    EXPECT_EQ (instance->getActiveEditor(), nullptr);
}

TEST_F (HostLv2Editor, HostValuesStandWhileTheEditorIsOpen)
{
    // The editor sends the host only what changes in it: values the host sets, which reach it
    // through the plug-in, must not come back as writes that undo later ones.
    const auto instance = loadBuiltBundle (Format::lv2);
    ASSERT_NE (instance, nullptr);
    const HostedEditorWindow window (*instance);
    ASSERT_NE (window.get(), nullptr);

    // Ends on 0.5 after 0.75, so a stale echo of an earlier value would show as a mismatch.
    for (const auto* text : { "0.25", "0.75", "0.5" })
    {
        auto* mix = findParameter (*instance, "Dry/Wet");
        mix->setValueNotifyingHost (mix->getValueForText (text));
        // Delivers the host's change, runs the loop so the open editor reacts, then runs a second
        // block so anything the editor wrote back reaches the plug-in before checking.
        settle (*instance);
        runHostMessageLoop();
        settle (*instance);

        EXPECT_EQ (mix->getCurrentValueAsText(), text);
        // Checks the value the plug-in itself holds under the identifier "mix", not only the
        // host's text.
        EXPECT_FLOAT_EQ (heldParameterValues (Format::lv2, *instance).at ("mix"), juce::String (text).getFloatValue());
    }
}
