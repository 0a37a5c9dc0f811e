#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <cmath>
#include <functional>
#include <optional>

namespace
{
    using torvalune::parameterTable;
    using torvalune::factoryPrograms;

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        for (const auto& info : parameterTable)
        {
            if (info.isSwitch)
                layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { info.id },
                                                                        info.name,
                                                                        info.defaultValue > 0.5f));
            else
                layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { info.id },
                                                                         info.name,
                                                                         juce::NormalisableRange<float> (info.start, info.end,
                                                                                                         info.interval, info.skew),
                                                                         info.defaultValue));
        }

        return layout;
    }

    const std::atomic<float>& rawValue (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return *value;
    }

    bool isOn (const std::atomic<float>& switchValue) noexcept
    {
        return switchValue.load() > 0.5f;
    }

    // Below about 200 Hz the tank's delay lines round to zero length; far above the usual
    // rates they would take gigabytes. Outside this range the audio passes through untouched.
    bool isSupportedSampleRate (double sampleRate) noexcept
    {
        return sampleRate >= 1000.0 && sampleRate <= 768000.0;
    }

    // A cut-off at or above half the sample rate makes the sections unstable.
    float belowNyquist (float frequency, double sampleRate) noexcept
    {
        return juce::jmin (frequency, (float) (0.49 * sampleRate));
    }

    /** Runs the function on the framework's message thread, waiting for it when called elsewhere. */
    void callOnMessageThread (const std::function<void()>& function)
    {
        juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* f) -> void*
                                                           {
                                                               (*static_cast<const std::function<void()>*> (f)) ();
                                                               return nullptr;
                                                           },
                                                           const_cast<std::function<void()>*> (&function));
    }

    // The saved state's root carries the program index beside the eight values.
    constexpr auto programAttribute = "program";

    /** Parses a state written by getStateInformation; returns nothing for anything else. */
    std::unique_ptr<juce::XmlElement> parseSavedState (const void* data, int sizeInBytes)
    {
        // The layout AudioProcessor::copyXmlToBinary writes: a magic number, the text size, the text.
        constexpr juce::uint32 magicNumber = 0x21324356;
        constexpr int headerSize = 8;

        // Ours is a few hundred bytes. Anything much larger is not ours, and the framework's XML
        // reader recurses once per nesting level: deeply nested tags would exhaust the stack.
        constexpr int largestStateSize = 4096;

        if (data == nullptr || sizeInBytes <= headerSize || sizeInBytes > largestStateSize)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        const auto textSize = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

        // A truncated block is refused rather than parsed in part.
        if (juce::ByteOrder::littleEndianInt (bytes) != magicNumber || textSize <= 0 || textSize > sizeInBytes - headerSize)
            return {};

        const auto* text = bytes + headerSize;

        if (! juce::CharPointer_UTF8::isValidString (text, textSize))
            return {};

        const auto xmlText = juce::String::fromUTF8 (text, textSize);

        // Ours holds no processing instruction or comment after its declaration, and the
        // framework's XML reader can loop for ever on one followed by text inside an element.
        const auto body = xmlText.startsWith ("<?xml") ? xmlText.fromFirstOccurrenceOf ("?>", false, false) : xmlText;

        if (body.contains ("<?") || body.contains ("<!"))
            return {};

        return juce::parseXML (xmlText);
    }

    /** A plain decimal number, optionally with a short exponent, and nothing else: the form our
        states write. A longer exponent would also overflow the framework's number reader. */
    bool isPlainNumber (const juce::String& text)
    {
        auto p = text.getCharPointer();
        const auto skipDigits = [&p]
        {
            int count = 0;

            for (; p.isDigit(); ++p)
                ++count;

            return count;
        };

        if (*p == '-')
            ++p;

        auto mantissaDigits = skipDigits();

        if (*p == '.')
        {
            ++p;
            mantissaDigits += skipDigits();
        }

        if (mantissaDigits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;

            if (*p == '+' || *p == '-')
                ++p;

            if (const auto exponentDigits = skipDigits(); exponentDigits == 0 || exponentDigits > 3)
                return false;
        }

        return p.isEmpty();
    }

    /** A program index as our states write it: a few decimal digits and nothing else. */
    std::optional<int> parseProgramIndex (const juce::String& text, int numPrograms)
    {
        if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
            return {};

        const auto index = text.getIntValue();

        if (index >= numPrograms)
            return {};

        return index;
    }

    /** The whole text must be a finite number, or the value is not ours. */
    std::optional<float> parseValue (const juce::String& text)
    {
        if (! isPlainNumber (text))
            return {};

        const auto value = text.getDoubleValue();

        if (! std::isfinite (value))
            return {};

        return (float) value;
    }
}

