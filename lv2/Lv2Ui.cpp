/*
 * Hosts the processor's own editor in an LV2 host's window and keeps its parameters and the host's
 * control ports in step. valuesInHost holds, for each control, the normalised value the host is
 * known to hold: portEvent and the plug-in's hostValue bring host changes into it, and idle drains
 * the framework's messages and then writes back each parameter that differs from it. The
 * constructor, destructor, portEvent and idle first make the calling thread the framework's
 * message thread. Gesture starts and ends go to the host's touch feature when the host offers one.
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
        void becomeMessageThread()
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }

        void dispatchPendingMessages()
        {
            becomeMessageThread();

            // With returnIfNoPendingMessages true, a call returns false instead of waiting once
            // the queue is empty, which ends the loop.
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
            // Starting from the host's values means idle sends only the controls whose parameter
            // differs from them.
            valuesInHost[i] = plugin.hostValue (i);
            plugin.getParameter (i).addListener (this);
        }

        // editor owns what createEditorIfNeeded returns, which is why the destructor tells the
        // processor before resetting it.
        editor.reset (plugin.getProcessor().createEditorIfNeeded());

        setOpaque (true);
        setSize (editor->getWidth(), editor->getHeight());
        addAndMakeVisible (*editor);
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
        // Only a plain float for one of this plug-in's control ports is taken; format 0 is LV2's
        // float protocol.
        if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr
            || port < port::firstControl || port >= port::firstControl + numControls)
            return;

        const auto value = *static_cast<const float*> (buffer);

        if (! std::isfinite (value))
            return;

        becomeMessageThread();

        const auto index = port - port::firstControl;
        auto& parameter = plugin.getParameter (index);
        // Stored normalised, in the form getValue returns, so once the parameter is set,
        // exchangeValuesWithHost finds no difference and writes nothing back.
        valuesInHost[index] = parameter.convertTo0to1 (value);

        if (parameter.getValue() != valuesInHost[index])
            parameter.setValueNotifyingHost (valuesInHost[index]);
    }

    // Returning 0 keeps the UI open under the LV2 idle interface.
    int Lv2Ui::idle()
    {
        dispatchPendingMessages();
        exchangeValuesWithHost();
        return 0;
    }

    void Lv2Ui::exchangeValuesWithHost()
    {
        for (size_t i = 0; i < numControls; ++i)
        {
            auto& parameter = plugin.getParameter (i);

            // A value the plug-in took from its port reaches the editor here, on this thread,
            // where telling the parameter's listeners is allowed.
            if (const auto fromHost = plugin.hostValue (i); fromHost != valuesInHost[i])
            {
                valuesInHost[i] = fromHost;

                // When the parameter doesn't yet hold the host's value, no listener is told here,
                // and the check below sends the parameter's own value to the host instead.
                if (parameter.getValue() == fromHost)
                    parameter.sendValueChangedMessageToListeners (fromHost);
            }

            // Anything else that differs from the host was changed here: in the editor, or by a
            // program it selected.
            if (parameter.getValue() != valuesInHost[i])
                sendToHost (i);
        }
    }

    // valuesInHost is updated before the write, so the next exchange sees this control as settled.
    void Lv2Ui::sendToHost (size_t index)
    {
        auto& parameter = plugin.getParameter (index);
        valuesInHost[index] = parameter.getValue();
        const auto value = parameter.convertFrom0to1 (valuesInHost[index]);
        write (controller, port::firstControl + (uint32_t) index, sizeof (float), 0, &value);
    }

    void Lv2Ui::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
    {
        if (touch == nullptr)
            return;

        for (size_t i = 0; i < numControls; ++i)
        {
            // Matched by the parameter's own index, which need not equal the control's position i.
            if (plugin.getParameter (i).getParameterIndex() == parameterIndex)
            {
                // The host records a touch from the value it holds when the gesture starts.
                if (! gestureIsStarting)
                    exchangeValuesWithHost();

                touch->touch (touch->handle, port::firstControl + (uint32_t) i, gestureIsStarting);
            }
        }
    }

    // Returns 0, which means success under the LV2 resize interface.
    int Lv2Ui::hostResized (int width, int height)
    {
        setSize (width, height);
        return 0;
    }

    void Lv2Ui::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);
    }

    void Lv2Ui::resized()
    {
        // The editor keeps its own size and sits at the top left; the black fill shows wherever
        // the window is larger.
        if (editor != nullptr)
            editor->setBounds (editor->getBounds().withPosition (0, 0));
    }
}
