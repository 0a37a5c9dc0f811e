/*
 * Turns the render tool's arguments into RenderOptions and throws a usage error for anything
 * wrong. parseCommandLine walks them once with an ArgumentCursor, filling options from flags and
 * collecting every other argument as a path. Only after the walk does it check the paths against
 * the chosen source: INPUT and OUTPUT for a file, or OUTPUT alone for --demo or --impulse. Numbers
 * go through parseNumber, which takes a whole argument or nothing, while --set values stay text
 * for the caller; a repeated option keeps its last value, except --set, which accumulates.
 */
#include "CommandLine.h"
#include "RenderError.h"
#include "output/AudioFileOutput.h"

#include <cmath>

namespace torvalune::render
{
    namespace
    {
        // 65536 frames, the largest --block accepts.
        constexpr int maximumBlockSize = 1 << 16;

        /** ID=VALUE, or ID=VALUE@SECONDS for a change at that time of the input. */
        ParameterAssignment parseAssignment (const juce::String& text)
        {
            // Examples: 'room = 0.8' gives id room and value 0.8, both trimmed, and 'a=b=c' splits
            // at the first '=' into a and 'b=c'.
            if (! text.containsChar ('='))
                throw usageError ("--set takes ID=VALUE or ID=VALUE@SECONDS, as in --set room=0.8, not '" + text + "'");

            ParameterAssignment assignment { text.upToFirstOccurrenceOf ("=", false, false).trim(),
                                             text.fromFirstOccurrenceOf ("=", false, false).trim(), {} };

            if (assignment.value.containsChar ('@'))
            {
                const auto time = assignment.value.fromLastOccurrenceOf ("@", false, false).trim();
                assignment.seconds = parseNumber (time);
                assignment.value = assignment.value.upToLastOccurrenceOf ("@", false, false).trim();

                // A missing or unreadable time, as in 'on@', and a negative one, as in 'on@-1',
                // are both refused.
                if (! assignment.seconds.has_value() || *assignment.seconds < 0.0)
                    throw usageError ("--set takes a time in seconds from 0 on after @, as in --set freeze=on@2.5, not '" + text + "'");
            }

            return assignment;
        }

        /** Walks the arguments, handing out the value that follows an option. */
        class ArgumentCursor
        {
        public:
            // Holds a reference, so the array has to outlive the cursor, as the argument of
            // parseCommandLine does.
            explicit ArgumentCursor (const juce::StringArray& args) : arguments (args) {}

            bool atEnd() const noexcept     { return index >= arguments.size(); }
            juce::String next()             { return arguments[index++]; }

            // Takes the next argument whatever it looks like, so '--preset --quiet' names a preset
            // called '--quiet'; only running out of arguments is an error.
            juce::String valueFor (const juce::String& option)
            {
                if (atEnd())
                    throw usageError (option + " needs a value");

                return next();
            }

        private:
            const juce::StringArray& arguments;
            int index = 0;
        };
    }

    std::optional<double> parseNumber (const juce::String& text)
    {
        // strtod skips leading whitespace, but the end check refuses anything after the number: '
        // 5' reads as 5, while '5 ' and '12abc' give nothing.
        const auto utf8 = text.toStdString();
        char* end = nullptr;
        const auto value = std::strtod (utf8.c_str(), &end);

        // Also refused are an empty argument and inf, nan or an overflow such as 1e400, which
        // strtod turns into infinity.
        if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return {};

        return value;
    }

    juce::String ParameterAssignment::describe() const
    {
        return id + "=" + value + (seconds.has_value() ? "@" + juce::String (*seconds) : juce::String());
    }

    SampleFormat parseSampleFormat (const juce::String& text)
    {
        // Only exact, case-sensitive matches are accepted; '32' without the f is refused.
        if (text == "16")  return SampleFormat::int16;
        if (text == "24")  return SampleFormat::int24;
        if (text == "32f") return SampleFormat::float32;

        throw usageError ("--bits takes 16, 24 or 32f, not '" + text + "'");
    }

