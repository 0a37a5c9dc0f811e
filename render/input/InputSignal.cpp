/*
 * Supplies the stereo signal to render, either from an audio file or from a buffer built in
 * memory. An AudioFileInput opens its path as a regular file by descriptor, remembers the file's
 * device and inode, and hands a buffered stream to a SoundFileReader. It decodes one frame up
 * front so that a file without audio fails in the constructor, and holds that frame back to
 * deliver first. It also counts decoded frames so it can report a shortfall against the declared
 * length. A GeneratedInput synthesises a plucked-string demo or a one-frame impulse at 48 kHz and
 * reads it out from a running position.
 */
#include "InputSignal.h"
#include "FileDescriptorInputStream.h"
#include "RenderError.h"

#include <fcntl.h>
#include <unistd.h>

namespace torvalune::render
{
    namespace
    {
        /** Opens a regular file for reading and fills in its identity; throws otherwise. */
        int openRegularFile (const juce::String& path, struct stat& identity)
        {
            // O_NONBLOCK keeps a named pipe from hanging the open; it is refused just below.
            const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

            if (fd < 0)
                throw ioError ("cannot read " + path + ": " + systemErrorText());

            // Closes the descriptor before every refusal so that no failed check leaks it; the
            // throw leaves both the lambda and the function.
            const auto refuse = [&] (const juce::String& problem)
            {
                ::close (fd);
                throw ioError (path + " " + problem);
            };

            if (::fstat (fd, &identity) != 0)
                refuse ("cannot be examined: " + systemErrorText());

            if (S_ISDIR (identity.st_mode))
                refuse ("is a directory, not an audio file");

            if (! S_ISREG (identity.st_mode))
                refuse ("is not a regular file");

            if (identity.st_size == 0)
                refuse ("is empty");

            // Clears O_NONBLOCK now that the file is known to be regular, so later reads block as
            // usual.
            if (::fcntl (fd, F_SETFL, 0) != 0)
                refuse ("cannot be read: " + systemErrorText());

            return fd;
        }

        constexpr double generatedSampleRate = 48000.0;

        /** A plucked string (Karplus-Strong): a noise burst circulating in a delay line one period
            long and averaged on every pass, so that it decays and mellows as a string does. */
        void addPluck (juce::AudioBuffer<float>& output, double startSeconds, double frequency, float pan, juce::Random& random)
        {
            const auto start = (int) (startSeconds * generatedSampleRate);
            const auto length = juce::jmin ((int) (1.5 * generatedSampleRate), output.getNumSamples() - start);
            // The delay line is one period long: at 220 Hz it holds round(48000 / 220) = 218
            // samples, so the burst repeats 220 times a second.
            std::vector<float> line ((size_t) juce::roundToInt (generatedSampleRate / frequency));

            for (auto& sample : line)
                sample = 0.3f * (2.0f * random.nextFloat() - 1.0f);

            for (int i = 0; i < length; ++i)
            {
                const auto index = (size_t) i % line.size();
                const auto sample = line[index];
                // Averaging each sample with its neighbour and scaling by 0.498, just under a
                // half, loses a little on every pass and smooths the highs, which produces the
                // decay.
                line[index] = 0.498f * (sample + line[(index + 1) % line.size()]);

                // pan splits each sample between the channels: 0 puts it fully on channel 0, 1
                // fully on channel 1.
                output.addSample (0, start + i, sample * (1.0f - pan));
                output.addSample (1, start + i, sample * pan);
            }
        }

        /** A hand clap: three quick noise bursts, each dying away within milliseconds. */
        void addClap (juce::AudioBuffer<float>& output, double startSeconds, juce::Random& random)
        {
            for (const auto burstOffset : { 0.0, 0.012, 0.022 })
            {
                const auto start = (int) ((startSeconds + burstOffset) * generatedSampleRate);
                const auto length = (int) (0.04 * generatedSampleRate);

                for (int i = 0; i < length; ++i)
                {
                    // Falls by a factor of e every 0.006 × 48000 = 288 frames, reaching about
                    // 0.0006 by the end of the 1920-frame burst.
                    const auto envelope = 0.5f * std::exp (-(float) i / (0.006f * (float) generatedSampleRate));

                    for (int channel = 0; channel < 2; ++channel)
                        output.addSample (channel, start + i, envelope * (2.0f * random.nextFloat() - 1.0f));
                }
            }
        }
    }

    //==============================================================================
    AudioFileInput::AudioFileInput (const juce::String& path)
    {
        // The identity fstat reports for the open descriptor is kept for isSameFileAs.
        const auto fd = openRegularFile (path, identity);
        // Buffered in 64 KiB blocks; the buffered stream owns the descriptor stream and so closes
        // the descriptor with it.
        open (std::make_unique<juce::BufferedInputStream> (new FileDescriptorInputStream (fd), 1 << 16, true), path);
    }

    AudioFileInput::AudioFileInput (std::unique_ptr<juce::InputStream> stream, const juce::String& fileName)
    {
        open (std::move (stream), fileName);
    }

