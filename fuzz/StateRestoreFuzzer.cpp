// libFuzzer target for setStateInformation: whatever bytes a host or a damaged project hands
// back, the processor must neither crash nor hang, and must either restore all eight values
// exactly as its parameters would hold them, and the program index the state names, or change
// nothing at all.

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

    // Any index but the initial 0, so that a restore that resets it shows.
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

    /** What a restore of the data must leave behind when it changes anything. */
    struct DescribedState
    {
        ParameterSnapshot values;
        int program;
    };

    /** Applies the value the data names for each parameter to the mirror, through the parameter's
        own range as a restore does, and returns what the mirror then holds with the program index
        the data names (or the one before, when it names none); nothing when the data is no XML in
        the saved-state wrapping or names no value for some parameter. */
    std::optional<DescribedState> describedState (juce::AudioProcessor& mirror, const std::uint8_t* data, size_t size)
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

        return DescribedState { snapshot (mirror), xml->getIntAttribute ("program", programBeforeRestores) };
    }

    [[noreturn]] void fail (const char* brokenPromise)
    {
        std::fprintf (stderr, "setStateInformation: %s\n", brokenPromise);
        std::abort();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& restored = harness().restored;
    auto& mirror = harness().mirror;

    restored.setCurrentProgram (programBeforeRestores);
    setDistinctiveValues (restored);
    const auto before = snapshot (restored);

    restored.setStateInformation (data, (int) size);
    const auto after = snapshot (restored);
    const auto program = restored.getCurrentProgram();

    if (after == before)
    {
        // Refused, or a state of exactly these values; either way the index is the one named or the old one.
        if (program != programBeforeRestores)
        {
            const auto described = describedState (mirror, data, size);

            if (! described.has_value() || program != described->program)
                fail ("changed the program index without restoring a whole state");
        }

        return 0;
    }

    // Something was taken from the data, so it passed the processor's checks. (Only then is it
    // parsed here: the framework's XML reader overruns strings made from invalid UTF-8.)
    const auto described = describedState (mirror, data, size);

    if (! described.has_value() || after != described->values)
        fail ("changed values without restoring all eight exactly as described");

    if (program != described->program)
        fail ("restored the values without the program index that the state names");

    return 0;
}
