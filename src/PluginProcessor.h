#pragma once

#include "Parameters.h"
#include "dsp/ReverbChain.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>

//==============================================================================
/** The plug-in as hosts see it: its declarations, parameters, programs and saved state. The sound
    is the reverb chain's (dsp/ReverbChain), which this hands the host's buffers to.

    A format whose wrapper needs more derives from it (formats/vst3); the factory function that
    each build links (createPluginFilter) makes the one it needs, with its editor. */
class TorvaluneAudioProcessor : public juce::AudioProcessor
{
public:
    using EditorFactory = juce::AudioProcessorEditor* (*) (TorvaluneAudioProcessor&);

    /** Without an editor factory the processor has no editor: the renderer and the tests need none. */
    explicit TorvaluneAudioProcessor (EditorFactory = nullptr);
    ~TorvaluneAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    // The host's own bypass switch: faded and cleared like the bypass parameter.
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void loadPreset (int index);

    /** Every parameter's value in a factory program (0 to 4), normalised, in the order the host sees them. */
    std::array<float, torvalune::numParameters> getNormalisedProgramValues (int index) const;

    /** True while every value but Bypass is the factory program's own: Bypass is a switch to
        compare with, not part of the sound. False for an index that names no program. */
    bool holdsProgram (int index) const;

    /** Sets the index that getCurrentProgram reports without touching any value. */
    void setCurrentProgramIndex (int index) noexcept;

    /** Restores a state that getStateInformation wrote; false, with nothing changed, for anything else. */
    bool restoreState (const void* data, int sizeInBytes);

private:
    //==============================================================================
    TorvaluneAudioProcessor (EditorFactory, juce::AudioProcessorValueTreeState::ParameterLayout);

    /** A parameter's value as the audio thread takes it, straight from the parameter object, which
        a host may set without telling anyone (a wrapper must not take the listeners' lock on the
        audio thread). Hosts can send NaN or infinity, which the parameter objects pass on; the last
        finite value then stands, and the default before there is one. */
    template <typename Parameter>
    class FiniteValue
    {
    public:
        explicit FiniteValue (const Parameter& parameterToRead)
            : parameter (parameterToRead),
              lastFinite (parameterToRead.convertFrom0to1 (static_cast<const juce::AudioProcessorParameter&> (parameterToRead).getDefaultValue()))
        {
        }

        float read() noexcept
        {
            if (const auto value = valueOf (parameter); std::isfinite (value))
                lastFinite = value;

            return lastFinite;
        }

    private:
        static float valueOf (const juce::AudioParameterFloat& p) noexcept    { return p.get(); }

        // A switch keeps the value it was given, which its own reading would take as off when NaN.
        static float valueOf (const juce::AudioParameterBool& p) noexcept     { return static_cast<const juce::AudioProcessorParameter&> (p).getValue(); }

        const Parameter& parameter;
        float lastFinite;
    };

    /** Every parameter's value in a factory program, in its own units, in the order the host sees them. */
    static std::array<float, torvalune::numParameters> getProgramValues (int index);

    torvalune::ChainSettings readSettings (bool bypassRequested) noexcept;
    void process (juce::AudioBuffer<float>&, bool bypassRequested) noexcept;

    const EditorFactory editorFactory;

    // Written and read by the host and the editor on different threads.
    std::atomic<int> currentProgram { 0 };

    // The parameter objects by name, made with the layout that the store below then owns.
    torvalune::Parameters parameters;

public:
    juce::AudioProcessorValueTreeState apvts;

private:
    FiniteValue<juce::AudioParameterFloat> room { parameters.room }, damp { parameters.damp }, width { parameters.width },
                                           mix { parameters.mix }, highPass { parameters.highPass }, lowPass { parameters.lowPass };
    FiniteValue<juce::AudioParameterBool> freeze { parameters.freeze }, bypass { parameters.bypass };

    torvalune::ReverbChain chain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaluneAudioProcessor)
};
