#pragma once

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
        const char* unit;   // for documentation and tools; the host gets no unit suffix
    };

    inline constexpr std::array<ParameterInfo, 8> parameterTable
    { {
        { "room",     "Room Size",    0.0f,    1.0f,     0.001f, 1.0f, 0.6f,     false, "" },
        { "damp",     "Damping",      0.0f,    1.0f,     0.001f, 1.0f, 0.3f,     false, "" },
        { "width",    "Stereo Width", 0.0f,    1.0f,     0.001f, 1.0f, 1.0f,     false, "" },
        { "mix",      "Dry/Wet",      0.0f,    1.0f,     0.001f, 1.0f, 0.2f,     false, "" },
        { "highpass", "High Pass",    20.0f,   1000.0f,  1.0f,   0.3f, 20.0f,    false, "Hz" },
        { "lowpass",  "Low Pass",     1000.0f, 20000.0f, 1.0f,   0.3f, 20000.0f, false, "Hz" },
        { "freeze",   "Freeze",       0.0f,    1.0f,     1.0f,   1.0f, 0.0f,     true,  "" },
        { "bypass",   "Bypass",       0.0f,    1.0f,     1.0f,   1.0f, 0.0f,     true,  "" },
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
class TorvaluneAudioProcessor final : public juce::AudioProcessor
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

    juce::AudioProcessorValueTreeState apvts;

private:
    //==============================================================================
    /** Raw values, looked up once so that the audio thread never searches by name. */
    struct ParameterValues
    {
        explicit ParameterValues (juce::AudioProcessorValueTreeState&);

        const std::atomic<float>& room;
        const std::atomic<float>& damp;
        const std::atomic<float>& width;
        const std::atomic<float>& mix;
        const std::atomic<float>& highpass;
        const std::atomic<float>& lowpass;
        const std::atomic<float>& freeze;
        const std::atomic<float>& bypass;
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

    void setParameterValue (const juce::String& id, float value);
    void updateFilterCoefficients();

    // Each runs the tank (when asked), the filters and the blend over the samples in place, and
    // returns false when the wet path has gone non-finite, which shows in the last filtered sample.
    bool runChainStereo (float* left, float* right, int numSamples, float mix) noexcept;
    bool runChainOnChannel (int channel, float* samples, int numSamples, float mix, bool throughTank) noexcept;
    void clearWetPath() noexcept;

    // Written and read by the host and the editor on different threads.
    std::atomic<int> currentProgram { 0 };

    const ParameterValues parameterValues { apvts };

    // The framework's tank itself rather than its block wrapper: the chain drives it frame by frame.
    juce::Reverb reverb;
    juce::Reverb::Parameters reverbParams;

    juce::dsp::IIR::Filter<float> highPassLeft;
    juce::dsp::IIR::Filter<float> highPassRight;
    juce::dsp::IIR::Filter<float> lowPassLeft;
    juce::dsp::IIR::Filter<float> lowPassRight;

    // Empty until the first block designs the sections.
    std::optional<FilterSettings> appliedFilterSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaluneAudioProcessor)
};