//==============================================================================
TorvaluneAudioProcessor::ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state)
    : room     (rawValue (state, "room")),
      damp     (rawValue (state, "damp")),
      width    (rawValue (state, "width")),
      mix      (rawValue (state, "mix")),
      highpass (rawValue (state, "highpass")),
      lowpass  (rawValue (state, "lowpass")),
      freeze   (rawValue (state, "freeze")),
      bypass   (rawValue (state, "bypass"))
{
}

//==============================================================================
TorvaluneAudioProcessor::TorvaluneAudioProcessor()
    : AudioProcessor (BusesProperties().withInput  ("In",  juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout())
{
    // Give the sections their second-order shape and state now: changing a filter's order
    // later would reallocate its state on the audio thread. Pass-through until the first block.
    for (auto* filter : { &highPassLeft, &highPassRight, &lowPassLeft, &lowPassRight })
    {
        *filter->coefficients = std::array<float, 6> { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
        filter->reset();
    }
}

TorvaluneAudioProcessor::~TorvaluneAudioProcessor() = default;

//==============================================================================
const juce::String TorvaluneAudioProcessor::getName() const
{
    return "Torvalune";
}

void TorvaluneAudioProcessor::prepareToPlay (double sampleRate, int)
{
    if (isSupportedSampleRate (sampleRate))
        reverb.setSampleRate (sampleRate);

    clearWetPath();
}

void TorvaluneAudioProcessor::releaseResources()
{
}

void TorvaluneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (isOn (parameterValues.bypass) || ! isSupportedSampleRate (getSampleRate()))
        return;

    // Without the tank in front of them (more than two channels) the filters, fed silence after
    // sound, settle on a cycle of subnormal values that costs time on many processors and in the
    // plug-ins after ours. Behind the tank nothing here comes near that range, so the flush only
    // ever changes values that would have been subnormal.
    const juce::ScopedNoDenormals noDenormals;

    reverbParams.roomSize   = parameterValues.room.load();
    reverbParams.damping    = parameterValues.damp.load();
    reverbParams.width      = parameterValues.width.load();
    reverbParams.freezeMode = isOn (parameterValues.freeze) ? 1.0f : 0.0f;
    reverb.setParameters (reverbParams);

    const auto mix = parameterValues.mix.load();

    updateFilterCoefficients();

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // A single NaN or infinity in the input would otherwise stay in the tank and the filters'
    // feedback for the rest of the session. Any non-finite value on the wet path ends up in
    // the filters' last output, so checking that once per channel is enough.
    auto wetPathIsFinite = true;

    if (numChannels == 2)
    {
        wetPathIsFinite = runChainStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples, mix);
    }
    else
    {
        // The tank only takes one or two channels; otherwise the wet path is the input filtered,
        // and every channel after the first runs on through the same pair of filters.
        const auto throughTank = numChannels == 1;

        for (int channel = 0; channel < numChannels; ++channel)
            wetPathIsFinite &= runChainOnChannel (channel, buffer.getWritePointer (channel), numSamples, mix, throughTank);
    }

    if (! wetPathIsFinite)
        clearWetPath();
}

void TorvaluneAudioProcessor::clearWetPath() noexcept
{
    reverb.reset();

    for (auto* filter : { &highPassLeft, &highPassRight, &lowPassLeft, &lowPassRight })
        filter->reset();
}

void TorvaluneAudioProcessor::updateFilterCoefficients()
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    const FilterSettings settings { getSampleRate(), parameterValues.highpass.load(), parameterValues.lowpass.load() };

    // Designing and copying the sections costs as much as filtering a few dozen frames, and the
    // same settings always give the same coefficients, so only a change is worth the work.
    if (settings == appliedFilterSettings)
        return;

    appliedFilterSettings = settings;

    const auto highPass = Coefficients::makeHighPass (settings.sampleRate, belowNyquist (settings.highPass, settings.sampleRate));
    const auto lowPass  = Coefficients::makeLowPass  (settings.sampleRate, belowNyquist (settings.lowPass,  settings.sampleRate));

    // Assigning into the existing coefficient objects reuses their storage.
    *highPassLeft.coefficients  = highPass;
    *highPassRight.coefficients = highPass;
    *lowPassLeft.coefficients   = lowPass;
    *lowPassRight.coefficients  = lowPass;
}

