#include "PluginControl.h"
#include "PluginProcessor.h"
#include "RenderError.h"

namespace torvalune::render
{
    namespace
    {
        const ParameterInfo* findParameterInfo (const juce::String& id)
        {
            for (const auto& info : parameterTable)
                if (id == info.id)
                    return &info;

            return nullptr;
        }

        juce::String parameterIds()
        {
            juce::StringArray ids;

            for (const auto& info : parameterTable)
                ids.add (info.id);

            return ids.joinIntoString (", ");
        }

        std::optional<bool> parseSwitch (const juce::String& text)
        {
            for (const auto* word : { "on", "true", "yes", "1" })
                if (text.equalsIgnoreCase (word))
                    return true;

            for (const auto* word : { "off", "false", "no", "0" })
                if (text.equalsIgnoreCase (word))
                    return false;

            return {};
        }

        /** The shortest form of a table value: "20", "0.6". */
        juce::String formatValue (float value)
        {
            return juce::String::formatted ("%g", (double) value);
        }

        juce::String withUnit (float value, const ParameterInfo& info)
        {
            return formatValue (value) + (juce::String (info.unit).isEmpty() ? "" : " " + juce::String (info.unit));
        }

        juce::String describeRange (const ParameterInfo& info)
        {
            return info.isSwitch ? juce::String ("off, on") : formatValue (info.start) + " to " + formatValue (info.end);
        }

        juce::String describeDefault (const ParameterInfo& info)
        {
            return info.isSwitch ? juce::String (info.defaultValue > 0.5f ? "on" : "off") : formatValue (info.defaultValue);
        }
    }

    PluginControl::PluginControl (juce::AudioProcessor& p)
        : processor (p)
    {
    }

    juce::String PluginControl::selectProgram (const juce::String& nameOrIndex)
    {
        const auto numPrograms = processor.getNumPrograms();
        auto chosen = -1;

        for (int index = 0; index < numPrograms; ++index)
            if (processor.getProgramName (index).equalsIgnoreCase (nameOrIndex.trim()))
                chosen = index;

        if (const auto number = parseNumber (nameOrIndex); chosen < 0 && number.has_value()
                                                             && *number >= 0.0 && *number < numPrograms && *number == (int) *number)
            chosen = (int) *number;

        if (chosen < 0)
            throw usageError ("unknown preset '" + nameOrIndex + "'; the presets are " + describePrograms (", "));

        processor.setCurrentProgram (chosen);
        return processor.getProgramName (chosen);
    }

    void PluginControl::assign (const ParameterAssignment& assignment)
    {
        const auto* info = findParameterInfo (assignment.id);
        auto* parameter = findParameter (assignment.id);

        if (info == nullptr || parameter == nullptr)
            throw usageError ("unknown parameter '" + assignment.id + "'; the ids are " + parameterIds());

        if (info->isSwitch)
        {
            const auto on = parseSwitch (assignment.value);

            if (! on.has_value())
                throw usageError (juce::String (info->id) + " is a switch: give on or off, not '" + assignment.value + "'");

            parameter->setValueNotifyingHost (*on ? 1.0f : 0.0f);
            return;
        }

        const auto value = parseNumber (assignment.value);

        if (! value.has_value() || *value < info->start || *value > info->end)
            throw usageError (juce::String (info->id) + " takes a number from " + withUnit (info->start, *info)
                              + " to " + withUnit (info->end, *info) + ", not '" + assignment.value + "'");

        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) *value));
    }

    juce::String PluginControl::listPrograms() const
    {
        return describePrograms ("\n") + "\n";
    }

    juce::String PluginControl::listParameters() const
    {
        const auto row = [] (const juce::String& id, const juce::String& name, const juce::String& range,
                             const juce::String& defaultValue, const juce::String& unit)
        {
            return (id.paddedRight (' ', 10) + name.paddedRight (' ', 14) + range.paddedRight (' ', 16)
                    + defaultValue.paddedRight (' ', 9) + unit).trimEnd() + "\n";
        };

        auto text = row ("id", "name", "range", "default", "units");

        for (const auto& info : parameterTable)
            text += row (info.id, info.name, describeRange (info), describeDefault (info), info.unit);

        return text;
    }

    juce::RangedAudioParameter* PluginControl::findParameter (const juce::String& id) const
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == id)
                return ranged;

        return nullptr;
    }

    juce::String PluginControl::describePrograms (const juce::String& separator) const
    {
        juce::StringArray programs;

        for (int index = 0; index < processor.getNumPrograms(); ++index)
            programs.add (juce::String (index) + " " + processor.getProgramName (index).quoted());

        return programs.joinIntoString (separator);
    }
}
