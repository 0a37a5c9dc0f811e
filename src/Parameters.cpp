/*
 * Builds the plug-in's eight host parameters from parameterTable, adds each to the layout that the
 * processor's parameter store later takes over, and keeps a reference to each so other code can
 * reach it by name. infoFor finds a row by id, addFloat and addSwitch turn a row into a ranged
 * float or an on/off parameter, and addToLayout hands the object to the layout while returning a
 * reference to it. all() and values() list the parameters and their current values in table order,
 * which the code that pairs them with program and saved values depends on.
 */
#include "Parameters.h"

#include <algorithm>
#include <cstring>

namespace torvalune
{
    namespace
    {
        using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

        // The release that introduced each parameter: all eight came with the first.
        constexpr int firstVersion = 1;

        // Compares the text rather than the pointer, so the lookup finds a row for any spelling of
        // the id, not only the ParameterIds constant itself.
        const ParameterInfo& infoFor (const char* id)
        {
            const auto* info = std::find_if (parameterTable.begin(), parameterTable.end(),
                                             [id] (const auto& row) { return std::strcmp (row.id, id) == 0; });
            jassert (info != parameterTable.end());
            return *info;
        }

        template <typename Parameter>
        Parameter& addToLayout (Layout& layout, std::unique_ptr<Parameter> parameter)
        {
            // The reference is taken before the move: afterwards the unique_ptr is empty, but the
            // object it held stays where it is, now owned by the layout.
            auto& added = *parameter;
            layout.add (std::move (parameter));
            return added;
        }

        juce::AudioParameterFloat& addFloat (Layout& layout, const char* id)
        {
            const auto& info = infoFor (id);
            jassert (! info.isSwitch);

            // The unit becomes the parameter's label, which the editor checks for "Hz". A skew
            // below 1 gives more of the range's travel to its low end, as with the filters' 0.3.
            return addToLayout (layout, std::make_unique<juce::AudioParameterFloat> (
                                            juce::ParameterID { info.id, firstVersion },
                                            info.name,
                                            juce::NormalisableRange<float> (info.start, info.end, info.interval, info.skew),
                                            info.defaultValue,
                                            juce::AudioParameterFloatAttributes().withLabel (info.unit)));
        }

        juce::AudioParameterBool& addSwitch (Layout& layout, const char* id)
        {
            const auto& info = infoFor (id);
            jassert (info.isSwitch);

            // The table keeps a switch's default as 0 or 1; anything above half is on.
            return addToLayout (layout, std::make_unique<juce::AudioParameterBool> (juce::ParameterID { info.id, firstVersion },
                                                                                    info.name,
                                                                                    info.defaultValue > 0.5f));
        }
    }

    // Declared in the table's order, so that the layout holds them in the order the host sees.
    Parameters::Parameters (Layout& layout)
        : room     (addFloat  (layout, ParameterIds::room)),
          damp     (addFloat  (layout, ParameterIds::damp)),
          width    (addFloat  (layout, ParameterIds::width)),
          mix      (addFloat  (layout, ParameterIds::mix)),
          highPass (addFloat  (layout, ParameterIds::highPass)),
          lowPass  (addFloat  (layout, ParameterIds::lowPass)),
          freeze   (addSwitch (layout, ParameterIds::freeze)),
          bypass   (addSwitch (layout, ParameterIds::bypass))
    {
        // Debug check that the initialiser order above matches the table; otherwise all() and
        // values() would pair each value with the wrong row.
        for (size_t i = 0; i < numParameters; ++i)
            jassert (all()[i]->paramID == parameterTable[i].id);
    }

    std::array<juce::RangedAudioParameter*, numParameters> Parameters::all() const noexcept
    {
        // Must list the members in the constructor's order, which is the table's order.
        return { &room, &damp, &width, &mix, &highPass, &lowPass, &freeze, &bypass };
    }

    std::array<float, numParameters> Parameters::values() const noexcept
    {
        // Floats are in their own units, such as hertz, not normalised; switches become 1 or 0 so
        // that all eight fit one float array.
        return { room.get(), damp.get(), width.get(), mix.get(), highPass.get(), lowPass.get(),
                 freeze.get() ? 1.0f : 0.0f, bypass.get() ? 1.0f : 0.0f };
    }
}
