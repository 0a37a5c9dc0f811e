#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
                                                                         info.defaultValue,
                                                                         juce::AudioParameterFloatAttributes().withLabel (info.label)));
        }

        return layout;
    }

    juce::RangedAudioParameter& parameterObject (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        auto* parameter = state.getParameter (id);
        jassert (parameter != nullptr);
        return *parameter;
    }

    float defaultValue (const char* id)
    {
        const auto info = std::find_if (parameterTable.begin(), parameterTable.end(),
                                        [id] (const auto& row) { return std::strcmp (row.id, id) == 0; });
        jassert (info != parameterTable.end());
        return info->defaultValue;
    }

    // Mix, bypass and cut-off changes take this long, at any sample rate.
    constexpr double transitionSeconds = 0.02;

    // While the mix moves, the chain runs in stretches of at most this many frames, for which the
    // per-sample mix is worked out ahead into a small array on the stack.
    constexpr int longestMovingMixStretch = 32;

    bool isOn (float switchValue) noexcept
    {
        return switchValue > 0.5f;
    }

    // Below about 200 Hz the tank's delay lines round to zero length; far above the usual
    // rates they would take gigabytes. Outside this range the audio passes through untouched.
    bool isSupportedSampleRate (double sampleRate) noexcept
    {
        return sampleRate >= 1000.0 && sampleRate <= 768000.0;
    }

    // The cut-offs that single-precision sections can hold stably at this rate. At or above half
    // the rate the sections are unstable. Far below it, the design's poles crowd so close to 1
    // that rounding them puts one on or outside the unit circle: a 20 Hz high-pass grows without
    // bound above about 330 kHz. At a ten-thousandth of the rate every pole keeps a margin, and
    // up to 200 kHz the whole range is playable.
    float playableCutOff (float frequency, double sampleRate) noexcept
    {
        return juce::jlimit ((float) (1.0e-4 * sampleRate), (float) (0.49 * sampleRate), frequency);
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
TorvaluneAudioProcessor::FiniteValue::FiniteValue (juce::AudioProcessorValueTreeState& state, const char* id)
    : parameter (parameterObject (state, id)),
      floatParameter (dynamic_cast<const juce::AudioParameterFloat*> (&parameter)),
      lastFinite (defaultValue (id))
{
}

float TorvaluneAudioProcessor::FiniteValue::read() noexcept
{
    // A float keeps its value in its own units; a switch keeps the normalised value it was given.
    const auto value = floatParameter != nullptr ? floatParameter->get() : parameter.convertFrom0to1 (parameter.getValue());

    if (std::isfinite (value))
        lastFinite = value;

    return lastFinite;
}

TorvaluneAudioProcessor::ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state)
    : room     (state, "room"),
      damp     (state, "damp"),
      width    (state, "width"),
      mix      (state, "mix"),
      highpass (state, "highpass"),
      lowpass  (state, "lowpass"),
      freeze   (state, "freeze"),
      bypass   (state, "bypass")
{
}

//==============================================================================
void TorvaluneAudioProcessor::CutOffGlide::prepare (double sampleRate) noexcept
{
    const auto stepsPerSecond = sampleRate / stepLength;
    highPassFrequency.reset (stepsPerSecond, transitionSeconds);
    lowPassFrequency.reset (stepsPerSecond, transitionSeconds);
    samplesLeftInStep = stepLength;
}

void TorvaluneAudioProcessor::CutOffGlide::jumpTo (float highPass, float lowPass) noexcept
{
    highPassFrequency.setCurrentAndTargetValue (highPass);
    lowPassFrequency.setCurrentAndTargetValue (lowPass);
    samplesLeftInStep = stepLength;
}

void TorvaluneAudioProcessor::CutOffGlide::setTargets (float highPass, float lowPass) noexcept
{
    // A glide starts a full step from now, so that its first redesign is never a short one.
    if (! isMoving())
        samplesLeftInStep = stepLength;

    highPassFrequency.setTargetValue (highPass);
    lowPassFrequency.setTargetValue (lowPass);
}

