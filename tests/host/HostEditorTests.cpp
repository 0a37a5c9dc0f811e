#include "HostTestSupport.h"

using namespace hosttest;

namespace
{
    /** Opens the bundle's editor in a window of its own, as a host does, and closes it again. */
    class HostedEditorWindow
    {
    public:
        explicit HostedEditorWindow (juce::AudioPluginInstance& instance)
            : editor (instance.createEditorIfNeeded())
        {
            if (editor != nullptr)
            {
                editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
                editor->setVisible (true);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            }
        }

        juce::AudioProcessorEditor* get() const    { return editor.get(); }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    constexpr auto timesToOpen = 3;

    class HostVst3Editor : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
                << "no display: run the editor tests under xvfb-run";
        }
    };
}

TEST_F (HostVst3Editor, OpensAndClosesRepeatedly)
{
    const auto instance = loadBuiltBundle (Format::vst3);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    for (int i = 0; i < timesToOpen; ++i)
    {
        const HostedEditorWindow window (*instance);
        ASSERT_NE (window.get(), nullptr) << "opening " << i + 1;
        EXPECT_TRUE (window.get()->isOnDesktop());
    }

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
