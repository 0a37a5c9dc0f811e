/*
 * Opens its own X connection and creates the window-manager atoms that JUCE only looks up. Passing
 * False to XInternAtom creates any atom that does not exist. The destructor closes the connection
 * again.
 */
#include "WindowManagerAtoms.h"

// Kept apart from JUCE's headers: Xlib's macros collide with JUCE's names.
#include <X11/Xlib.h>

#include <initializer_list>

namespace hosttest
{
    WindowManagerAtoms::WindowManagerAtoms()
        : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        // Ten atoms; any that already exist are left as they are.
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, name, False);

        XFlush (display);
    }

    WindowManagerAtoms::~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
}
