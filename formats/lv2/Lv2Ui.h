#pragma once

#include "JuceSession.h"
#include "Lv2Plugin.h"

#include <lv2/ui/ui.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace torvalune::lv2
{
    /** The plug-in's own editor as an LV2 X11 UI, embedded in the window the host gives it.

        The host's UI thread drives the framework's messages through the idle interface: that
        thread is the framework's message thread while a UI is open. The editor reaches the
        processor directly (instance access); everything it changes goes to the host as a port
        write, and the values the host writes come back as port events, so host and editor never
        show different values. */
    class Lv2Ui final : private juce::Component,
                        private juce::AudioProcessorParameter::Listener
    {
    public:
        Lv2Ui (Lv2Plugin&, LV2UI_Write_Function, LV2UI_Controller, void* parentWindow,
               const LV2UI_Resize* resize, const LV2UI_Touch* touch);
        ~Lv2Ui() override;

        LV2UI_Widget getWidget() noexcept;

        void portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer);
        int idle();
        int hostResized (int width, int height);

    private:
        void paint (juce::Graphics&) override;
        void resized() override;

        void parameterValueChanged (int parameterIndex, float) override;
        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

        std::optional<size_t> controlIndexOf (int parameterIndex) const;
        void showValuesFromHost();
        void sendEditorChangesToHost();

        // The framework first, so that it outlives the editor.
        JuceSession session;

        Lv2Plugin& plugin;
        const LV2UI_Write_Function write;
        const LV2UI_Controller controller;
        const LV2UI_Resize* const resize;
        const LV2UI_Touch* const touch;

        // The value that run() last took from each port, as the editor was last told it.
        std::array<float, numControls> hostValuesShown;

        // Set where the editor (or a program it selected) changed a parameter; possibly on another thread.
        std::array<std::atomic<bool>, numControls> changedInEditor {};

        std::unique_ptr<juce::AudioProcessorEditor> editor;

        JUCE_DECLARE_NON_COPYABLE (Lv2Ui)
    };
}
