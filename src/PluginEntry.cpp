#include "PluginEditor.h"

// The plug-in as the standalone and the LV2 make it. The VST3 bundle links its own entry point in
// place of this one (formats/vst3), so this file must hold nothing else.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TorvaluneAudioProcessor (&TorvaluneAudioProcessorEditor::create);
}
