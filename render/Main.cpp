/*
 * Drives a command-line render of the plug-in: it parses the arguments, answers help, version and
 * list requests, or picks a preset and validates every parameter setting. It then opens an input
 * signal, checks and creates the output file and optional plot file, and feeds the input through
 * the processor block by block. Each rendered block goes to the output file, a decay profile and a
 * progress bar. Afterwards it commits the files, prints warnings, decay times for an impulse and a
 * summary line. RenderError and std::system_error become a message on stderr and an exit code.
 */
#include "CommandLine.h"
#include "PluginControl.h"
#include "ProgressBar.h"
#include "RenderError.h"
#include "Renderer.h"
#include "analysis/DecayPlot.h"
#include "analysis/DecayProfile.h"
#include "input/InputSignal.h"
#include "output/AudioFileOutput.h"
#include "output/PendingFile.h"

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace torvalune::render
{
    namespace
    {
        /** Refuses to go near a path that holds something --force hasn't allowed us to replace. */
        void checkCanCreate (const juce::String& path, bool replaceExisting)
        {
            struct stat existing {};

            // lstat looks at a symbolic link itself rather than its target; when nothing can be
            // found at the path there is nothing to protect, so creation is allowed.
            if (::lstat (path.toRawUTF8(), &existing) != 0)
                return;

            // A directory is refused even with --force.
            if (S_ISDIR (existing.st_mode))
                throw usageError (path + " is a directory; give a file name to write");

            if (! replaceExisting)
                throw usageError (path + " exists; add --force to replace it");
        }

        /** Where a file that exists is, spelled out for the user. */
        juce::String absolutePathOf (const juce::String& path)
        {
            // realpath allocates its result with malloc, hence the free deleter; if the path
            // cannot be resolved the given path is shown as it is.
            const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.toRawUTF8(), nullptr), &std::free);
            return resolved != nullptr ? juce::String::fromUTF8 (resolved.get()) : path;
        }

        std::unique_ptr<InputSignal> openInput (const RenderOptions& options)
        {
            // An impulse wins over --demo when both are given; only a file input is checked
            // against the output paths.
            if (options.impulse)
                return std::make_unique<GeneratedInput> (GeneratedInput::unitImpulse());

            if (options.demo)
                return std::make_unique<GeneratedInput> (GeneratedInput::demo());

            auto file = std::make_unique<AudioFileInput> (options.inputPath);

            // An empty plot path means no plot, so it is skipped; an output that is the input
            // would be overwritten while it is still being read.
            for (const auto& output : { options.outputPath, options.plotPath })
                if (output.isNotEmpty() && file->isSameFileAs (output))
                    throw usageError (output + " is the input file itself; write to another file");

            return file;
        }

        juce::String describeSource (const RenderOptions& options)
        {
            if (options.impulse)
                return "impulse response";

            // Only the file name is shown: "/tmp/take.wav" becomes "take.wav"; a path without a
            // slash is returned whole.
            return options.demo ? "demo" : options.inputPath.fromLastOccurrenceOf ("/", false, false);
        }

        juce::String describeSettings (const juce::String& programName, const RenderOptions& options)
        {
            juce::StringArray settings;

            if (programName.isNotEmpty())
                settings.add (programName);

            for (const auto& assignment : options.assignments)
                settings.add (assignment.describe());

            return settings.isEmpty() ? juce::String ("default settings") : settings.joinIntoString (", ");
        }

        juce::String formatLevel (float peak)
        {
            // Peak 0.5 gives 20 * log10(0.5) = -6.0 dBFS; a zero peak has no logarithm and prints
            // as -inf.
            return peak > 0.0f ? juce::String (20.0f * std::log10 (peak), 1) + " dBFS" : juce::String ("-inf dBFS");
        }

        /** Why a channel has no decay time, for the line that reports it. */
        juce::String explainMissingDecayTime (const DecayProfile& profile, int channel)
        {
            using Reason = DecayProfile::NoDecayTime;

            switch (profile.whyNoReverberationTime (channel))
            {
                case Reason::nothingAfterDirectSound:
                    return "nothing follows the direct sound";

                case Reason::endsAbruptly:
                    return "the response stops instead of decaying: nothing reverberates";

                case Reason::holdsItsLevel:
                    return "the response does not decay; it holds its level to the end, as a frozen reverb does";

                // A decay that is merely cut short by the render's end falls through to the advice
                // to lengthen the tail.
                case Reason::tooShort:
                    break;
            }

            return "the decay does not fall by 35 dB within " + juce::String (profile.getDurationSeconds(), 2) + " s; try a longer --tail";
        }

        void printDecayTimes (const DecayProfile& profile)
        {
            juce::StringArray times;
            std::optional<int> firstUnmeasured;

            for (int channel = 0; channel < profile.getNumChannels(); ++channel)
            {
                const auto rt60 = profile.getReverberationTime (channel);

                if (! rt60.has_value() && ! firstUnmeasured.has_value())
                    firstUnmeasured = channel;

                // The profile is built with two channels, so channel 0 is named left and every
                // other one right.
                times.add ((channel == 0 ? "left " : "right ")
                           + (rt60.has_value() ? juce::String (*rt60, 2) + " s" : juce::String ("n/a")));
            }

            std::cout << "RT60 (T30): " << times.joinIntoString (", ");

            // Only the first channel without a time gets an explanation, keeping the line short.
            if (firstUnmeasured.has_value())
                std::cout << " (n/a: " << explainMissingDecayTime (profile, *firstUnmeasured) << ")";

            std::cout << std::endl;
        }

        void warn (const juce::String& message)
        {
            std::cerr << "torvalune-render: " << message << std::endl;
        }

        ExitCode render (const RenderOptions& options, juce::AudioProcessor& processor, const PluginControl& control,
                         const juce::String& programName)
        {
            // Input, settings schedule and output paths are all checked before any file is
            // created, so a usage error leaves nothing behind.
            const auto input = openInput (options);
            const auto sampleRate = input->getSampleRate();
            const auto changes = control.schedule (options.assignments, sampleRate);

            checkCanCreate (options.outputPath, options.replaceExisting);

            if (options.plotPath.isNotEmpty())
                checkCanCreate (options.plotPath, options.replaceExisting);

            AudioFileOutput output (options.outputPath, options.replaceExisting, sampleRate, options.sampleFormat, input->getSampleFormat());

            // Created now so that an unwritable place fails before the work, not after it.
            std::optional<PendingFile> plotFile;

            if (options.plotPath.isNotEmpty())
                plotFile.emplace (options.plotPath, options.replaceExisting);

            if (control.isFrozenAtStart (changes))
                warn ("Freeze is on from the first sample, so the reverb takes in nothing and adds no tail; "
                      "to hold what rings at a moment, switch it on then, as in --set freeze=off --set freeze=on@2.5");

            // Without --tail the processor's own tail length is used and the output may trim its
            // trailing silence; an explicit tail is kept whole. A 3.2 s tail at 48000 Hz is 153600
            // frames.
            const auto tailSeconds = options.tailSeconds.value_or (processor.getTailLengthSeconds());
            TailSettings tail;
            tail.numFrames = (juce::int64) std::llround (tailSeconds * sampleRate);

            if (! options.tailSeconds.has_value())
                tail.trimBelow = output.getSilenceThreshold();

            const auto totalFrames = input->getExpectedLengthInFrames() + tail.numFrames;
            DecayProfile profile (2, sampleRate, totalFrames);
            // The progress bar draws only on a terminal, so redirected stderr stays free of
            // control output.
            ProgressBar progress (! options.quiet && ::isatty (STDERR_FILENO) != 0, totalFrames);
            const auto startTime = juce::Time::getMillisecondCounterHiRes();

            Renderer renderer (processor, options.blockSize);
            // Each block goes to the file, the decay profile and the progress bar in the same
            // order, so all three see identical audio.
            renderer.render (*input, tail, changes, [&] (const juce::AudioBuffer<float>& audio, int numFrames)
            {
                output.write (audio, numFrames);
                profile.add (audio, numFrames);
                progress.advance (numFrames);
            });

            output.commit();
            progress.finish();

            if (const auto shortfall = input->describeShortfall(); shortfall.isNotEmpty())
                warn (shortfall);

            if (const auto unapplied = renderer.getUnappliedChanges(); ! unapplied.empty())
            {
                juce::StringArray descriptions;

                for (const auto& change : unapplied)
                    descriptions.add ("--set " + change.description);

                // A change timed after the last rendered frame never took effect, so it is
                // reported with the render's length for comparison.
                warn (descriptions.joinIntoString (", ") + " came after the end of the render ("
                      + juce::String (profile.getDurationSeconds(), 2) + " s) and changed nothing");
            }

            const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;

            if (options.impulse)
                printDecayTimes (profile);

            const auto title = "Torvalune: " + describeSettings (programName, options) + " - " + describeSource (options)
                               + ", " + juce::String (juce::roundToInt (sampleRate)) + " Hz";

            if (plotFile.has_value())
            {
                const auto image = drawDecayPlot (profile, title, options.impulse);

                // The stream lives only for this if statement; its destruction flushes, syncs and
                // closes the file before commit, which then sees any error that caused.
                if (auto stream = plotFile->createStream(); ! juce::PNGImageFormat().writeImageToStream (image, *stream))
                    plotFile->throwIfFailed();

                plotFile->commit();
            }

            if (! options.quiet)
                std::cout << "Wrote " << absolutePathOf (options.outputPath) << ": " << describeSource (options) << " through " << describeSettings (programName, options)
                          << ", " << juce::String (profile.getDurationSeconds(), 2) << " s at " << juce::String (juce::roundToInt (sampleRate)) << " Hz, "
                          << output.describeFormat() << ", peak " << formatLevel (profile.getPeak())
                          << "; rendered in " << juce::String (elapsedSeconds, 2) << " s ("
                          << juce::String (juce::roundToInt (profile.getDurationSeconds() / juce::jmax (elapsedSeconds, 1.0e-6))) << "x real time)"
                          << std::endl;

            return ExitCode::success;
        }

        ExitCode run (const RenderOptions& options)
        {
            using Action = RenderOptions::Action;

            // Help and version are answered before the processor is built, so they need no plug-in
            // state.
            if (options.action == Action::showHelp)
            {
                std::cout << usageText();
                return ExitCode::success;
            }

            if (options.action == Action::showVersion)
            {
                std::cout << "torvalune-render " << JucePlugin_VersionString << std::endl;
                return ExitCode::success;
            }

            // The plug-in as a host gets it, less the editor, which a render never opens.
            const auto processor = std::make_unique<TorvaluneAudioProcessor>();
            PluginControl control (*processor);

            if (options.action == Action::listPresets)
            {
                std::cout << control.listPrograms();
                return ExitCode::success;
            }

            if (options.action == Action::listParameters)
            {
                std::cout << control.listParameters();
                return ExitCode::success;
            }

            // The preset is applied before any --set, so explicit settings override the preset's
            // values.
            const auto programName = options.preset.isNotEmpty() ? control.selectProgram (options.preset) : juce::String();

            // Every setting is checked before anything is read or written; those without a time
            // apply now, as a host's settings before playback do.
            for (const auto& assignment : options.assignments)
                if (const auto change = control.prepare (assignment); ! assignment.seconds.has_value())
                    change.apply();

            // Timed settings were only validated above; render schedules them from the input's
            // sample rate.
            return render (options, *processor, control, programName);
        }
    }
}

int main (int argc, char* argv[])
{
    using namespace torvalune::render;

    // The plug-in's parameter store expects the framework's message manager to exist.
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray arguments;

    // argv[0] is the program name and is left out.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        // The exit code enum is returned as the process status.
        return (int) run (parseCommandLine (arguments));
    }
    catch (const RenderError& error)
    {
        std::cerr << "torvalune-render: " << error.what() << std::endl;
        return (int) error.getExitCode();
    }
    catch (const std::system_error& error)   // from an output file (see PendingFile)
    {
        std::cerr << "torvalune-render: " << error.what() << std::endl;
        return (int) ExitCode::ioError;
    }
}
