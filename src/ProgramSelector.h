#pragma once

#include "PluginProcessor.h"

//==============================================================================
/** The preset selector. Picking a program applies it; otherwise it shows the processor's current
    program, whoever chose it, with a mark after the name while any value but Bypass differs from
    the program's own. It reads the processor on the message thread a few times a second, so that
    nothing of it runs where the host changes values, on the audio thread or any other.
*/
class ProgramSelector final : public juce::ComboBox,
                              private juce::Timer
{
public:
    explicit ProgramSelector (TorvaluneAudioProcessor&);
    ~ProgramSelector() override;

    /** True while the mark after the name shows. */
    bool showsEdits() const noexcept    { return edited; }

    void paintOverChildren (juce::Graphics&) override;

    static constexpr int refreshesPerSecond = 10;

private:
    void timerCallback() override;
    void refresh();

    TorvaluneAudioProcessor& processor;
    bool edited = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramSelector)
};
