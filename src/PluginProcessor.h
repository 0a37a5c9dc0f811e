#pragma once

#include "FilterSection.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <optional>

namespace torvalune
{
    /** One row per host parameter, in the order the host sees them. */
    struct ParameterInfo
    {
        const char* id;
        const char* name;
        float start, end, interval, skew, defaultValue;
        bool isSwitch;
        const char* label;   // the unit hosts show beside the value, if any
    };

    inline constexpr std::array<ParameterInfo, 8> parameterTable
    { {
        { "room",     "Room Size",    0.0f,    1.0f,     0.001f, 1.0f, 0.6f,     false, ""   },
        { "damp",     "Damping",      0.0f,    1.0f,     0.001f, 1.0f, 0.3f,     false, ""   },
        { "width",    "Stereo Width", 0.0f,    1.0f,     0.001f, 1.0f, 1.0f,     false, ""   },
        { "mix",      "Dry/Wet",      0.0f,    1.0f,     0.001f, 1.0f, 0.2f,     false, ""   },
        { "highpass", "High Pass",    20.0f,   1000.0f,  1.0f,   0.3f, 20.0f,    false, "Hz" },
        { "lowpass",  "Low Pass",     1000.0f, 20000.0f, 1.0f,   0.3f, 20000.0f, false, "Hz" },
        { "freeze",   "Freeze",       0.0f,    1.0f,     1.0f,   1.0f, 0.0f,     true,  ""   },
        { "bypass",   "Bypass",       0.0f,    1.0f,     1.0f,   1.0f, 0.0f,     true,  ""   },
    } };

    /** A factory program sets every parameter but bypass, in table order; bypass is always switched off. */
    struct FactoryProgram
    {
        const char* name;
        std::array<float, 7> values;   // room, damp, width, mix, highpass, lowpass, freeze
    };

    inline constexpr std::array<FactoryProgram, 5> factoryPrograms
    { {
        { "Init",       { 0.6f,  0.3f,  1.0f,  0.2f,  20.0f,  20000.0f, 0.0f } },
        { "Small Room", { 0.3f,  0.5f,  0.7f,  0.15f, 100.0f, 12000.0f, 0.0f } },
        { "Large Hall", { 0.9f,  0.15f, 1.0f,  0.35f, 20.0f,  18000.0f, 0.0f } },
        { "Shimmer",    { 0.85f, 0.05f, 1.0f,  0.4f,  20.0f,  20000.0f, 1.0f } },
        { "Dark Space", { 0.75f, 0.8f,  0.85f, 0.3f,  150.0f, 4000.0f,  0.0f } },
    } };
}

//==============================================================================
/** The plug-in as every format sees it. A format whose wrapper needs more derives from it
    (formats/vst3); createPluginFilter makes the one each build needs. */
class TorvaluneAudioProcessor : public juce::AudioProcessor
{
public:
    TorvaluneAudioProcessor();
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
    std::array<float, torvalune::parameterTable.size()> getNormalisedProgramValues (int index);

    /** Sets the index that getCurrentProgram reports without touching any value. */
    void setCurrentProgramIndex (int index) noexcept;

    /** Restores a state that getStateInformation wrote; false, with nothing changed, for anything else. */
    bool restoreState (const void* data, int sizeInBytes);

    juce::AudioProcessorValueTreeState apvts;

private:
    //==============================================================================
    /** A parameter's value as the audio thread takes it, looked up once so that the audio thread
        never searches by name. It is read from the parameter object itself, which a host may set
        without notifying anyone (a wrapper must not take the listeners' lock on the audio thread).
        Hosts can send NaN or infinity, which the parameter objects pass on; the last finite value
        then stands, and the default before there is one. */
    class FiniteValue
    {
    public:
        FiniteValue (juce::AudioProcessorValueTreeState&, const char* id);

        float read() noexcept;

    private:
        juce::RangedAudioParameter& parameter;
        const juce::AudioParameterFloat* const floatParameter;   // null for a switch
        float lastFinite;
    };