    RenderOptions parseCommandLine (const juce::StringArray& arguments)
    {
        RenderOptions options;
        juce::StringArray paths;
        ArgumentCursor cursor (arguments);
        // Set by '--'; from then on every argument is a path, even one that starts with '-'.
        auto optionsEnded = false;

        while (! cursor.atEnd())
        {
            const auto argument = cursor.next();

            // A lone '-' starts with '-', so unless it follows '--' it falls through to the
            // unknown-option error.
            if (optionsEnded || ! argument.startsWith ("-"))
            {
                paths.add (argument);
            }
            else if (argument == "--")
            {
                optionsEnded = true;
            }
            else if (argument == "--preset")
            {
                options.preset = cursor.valueFor (argument);
            }
            else if (argument == "--set")
            {
                options.assignments.push_back (parseAssignment (cursor.valueFor (argument)));
            }
            else if (argument == "--tail")
            {
                const auto text = cursor.valueFor (argument);
                const auto seconds = parseNumber (text);

                if (! seconds.has_value() || *seconds < 0.0 || *seconds > 3600.0)
                    throw usageError ("--tail takes a number of seconds from 0 to 3600, not '" + text + "'");

                options.tailSeconds = seconds;
            }
            else if (argument == "--block")
            {
                const auto text = cursor.valueFor (argument);
                const auto size = parseNumber (text);

                // A whole number written any way strtod reads is accepted: '512', '512.0' and
                // '1e3' give 512, 512 and 1000, while '0', '65537' and '2.5' are refused.
                if (! size.has_value() || *size < 1.0 || *size > maximumBlockSize || *size != std::floor (*size))
                    throw usageError ("--block takes a whole number of frames from 1 to " + juce::String (maximumBlockSize)
                                      + ", not '" + text + "'");

                options.blockSize = (int) *size;
            }
            else if (argument == "--bits")                  { options.sampleFormat = parseSampleFormat (cursor.valueFor (argument)); }
            else if (argument == "--plot")                  { options.plotPath = cursor.valueFor (argument); }
            else if (argument == "--impulse")               { options.impulse = true; }
            else if (argument == "--demo")                  { options.demo = true; }
            else if (argument == "--force")                 { options.replaceExisting = true; }
            else if (argument == "--quiet")                 { options.quiet = true; }
            else if (argument == "--list-presets")          { options.action = RenderOptions::Action::listPresets; }
            else if (argument == "--list-params")           { options.action = RenderOptions::Action::listParameters; }
            else if (argument == "--help" || argument == "-h") { options.action = RenderOptions::Action::showHelp; }
            else if (argument == "--version")               { options.action = RenderOptions::Action::showVersion; }
            else
            {
                throw usageError ("unknown option " + argument + " (see --help)");
            }
        }

        // Listing, help and version skip every path check, so '--help' works without files; the
        // last such flag given wins.
        if (options.action != RenderOptions::Action::render)
            return options;

        if (options.impulse && options.demo)
            throw usageError ("--impulse and --demo each choose what to render; give one of them");

        const auto generated = options.impulse || options.demo;
        // Text for the message at the check below, naming whichever generator was chosen.
        const auto generatedOption = juce::String (options.impulse ? "--impulse renders a unit impulse" : "--demo renders the built-in demo");

        if (paths.isEmpty())
            throw usageError ("no OUTPUT file given (see --help)");

        if (paths.size() > 2)
            throw usageError ("too many files: give INPUT and OUTPUT");

        // For example, '--demo in.wav out.wav' is refused, because the demo has no INPUT.
        if (paths.size() == 2 && generated)
            throw usageError (generatedOption + " and takes no INPUT");

        // A single file is never taken as the output: it is far more likely an input, which
        // would then be replaced.
        if (paths.size() == 1 && ! generated)
            throw usageError ("give INPUT and OUTPUT, as in torvalune-render in.wav out.wav (or --demo OUTPUT for the built-in demo)");

        // The ending is compared without regard to case, so out.PNG passes; a plot path is only
        // checked when rendering.
        if (options.plotPath.isNotEmpty() && ! options.plotPath.endsWithIgnoreCase (".png"))
            throw usageError ("--plot writes a PNG picture; give a file name ending in .png");

        // The last path is always the output: 'in.wav out.wav' gives input in.wav and output
        // out.wav, and '--demo out.wav' gives output out.wav with no input.
        options.outputPath = paths[paths.size() - 1];

        if (paths.size() == 2)
            options.inputPath = paths[0];

        return options;
    }

    // describeWritableFormats is spliced into the text between the OUTPUT line and the RF64 note.
    juce::String usageText()
    {
        return
            "Usage: torvalune-render [options] INPUT OUTPUT\n"
            "       torvalune-render [options] --demo OUTPUT\n"
            "       torvalune-render [options] --impulse OUTPUT\n"
            "\n"
            "Runs an audio file through the Torvalune reverb, exactly as a plug-in host would.\n"
            "INPUT is any mono or stereo file libsndfile reads: WAV (PCM, float, A-law, u-law, ADPCM),\n"
            "RF64, Wave64, AIFF and AIFF-C, CAF, AU, FLAC, Ogg Vorbis, Ogg Opus, MP3 and more.\n"
            "OUTPUT is stereo, in the format its extension names:\n"
            + AudioFileOutput::describeWritableFormats() +
            "A WAV that would pass 4 GiB is written as RF64.\n"
            "\n"
            "Options:\n"
            "  --preset NAME|INDEX  start from a factory preset (see --list-presets)\n"
            "  --set ID=VALUE       set a parameter in its own units, after the preset; repeatable\n"
            "                       (--set room=0.8 --set highpass=120 --set freeze=on)\n"
            "  --set ID=VALUE@SECONDS\n"
            "                       change it at that time of the input, as a host's automation\n"
            "                       does, with the plug-in's own ramps and fades\n"
            "                       (--set freeze=off --set freeze=on@2.5 holds what rings at 2.5 s)\n"
            "  --tail SECONDS       reverb to render after the input ends (default: the plug-in's\n"
            "                       tail, with trailing silence trimmed)\n"
            "  --block N            frames per processing block (default 512)\n"
            "  --bits 16|24|32f     output sample format (default: the input's, or 24)\n"
            "  --demo               render a short built-in demo instead of INPUT\n"
            "  --impulse            render the response to a unit impulse and print its decay time\n"
            "  --plot FILE.png      draw the envelope and energy decay curve of the output\n"
            "  --force              replace OUTPUT (and the plot) if it exists\n"
            "  --quiet              no progress bar and no summary\n"
            "  --list-presets       list the factory presets\n"
            "  --list-params        list the parameters: id, name, range, default, units\n"
            "  --help, --version\n"
            "\n"
            "Exit status: 0 on success, 1 when a file can't be read or written, 2 for a wrong command line.\n";
    }
}
