#include "Lv2TestHost.h"
#include "WindowManagerAtoms.h"

#include "NoiseSignal.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

using namespace lv2test;

namespace
{
    /** What the UI sent the host. */
    struct HostSide
    {
        std::vector<std::pair<uint32_t, float>> writes;
        std::vector<std::pair<int, int>> sizes;
    };

    /** The plug-in's UI embedded in a window of ours, as a host shows it. */
    class OpenUi
    {
    public:
        OpenUi (const Library& library, Instance& instance, Display* display)
            : descriptor (library.ui()),
              parent (XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 100, 100, 0, 0, 0)),
              xDisplay (display)
        {
            XFlush (display);

            resize.handle = &host;
            resize.ui_resize = [] (LV2UI_Feature_Handle self, int width, int height)
            {
                static_cast<HostSide*> (self)->sizes.push_back ({ width, height });
                return 0;
            };

            const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
            const LV2_Feature accessFeature { LV2_INSTANCE_ACCESS_URI, instance.getHandle() };
            const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
            const LV2_Feature mapFeature { LV2_URID__map, instance.getMap().feature() };
            const LV2_Feature* features[] { &parentFeature, &accessFeature, &resizeFeature, &mapFeature, nullptr };

            const auto write = [] (LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
            {
                if (protocol == 0 && size == sizeof (float))
                    static_cast<HostSide*> (self)->writes.push_back ({ port, *static_cast<const float*> (buffer) });
            };

            if (descriptor != nullptr)
                handle = descriptor->instantiate (descriptor, JucePlugin_LV2URI, TORVALUNE_LV2_BUNDLE "/", write, &host, &widget, features);
        }

        ~OpenUi()
        {
            if (handle != nullptr)
                descriptor->cleanup (handle);

            XDestroyWindow (xDisplay, parent);
            XFlush (xDisplay);
        }

        bool isOpen() const    { return handle != nullptr && widget != nullptr; }

        /** Shows the host's window, with the editor in it, at the top left of the screen. */
        void show()
        {
            XResizeWindow (xDisplay, parent, 820, 465);
            XMapWindow (xDisplay, parent);
            XFlush (xDisplay);
        }

        void idle()
        {
            const auto* idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
            ASSERT_NE (idleInterface, nullptr);
            EXPECT_EQ (idleInterface->idle (handle), 0);
        }

        void portEvent (uint32_t port, float value)
        {
            descriptor->port_event (handle, port, sizeof (float), 0, &value);
        }

        HostSide host;

    private:
        const LV2UI_Descriptor* descriptor;
        Window parent;
        Display* xDisplay;
        LV2UI_Resize resize {};
        LV2UI_Handle handle = nullptr;
        LV2UI_Widget widget = nullptr;
    };

    uint32_t portOf (const std::string& symbol)
    {
        const auto symbols = controlSymbols();
        return firstControlPort + (uint32_t) std::distance (symbols.begin(), std::find (symbols.begin(), symbols.end(), symbol));
    }
}

TEST (Lv2Ui, OpensIdlesFollowsTheHostAndClosesLeavingNoThread)
{
    const hosttest::WindowManagerAtoms windowManagerAtoms;
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no display: run the UI tests under xvfb-run";

    const auto threadsBefore = countThreads();
    auto buffer = testsupport::makeNoise (2, 512);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("opening " + std::to_string (round + 1));
        const Library library;
        Instance instance (library, 48000.0);
        OpenUi ui (library, instance, display);
        ASSERT_TRUE (ui.isOpen());

        // The host learns the editor's size when it opens.
        ASSERT_FALSE (ui.host.sizes.empty());
        EXPECT_EQ (ui.host.sizes.back(), std::make_pair (820, 465));

        // Values the host sets, through port events and through the ports the plug-in reads, and the
        // programs it restores move the editor; none of them comes back to the host as a write of the
        // editor's, which would undo what the host did.
        for (int step = 0; step < 20; ++step)
        {
            const auto mix = 0.05f * (float) step;
            ui.portEvent (portOf ("mix"), mix);
            instance.set ("mix", mix);
            instance.set ("highpass", 100.0f + (float) step);
            instance.process (buffer, 512);

            const int32_t program = step % 5;
            ASSERT_EQ (instance.restoreProgram (&program, sizeof (program), LV2_ATOM__Int), LV2_STATE_SUCCESS);

            ui.idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        EXPECT_TRUE (ui.host.writes.empty()) << ui.host.writes.size() << " writes, the first to port " << ui.host.writes.front().first;

        // The editor runs on timers: the framework's timer thread is running now.
        EXPECT_GT (countThreads(), threadsBefore);
    }

    XCloseDisplay (display);

    // Every thread the framework started for the editor ended with the last instance.
    EXPECT_EQ (countThreads(), threadsBefore);
}

TEST (Lv2Ui, AClickInTheEditorReachesTheHostAsAPortWrite)
{
    const hosttest::WindowManagerAtoms windowManagerAtoms;
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no display: run the UI tests under xvfb-run";

    {
        const Library library;
        Instance instance (library, 48000.0);
        OpenUi ui (library, instance, display);
        ASSERT_TRUE (ui.isOpen());
        ui.show();

        const auto idleFor = [&] (int times)
        {
            for (int i = 0; i < times; ++i)
            {
                ui.idle();
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        };

        idleFor (30);

        // The FREEZE switch's caption, in the editor's left column.
        XTestFakeMotionEvent (display, -1, 80, 354, 0);
        XTestFakeButtonEvent (display, 1, True, 0);
        XTestFakeButtonEvent (display, 1, False, 0);
        XFlush (display);
        idleFor (30);

        ASSERT_EQ (ui.host.writes.size(), 1u);
        EXPECT_EQ (ui.host.writes.front(), std::make_pair (portOf ("freeze"), 1.0f));
    }

    XCloseDisplay (display);
}
