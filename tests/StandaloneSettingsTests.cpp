/*
 * Builds the standalone's settings component against a real AudioDeviceManager and inspects it
 * only through the texts of its component tree: ALSA and JACK among the choices, no label or
 * button mentioning MIDI, a mute toggle bound both ways to the Value it was given, and a height
 * above 100.
 */
#include "AudioSettings.h"

#include <gtest/gtest.h>

namespace
{
    /** Every label's text and every choice that the component and its children show. */
    void collectTexts (juce::Component& component, juce::StringArray& labels, juce::StringArray& choices)
    {
        // A component can match more than one cast; labels and buttons both feed labels, so the
        // MIDI check covers both.
        if (auto* label = dynamic_cast<juce::Label*> (&component))
            labels.add (label->getText());

        if (auto* box = dynamic_cast<juce::ComboBox*> (&component))
            for (int i = 0; i < box->getNumItems(); ++i)
                choices.add (box->getItemText (i));

        if (auto* button = dynamic_cast<juce::Button*> (&component))
            labels.add (button->getButtonText());

        for (auto* child : component.getChildren())
            collectTexts (*child, labels, choices);
    }
}

TEST (StandaloneSettings, OfferAlsaAndJackNoMidiAndTheMutedInput)
{
    juce::AudioDeviceManager devices;
    juce::Value muteInput (true);
    torvalune::AudioSettings settings (devices, 2, 2, muteInput);

    juce::StringArray labels, choices;
    collectTexts (settings, labels, choices);

    EXPECT_TRUE (choices.contains ("ALSA")) << choices.joinIntoString (", ").toStdString();
    EXPECT_TRUE (choices.contains ("JACK")) << choices.joinIntoString (", ").toStdString();

    for (const auto& text : labels)
        EXPECT_FALSE (text.containsIgnoreCase ("MIDI")) << text;

    // The switch against feedback is the standalone's own, both ways.
    ASSERT_TRUE (labels.contains ("Mute audio input"));
    juce::ToggleButton* mute = nullptr;

    // Only direct children are searched, so the toggle must sit directly in the settings
    // component.
    for (auto* child : settings.getChildren())
        if (auto* button = dynamic_cast<juce::ToggleButton*> (child); button != nullptr && button->getButtonText() == "Mute audio input")
            mute = button;

    ASSERT_NE (mute, nullptr);
    EXPECT_TRUE (mute->getToggleState());
    mute->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE ((bool) muteInput.getValue());
    // No message loop runs before the check, so the button must read the shared value rather than
    // wait for a notification.
    muteInput = true;
    EXPECT_TRUE (mute->getToggleState());

    EXPECT_GT (settings.getHeight(), 100);
}
