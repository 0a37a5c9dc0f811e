/*
 * Builds the four Turtle texts of an LV2 bundle (manifest, plug-in description, UI description and
 * presets) from the processor's own parameters and programs, then writes them into the bundle
 * folder. Each text begins with the same prefix block. Small helpers produce IRIs, escaped string
 * literals and float literals. findParameters puts the processor's parameters into the
 * control-port table's order, which describeDsp and describePresets both rely on so that port
 * indices and preset symbols agree. describePresets selects every program in turn, so it leaves
 * the processor on its last program.
 */
#include "TurtleWriter.h"
#include "PortLayout.h"

#include <algorithm>
#include <charconv>

namespace torvalune::lv2
{
    namespace
    {
        // Every file repeats the whole block so that each parses on its own; the trailing blank
        // line separates it from the first subject.
        const juce::String prefixes =
            "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
            "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
            "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
            "@prefix pset:   <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
            "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "@prefix state:  <http://lv2plug.in/ns/ext/state#> .\n"
            "@prefix atom:   <http://lv2plug.in/ns/ext/atom#> .\n"
            "@prefix ui:     <http://lv2plug.in/ns/extensions/ui#> .\n"
            "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
            "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n"
            "@prefix opts:   <http://lv2plug.in/ns/ext/options#> .\n"
            "@prefix pg:     <http://lv2plug.in/ns/ext/port-groups#> .\n"
            "@prefix bufsz:  <http://lv2plug.in/ns/ext/buf-size#> .\n\n";

        // Nothing inside is escaped, so the text goes into the IRI exactly as given.
        juce::String uri (const juce::String& text)
        {
            return "<" + text + ">";
        }

        juce::String quoted (const juce::String& text)
        {
            // Backslashes are doubled before quotes are escaped; the other order would double the
            // backslash just added for each quote. For example, a"b becomes "a\"b".
            return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
        }

        /** The shortest text that reads back as the same float, always with a decimal point. */
        juce::String number (float value)
        {
            // std::to_chars without a format gives the shortest text that round-trips, e.g. 0.1f
            // gives "0.1", not "0.100000001".
            std::array<char, 32> text {};
            // to_chars writes no terminator, so the length is taken from the returned end pointer
            // rather than from the buffer.
            const auto end = std::to_chars (text.data(), text.data() + text.size(), value).ptr;
            juce::String result (text.data(), (size_t) (end - text.data()));

            // Turtle reads bare digits as an integer: 20.0f prints as "20" and becomes "20.0".
            // "1e-05" is already a double literal and is left alone.
            if (! result.containsAnyOf (".e"))
                result << ".0";

            return result;
        }

        // Presets are numbered from 1 in their IRI, so program 0 is "#preset-1". The manifest and
        // presets.ttl both use this, so their subjects match.
        juce::String presetUri (int index)
        {
            return uri (juce::String (pluginUri) + "#preset-" + juce::String (index + 1));
        }

