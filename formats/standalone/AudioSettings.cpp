#include "AudioSettings.h"

namespace torvalune
{
    AudioSettings::AudioSettings (juce::AudioDeviceManager& deviceManager, int maxInputChannels, int maxOutputChannels,
                                  juce::Value& muteInput)
        : deviceSelector (deviceManager, 0, maxInputChannels, 0, maxOutputChannels,
                          false,   // MIDI inputs
                          false,   // MIDI output
                          true,    // channels as stereo pairs
                          false)   // advanced settings shown
    {
        setOpaque (true);
        addAndMakeVisible (deviceSelector);

        muteInputButton.setClickingTogglesState (true);
        muteInputButton.getToggleStateValue().referTo (muteInput);
        addAndMakeVisible (muteInputButton);
        muteInputLabel.attachToComponent (&muteInputButton, true);

        setSize (500, 10);
        childBoundsChanged (&deviceSelector);
    }

    AudioSettings::~AudioSettings() = default;

    void AudioSettings::paint (juce::Graphics& g)
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void AudioSettings::resized()
    {
        auto area = getLocalBounds();
        const auto rowHeight = deviceSelector.getItemHeight();

        // The switch stands above the devices, aligned with the selector's own controls.
        auto switchRow = area.removeFromTop (rowHeight + rowHeight / 2).withTrimmedTop (rowHeight / 2);
        muteInputButton.setBounds (switchRow.withTrimmedLeft (switchRow.proportionOfWidth (0.35f))
                                            .withWidth (switchRow.proportionOfWidth (0.6f)));

        deviceSelector.setBounds (area.withHeight (deviceSelector.getHeight()));
    }

    void AudioSettings::childBoundsChanged (juce::Component* child)
    {
        // The selector grows and shrinks with what the chosen device offers; the window follows it.
        if (child == &deviceSelector)
            setSize (getWidth(), deviceSelector.getHeight() + deviceSelector.getItemHeight() * 3 / 2);
    }
}
