#pragma once

#include "SampleFormat.h"
#include "SoundFileReader.h"

#include <sys/stat.h>

namespace torvalune::render
{
    /** Where the audio to render comes from: always delivered as stereo. */
    class InputSignal
    {
    public:
        InputSignal() = default;
        virtual ~InputSignal() = default;

        // Generated signals are made by value and then moved into place.
        InputSignal (InputSignal&&) = default;
        InputSignal& operator= (InputSignal&&) = default;

        virtual double getSampleRate() const = 0;

        /** How long the signal is expected to be; what read() delivers may be shorter. */
        virtual juce::int64 getExpectedLengthInFrames() const = 0;

        /** The sample format an output should keep by default. */
        virtual SampleFormat getSampleFormat() const = 0;

        /** Fills the first frames of both channels of the buffer with the next frames and returns
            how many: fewer than numFrames only where the signal ends. */
        virtual int read (juce::AudioBuffer<float>& destination, int numFrames) = 0;

        /** Once the signal has ended: a line for the user if it ended short of the length its
            source declared, else nothing. */
        virtual juce::String describeShortfall() const = 0;
    };

    /** A mono or stereo audio file, read block by block as far as its audio really goes. */
    class AudioFileInput final : public InputSignal
    {
    public:
        /** Opens and checks the file, and reads its first frame so that a file without audio is
            refused at once; throws an I/O error when it is no audio this can render. */
        explicit AudioFileInput (const juce::String& path);

        /** The same for a file already open; name stands for it in messages. */
        AudioFileInput (std::unique_ptr<juce::InputStream> stream, const juce::String& name);

        double getSampleRate() const override;
        juce::int64 getExpectedLengthInFrames() const override;
        SampleFormat getSampleFormat() const override;
        int read (juce::AudioBuffer<float>& destination, int numFrames) override;
        juce::String describeShortfall() const override;

        /** Whether the given path names this very file (the same device and inode). */
        bool isSameFileAs (const juce::String& otherPath) const;

    private:
        void open (std::unique_ptr<juce::InputStream> stream, const juce::String& fileName);
        int readFromDecoder (juce::AudioBuffer<float>& destination, int startFrame, int numFrames);

        juce::String name;
        struct stat identity {};
        std::unique_ptr<SoundFileReader> reader;
        juce::AudioBuffer<float> firstFrame;
        bool firstFramePending = false;
        juce::int64 framesDecoded = 0;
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
        juce::int64 getExpectedLengthInFrames() const override;
        SampleFormat getSampleFormat() const override;
        int read (juce::AudioBuffer<float>& destination, int numFrames) override;
        juce::String describeShortfall() const override;

    private:
        juce::AudioBuffer<float> signal;
        double sampleRate;
        int position = 0;
    };
}
