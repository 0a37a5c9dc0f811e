/*
 * The reverb's audio processor: it owns the parameters, their store and the processing chain. On
 * each block it reads the current parameter values into chain settings and hands them, with the
 * two channels of the buffer, to the chain. Selecting a factory program writes its values,
 * normalised, to every parameter with host notification, and holdsProgram tells whether the
 * current values still match a program. Saved state is the parameters' values in their own units
 * plus the current program index, written and read through SavedState. The editor comes from a
 * factory passed in, so a processor built without one has no editor.
 */
#include "PluginProcessor.h"

#include "Programs.h"
#include "SavedState.h"


namespace
{
    using torvalune::factoryPrograms;
    using torvalune::numParameters;

    // Switches hold 0 or 1; anything above half counts as on.
    bool isOn (float switchValue) noexcept
    {
        return switchValue > 0.5f;
    }

    // True only for an index into the factory programs.
    bool namesProgram (int index) noexcept
    {
        return index >= 0 && index < (int) factoryPrograms.size();
    }
}

//==============================================================================
TorvaluneAudioProcessor::TorvaluneAudioProcessor (EditorFactory factory)
    : TorvaluneAudioProcessor (factory, {})
{
}

// parameters adds its objects to the layout before apvts takes the layout over. Initialisers run
// in declaration order, so parameters must be declared before apvts. The delegating constructor
// passes an empty layout for this to fill.
TorvaluneAudioProcessor::TorvaluneAudioProcessor (EditorFactory factory, juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : AudioProcessor (BusesProperties().withInput  ("In",  juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      editorFactory (factory),
      parameters (layout),
      apvts (*this, nullptr, "PARAMS", std::move (layout))
{
}

TorvaluneAudioProcessor::~TorvaluneAudioProcessor() = default;

//==============================================================================
const juce::String TorvaluneAudioProcessor::getName() const
{
    return "Torvalune";
}

void TorvaluneAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // Only the sample rate reaches the chain; the block size is ignored.
    chain.prepare (sampleRate);
}

void TorvaluneAudioProcessor::releaseResources()
{
}

void TorvaluneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Both paths run the chain; bypass reaches it as a setting, whether from the bypass parameter
    // or because the host bypassed the plug-in.
    process (buffer, isOn (bypass.read()));
}

void TorvaluneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void TorvaluneAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassRequested) noexcept
{
    // Only a host that ignores the layouts this accepts hands over a block without both sides of
    // the output; it gets the block back as it came.
    if (buffer.getNumChannels() < 2)
        return;

    chain.setTargets (readSettings (bypassRequested));
    // Input channels are capped at 2: a mono input gives 1 and a disabled input 0, while the
    // output always has both sides.
    chain.process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples(),
                   juce::jmin (2, getTotalNumInputChannels()));
}

torvalune::ChainSettings TorvaluneAudioProcessor::readSettings (bool bypassRequested) noexcept
{
    // Freeze becomes a bool; bypass comes from the caller rather than the bypass parameter, so a
    // host bypass counts too.
    return { room.read(), damp.read(), width.read(), isOn (freeze.read()),
             mix.read(), highPass.read(), lowPass.read(), bypassRequested };
}

//==============================================================================
double TorvaluneAudioProcessor::getTailLengthSeconds() const
{
    // Five seconds of tail are reported to the host.
    return 5.0;
}

bool TorvaluneAudioProcessor::acceptsMidi() const
{
    return false;
}

bool TorvaluneAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* TorvaluneAudioProcessor::createEditor()
{
    return editorFactory != nullptr ? editorFactory (*this) : nullptr;
}

bool TorvaluneAudioProcessor::hasEditor() const
{
    return editorFactory != nullptr;
}

//==============================================================================
int TorvaluneAudioProcessor::getNumPrograms()
{
    return (int) factoryPrograms.size();
}

int TorvaluneAudioProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void TorvaluneAudioProcessor::setCurrentProgram (int index)
{
    // An index outside the programs is ignored, which leaves both the index and the values
    // unchanged.
    if (! namesProgram (index))
        return;

    // The index is recorded before the values are written.
    setCurrentProgramIndex (index);
    loadPreset (index);
}

void TorvaluneAudioProcessor::setCurrentProgramIndex (int index) noexcept
{
    currentProgram = index;
}

const juce::String TorvaluneAudioProcessor::getProgramName (int index)
{
    // An index outside the programs gets the first program's name rather than failing.
    if (! namesProgram (index))
        index = 0;

    return factoryPrograms[(size_t) index].name;
}

void TorvaluneAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void TorvaluneAudioProcessor::loadPreset (int index)
{
    if (! namesProgram (index))
    {
        // Without a program, only bypass is switched off; the other values stay as they are.
        parameters.bypass.setValueNotifyingHost (0.0f);
        return;
    }

    // setValueNotifyingHost takes 0 to 1, so the program's values are normalised first.
    const auto values = getNormalisedProgramValues (index);
    const auto all = parameters.all();

    for (size_t i = 0; i < numParameters; ++i)
        all[i]->setValueNotifyingHost (values[i]);
}

std::array<float, numParameters> TorvaluneAudioProcessor::getProgramValues (int index)
{
    jassert (namesProgram (index));
    const auto& program = factoryPrograms[(size_t) index];

    // In the order of Parameters::all(); every program switches bypass off.
    return { program.room, program.damp, program.width, program.mix,
             program.highPass, program.lowPass, program.freeze ? 1.0f : 0.0f, 0.0f };
}

std::array<float, numParameters> TorvaluneAudioProcessor::getNormalisedProgramValues (int index) const
{
    const auto values = getProgramValues (index);
    const auto all = parameters.all();
    std::array<float, numParameters> normalised;

    // Each parameter normalises within its own range, with the filters' skew applied.
    for (size_t i = 0; i < numParameters; ++i)
        normalised[i] = all[i]->convertTo0to1 (values[i]);

    return normalised;
}

bool TorvaluneAudioProcessor::holdsProgram (int index) const
{
    if (! namesProgram (index))
        return false;

    const auto programValues = getProgramValues (index);
    const auto heldValues = parameters.values();
    const auto all = parameters.all();

    for (size_t i = 0; i < numParameters; ++i)
    {
        // Values live on each parameter's grid, so anything within half a step is the same value.
        const auto sameValue = std::abs (heldValues[i] - programValues[i]) <= 0.5f * all[i]->getNormalisableRange().interval;

        if (! sameValue && all[i] != &parameters.bypass)
            return false;
    }

    return true;
}

//==============================================================================
void TorvaluneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A host that shows the current program shows the right one after a reload.
    destData = torvalune::SavedState { parameters.values(), getCurrentProgram() }.write();
}

void TorvaluneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool TorvaluneAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    // Unreadable data leaves every value and the program index unchanged and returns false;
    // setStateInformation drops that result.
    const auto state = torvalune::SavedState::read (data, sizeInBytes);

    if (! state.has_value())
        return false;

    const auto all = parameters.all();

    // State is saved in each parameter's own units, so each value is normalised on the way back.
    for (size_t i = 0; i < numParameters; ++i)
        all[i]->setValueNotifyingHost (all[i]->convertTo0to1 (state->values[i]));

    // Only the index: the values saved with it may differ from the program's own.
    if (state->program.has_value())
        currentProgram = *state->program;

    return true;
}

//==============================================================================
bool TorvaluneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Stereo out, from a stereo or mono input or from none.
    const auto input = layouts.getMainInputChannelSet();

    // Any other output, or an input with more than two channels, is refused.
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono() || input.isDisabled());
}
