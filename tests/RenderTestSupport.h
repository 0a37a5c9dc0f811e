#pragma once

#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <string>
#include <vector>

namespace testsupport
{
    /** What a run of the built torvalune-render binary did. */
    struct RunResult
    {
        int exitCode = -1;
        std::string out, err;
    };

    /** Runs the binary with the arguments in the given directory, with SIGXFSZ at its default
        action as a shell leaves it, and the file size limit (RLIMIT_FSIZE) if one is given. A run
        that has not ended after two minutes is killed (by SIGALRM), so that a hang fails. */
    RunResult runRenderer (const std::vector<std::string>& arguments, const juce::File& workingDirectory,
                           std::optional<long> fileSizeLimitBytes = {});

    /** A fresh directory for one test's files, removed with everything in it afterwards. */
    class ScratchDirectory
    {
    public:
        ScratchDirectory();
        ~ScratchDirectory();

        const juce::File& get() const noexcept  { return directory; }
        juce::File file (const juce::String& name) const  { return directory.getChildFile (name); }

        /** The names of everything in the directory, hidden files included, sorted and
            separated by spaces. */
        std::string listNames() const;

    private:
        juce::File directory;
    };

    struct AudioFile
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        int bitsPerSample = 0;
    };

    void writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample);
    AudioFile readAudioFile (const juce::File& file);

    /** A setting a host changes while it plays: at a frame, in the parameter's own units. */
    struct TimedSetting
    {
        int frame;
        juce::String id;
        float value;
    };

    /** The processor run in this process as a host runs it: the program, then the settings,
        then the input and tailFrames of silence, in blocks; each timed setting is made once the
        frames before it are processed (they must be in the order of their frames). */
    juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& stereoInput, double sampleRate, int blockSize,
                                              int tailFrames, std::optional<int> program,
                                              const std::vector<std::pair<juce::String, float>>& settings,
                                              const std::vector<TimedSetting>& timedSettings = {});

    /** Reads any file libsndfile reads, as floats, with its format (SF_FORMAT_*). */
    struct SoundFile
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        int format = 0;
    };

    SoundFile readSoundFile (const juce::File& file);
}
