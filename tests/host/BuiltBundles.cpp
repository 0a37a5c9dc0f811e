#include "BuiltBundles.h"

#include <gtest/gtest.h>

namespace hosttest
{
    namespace
    {
        /** Loaded once for the whole test program: a hosted LV2 instance shares its host's world. */
        struct Hosts
        {
            juce::VST3PluginFormat vst3;
            juce::LV2PluginFormat lv2;
        };

        std::unique_ptr<Hosts> loadedHosts;

        Hosts& hosts()
        {
            if (loadedHosts == nullptr)
                loadedHosts = std::make_unique<Hosts>();

            return *loadedHosts;
        }

        std::unique_ptr<juce::PluginDescription> describe (Format format)
        {
            juce::OwnedArray<juce::PluginDescription> descriptions;

            if (format == Format::vst3)
            {
                hosts().vst3.findAllTypesForFile (descriptions, TORVALUNE_VST3_BUNDLE);
            }
            else
            {
                // Only the build's own LV2 folder: never a copy that a user installed.
                const auto lv2Folder = juce::File (TORVALUNE_LV2_BUNDLE).getParentDirectory();
                hosts().lv2.searchPathsForPlugins (juce::FileSearchPath (lv2Folder.getFullPathName()), true);
                hosts().lv2.findAllTypesForFile (descriptions, TORVALUNE_LV2_URI);
            }

            if (descriptions.size() != 1)
                return {};

            return std::unique_ptr<juce::PluginDescription> (descriptions.removeAndReturn (0));
        }
    }

    juce::String formatName (Format format)
    {
        return format == Format::vst3 ? "VST3" : "LV2";
    }

    std::unique_ptr<juce::AudioPluginInstance> loadBuiltBundle (Format format, double sampleRate, int blockSize)
    {
        const auto description = describe (format);

        if (description == nullptr)
        {
            ADD_FAILURE() << "the built " << formatName (format) << " bundle was not found";
            return {};
        }

        auto& host = format == Format::vst3 ? static_cast<juce::AudioPluginFormat&> (hosts().vst3)
                                            : static_cast<juce::AudioPluginFormat&> (hosts().lv2);
        juce::String error;
        auto instance = host.createInstanceFromDescription (*description, sampleRate, blockSize, error);

        if (instance == nullptr)
        {
            ADD_FAILURE() << "the " << formatName (format) << " host could not load the bundle: " << error;
            return {};
        }

        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        return instance;
    }

    void releaseHosts()
    {
        loadedHosts.reset();
    }

    void settle (juce::AudioProcessor& instance)
    {
        juce::AudioBuffer<float> silence (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()),
                                          instance.getBlockSize());
        silence.clear();
        juce::MidiBuffer midi;
        instance.processBlock (silence, midi);
    }
}
