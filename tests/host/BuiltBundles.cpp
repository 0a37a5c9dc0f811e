#include "BuiltBundles.h"

#include <gtest/gtest.h>

namespace hosttest
{
    namespace
    {
        /** The bundle under test: this build tree's, unless the environment variable of the same
            name points at another copy, such as an installed one. */
        juce::File bundleUnderTest (Format format)
        {
            const auto* variable = format == Format::vst3 ? "TORVALUNE_VST3_BUNDLE" : "TORVALUNE_LV2_BUNDLE";
            const auto* built    = format == Format::vst3 ? TORVALUNE_VST3_BUNDLE : TORVALUNE_LV2_BUNDLE;
            return juce::File::getCurrentWorkingDirectory().getChildFile (juce::SystemStats::getEnvironmentVariable (variable, built));
        }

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

        /** Other copies of the LV2 bundle where JUCE's LV2 host looks. It always searches its default
            folders (~/.lv2, /usr/lib/lv2, /usr/local/lib/lv2) besides the one it is given, keeps the first
            copy of a URI that it finds, and may still load the binary of another: with two copies, no one
            can tell which one is under test. */
        juce::StringArray otherLv2Copies (const juce::File& bundle)
        {
            juce::StringArray copies;
            const auto folders = hosts().lv2.getDefaultLocationsToSearch();

            for (int i = 0; i < folders.getNumPaths(); ++i)
                if (const auto copy = folders[i].getChildFile (bundle.getFileName()); copy.isDirectory() && copy != bundle)
                    copies.add (copy.getFullPathName());

            return copies;
        }

        std::unique_ptr<juce::PluginDescription> describe (Format format, const juce::File& bundle)
        {
            juce::OwnedArray<juce::PluginDescription> descriptions;

            if (format == Format::vst3)
            {
                hosts().vst3.findAllTypesForFile (descriptions, bundle.getFullPathName());
            }
            else
            {
                hosts().lv2.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true);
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
        const auto bundle = bundleUnderTest (format);

        if (const auto copies = format == Format::lv2 ? otherLv2Copies (bundle) : juce::StringArray(); ! copies.isEmpty())
        {
            ADD_FAILURE() << "the LV2 host also sees " << copies.joinIntoString (", ") << " besides " << bundle.getFullPathName()
                          << ": remove the other copies, or point the tests at the one to test";
            return {};
        }

        const auto description = describe (format, bundle);

        if (description == nullptr)
        {
            ADD_FAILURE() << "the " << formatName (format) << " host found no plug-in in " << bundle.getFullPathName();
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
