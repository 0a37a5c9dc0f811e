#pragma once

#include "PluginProcessor.h"
#include "ProgramSelector.h"
#include "suite/Knob.h"
#include "suite/ParamLabel.h"
#include "suite/PluginHeader.h"

#include <array>
#include <memory>

//==============================================================================
/** An animated field of twelve dots circling a centre at pulsing distances. Driven by the
    clock alone: a frame depends only on the display's size and the time it is drawn at.
*/
class ReverbSpatialDisplay : public juce::Component,
                             public juce::Timer
{
public:
    ReverbSpatialDisplay();
    ~ReverbSpatialDisplay() override;

    void paint (juce::Graphics&) override;

    /** Draws the frame for a display of the given size at the given time, in seconds on the
        framework's high-resolution counter.
    */
    static void drawFrame (juce::Graphics&, int width, int height, float timeInSeconds);

    void timerCallback() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbSpatialDisplay)
};

//==============================================================================
class TorvaluneAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit TorvaluneAudioProcessorEditor (TorvaluneAudioProcessor&);
    ~TorvaluneAudioProcessorEditor() override;

    /** The editor factory that the plug-in's formats hand their processor. */
    static juce::AudioProcessorEditor* create (TorvaluneAudioProcessor&);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    struct Knob
    {
        suite::Knob& slider;
        suite::ParamLabel& caption;
        std::unique_ptr<SliderAttachment>& attachment;
    };

    /** The knobs in declaration order, matching the rows of the grid table. */
    std::array<Knob, 6> getKnobs();

    suite::PluginHeader header;
    ReverbSpatialDisplay spatialDisplay;

    suite::Knob roomSlider;
    suite::Knob dampSlider;
    suite::Knob widthSlider;
    suite::Knob mixSlider;
    suite::Knob highPassSlider;
    suite::Knob lowPassSlider;

    suite::ParamLabel roomLabel;
    suite::ParamLabel dampLabel;
    suite::ParamLabel widthLabel;
    suite::ParamLabel mixLabel;
    suite::ParamLabel highPassLabel;
    suite::ParamLabel lowPassLabel;

    juce::ToggleButton freezeButton;
    juce::ToggleButton bypassButton;

    // Declared after the controls they bind, so they go first.
    std::unique_ptr<SliderAttachment> roomAttachment;
    std::unique_ptr<SliderAttachment> dampAttachment;
    std::unique_ptr<SliderAttachment> widthAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment;
    std::unique_ptr<SliderAttachment> highPassAttachment;
    std::unique_ptr<SliderAttachment> lowPassAttachment;
    std::unique_ptr<ButtonAttachment> freezeAttachment;
    std::unique_ptr<ButtonAttachment> bypassAttachment;

    TorvaluneAudioProcessor& audioProcessor;

    ProgramSelector presetBox { audioProcessor };
    juce::Label presetLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaluneAudioProcessorEditor)
};