    struct ParameterValues
    {
        explicit ParameterValues (juce::AudioProcessorValueTreeState&);

        FiniteValue room, damp, width, mix, highpass, lowpass, freeze, bypass;
    };

    /** The two cut-offs on their way to new values. Each moves in small geometric steps, one
        every stepLength samples, and arrives about 20 ms after a change: a redesign under the
        sections' running state then never jumps far enough to be heard. */
    class CutOffGlide
    {
    public:
        static constexpr int stepLength = 32;

        void prepare (double sampleRate) noexcept;
        void jumpTo (float highPass, float lowPass) noexcept;
        void setTargets (float highPass, float lowPass) noexcept;

        bool isMoving() const noexcept;
        int samplesToNextStep() const noexcept      { return samplesLeftInStep; }
        float highPass() const noexcept             { return highPassFrequency.getCurrentValue(); }
        float lowPass() const noexcept              { return lowPassFrequency.getCurrentValue(); }

        /** Moves on by numSamples, at most samplesToNextStep(); true when the cut-offs moved. */
        bool advance (int numSamples) noexcept;

    private:
        using Frequency = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;

        Frequency highPassFrequency { 20.0f }, lowPassFrequency { 20000.0f };
        int samplesLeftInStep = stepLength;
    };

    /** What the filter coefficients were last designed for. */
    struct FilterSettings
    {
        double sampleRate;
        float highPass, lowPass;

        bool operator== (const FilterSettings& other) const noexcept
        {
            return sampleRate == other.sampleRate && highPass == other.highPass && lowPass == other.lowPass;
        }
    };

    /** The mix as it applies to one sample: constant, or one value per sample while it moves. */
    struct ConstantMix
    {
        float value;
        float operator() (int) const noexcept    { return value; }
    };

    struct MovingMix
    {
        const float* values;
        float operator() (int i) const noexcept  { return values[i]; }
    };

    void setParameterValue (const juce::String& id, float value);

    void process (juce::AudioBuffer<float>&, bool bypassRequested) noexcept;
    void fillMissingInputChannels (juce::AudioBuffer<float>&) const noexcept;
    bool followBypass (bool bypassRequested) noexcept;
    void designFilters (float highPass, float lowPass) noexcept;

    // Each runs the tank (when asked), the filters and the blend over the samples in place, and
    // returns false when the wet path has gone non-finite, which shows in the last filtered sample.
    bool runChain (juce::AudioBuffer<float>&, int start, int numSamples) noexcept;

    template <typename Mix>
    bool runChainStereo (float* left, float* right, int numSamples, Mix) noexcept;

    template <typename Mix>
    bool runChainOnChannel (int channel, float* samples, int numSamples, Mix, bool throughTank) noexcept;

    void clearWetPath() noexcept;

    // Written and read by the host and the editor on different threads.
    std::atomic<int> currentProgram { 0 };

    ParameterValues parameterValues { apvts };

    // The framework's tank itself rather than its block wrapper: the chain drives it frame by frame.
    juce::Reverb reverb;
    juce::Reverb::Parameters reverbParams;

    // The framework's designs, run in sections that can change design under a running signal.
    torvalune::FilterSection highPassLeft;
    torvalune::FilterSection highPassRight;
    torvalune::FilterSection lowPassLeft;
    torvalune::FilterSection lowPassRight;

    // Empty until the first block designs the sections.
    std::optional<FilterSettings> appliedFilterSettings;

    // Changes of mix and cut-off move over about 20 ms instead of jumping at a block boundary.
    // The bypass fade scales the mix: fading the processed output into the input is fading the
    // wet share of the blend out.
    juce::SmoothedValue<float> mixRamp, bypassFade { 1.0f };
    CutOffGlide cutOffGlide;

    // Set by prepareToPlay: the first block, bypassed or not, starts where the bypass switch is.
    bool justPrepared = true;

    // Set while the tank and the filters are silent after a clear, by prepareToPlay or once
    // bypass has fully engaged.
    bool wetPathCleared = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaluneAudioProcessor)
};