bool TorvaluneAudioProcessor::CutOffGlide::isMoving() const noexcept
{
    return highPassFrequency.isSmoothing() || lowPassFrequency.isSmoothing();
}

bool TorvaluneAudioProcessor::CutOffGlide::advance (int numSamples) noexcept
{
    if (! isMoving())
        return false;

    samplesLeftInStep -= numSamples;
    jassert (samplesLeftInStep >= 0);

    if (samplesLeftInStep > 0)
        return false;

    samplesLeftInStep = stepLength;
    highPassFrequency.getNextValue();
    lowPassFrequency.getNextValue();
    return true;
}

//==============================================================================
TorvaluneAudioProcessor::TorvaluneAudioProcessor()
    : AudioProcessor (BusesProperties().withInput  ("In",  juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout())
{
    // The tank's own levels never change. Its dry level is not zero: the wet path carries the
    // input at the tank's dry level beside the reverberation, and the mix blends that with the
    // untouched input.
    reverbParams.wetLevel = 0.33f;
    reverbParams.dryLevel = 0.4f;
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
    {
        reverb.setSampleRate (sampleRate);
        mixRamp.reset (sampleRate, transitionSeconds);
        bypassFade.reset (sampleRate, transitionSeconds);
        cutOffGlide.prepare (sampleRate);
    }

    clearWetPath();
    wetPathCleared = true;
    justPrepared = true;
}

void TorvaluneAudioProcessor::releaseResources()
{
}

void TorvaluneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, isOn (parameterValues.bypass.read()));
}

void TorvaluneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void TorvaluneAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassRequested) noexcept
{
    fillMissingInputChannels (buffer);

    // Nothing sounds in a cleared tank that a ramp from the old settings would smooth, so a chain
    // that starts again from silence starts at the current settings.
    const auto startsFromSilence = wetPathCleared;

    if (! isSupportedSampleRate (getSampleRate()) || ! followBypass (bypassRequested))
        return;

    // Without the tank in front of them (more than two channels) the filters, fed silence after
    // sound, settle on a cycle of subnormal values that costs time on many processors and in the
    // plug-ins after ours. Behind the tank nothing here comes near that range, so the flush only
    // ever changes values that would have been subnormal.
    const juce::ScopedNoDenormals noDenormals;

    reverbParams.roomSize   = parameterValues.room.read();
    reverbParams.damping    = parameterValues.damp.read();
    reverbParams.width      = parameterValues.width.read();
    reverbParams.freezeMode = isOn (parameterValues.freeze.read()) ? 1.0f : 0.0f;
    reverb.setParameters (reverbParams);

    const auto mix = parameterValues.mix.read();
    const auto highPass = parameterValues.highpass.read();
    const auto lowPass = parameterValues.lowpass.read();

    if (startsFromSilence)
    {
        mixRamp.setCurrentAndTargetValue (mix);
        cutOffGlide.jumpTo (highPass, lowPass);
    }
    else
    {
        mixRamp.setTargetValue (mix);
        cutOffGlide.setTargets (highPass, lowPass);
    }

    designFilters (cutOffGlide.highPass(), cutOffGlide.lowPass());

    // A single NaN or infinity in the input would otherwise stay in the tank and the filters'
    // feedback for the rest of the session. Any non-finite value on the wet path ends up in
    // the filters' last output, so checking that once per stretch is enough.
    auto wetPathIsFinite = true;
    const auto numSamples = buffer.getNumSamples();

    // Settings that hold still take the whole block in one stretch; moving ones split it where
    // the cut-offs step and into short stretches while the mix moves.
    for (int start = 0; start < numSamples;)
    {
        auto length = numSamples - start;

        if (cutOffGlide.isMoving())
            length = juce::jmin (length, cutOffGlide.samplesToNextStep());

        wetPathIsFinite &= runChain (buffer, start, length);

        if (cutOffGlide.advance (length))
            designFilters (cutOffGlide.highPass(), cutOffGlide.lowPass());

        start += length;
    }

    if (! wetPathIsFinite)
        clearWetPath();
}

