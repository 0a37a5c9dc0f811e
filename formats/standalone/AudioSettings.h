#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace torvalune
{
    /** The standalone's audio settings: the device type (ALSA or JACK), the devices, their rate,
        block size and channels, and the switch that mutes the input against a feedback loop. No
        MIDI: the plug-in takes none and gives none. */
    class AudioSettings final : public juce::Component
    {
    public:
        AudioSettings (juce::AudioDeviceManager&, int maxInputChannels, int maxOutputChannels, juce::Value& muteInput);
        ~AudioSettings() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void childBoundsChanged (juce::Component*) override;

    private:
        juce::AudioDeviceSelectorComponent deviceSelector;
        juce::ToggleButton muteInputButton { "Mute audio input" };
        juce::Label muteInputLabel { {}, "Feedback loop:" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettings)
    };
}
