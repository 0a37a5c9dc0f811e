#include "PluginProcessor.h"

// The plug-in as the standalone, the renderer and the tests make it. The VST3 bundle links its own
// entry point in place of this one (formats/vst3), so this file must hold nothing else.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TorvaluneAudioProcessor();
}
