/*
 * Runs the processor's editor in the host's window and keeps it in step with the control ports.
 * Host values arrive as port events, applied at once, and as values run() took, which idle()
 * announces to listeners; both are applied under HostChange, so they are not echoed back. Editor
 * edits are marked in parameterValueChanged and written to the host by the next idle() or gesture
 * end.
 */
#include "Lv2Ui.h"

namespace juce
{
    // The framework's own step of its Linux message loop, which its plug-in wrappers also drive.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace torvalune::lv2
{
    namespace
    {
        // Host calls may come on a thread the framework does not take as its message thread, so
        // each entry point claims it before touching components or listeners.
        void becomeMessageThread()
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }

        void dispatchPendingMessages()
        {
            becomeMessageThread();

            // With true, each call returns false once nothing is pending, so the loop empties the
            // queue without blocking.
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }
        }
    }

    Lv2Ui::Lv2Ui (Lv2Plugin& pluginToUse, LV2UI_Write_Function writeFunction, LV2UI_Controller controllerToUse,
                  void* parentWindow, const LV2UI_Resize* resizeFeature, const LV2UI_Touch* touchFeature)
        : plugin (pluginToUse),
          write (writeFunction),
          controller (controllerToUse),
          resize (resizeFeature),
          touch (touchFeature)
    {
        becomeMessageThread();

        for (size_t i = 0; i < numControls; ++i)
        {
            // Seeded from the current values, so the first idle() notifies nothing the editor
            // already shows.
            hostValuesShown[i] = plugin.hostValue (i);
            plugin.getParameter (i).addListener (this);
        }

        // This becomes the processor's active editor, which instantiateUi checks to refuse a
        // second UI.
        editor.reset (plugin.getProcessor().createEditorIfNeeded());

        setOpaque (true);
        setSize (editor->getWidth(), editor->getHeight());
        addAndMakeVisible (*editor);
        // Embeds the component in the host's window instead of a top-level one.
        addToDesktop (0, parentWindow);
        setVisible (true);

        if (resize != nullptr)
            resize->ui_resize (resize->handle, getWidth(), getHeight());
    }

    Lv2Ui::~Lv2Ui()
    {
        becomeMessageThread();

        for (size_t i = 0; i < numControls; ++i)
            plugin.getParameter (i).removeListener (this);

        // Clears the processor's active editor before deletion, so a later UI can be created.
        plugin.getProcessor().editorBeingDeleted (editor.get());
        editor.reset();
        removeFromDesktop();
    }

    LV2UI_Widget Lv2Ui::getWidget() noexcept
    {
        return reinterpret_cast<LV2UI_Widget> (getWindowHandle());
    }

    void Lv2Ui::portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
    {
        // Only a single plain float for a control port is taken; the audio ports and the enabled
        // switch are ignored.
        if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr
            || port < port::firstControl || port >= port::firstControl + numControls)
            return;

        const auto value = *static_cast<const float*> (buffer);

        if (! std::isfinite (value))
            return;

        becomeMessageThread();

        // The host tells the UI what it holds: the editor shows it at once, before the plug-in's
        // next block takes it from the port.
        auto& parameter = plugin.getParameter (port - port::firstControl);
        // Makes parameterValueChanged skip this change, so it is not written back to the host.
        const Lv2Plugin::HostChange hostChange (plugin);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }

    // Returning 0 tells the host that the UI stays open.
    int Lv2Ui::idle()
    {
        dispatchPendingMessages();
        showValuesFromHost();
        sendEditorChangesToHost();
        return 0;
    }

    void Lv2Ui::showValuesFromHost()
    {
        // run() sets the parameters alone, without the lock that telling their listeners takes; the
        // editor learns of those changes here, on its own thread.
        const Lv2Plugin::HostChange hostChange (plugin);

        for (size_t i = 0; i < numControls; ++i)
        {
            if (const auto fromHost = plugin.hostValue (i); fromHost != hostValuesShown[i])
            {
                hostValuesShown[i] = fromHost;
                auto& parameter = plugin.getParameter (i);
                parameter.sendValueChangedMessageToListeners (parameter.getValue());
            }
        }
    }

    void Lv2Ui::sendEditorChangesToHost()
    {
        for (size_t i = 0; i < numControls; ++i)
        {
            // The exchange reads and clears the flag in one step, so an edit marked on another
            // thread in between waits for the next call instead of being lost.
            if (changedInEditor[i].exchange (false))
            {
                auto& parameter = plugin.getParameter (i);
                const auto value = parameter.convertFrom0to1 (parameter.getValue());
                // Ports hold plain values, so the normalised value is converted back; format 0
                // marks a plain float.
                write (controller, port::firstControl + (uint32_t) i, sizeof (float), 0, &value);
            }
        }
    }

    // Parameters outside the table give an empty result, so their changes never reach the host.
    std::optional<size_t> Lv2Ui::controlIndexOf (int parameterIndex) const
    {
        for (size_t i = 0; i < numControls; ++i)
            if (plugin.getParameter (i).getParameterIndex() == parameterIndex)
                return i;

        return {};
    }

    void Lv2Ui::parameterValueChanged (int parameterIndex, float)
    {
        if (plugin.isApplyingHostChange())
            return;

        if (const auto index = controlIndexOf (parameterIndex))
            changedInEditor[*index] = true;
    }

    void Lv2Ui::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
    {
        const auto index = controlIndexOf (parameterIndex);

        if (touch == nullptr || ! index.has_value())
            return;

        // The host records a touch from the values it receives while the gesture lasts.
        if (! gestureIsStarting)
            sendEditorChangesToHost();

        touch->touch (touch->handle, port::firstControl + (uint32_t) *index, gestureIsStarting);
    }

    int Lv2Ui::hostResized (int width, int height)
    {
        // resized() only moves the editor, so it keeps its own size and paint() fills the rest
        // black.
        setSize (width, height);
        return 0;
    }

    void Lv2Ui::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);
    }

    void Lv2Ui::resized()
    {
        if (editor != nullptr)
            editor->setBounds (editor->getBounds().withPosition (0, 0));
    }
}
