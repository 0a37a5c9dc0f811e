#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hosttest
{
    /** Lets the host's message loop run for a moment, as it does between two things a user does.
        JUCE's VST3 host passes a change that a plug-in reports from a thread other than the host's
        own back to the plug-in's edit controller on a timer of that loop. */
    void runHostMessageLoop();

    /** Opens the bundle's editor in a window of its own, as a host does, and closes it again. */
    class HostedEditorWindow
    {
    public:
        explicit HostedEditorWindow (juce::AudioPluginInstance& instance);

        juce::AudioProcessorEditor* get() const    { return editor.get(); }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
}