// The tank runs one frame at a time, on a copy of each frame, with the filters and the blend
// right behind it. The tank's cost is dominated by the integer divisions that wrap its delay
// indices; the filters are chains of dependent multiplies and adds that would otherwise wait on
// their own latency. Interleaved frame by frame, the filters' work fills the cycles the tank
// leaves idle instead of running after it. Flattening inlines the framework's per-sample calls,
// which is what lets the processor overlap the two; the result is the same to the bit.
[[gnu::flatten]] bool TorvaluneAudioProcessor::runChainStereo (float* left, float* right, int numSamples, float mix) noexcept
{
    const auto dryGain = 1.0f - mix;
    auto filteredLeft = 0.0f, filteredRight = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        auto wetLeft = left[i], wetRight = right[i];
        reverb.processStereo (&wetLeft, &wetRight, 1);

        filteredLeft  = lowPassLeft.processSample  (highPassLeft.processSample  (wetLeft));
        filteredRight = lowPassRight.processSample (highPassRight.processSample (wetRight));
        left[i]  = dryGain * left[i]  + mix * filteredLeft;
        right[i] = dryGain * right[i] + mix * filteredRight;
    }

    return std::isfinite (filteredLeft) && std::isfinite (filteredRight);
}

[[gnu::flatten]] bool TorvaluneAudioProcessor::runChainOnChannel (int channel, float* samples, int numSamples,
                                                                  float mix, bool throughTank) noexcept
{
    auto& highPass = channel == 0 ? highPassLeft : highPassRight;
    auto& lowPass  = channel == 0 ? lowPassLeft  : lowPassRight;
    const auto dryGain = 1.0f - mix;
    auto filtered = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        auto wet = samples[i];

        if (throughTank)
            reverb.processMono (&wet, 1);

        filtered = lowPass.processSample (highPass.processSample (wet));
        samples[i] = dryGain * samples[i] + mix * filtered;
    }

    return std::isfinite (filtered);
}

//==============================================================================
double TorvaluneAudioProcessor::getTailLengthSeconds() const
{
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
    return new TorvaluneAudioProcessorEditor (*this);
}

bool TorvaluneAudioProcessor::hasEditor() const
{
    return true;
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
    if (index < 0 || index >= getNumPrograms())
        return;

    currentProgram = index;

    // JUCE's VST3 wrapper passes a parameter change straight to the host only when it is made
    // on the plug-in's message thread. While no editor is open on Linux, that is a thread of the
    // wrapper's own, not the host's: changes made on the host's thread are held back until the
    // next block, reach the host's edit controller but not the host's view, and then overwrite
    // whatever the host set in the meantime. So the program is applied there while the host waits.
    if (wrapperType == wrapperType_VST3)
        callOnMessageThread ([this, index] { loadPreset (index); });
    else
        loadPreset (index);
}

const juce::String TorvaluneAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= (int) factoryPrograms.size())
        index = 0;

    return factoryPrograms[(size_t) index].name;
}

void TorvaluneAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void TorvaluneAudioProcessor::loadPreset (int index)
{
    if (index >= 0 && index < (int) factoryPrograms.size())
    {
        const auto& program = factoryPrograms[(size_t) index];

        for (size_t i = 0; i < program.values.size(); ++i)
            setParameterValue (parameterTable[i].id, program.values[i]);
    }

    setParameterValue ("bypass", 0.0f);
}

void TorvaluneAudioProcessor::setParameterValue (const juce::String& id, float value)
{
    if (auto* parameter = apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

//==============================================================================
void TorvaluneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = apvts.copyState().createXml())
    {
        // A host that shows the current program shows the right one after a reload.
        xml->setAttribute (programAttribute, getCurrentProgram());
        copyXmlToBinary (*xml, destData);
    }
}

void TorvaluneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseSavedState (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    // States saved before the program index was part of them leave it as it is.
    std::optional<int> program;

    if (xml->hasAttribute (programAttribute))
    {
        program = parseProgramIndex (xml->getStringAttribute (programAttribute), getNumPrograms());

        if (! program.has_value())
            return;
    }

    // Either every parameter is restored or none is: a half-applied state would be a
    // setting the user never saved.
    std::array<float, parameterTable.size()> values {};

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& info = parameterTable[i];
        const auto* element = xml->getChildByAttribute ("id", info.id);

        if (element == nullptr || ! element->hasTagName ("PARAM"))
            return;

        const auto value = parseValue (element->getStringAttribute ("value"));

        if (! value.has_value() || *value < info.start || *value > info.end)
            return;

        values[i] = *value;
    }

    for (size_t i = 0; i < parameterTable.size(); ++i)
        setParameterValue (parameterTable[i].id, values[i]);

    // Only the index: the values saved with it may differ from the program's own.
    if (program.has_value())
        currentProgram = *program;
}

//==============================================================================
bool TorvaluneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TorvaluneAudioProcessor();
}