        /** Our parameters in the table's order, which is the order of the control ports. */
        std::array<juce::RangedAudioParameter*, numControls> findParameters (juce::AudioProcessor& processor)
        {
            // An entry stays null for any table ID that the processor lacks, and callers
            // dereference every entry. If two parameters share an ID, the later one wins.
            std::array<juce::RangedAudioParameter*, numControls> found {};

            for (auto* parameter : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    for (size_t i = 0; i < numControls; ++i)
                        if (ranged->paramID == parameterTable[i].id)
                            found[i] = ranged;

            return found;
        }

        // The audio ports form a stereo pair each way, so that hosts make them one stereo bus.
        const juce::String inputGroup = uri (juce::String (pluginUri) + "#in");
        // Each group IRI appears three times: as a group's subject, as pg:group in its audio
        // ports, and as pg:mainInput or pg:mainOutput.
        const juce::String outputGroup = uri (juce::String (pluginUri) + "#out");

        // Returns only the body of a port, with no brackets and no final terminator; the caller
        // writes "[" and "] , [" around it.
        juce::String audioPort (uint32_t index, bool isInput, bool isLeft, const char* symbol, const char* name)
        {
            return juce::String ("        a lv2:AudioPort , ") + (isInput ? "lv2:InputPort" : "lv2:OutputPort") + " ;\n"
                 + "        lv2:index " + juce::String (index) + " ;\n"
                 + "        lv2:symbol " + quoted (symbol) + " ;\n"
                 + "        lv2:name " + quoted (name) + " ;\n"
                 + "        pg:group " + (isInput ? inputGroup : outputGroup) + " ;\n"
                 + "        lv2:designation " + (isLeft ? "pg:left" : "pg:right") + "\n";
        }

        // One group as its own subject, closed with "." and a blank line.
        juce::String portGroup (const juce::String& group, bool isInput)
        {
            return group + "\n"
                 + "    a pg:StereoGroup , " + (isInput ? "pg:InputGroup" : "pg:OutputGroup") + " ;\n"
                 + "    lv2:symbol " + quoted (isInput ? "in" : "out") + " ;\n"
                 + "    rdfs:label " + quoted (isInput ? "In" : "Out") + " .\n\n";
        }

        // All values are in plain units: the default is converted back from its normalised form
        // through the range. For example, a range of 20 to 20000 with a normalised default of 0
        // gives lv2:default 20.0. The last triple has no terminator, so each optional property
        // adds its own " ;" before it.
        juce::String controlPort (uint32_t index, const juce::RangedAudioParameter& parameter)
        {
            const auto& range = parameter.getNormalisableRange();

            juce::String port;
            port << "        a lv2:ControlPort , lv2:InputPort ;\n"
                 << "        lv2:index " << juce::String (index) << " ;\n"
                 << "        lv2:symbol " << quoted (parameter.paramID) << " ;\n"
                 << "        lv2:name " << quoted (parameter.getName (1024)) << " ;\n"
                 << "        lv2:default " << number (range.convertFrom0to1 (parameter.getDefaultValue())) << " ;\n"
                 << "        lv2:minimum " << number (range.start) << " ;\n"
                 << "        lv2:maximum " << number (range.end);

            // Boolean parameters become toggles, so hosts show a switch instead of a slider.
            if (parameter.isBoolean())
                port << " ;\n        lv2:portProperty lv2:toggled";

            // Generic sliders then spread the range as the parameter's own skew does.
            if (range.skew != 1.0f)
                port << " ;\n        lv2:portProperty pprops:logarithmic";

            // The unit hosts show beside the value: the cut-offs are frequencies.
            if (parameter.getLabel() == "Hz")
                port << " ;\n        units:unit units:hz";

            // Ends without "." or ";", because the caller's "] , [" or "] ." closes the port.
            return port + "\n";
        }

        // The manifest lets hosts list the plug-in, its UI and each preset without loading the
        // other files. The UI shares the plug-in's binary.
        juce::String describeManifest (const juce::String& binaryName, int numPrograms)
        {
            juce::String text (prefixes);
            text << uri (pluginUri) << "\n"
                 << "    a lv2:Plugin ;\n"
                 << "    lv2:binary " << uri (binaryName) << " ;\n"
                 << "    rdfs:seeAlso <dsp.ttl> .\n\n"
                 << uri (uiUri) << "\n"
                 << "    a ui:X11UI ;\n"
                 << "    lv2:binary " << uri (binaryName) << " ;\n"
                 << "    rdfs:seeAlso <ui.ttl> .\n";

            // One entry per program, each pointing at presets.ttl. With no programs, nothing is
            // added after the UI.
            for (int i = 0; i < numPrograms; ++i)
                text << "\n" << presetUri (i) << "\n"
                     << "    a pset:Preset ;\n"
                     << "    lv2:appliesTo " << uri (pluginUri) << " ;\n"
                     << "    rdfs:seeAlso <presets.ttl> .\n";

            return text;
        }

        // Port order: the four audio ports, then the controls from port::firstControl in table
        // order, then the enabled port at port::enabled. The indices come from the port layout.
        juce::String describeDsp (juce::AudioProcessor& processor)
        {
            const auto parameters = findParameters (processor);

            juce::String text (prefixes);
            text << uri (pluginUri) << "\n"
                 << "    a lv2:ReverbPlugin , doap:Project ;\n"
                 << "    doap:name " << quoted (processor.getName()) << " ;\n"
                 << "    doap:shortdesc " << quoted (JucePlugin_Desc) << " ;\n"
                 << "    doap:maintainer [\n"
                 << "        a foaf:Person ;\n"
                 << "        foaf:name " << quoted (JucePlugin_Manufacturer) << " ;\n"
                 << "        foaf:homepage " << uri (JucePlugin_ManufacturerWebsite) << " ;\n"
                 << "        foaf:mbox " << uri (JucePlugin_ManufacturerEmail) << "\n"
                 << "    ] ;\n"
                 << "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufsz:boundedBlockLength ;\n"
                 << "    opts:supportedOption bufsz:maxBlockLength ;\n"
                 << "    lv2:extensionData state:interface ;\n"
                 << "    ui:ui " << uri (uiUri) << " ;\n"
                 << "    pg:mainInput " << inputGroup << " ;\n"
                 << "    pg:mainOutput " << outputGroup << " ;\n"
                 << "    lv2:port [\n"
                 << audioPort (port::inputLeft, true, true, "in_left", "Left In")
                 << "    ] , [\n"
                 << audioPort (port::inputRight, true, false, "in_right", "Right In")
                 << "    ] , [\n"
                 << audioPort (port::outputLeft, false, true, "out_left", "Left Out")
                 << "    ] , [\n"
                 << audioPort (port::outputRight, false, false, "out_right", "Right Out");

            // Each control opens by closing the previous port's brackets.
            for (size_t i = 0; i < numControls; ++i)
                text << "    ] , [\n" << controlPort (port::firstControl + (uint32_t) i, *parameters[i]);

            // The enabled port backs no parameter, so it is written literally with integer bounds.
            // After it come the two groups and the declaration of the property under which presets
            // store the program index.
            text << "    ] , [\n"
                 << "        a lv2:ControlPort , lv2:InputPort ;\n"
                 << "        lv2:index " << juce::String (port::enabled) << " ;\n"
                 << "        lv2:symbol \"enabled\" ;\n"
                 << "        lv2:name \"Enabled\" ;\n"
                 << "        lv2:designation lv2:enabled ;\n"
                 << "        lv2:default 1 ;\n"
                 << "        lv2:minimum 0 ;\n"
                 << "        lv2:maximum 1 ;\n"
                 << "        lv2:portProperty lv2:toggled , pprops:notOnGUI , pprops:notAutomatic\n"
                 << "    ] .\n\n"
                 << portGroup (inputGroup, true)
                 << portGroup (outputGroup, false)
                 << uri (programKey) << "\n"
                 << "    a rdf:Property ;\n"
                 << "    rdfs:label \"Program\" ;\n"
                 << "    rdfs:comment \"The index of the factory program last selected in the plug-in's editor.\" ;\n"
                 << "    rdfs:range atom:Int .\n";

            return text;
        }

        // The only text that reads nothing from the processor.
        juce::String describeUi()
        {
            juce::String text (prefixes);
            text << uri (uiUri) << "\n"
                 << "    a ui:X11UI ;\n"
                 << "    lv2:requiredFeature ui:parent , ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
                 << "    lv2:optionalFeature ui:resize , ui:touch , ui:noUserResize ;\n"
                 << "    lv2:extensionData ui:idleInterface , ui:resize .\n";
            return text;
        }

        // Values are read back from the live parameters after each program is selected, and
        // converted to plain units like the ports' defaults, so they fall between each port's
        // lv2:minimum and lv2:maximum.
        juce::String describePresets (juce::AudioProcessor& processor)
        {
            const auto parameters = findParameters (processor);
            juce::String text (prefixes);

            for (int program = 0; program < processor.getNumPrograms(); ++program)
            {
                // Must come before reading the values below, which come from the parameters this
                // call sets.
                processor.setCurrentProgram (program);

                text << presetUri (program) << "\n"
                     << "    a pset:Preset ;\n"
                     << "    lv2:appliesTo " << uri (pluginUri) << " ;\n"
                     << "    rdfs:label " << quoted (processor.getProgramName (program)) << " ;\n"
                     << "    lv2:port ";

                for (size_t i = 0; i < numControls; ++i)
                {
                    const auto& parameter = *parameters[i];
                    // The first port opens "[" straight after "lv2:port "; each later one first
                    // closes the one before.
                    text << (i == 0 ? "[\n" : "    ] , [\n")
                         << "        lv2:symbol " << quoted (parameter.paramID) << " ;\n"
                         << "        pset:value " << number (parameter.convertFrom0to1 (parameter.getValue())) << "\n";
                }

                // The state stores the 0-based program index, unlike the 1-based preset IRI, so
                // that loading a preset also restores the program shown in the editor.
                text << "    ] ;\n"
                     << "    state:state [\n"
                     << "        " << uri (programKey) << " " << juce::String (program) << "\n"
                     << "    ] .\n\n";
            }

            return text;
        }
    }

    TurtleFiles describe (juce::AudioProcessor& processor, const juce::String& binaryName)
    {
        // Elements of a braced initialiser are evaluated left to right, so the manifest counts the
        // programs before describePresets starts selecting them.
        return { describeManifest (binaryName, processor.getNumPrograms()),
                 describeDsp (processor),
                 describeUi(),
                 describePresets (processor) };
    }

    juce::Result writeBundleDescription (juce::AudioProcessor& processor, const juce::File& bundle, const juce::String& binaryName)
    {
        // All four texts are built before any file is written.
        const auto files = describe (processor, binaryName);

        for (const auto& [name, text] : { std::pair { "manifest.ttl", &files.manifest }, { "dsp.ttl", &files.dsp },
                                          { "ui.ttl", &files.ui }, { "presets.ttl", &files.presets } })
        {
            const auto file = bundle.getChildFile (name);

            // Writes 8-bit text with no byte-order mark and "\n" line ends. A failure stops the
            // loop, and files already written stay in place.
            if (! file.replaceWithText (*text, false, false, "\n"))
                return juce::Result::fail ("cannot write " + file.getFullPathName());
        }

        return juce::Result::ok();
    }
}
