// libFuzzer target for setStateInformation: whatever bytes a host or a damaged project hands
// back, the processor must neither crash nor hang, and must either restore all eight values
// exactly as its parameters would hold them or change none.

#include "ParameterSnapshot.h"
#include "PluginProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace testsupport;

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

namespace
{
    struct Harness
    {
        juce::ScopedJuceInitialiser_GUI framework;
        TorvaluneAudioProcessor restored;
        TorvaluneAudioProcessor mirror;
    };

    // Restores must leave the program index alone; any index but the initial 0 shows that.
    constexpr int programBeforeRestores = 3;

    Harness& harness()
    {
        static Harness instance;
        return instance;
    }

    /** Values that neither the defaults nor any program hold, so that restoring one of those shows. */
    void setDistinctiveValues (juce::AudioProcessor& processor)
    {
        constexpr float normalised[] { 0.123f, 0.987f, 0.011f, 0.777f, 0.321f, 0.654f, 1.0f, 1.0f };

        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (normalised[parameter->getParameterIndex()]);
    }

    /** Applies the value the data names for each parameter to the mirror, through the parameter's
        own range as a restore does, and returns what the mirror then holds; nothing when the data
        is no XML in the saved-state wrapping or names no value for some parameter. */
    std::optional<ParameterSnapshot> describedValues (juce::AudioProcessor& mirror, const std::uint8_t* data, size_t size)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);

        if (xml == nullptr)
            return {};

        for (auto* parameter : mirror.getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
            const auto* element = xml->getChildByAttribute ("id", ranged.getParameterID());

            if (element == nullptr || ! element->hasAttribute ("value"))
                return {};

            const auto value = element->getDoubleAttribute ("value");

            // Clamped before narrowing: the cast of an out-of-range double is undefined.
            const auto& range = ranged.getNormalisableRange();
            ranged.setValueNotifyingHost (ranged.convertTo0to1 ((float) juce::jlimit ((double) range.start, (double) range.end, value)));
        }

        return snapshot (mirror);
    }

    [[noreturn]] void fail (const char* brokenPromise)
    {
        std::fprintf (stderr, "setStateInformation: %s\n", brokenPromise);
        std::abort();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness().restored.setCurrentProgram (programBeforeRestores);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& restored = harness().restored;
    auto& mirror = harness().mirror;

    setDistinctiveValues (restored);
    const auto before = snapshot (restored);

    restored.setStateInformation (data, (int) size);
    const auto after = snapshot (restored);

    if (restored.getCurrentProgram() != programBeforeRestores)
        fail ("changed the program index, which is no part of a project");

    // Something was taken from the data, so it passed the processor's checks. (Only then is it
    // parsed here: the framework's XML reader overruns strings made from invalid UTF-8.)
    if (after != before)
    {
        const auto described = describedValues (mirror, data, size);

        if (! described.has_value() || after != *described)
            fail ("changed values without restoring all eight exactly as described");
    }

    return 0;
}
