#include "Lv2Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2_util.h>
#include <lv2/options/options.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace torvalune::lv2
{
    namespace
    {
        // For hosts that do not say how long their blocks get; longer blocks are split.
        constexpr int defaultMaximumBlockSize = 4096;

        // A bound on what a host may ask us to hold at once, against nonsense in its options.
        constexpr int largestMaximumBlockSize = 1 << 16;

        int maximumBlockSizeFrom (const LV2_Feature* const* features, const LV2_URID_Map* map)
        {
            const auto* options = static_cast<const LV2_Options_Option*> (lv2_features_data (features, LV2_OPTIONS__options));

            if (options == nullptr || map == nullptr)
                return defaultMaximumBlockSize;

            const auto maxBlockLength = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
            const auto atomInt = map->map (map->handle, LV2_ATOM__Int);

            for (const auto* option = options; option->key != 0; ++option)
                if (option->key == maxBlockLength && option->type == atomInt && option->size == sizeof (int32_t) && option->value != nullptr)
                    if (const auto length = *static_cast<const int32_t*> (option->value); length > 0)
                        return juce::jmin (length, largestMaximumBlockSize);

            return defaultMaximumBlockSize;
        }

        std::unique_ptr<TorvaluneAudioProcessor> createProcessor()
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
            std::unique_ptr<TorvaluneAudioProcessor> processor (dynamic_cast<TorvaluneAudioProcessor*> (createPluginFilter()));
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            jassert (processor != nullptr);
            return processor;
        }

        bool overlap (const float* a, const float* b, uint32_t numFrames) noexcept
        {
            const std::less<const float*> before;
            return a != nullptr && b != nullptr && before (a, b + numFrames) && before (b, a + numFrames);
        }

        /** A parameter's value in its own units, as a port holds it. */
        float plainValue (const juce::RangedAudioParameter& parameter) noexcept
        {
            return parameter.convertFrom0to1 (parameter.getValue());
        }
    }

    Lv2Plugin::Lv2Plugin (double rate, const LV2_Feature* const* features)
        : sampleRate (rate),
          map (static_cast<const LV2_URID_Map*> (lv2_features_data (features, LV2_URID__map))),
          maximumBlockSize (maximumBlockSizeFrom (features, map)),
          processor (createProcessor())
    {
        for (auto* parameter : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                for (size_t i = 0; i < numControls; ++i)
                    if (ranged->paramID == parameterTable[i].id)
                        parameters[i] = ranged;

        for (size_t i = 0; i < numControls; ++i)
        {
            jassert (parameters[i] != nullptr);
            lastPortValues[i] = std::numeric_limits<float>::quiet_NaN();
            hostValues[i] = parameters[i]->getValue();
        }

        processor->enableAllBuses();
        processor->setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
        buffer.setSize (2, maximumBlockSize);
    }

    void Lv2Plugin::connectPort (uint32_t port, void* data) noexcept
    {
        switch (port)
        {
            case port::inputLeft:   inputs[0]  = static_cast<const float*> (data); return;
            case port::inputRight:  inputs[1]  = static_cast<const float*> (data); return;
            case port::outputLeft:  outputs[0] = static_cast<float*> (data); return;
            case port::outputRight: outputs[1] = static_cast<float*> (data); return;
            case port::enabled:     enabled    = static_cast<const float*> (data); return;
            default: break;
        }

        if (port >= port::firstControl && port < port::firstControl + numControls)
            controls[port - port::firstControl] = static_cast<const float*> (data);
    }

    void Lv2Plugin::activate()
    {
        processor->prepareToPlay (sampleRate, maximumBlockSize);
    }

    void Lv2Plugin::deactivate()
    {
        processor->releaseResources();
    }

    void Lv2Plugin::applyControlPorts() noexcept
    {
        for (size_t i = 0; i < numControls; ++i)
        {
            if (controls[i] == nullptr)
                continue;

            const auto value = *controls[i];

            // A value that is not a number is a host's fault: the parameter keeps what it holds.
            if (value == lastPortValues[i] || ! std::isfinite (value))
                continue;

            lastPortValues[i] = value;
            auto& parameter = *parameters[i];

            if (plainValue (parameter) != value)
                parameter.setValue (parameter.convertTo0to1 (value));

            // After the parameter: the UI reads this to tell the host's changes from the editor's.
            hostValues[i] = parameter.getValue();
        }
    }

    void Lv2Plugin::run (uint32_t numFrames) noexcept
    {
        applyControlPorts();

        // An unconnected or nonsensical switch leaves the plug-in enabled.
        const auto bypassed = enabled != nullptr && *enabled < 0.5f;
        const auto inOutputs = canRunInOutputs (numFrames);

        for (uint32_t start = 0; start < numFrames;)
        {
            const auto length = (int) juce::jmin (numFrames - start, (uint32_t) maximumBlockSize);
            float* channels[2];

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto* input = inputs[(size_t) channel];
                channels[channel] = inOutputs ? outputs[(size_t) channel] + start : buffer.getWritePointer (channel);

                if (input == nullptr)
                    juce::FloatVectorOperations::clear (channels[channel], length);
                else if (input != outputs[(size_t) channel] || ! inOutputs)
                    std::memcpy (channels[channel], input + start, sizeof (float) * (size_t) length);
            }

            juce::AudioBuffer<float> block (channels, 2, length);

            if (bypassed)
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);

            if (! inOutputs)
                for (int channel = 0; channel < 2; ++channel)
                    if (auto* output = outputs[(size_t) channel])
                        std::memcpy (output + start, channels[channel], sizeof (float) * (size_t) length);

            start += (uint32_t) length;
        }
    }

    bool Lv2Plugin::canRunInOutputs (uint32_t numFrames) const noexcept
    {
        // Hosts may give an input and an output the same memory, or none. The block runs in the
        // outputs where that cannot overwrite what is still to be read: each output is its own
        // input or apart from every other port. Otherwise it runs in a buffer of our own.
        if (outputs[0] == nullptr || outputs[1] == nullptr || overlap (outputs[0], outputs[1], numFrames))
            return false;

        for (size_t channel = 0; channel < 2; ++channel)
        {
            if (overlap (outputs[channel], inputs[1 - channel], numFrames))
                return false;

            if (inputs[channel] != outputs[channel] && overlap (outputs[channel], inputs[channel], numFrames))
                return false;
        }

        return true;
    }

    LV2_State_Status Lv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
    {
        if (map == nullptr)
            return LV2_STATE_ERR_NO_FEATURE;

        const int32_t program = processor->getCurrentProgram();
        return store (handle, map->map (map->handle, programKey), &program, sizeof (program),
                      map->map (map->handle, LV2_ATOM__Int), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    LV2_State_Status Lv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
    {
        if (map == nullptr)
            return LV2_STATE_ERR_NO_FEATURE;

        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const auto* value = retrieve (handle, map->map (map->handle, programKey), &size, &type, &flags);

        // States from before the index was saved, or from elsewhere, leave it as it is.
        if (value == nullptr)
            return LV2_STATE_SUCCESS;

        int64_t index = -1;

        if (type == map->map (map->handle, LV2_ATOM__Int) && size == sizeof (int32_t))
            index = *static_cast<const int32_t*> (value);
        else if (type == map->map (map->handle, LV2_ATOM__Long) && size == sizeof (int64_t))
            index = *static_cast<const int64_t*> (value);
        else
            return LV2_STATE_ERR_BAD_TYPE;

        if (index < 0 || index >= processor->getNumPrograms())
            return LV2_STATE_ERR_UNKNOWN;

        // Only the index: the host restores the ports, which hold the values that were saved.
        processor->setCurrentProgramIndex ((int) index);
        return LV2_STATE_SUCCESS;
    }
}
