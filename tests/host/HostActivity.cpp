/*
 * Runs the host's message loop for a fixed 100 ms, and opens a plug-in editor as a titled desktop
 * window, pumping that loop once it is shown.
 */
#include "HostActivity.h"

namespace hosttest
{
    void runHostMessageLoop()
    {
        // Several ticks of the host's 60 Hz parameter timer.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    HostedEditorWindow::HostedEditorWindow (juce::AudioPluginInstance& instance)
        : editor (instance.createEditorIfNeeded())
    {
        // A plug-in without an editor leaves the window empty, and callers check get() for null.
        if (editor != nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            runHostMessageLoop();
        }
    }
}
