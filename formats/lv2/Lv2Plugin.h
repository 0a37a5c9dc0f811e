#pragma once

#include "JuceSession.h"
#include "PortLayout.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace torvalune::lv2
{
    /** One instance of the plug-in as an LV2 host sees it: the processor behind plain control ports.

        The ports are the truth. Each run() hands a port value that changed since the last one to its
        parameter before processing, so the processor's ramps and glides follow it as they follow any
        host. It sets the parameter object alone: notifying the parameter's listeners takes a lock,
        which the audio thread must not, so the UI tells them on its own thread (see hostValue()). */
    class Lv2Plugin
    {
    public:
        Lv2Plugin (double sampleRate, const LV2_Feature* const* features);

        void connectPort (uint32_t port, void* data) noexcept;
        void activate();
        void run (uint32_t numFrames) noexcept;
        void deactivate();

        LV2_State_Status save (LV2_State_Store_Function, LV2_State_Handle);
        LV2_State_Status restore (LV2_State_Retrieve_Function, LV2_State_Handle);

        juce::AudioProcessor& getProcessor() noexcept                     { return *processor; }
        juce::RangedAudioParameter& getParameter (size_t index) const noexcept { return *parameters[index]; }

        /** The normalised value that run() last took from the control port, as the parameter holds it. */
        float hostValue (size_t index) const noexcept                      { return hostValues[index].load(); }

        /** The largest number of frames the processor takes at once; run() splits longer blocks. */
        int getMaximumBlockSize() const noexcept                          { return maximumBlockSize; }

        /** Marks the parameter changes made while it lives as the host's, not the editor's: the UI
            sends the host only what the editor changed. */
        class HostChange
        {
        public:
            explicit HostChange (Lv2Plugin& p) : plugin (p)    { ++plugin.hostChangesInProgress; }
            ~HostChange()                                       { --plugin.hostChangesInProgress; }

        private:
            Lv2Plugin& plugin;
            JUCE_DECLARE_NON_COPYABLE (HostChange)
        };

        bool isApplyingHostChange() const noexcept                       { return hostChangesInProgress.load() > 0; }

    private:
        void applyControlPorts() noexcept;
        bool canRunInOutputs (uint32_t numFrames) const noexcept;

        // First in, last out: the framework outlives everything below that uses it.
        JuceSession session;

        const double sampleRate;
        const LV2_URID_Map* const map;
        const int maximumBlockSize;

        std::unique_ptr<TorvaluneAudioProcessor> processor;
        std::array<juce::RangedAudioParameter*, numControls> parameters {};

        std::array<const float*, 2> inputs {};
        std::array<float*, 2> outputs {};
        std::array<const float*, numControls> controls {};
        const float* enabled = nullptr;

        // The value each control port had at the last run(): a port that still holds it is left alone,
        // so that a change made in the editor stands until the host writes the port.
        std::array<float, numControls> lastPortValues;
        std::array<std::atomic<float>, numControls> hostValues;
        std::atomic<int> hostChangesInProgress { 0 };

        // Where the block runs when the outputs cannot carry it.
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;

        JUCE_DECLARE_NON_COPYABLE (Lv2Plugin)
    };
}
