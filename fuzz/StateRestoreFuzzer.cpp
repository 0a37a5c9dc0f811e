// libFuzzer target for the saved state: whatever bytes a host or a damaged project hands back,
// reading them must neither crash nor hang, and must either give a whole state (eight values each
// within its parameter's range, exactly as the bytes name them, and a program index that exists)
// or nothing. What it gives is written back unchanged, and a processor restoring the bytes holds
// exactly those values, or changes nothing when there are none.

#include "ParameterSnapshot.h"
#include "PluginProcessor.h"
#include "Programs.h"
#include "SavedState.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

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

    [[noreturn]] void fail (const char* brokenPromise)
    {
        std::fprintf (stderr, "saved state: %s\n", brokenPromise);
        std::abort();
    }

    /** Checks the state against the XML the bytes hold, read by the framework's own parser. */
    void checkAgainstTheText (const torvalune::SavedState& state, const std::uint8_t* data, size_t size)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);

        if (xml == nullptr)
            fail ("read a state from bytes that hold no XML");

        for (size_t i = 0; i < torvalune::numParameters; ++i)
        {
            const auto& info = torvalune::parameterTable[i];
            const auto* element = xml->getChildByAttribute ("id", info.id);
            const auto value = state.values[i];

            if (element == nullptr)
                fail ("read a value the bytes do not name");

            if (! (value >= info.start && value <= info.end))
                fail ("read a value outside its parameter's range");

            // Narrowed only when within a float's range: the cast of a larger double is undefined.
            const auto named = element->getDoubleAttribute ("value");

            if (! (std::abs (named) <= std::numeric_limits<float>::max()) || (float) named != value)
                fail ("read a value other than the one the bytes name");
        }

        if (state.program.has_value())
        {
            if (*state.program < 0 || *state.program >= (int) torvalune::factoryPrograms.size())
                fail ("read a program index that names no program");

            if (xml->getIntAttribute ("program", -1) != *state.program)
                fail ("read a program index other than the one the bytes name");
        }
        else if (xml->hasAttribute ("program"))
        {
            fail ("read a state without the program index the bytes name");
        }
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

    const auto state = torvalune::SavedState::read (data, (int) size);

    if (state.has_value())
    {
        // Only now is the text parsed here: the framework's XML reader overruns strings made from
        // invalid UTF-8, which a state that reads has been checked against.
        checkAgainstTheText (*state, data, size);

        const auto written = state->write();
        const auto reread = torvalune::SavedState::read (written.getData(), (int) written.getSize());

        if (! reread.has_value() || reread->values != state->values || reread->program != state->program)
            fail ("writing what was read and reading it again gives another state");
    }

    // The processor restores exactly what was read, through its parameters, or changes nothing.
    auto& restored = harness().restored;
    auto& mirror = harness().mirror;

    restored.setCurrentProgram (programBeforeRestores);
    setDistinctiveValues (restored);
    const auto before = snapshot (restored);

    restored.setStateInformation (data, (int) size);

    if (! state.has_value())
    {
        if (snapshot (restored) != before || restored.getCurrentProgram() != programBeforeRestores)
            fail ("changed the processor without a whole state to restore");

        return 0;
    }

    const auto all = mirror.getParameters();

    for (size_t i = 0; i < torvalune::numParameters; ++i)
    {
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*all[(int) i]);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (state->values[i]));
    }

    if (snapshot (restored) != snapshot (mirror))
        fail ("restored values other than the ones read");

    if (restored.getCurrentProgram() != state->program.value_or (programBeforeRestores))
        fail ("restored the values without the program index read");

    return 0;
}
