#include "PluginEditor.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
    using Steinberg::Vst::IComponentHandler;

    /** The identifier under which JUCE's VST3 wrapper shows a parameter to hosts: the hash of its
        ID with the top bit clear. Hosts store it in their projects, so it never changes. */
    Steinberg::Vst::ParamID vst3ParameterId (const juce::AudioProcessorParameter& parameter)
    {
        const auto& withId = dynamic_cast<const juce::AudioProcessorParameterWithID&> (parameter);
        return (Steinberg::Vst::ParamID) withId.paramID.hashCode() & 0x7fffffffu;
    }

    /** The processor in a VST3 host.

        A VST3 host delivers every change that a plug-in reports to it back to the plug-in later,
        after whatever else it was asked to do first. Two of these reports can arrive too late, and
        the wrapper gives the plug-in no way around them:
        - a program that the host selects from a thread other than the plug-in's message thread: the
          wrapper holds the program's values back and reports them when it can, which can be after
          a state the host restores next, so the program overwrites the state;
        - a state the host restores: the wrapper reports nothing during the restore, so a host still
          holding changes from before it, such as the program it selected just before (hosts do
          that when they reopen a session), sends those on afterwards.
        So this processor reports both to the host itself, through the host's component handler,
        in order with everything else the host sends. */
    class Vst3Processor final : public TorvaluneAudioProcessor,
                                public juce::VST3ClientExtensions
    {
    public:
        Vst3Processor()
            : TorvaluneAudioProcessor (&TorvaluneAudioProcessorEditor::create)
        {
        }

        /** Our bypass parameter is the host's bypass switch, so that hosts show one Bypass; the
            wrapper then hands every block to processBlock, which fades it as always. Only here:
            JUCE's LV2 wrapper would write its enabled port into this parameter at every block. */
        juce::AudioProcessorParameter* getBypassParameter() const override
        {
            return bypassParameter;
        }

        void setIComponentHandler (Steinberg::FUnknown* handler) override
        {
            componentHandler = Steinberg::FUnknownPtr<IComponentHandler> (handler);
        }

        void setCurrentProgram (int index) override
        {
            // On the message thread, as from the editor, the wrapper reports each change at once.
            if (componentHandler == nullptr || index < 0 || index >= getNumPrograms()
                || juce::MessageManager::existsAndIsCurrentThread())
            {
                TorvaluneAudioProcessor::setCurrentProgram (index);
                return;
            }

            // The host makes the program's changes, to its view and to the plug-in alike.
            setCurrentProgramIndex (index);

            if (! tellHost (getNormalisedProgramValues (index)))
                loadPreset (index);
        }

        void setStateInformation (const void* data, int sizeInBytes) override
        {
            if (! restoreState (data, sizeInBytes) || componentHandler == nullptr)
                return;

            std::array<float, torvalune::numParameters> restored;
            const auto& hostParameters = getParameters();

            for (size_t i = 0; i < restored.size(); ++i)
                restored[i] = hostParameters[(int) i]->getValue();

            tellHost (restored);
        }

    private:
        /** Reports the values to the host as changes made in the plug-in; false if it refused one. */
        bool tellHost (const std::array<float, torvalune::numParameters>& values)
        {
            const auto& hostParameters = getParameters();
            auto accepted = true;

            for (size_t i = 0; i < values.size(); ++i)
                accepted &= componentHandler->performEdit (vst3ParameterId (*hostParameters[(int) i]), values[i])
                            == Steinberg::kResultOk;

            return accepted;
        }

        // Looked up once: the wrapper asks for it with every block.
        juce::AudioProcessorParameter* const bypassParameter = apvts.getParameter (torvalune::ParameterIds::bypass);

        Steinberg::FUnknownPtr<IComponentHandler> componentHandler;
    };
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vst3Processor();
}