    void AudioFileInput::open (std::unique_ptr<juce::InputStream> stream, const juce::String& fileName)
    {
        name = fileName;
        reader = std::make_unique<SoundFileReader> (std::move (stream), name);
        // Two channels even for a mono file, because readFromDecoder copies channel 0 into channel
        // 1.
        firstFrame.setSize (2, 1);

        // Decoding one frame here lets the constructor refuse a file with no audio. That frame
        // already counts in framesDecoded and is held for the first read().
        if (readFromDecoder (firstFrame, 0, 1) == 0)
            throw ioError (name + " holds no audio");

        firstFramePending = true;
    }

    double AudioFileInput::getSampleRate() const
    {
        return reader->getSampleRate();
    }

    juce::int64 AudioFileInput::getExpectedLengthInFrames() const
    {
        return reader->getExpectedFrames();
    }

    SampleFormat AudioFileInput::getSampleFormat() const
    {
        return reader->getSampleFormat();
    }

    int AudioFileInput::read (juce::AudioBuffer<float>& destination, int numFrames)
    {
        auto done = 0;

        // The held-back frame goes out first at position 0, and the decoder fills from frame 1 on:
        // asked for 512 frames, the first read returns 1 plus up to 511.
        if (firstFramePending && numFrames > 0)
        {
            for (int channel = 0; channel < 2; ++channel)
                destination.copyFrom (channel, 0, firstFrame, channel, 0, 1);

            firstFramePending = false;
            done = 1;
        }

        return done + readFromDecoder (destination, done, numFrames - done);
    }

    int AudioFileInput::readFromDecoder (juce::AudioBuffer<float>& destination, int startFrame, int numFrames)
    {
        if (numFrames <= 0)
            return 0;

        const auto got = reader->read (destination, startFrame, numFrames);
        framesDecoded += got;

        // A mono file is heard on both channels.
        if (reader->getNumChannels() == 1)
            destination.copyFrom (1, startFrame, destination, 0, startFrame, got);

        return got;
    }

    juce::String AudioFileInput::describeShortfall() const
    {
        const auto declared = reader->getDeclaredFrames();

        // Says nothing when the header declared no length or the file delivered all of it.
        if (! declared.has_value() || framesDecoded >= *declared)
            return {};

        const auto describe = [this] (juce::int64 frames)
        {
            return juce::String (frames) + " frames (" + juce::String ((double) frames / getSampleRate(), 2) + " s)";
        };

        // For example, 48000 of a declared 96000 frames at 48 kHz gives "holds 48000 frames (1.00
        // s) of the 96000 frames (2.00 s)".
        return name + " holds " + describe (framesDecoded) + " of the " + describe (*declared)
               + " its header declares; rendered what it holds";
    }

    bool AudioFileInput::isSameFileAs (const juce::String& otherPath) const
    {
        struct stat other {};
        // Compares device and inode, so another path to the same file, such as a hard link, counts
        // as the same; a path that cannot be stat'ed never matches.
        return ::stat (otherPath.toRawUTF8(), &other) == 0
            && other.st_dev == identity.st_dev
            && other.st_ino == identity.st_ino;
    }

    //==============================================================================
    GeneratedInput::GeneratedInput (juce::AudioBuffer<float> generated, double rate)
        : signal (std::move (generated)), sampleRate (rate)
    {
    }

    GeneratedInput GeneratedInput::demo()
    {
        // 3.5 s, or 168,000 frames at 48 kHz, cleared first because every note is added on top.
        juce::AudioBuffer<float> signal (2, (int) (3.5 * generatedSampleRate));
        signal.clear();
        juce::Random random (2024);

        // An A minor arpeggio across the stereo field, a clap, and a chord to let ring.
        const double arpeggio[] = { 220.0, 329.63, 440.0, 523.25, 659.26 };

        // Notes start 0.25 s apart and pan from 0.15 to 0.85 in steps of 0.175.
        for (size_t note = 0; note < std::size (arpeggio); ++note)
            addPluck (signal, 0.25 * (double) note, arpeggio[note], 0.15f + 0.175f * (float) note, random);

        addClap (signal, 1.5, random);

        for (const auto frequency : { 220.0, 329.63, 440.0 })
            addPluck (signal, 2.0, frequency, 0.5f, random);

        return { std::move (signal), generatedSampleRate };
    }

    GeneratedInput GeneratedInput::unitImpulse()
    {
        juce::AudioBuffer<float> signal (2, 1);
        signal.setSample (0, 0, 1.0f);
        signal.setSample (1, 0, 1.0f);
        return { std::move (signal), generatedSampleRate };
    }

    double GeneratedInput::getSampleRate() const
    {
        return sampleRate;
    }

    juce::int64 GeneratedInput::getExpectedLengthInFrames() const
    {
        return signal.getNumSamples();
    }

    SampleFormat GeneratedInput::getSampleFormat() const
    {
        return SampleFormat::int24;
    }

    int GeneratedInput::read (juce::AudioBuffer<float>& destination, int numFrames)
    {
        // Copies only what is left: a 3-frame signal asked for 512 gives 3, then 0 on every later
        // call.
        const auto length = juce::jmin (numFrames, signal.getNumSamples() - position);

        for (int channel = 0; channel < 2; ++channel)
            destination.copyFrom (channel, 0, signal, channel, position, length);

        position += length;
        return length;
    }

    juce::String GeneratedInput::describeShortfall() const
    {
        return {};
    }
}