void TorvaluneAudioProcessor::fillMissingInputChannels (juce::AudioBuffer<float>& buffer) const noexcept
{
    // A mono input feeds both sides of the tank and is the dry signal on both outputs; with no
    // input at all, the input is silence. The framework leaves whatever it likes in these channels.
    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int channel = numInputs; channel < numOutputs; ++channel)
    {
        if (numInputs == 0)
            buffer.clear (channel, 0, buffer.getNumSamples());
        else
            buffer.copyFrom (channel, 0, buffer, 0, 0, buffer.getNumSamples());
    }
}

bool TorvaluneAudioProcessor::followBypass (bool bypassRequested) noexcept
{
    if (justPrepared)
    {
        bypassFade.setCurrentAndTargetValue (bypassRequested ? 0.0f : 1.0f);
        justPrepared = false;
    }

    if (bypassRequested)
    {
        bypassFade.setTargetValue (0.0f);

        if (bypassFade.isSmoothing() || bypassFade.getCurrentValue() > 0.0f)
            return true;

        // Fully engaged: the input passes untouched. The first such block clears what rang when
        // bypass began, so that switching back starts from silence instead of a stale tail.
        if (! wetPathCleared)
        {
            clearWetPath();
            wetPathCleared = true;
        }

        return false;
    }

    wetPathCleared = false;
    bypassFade.setTargetValue (1.0f);
    return true;
}

void TorvaluneAudioProcessor::clearWetPath() noexcept
{
    reverb.reset();

    for (auto* filter : { &highPassLeft, &highPassRight, &lowPassLeft, &lowPassRight })
        filter->reset();
}

void TorvaluneAudioProcessor::designFilters (float highPass, float lowPass) noexcept
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    const FilterSettings settings { getSampleRate(), highPass, lowPass };

    // Designing and copying the sections costs as much as filtering a few dozen frames, and the
    // same settings always give the same coefficients, so only a change is worth the work.
    if (settings == appliedFilterSettings)
        return;

    appliedFilterSettings = settings;

    const auto highPassCoefficients = Coefficients::makeHighPass (settings.sampleRate, playableCutOff (highPass, settings.sampleRate));
    const auto lowPassCoefficients  = Coefficients::makeLowPass  (settings.sampleRate, playableCutOff (lowPass,  settings.sampleRate));

    highPassLeft.setDesign (highPassCoefficients);
    highPassRight.setDesign (highPassCoefficients);
    lowPassLeft.setDesign (lowPassCoefficients);
    lowPassRight.setDesign (lowPassCoefficients);
}

bool TorvaluneAudioProcessor::runChain (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    const auto runStretch = [&] (int offset, int length, auto mix)
    {
        if (numChannels == 2)
            return runChainStereo (channels[0] + offset, channels[1] + offset, length, mix);

        // The tank only takes one or two channels; otherwise the wet path is the input filtered,
        // and every channel after the first runs on through the same pair of filters.
        const auto throughTank = numChannels == 1;
        auto isFinite = true;

        for (int channel = 0; channel < numChannels; ++channel)
            isFinite &= runChainOnChannel (channel, channels[channel] + offset, length, mix, throughTank);

        return isFinite;
    };

    if (! mixRamp.isSmoothing() && ! bypassFade.isSmoothing())
        return runStretch (start, numSamples, ConstantMix { mixRamp.getTargetValue() * bypassFade.getTargetValue() });

    // The share of the wet path in each sample's blend: the mix ramp and the bypass fade together.
    std::array<float, longestMovingMixStretch> mixes;
    auto isFinite = true;

    for (int offset = start; offset < start + numSamples; offset += longestMovingMixStretch)
    {
        const auto length = juce::jmin (longestMovingMixStretch, start + numSamples - offset);

        for (int i = 0; i < length; ++i)
            mixes[(size_t) i] = mixRamp.getNextValue() * bypassFade.getNextValue();

        isFinite &= runStretch (offset, length, MovingMix { mixes.data() });
    }

    return isFinite;
}

