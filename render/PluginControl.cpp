/*
 * Mediates between command-line text and the plug-in's parameters and programs. The constructor
 * collects the processor's ranged parameters once, in the processor's order; later lookups by id,
 * listings and conversions all use that list. Assignments are parsed against each parameter's type
 * and range and turned into normalised ParameterChange values, and timed ones are converted to
 * sample frames and sorted. Program selection accepts a name or an index and applies it to the
 * processor directly.
 */
#include "PluginControl.h"
#include "RenderError.h"

#include <algorithm>
#include <cmath>

namespace torvalune::render
{
    namespace
    {
        std::optional<bool> parseSwitch (const juce::String& text)
        {
            // Matching ignores case; any other word gives no value, which the caller turns into a
            // usage error.
            for (const auto* word : { "on", "true", "yes", "1" })
                if (text.equalsIgnoreCase (word))
                    return true;

            for (const auto* word : { "off", "false", "no", "0" })
                if (text.equalsIgnoreCase (word))
                    return false;

            return {};
        }

        /** The shortest form of a value: "20", "0.6". */
        juce::String formatValue (float value)
        {
            // %g keeps six significant digits and drops trailing zeros, so 0.6f prints as 0.6
            // rather than its exact float value.
            return juce::String::formatted ("%g", (double) value);
        }

        juce::String withUnit (float value, const juce::RangedAudioParameter& parameter)
        {
            const auto unit = parameter.getLabel();
            return formatValue (value) + (unit.isEmpty() ? "" : " " + unit);
        }

        juce::String describeRange (const juce::RangedAudioParameter& parameter)
        {
            const auto& range = parameter.getNormalisableRange();
            return parameter.isBoolean() ? juce::String ("off, on") : formatValue (range.start) + " to " + formatValue (range.end);
        }

        juce::String describeDefault (const juce::RangedAudioParameter& parameter)
        {
            // The default is held as a normalised 0 to 1 value, so it is converted back to plain
            // units for display.
            const auto defaultValue = parameter.getDefaultValue();
            return parameter.isBoolean() ? juce::String (defaultValue > 0.5f ? "on" : "off")
                                         : formatValue (parameter.convertFrom0to1 (defaultValue));
        }
    }

    PluginControl::PluginControl (juce::AudioProcessor& p)
        : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                parameters.push_back (ranged);
    }

    juce::String PluginControl::selectProgram (const juce::String& nameOrIndex)
    {
        const auto numPrograms = processor.getNumPrograms();
        auto chosen = -1;

        // The trimmed text is compared without case; if several programs share a name the last one
        // wins.
        for (int index = 0; index < numPrograms; ++index)
            if (processor.getProgramName (index).equalsIgnoreCase (nameOrIndex.trim()))
                chosen = index;

        // An index is tried only when no name matched, and must be a whole number within range:
        // with 5 programs "2" selects index 2, while "2.5" and "5" are rejected.
        if (const auto number = parseNumber (nameOrIndex); chosen < 0 && number.has_value()
                                                             && *number >= 0.0 && *number < numPrograms && *number == (int) *number)
            chosen = (int) *number;

        if (chosen < 0)
            throw usageError ("unknown preset '" + nameOrIndex + "'; the presets are " + describePrograms (", "));

        processor.setCurrentProgram (chosen);
        return processor.getProgramName (chosen);
    }

    ParameterChange PluginControl::prepare (const ParameterAssignment& assignment) const
    {
        auto& parameter = findParameter (assignment.id);
        // The frame is 0 here; schedule sets it for timed assignments.
        ParameterChange change { &parameter, 0.0f, 0, assignment.describe() };

        if (parameter.isBoolean())
        {
            const auto on = parseSwitch (assignment.value);

            if (! on.has_value())
                throw usageError (assignment.id + " is a switch: give on or off, not '" + assignment.value + "'");

            change.normalisedValue = *on ? 1.0f : 0.0f;
            return change;
        }

        const auto& range = parameter.getNormalisableRange();
        const auto value = parseNumber (assignment.value);

        // The range is checked in plain units before normalising, so an out-of-range number is
        // rejected rather than clamped.
        if (! value.has_value() || *value < range.start || *value > range.end)
            throw usageError (assignment.id + " takes a number from " + withUnit (range.start, parameter)
                              + " to " + withUnit (range.end, parameter) + ", not '" + assignment.value + "'");

        change.normalisedValue = parameter.convertTo0to1 ((float) *value);
        return change;
    }

    std::vector<ParameterChange> PluginControl::schedule (const std::vector<ParameterAssignment>& assignments, double sampleRate) const
    {
        constexpr double latestFrame = 1.0e18;
        std::vector<ParameterChange> changes;

        for (const auto& assignment : assignments)
        {
            // Untimed assignments are left out here because run applies them before rendering.
            if (assignment.seconds.has_value())
            {
                auto change = prepare (assignment);
                // However late a time is, its frame stays after the end of any render instead of
                // overflowing to before the start.
                change.frame = (juce::int64) std::llround (juce::jmin (*assignment.seconds * sampleRate, latestFrame));
                changes.push_back (change);
            }
        }

        // A stable sort keeps command-line order among changes at the same frame.
        std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.frame < b.frame; });
        return changes;
    }

    bool PluginControl::isFrozenAtStart (const std::vector<ParameterChange>& scheduled) const
    {
        auto& freeze = findParameter ("freeze");
        // Starts from the value already set by preset and untimed settings; each change at frame 0
        // then overrides it in order, so the last one decides.
        auto frozen = freeze.getValue() >= 0.5f;

        for (const auto& change : scheduled)
            if (change.frame == 0 && change.parameter == &freeze)
                frozen = change.normalisedValue >= 0.5f;

        return frozen;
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
            // Fixed column widths align the table; trimEnd drops the padding left when a parameter
            // has no unit.
            return (id.paddedRight (' ', 10) + name.paddedRight (' ', 14) + range.paddedRight (' ', 16)
                    + defaultValue.paddedRight (' ', 9) + unit).trimEnd() + "\n";
        };

        auto text = row ("id", "name", "range", "default", "units");

        for (const auto* parameter : parameters)
            text += row (parameter->getParameterID(), parameter->getName (64), describeRange (*parameter),
                         describeDefault (*parameter), parameter->getLabel());

        return text;
    }

    juce::RangedAudioParameter& PluginControl::findParameter (const juce::String& id) const
    {
        juce::StringArray ids;

        for (auto* parameter : parameters)
        {
            // Ids match exactly, with case; on failure the message lists every id collected along
            // the way.
            if (parameter->getParameterID() == id)
                return *parameter;

            ids.add (parameter->getParameterID());
        }

        throw usageError ("unknown parameter '" + id + "'; the ids are " + ids.joinIntoString (", "));
    }

    juce::String PluginControl::describePrograms (const juce::String& separator) const
    {
        juce::StringArray programs;

        for (int index = 0; index < processor.getNumPrograms(); ++index)
            programs.add (juce::String (index) + " " + processor.getProgramName (index).quoted());

        return programs.joinIntoString (separator);
    }
}
