#pragma once

struct _XDisplay;

namespace hosttest
{
    /** JUCE only looks up, never creates, the atoms through which it speaks to a window manager,
        and X refuses a window property named by a missing atom. On a bare X server, such as
        xvfb-run's, no window manager has created them; this creates them in its place, and does
        nothing when there is no display. It holds its connection open for its lifetime, because
        an X server that loses its last client resets and forgets every atom created since. */
    class WindowManagerAtoms
    {
    public:
        WindowManagerAtoms();
        ~WindowManagerAtoms();

        WindowManagerAtoms (const WindowManagerAtoms&) = delete;
        WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

    private:
        _XDisplay* display = nullptr;
    };
}
