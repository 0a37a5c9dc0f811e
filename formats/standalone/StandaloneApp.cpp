/*
 * Runs the plug-in as an application: one StandaloneWindow owns the framework's
 * StandalonePluginHolder, which holds the processor, its devices and its saved state.
 * WindowContent shows the editor, with MutedInputBar above it whenever the holder's mute-input
 * value is true. The bar's button and the window's Options menu both lead to showAudioSettings.
 * Window position and plug-in state go into the user-settings PropertySet owned by StandaloneApp,
 * which saves it to disk only after the window is gone.
 */
#include "AudioSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The standalone application: the framework's plug-in holder (the processor, its audio devices
// and its settings file) in a window of our own, whose every way to the audio settings opens ours.
// The framework's window opens its own settings from two places, the Options menu and the bar
// that says the input is muted, and those list MIDI inputs for a plug-in that takes no MIDI.
namespace
{
    /** The bar above the editor while the input is muted, with the way to unmute it. */
    class MutedInputBar final : public juce::Component
    {
    public:
        // Reserved above the editor in resized and added to the content height in valueChanged.
        static constexpr int height = 30;

        // The callback is the window's showAudioSettings, so the bar needs no reference to the
        // window.
        explicit MutedInputBar (std::function<void()> openSettings)
        {
            setOpaque (true);
            message.setColour (juce::Label::textColourId, juce::Colours::black);
            settingsButton.onClick = std::move (openSettings);
            addAndMakeVisible (message);
            addAndMakeVisible (settingsButton);
        }

        void paint (juce::Graphics& g) override
        {
            auto area = getLocalBounds();
            g.setColour (juce::Colours::darkgoldenrod);
            // A one-pixel dark line along the bottom edges the bar; the rest is filled pale.
            g.fillRect (area.removeFromBottom (1));
            g.setColour (juce::Colours::lightgoldenrodyellow);
            g.fillRect (area);
        }

        void resized() override
        {
            // The button keeps a fixed 80 pixels on the right, and the message takes the rest.
            auto area = getLocalBounds().reduced (5);
            settingsButton.setBounds (area.removeFromRight (80));
            message.setBounds (area);
        }

    private:
        juce::Label message { {}, "Audio input is muted to avoid a feedback loop" };
        juce::TextButton settingsButton { "Settings..." };
    };

    /** The window's content: the plug-in's editor, under the bar while the input is muted. */
    class WindowContent final : public juce::Component,
                                private juce::Value::Listener
    {
    public:
        // The editor comes from createEditorIfNeeded, and the destructor hands it back through
        // editorBeingDeleted.
        WindowContent (juce::StandalonePluginHolder& holderToUse, std::function<void()> openSettings)
            : holder (holderToUse),
              bar (std::move (openSettings)),
              editor (holder.processor->createEditorIfNeeded())
        {
            addAndMakeVisible (*editor);
            // Added hidden; the valueChanged call below decides whether it shows.
            addChildComponent (bar);

            // Referring to the holder's value means a change from the settings dialog reaches this
            // listener. The direct call then sets the bar and the size for the current value.
            muted.referTo (holder.getMuteInputValue());
            muted.addListener (this);
            valueChanged (muted);
        }

        ~WindowContent() override
        {
            // Tells the processor before the unique_ptr member deletes the editor.
            holder.processor->editorBeingDeleted (editor.get());
        }

        void resized() override
        {
            auto area = getLocalBounds();

            if (bar.isVisible())
                bar.setBounds (area.removeFromTop (MutedInputBar::height));

            // The editor keeps its own size and is only moved below the bar.
            editor->setTopLeftPosition (area.getTopLeft());
        }

    private:
        void valueChanged (juce::Value&) override
        {
            const auto showBar = (bool) muted.getValue();
            bar.setVisible (showBar);
            // The content's size is derived from the editor's; the window was given this content
            // to resize with, so it follows.
            setSize (editor->getWidth(), editor->getHeight() + (showBar ? MutedInputBar::height : 0));
            resized();
        }

        juce::StandalonePluginHolder& holder;
        juce::Value muted;
        MutedInputBar bar;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    class StandaloneWindow final : public juce::DocumentWindow
    {
    public:
        // The holder is passed false so that it does not take ownership of the settings. It is
        // declared after settings, so it is built after it.
        StandaloneWindow (const juce::String& title, juce::PropertySet& settingsToUse)
            : juce::DocumentWindow (title, backgroundColour(), minimiseButton | closeButton),
              settings (settingsToUse),
              holder (&settings, false)
        {
            // False keeps the title-bar buttons on the right, leaving the left corner for Options.
            setTitleBarButtonsRequired (minimiseButton | closeButton, false);
            // Added to the window itself rather than to the content, so it sits in the title bar.
            Component::addAndMakeVisible (optionsButton);
            optionsButton.setTriggeredOnMouseDown (true);
            optionsButton.onClick = [this] { showMenu(); };

            // The content must exist first, so that getBounds below already has the editor's size.
            showEditor();

            // Where it was at the last exit, if that is still on a screen; centred otherwise.
            const auto& displays = juce::Desktop::getInstance().getDisplays();
            // With no saved position, the point is (-1, -1), and the window is centred unless a
            // display's user area contains it.
            const juce::Point<int> lastPosition { settings.getIntValue ("windowX", -1), settings.getIntValue ("windowY", -1) };
            const auto lastBounds = getBounds().withPosition (lastPosition);

            if (const auto* display = displays.getDisplayForPoint (lastPosition); display != nullptr && display->userArea.contains (lastBounds))
                setBounds (lastBounds);
            else
                centreWithSize (getWidth(), getHeight());
        }

        ~StandaloneWindow() override
        {
            // Stored in the settings here; StandaloneApp::shutdown writes them to disk after this
            // destructor.
            settings.setValue ("windowX", getX());
            settings.setValue ("windowY", getY());

            // Audio stops before the editor goes; clearing the content deletes WindowContent while
            // the holder it refers to still exists.
            holder.stopPlaying();
            clearContentComponent();
        }

        void savePluginState()
        {
            holder.savePluginState();
        }

        void closeButtonPressed() override
        {
            // Closing the window quits the application, after first saving the plug-in's state.
            savePluginState();
            juce::JUCEApplicationBase::quit();
        }

        void resized() override
        {
            juce::DocumentWindow::resized();
            // Sits in the left corner of the title bar, 8 pixels shorter than the bar.
            optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
        }

    private:
        static juce::Colour backgroundColour()
        {
            return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        }

        void showEditor()
        {
            // Each call makes a new editor, and setContentOwned deletes the previous content.
            setContentOwned (new WindowContent (holder, [this] { showAudioSettings(); }), true);
        }

        void showMenu()
        {
            enum { audioSettings = 1, saveState, loadState, resetState };

            juce::PopupMenu menu;
            menu.addItem (audioSettings, "Audio Settings...");
            menu.addSeparator();
            menu.addItem (saveState, "Save current state...");
            menu.addItem (loadState, "Load a saved state...");
            menu.addSeparator();
            menu.addItem (resetState, "Reset to default state");

            // The menu returns after this method does, and the SafePointer becomes null if the
            // window is deleted first.
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton),
                                [safeThis = SafePointer<StandaloneWindow> (this)] (int result)
                                {
                                    if (safeThis == nullptr)
                                        return;

                                    switch (result)
                                    {
                                        case audioSettings: safeThis->showAudioSettings(); break;
                                        case saveState:     safeThis->holder.askUserToSaveState(); break;
                                        case loadState:     safeThis->holder.askUserToLoadState(); break;
                                        case resetState:    safeThis->resetToDefaultState(); break;
                                        // Dismissing the menu gives 0.
                                        default:            break;
                                    }
                                });
        }