// The tank runs one frame at a time, on a copy of each frame, with the filters and the blend
// right behind it. The tank's cost is dominated by the integer divisions that wrap its delay
// indices; the filters are chains of dependent multiplies and adds that would otherwise wait on
// their own latency. Interleaved frame by frame, the filters' work fills the cycles the tank
// leaves idle instead of running after it. Flattening inlines the framework's per-sample calls,
// which is what lets the processor overlap the two; the result is the same to the bit.
template <typename Mix>
[[gnu::flatten]] bool TorvaluneAudioProcessor::runChainStereo (float* left, float* right, int numSamples, Mix mix) noexcept
{
    auto filteredLeft = 0.0f, filteredRight = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        auto wetLeft = left[i], wetRight = right[i];
        reverb.processStereo (&wetLeft, &wetRight, 1);

        filteredLeft  = lowPassLeft.processSample  (highPassLeft.processSample  (wetLeft));
        filteredRight = lowPassRight.processSample (highPassRight.processSample (wetRight));

        const auto wetShare = mix (i);
        left[i]  = (1.0f - wetShare) * left[i]  + wetShare * filteredLeft;
        right[i] = (1.0f - wetShare) * right[i] + wetShare * filteredRight;
    }

    return std::isfinite (filteredLeft) && std::isfinite (filteredRight);
}

template <typename Mix>
[[gnu::flatten]] bool TorvaluneAudioProcessor::runChainOnChannel (int channel, float* samples, int numSamples,
                                                                  Mix mix, bool throughTank) noexcept
{
    auto& highPass = channel == 0 ? highPassLeft : highPassRight;
    auto& lowPass  = channel == 0 ? lowPassLeft  : lowPassRight;
    auto filtered = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        auto wet = samples[i];

        if (throughTank)
            reverb.processMono (&wet, 1);

        filtered = lowPass.processSample (highPass.processSample (wet));

        const auto wetShare = mix (i);
        samples[i] = (1.0f - wetShare) * samples[i] + wetShare * filtered;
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

    setCurrentProgramIndex (index);
    loadPreset (index);
}

void TorvaluneAudioProcessor::setCurrentProgramIndex (int index) noexcept
{
    currentProgram = index;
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
    if (index < 0 || index >= (int) factoryPrograms.size())
    {
        setParameterValue ("bypass", 0.0f);
        return;
    }

    const auto values = getNormalisedProgramValues (index);
    const auto& parameters = getParameters();

    for (size_t i = 0; i < values.size(); ++i)
        parameters[(int) i]->setValueNotifyingHost (values[i]);
}

std::array<float, parameterTable.size()> TorvaluneAudioProcessor::getNormalisedProgramValues (int index)
{
    jassert (index >= 0 && index < (int) factoryPrograms.size());
    const auto& program = factoryPrograms[(size_t) index];

    // A program holds every value but the last, bypass, which it switches off.
    std::array<float, parameterTable.size()> values {};

    for (size_t i = 0; i < program.values.size(); ++i)
        values[i] = apvts.getParameter (parameterTable[i].id)->convertTo0to1 (program.values[i]);

    return values;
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
    restoreState (data, sizeInBytes);
}

bool TorvaluneAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto xml = parseSavedState (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return false;

    // States saved before the program index was part of them leave it as it is.
    std::optional<int> program;

    if (xml->hasAttribute (programAttribute))
    {
        program = parseProgramIndex (xml->getStringAttribute (programAttribute), getNumPrograms());

        if (! program.has_value())
            return false;
    }

    // Either every parameter is restored or none is: a half-applied state would be a
    // setting the user never saved.
    std::array<float, parameterTable.size()> values {};

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& info = parameterTable[i];
        const auto* element = xml->getChildByAttribute ("id", info.id);

        if (element == nullptr || ! element->hasTagName ("PARAM"))
            return false;

        const auto value = parseValue (element->getStringAttribute ("value"));

        if (! value.has_value() || *value < info.start || *value > info.end)
            return false;

        values[i] = *value;
    }

    for (size_t i = 0; i < parameterTable.size(); ++i)
        setParameterValue (parameterTable[i].id, values[i]);

    // Only the index: the values saved with it may differ from the program's own.
    if (program.has_value())
        currentProgram = *program;

    return true;
}

//==============================================================================
bool TorvaluneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}
