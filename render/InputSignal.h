#pragma once

#include "SampleFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

namespace torvalune::render
{
    /** Where the audio to render comes from: always delivered as stereo. */
    class InputSignal
    {
    public:
        virtual ~InputSignal() = default;

        virtual double getSampleRate() const = 0;
        virtual juce::int64 getLengthInFrames() const = 0;

        /** The sample format an output should keep by default. */
        virtual SampleFormat getSampleFormat() const = 0;

        /** Fills the first numFrames frames of both channels of the buffer with the next frames. */
        virtual void read (juce::AudioBuffer<float>& destination, int numFrames) = 0;
    };

    /** A mono or stereo audio file, read block by block. */
    class AudioFileInput final : public InputSignal
    {
    public:
        /** Opens and checks the file; throws an I/O error when it is no audio this can render. */
        AudioFileInput (juce::AudioFormatManager& formats, const juce::String& path);

        double getSampleRate() const override;
        juce::int64 getLengthInFrames() const override;
        SampleFormat getSampleFormat() const override;
        void read (juce::AudioBuffer<float>& destination, int numFrames) override;

        /** Whether the given path names this very file (the same device and inode). */
        bool isSameFileAs (const juce::String& otherPath) const;

    private:
        juce::String path;
        struct stat identity {};
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::int64 position = 0;
    };

    /** A short signal held in memory: the built-in demo or a unit impulse. */
    class GeneratedInput final : public InputSignal
    {
    public:
        GeneratedInput (juce::AudioBuffer<float> signal, double sampleRate);

        /** A few plucked notes and a hand clap, then a moment of silence for the reverb. */
        static GeneratedInput demo();

        /** One frame of full level on both channels. */
        static GeneratedInput unitImpulse();

        double getSampleRate() const override;
        juce::int64 getLengthInFrames() const override;
        SampleFormat getSampleFormat() const override;
        void read (juce::AudioBuffer<float>& destination, int numFrames) override;

    private:
        juce::AudioBuffer<float> signal;
        double sampleRate;
        int position = 0;
    };
}