        void showAudioSettings()
        {
            // The main bus's channel counts cap how many channels the selector offers.
            auto& processor = *holder.processor;

            juce::DialogWindow::LaunchOptions options;
            // The dialog owns its content. The mute value is the same one the bar listens to, so
            // the switch shows or hides the bar at once.
            options.content.setOwned (new torvalune::AudioSettings (holder.deviceManager,
                                                                    processor.getMainBusNumInputChannels(),
                                                                    processor.getMainBusNumOutputChannels(),
                                                                    holder.getMuteInputValue()));
            options.dialogTitle = "Audio Settings";
            options.dialogBackgroundColour = backgroundColour();
            options.escapeKeyTriggersCloseButton = true;
            options.useNativeTitleBar = true;
            options.resizable = false;
            // Launched modally but without blocking; systemRequestedQuit closes it through the
            // modal component manager.
            options.launchAsync();
        }

        void resetToDefaultState()
        {
            // The editor is removed before the plug-in is deleted, because the editor is bound to
            // that processor. The saved state is removed before createPlugin so that the new
            // instance starts from its defaults.
            holder.stopPlaying();
            clearContentComponent();
            holder.deletePlugin();
            settings.removeValue ("filterState");
            holder.createPlugin();
            showEditor();
            holder.startPlaying();
        }

        // The application's user settings; StandaloneApp owns and outlives them.
        juce::PropertySet& settings;
        juce::StandalonePluginHolder holder;
        juce::TextButton optionsButton { "Options" };
    };

    /** One window; the devices, the muted input, the plug-in's state and the window's place are
        kept in ~/.config/Torvalune.settings. */
    class StandaloneApp final : public juce::JUCEApplication
    {
    public:
        StandaloneApp()
        {
            juce::PropertiesFile::Options options;
            options.applicationName = getApplicationName();
            options.filenameSuffix = ".settings";
            options.folderName = "~/.config";
            // The file is named after the application, with the suffix, in ~/.config.
            properties.setStorageParameters (options);
        }

        const juce::String getApplicationName() override              { return JucePlugin_Name; }
        const juce::String getApplicationVersion() override           { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override                    { return true; }
        // Each launch is an independent instance, and a second launch leaves the first alone.
        void anotherInstanceStarted (const juce::String&) override    {}

        void initialise (const juce::String&) override
        {
            window = std::make_unique<StandaloneWindow> (getApplicationName(), *properties.getUserSettings());
            window->setVisible (true);
        }

        void shutdown() override
        {
            // Deleting the window first lets its destructor record its position before the file is
            // saved.
            window = nullptr;
            properties.saveIfNeeded();
        }

        void systemRequestedQuit() override
        {
            // The state is saved before any dialog closes or the application quits.
            if (window != nullptr)
                window->savePluginState();

            // A dialog still open closes first; the request comes back once it has.
            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
                juce::Timer::callAfterDelay (100, [] { juce::JUCEApplicationBase::getInstance()->systemRequestedQuit(); });
            else
                quit();
        }

    private:
        juce::ApplicationProperties properties;
        // Null before initialise and after shutdown.
        std::unique_ptr<StandaloneWindow> window;
    };
}

// The framework's entry point creates the application through this.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
