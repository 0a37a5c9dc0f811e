#include "HostActivity.h"
#include "HostTestSupport.h"

using namespace hosttest;

namespace
{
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
