/*
 * The renderer's output is compared with both JUCE's reading and libsndfile's reading of the same
 * file, and the temporary directory removes itself when it goes out of scope. runRenderer runs the
 * built renderer as a child process and collects its exit code and captured output. The file
 * readers and writers give tests fixtures and results to compare. renderInProcess runs the
 * processor itself on a stereo buffer, applying settings at given frames, so its result can be
 * checked against the renderer's.
 */
#include "RenderTestSupport.h"

#include <sndfile.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport
{
    // argv points into the strings of arguments, and everything the child needs is built before
    // fork. In the child, a failure to open the capture files, redirect output, change directory
    // or set the limit exits with 127, as does a failing execv.
    RunResult runRenderer (const std::vector<std::string>& arguments, const juce::File& workingDirectory,
                           std::optional<long> fileSizeLimitBytes)
    {
        ScratchDirectory capture;
        const auto outPath = capture.file ("stdout").getFullPathName().toStdString();
        const auto errPath = capture.file ("stderr").getFullPathName().toStdString();
        const auto directory = workingDirectory.getFullPathName().toStdString();

        // The renderer path comes from the build's TORVALUNE_RENDER_PATH macro, and it is argv[0]
        // as well as the program that execv runs.
        std::vector<char*> argv { const_cast<char*> (TORVALUNE_RENDER_PATH) };

        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));

        argv.push_back (nullptr);

        const auto pid = ::fork();

        if (pid == 0)
        {
            const auto out = ::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const auto err = ::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

            if (out < 0 || err < 0 || ::dup2 (out, STDOUT_FILENO) < 0 || ::dup2 (err, STDERR_FILENO) < 0 || ::chdir (directory.c_str()) != 0)
                ::_exit (127);

            ::signal (SIGXFSZ, SIG_DFL);

            if (fileSizeLimitBytes.has_value())
            {
                // The same value is used as the soft and hard limit.
                const rlimit limit { (rlim_t) *fileSizeLimitBytes, (rlim_t) *fileSizeLimitBytes };

                if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
                    ::_exit (127);
            }

            ::alarm (120);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }

        int status = 0;
        ::waitpid (pid, &status, 0);

        RunResult result;
        // A child killed by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        // The captured files are read here, before capture's destructor deletes the directory.
        result.out = capture.file ("stdout").loadFileAsString().toStdString();
        result.err = capture.file ("stderr").loadFileAsString().toStdString();
        return result;
    }

    ScratchDirectory::ScratchDirectory()
    {
        // mkdtemp replaces the six X's in place, so created points into pattern; juce::File keeps
        // its own copy of the path.
        char pattern[] = "/tmp/torvalune-render-test-XXXXXX";
        const auto* created = ::mkdtemp (pattern);

        if (created == nullptr)
            throw std::runtime_error ("cannot make a scratch directory");

        directory = juce::File (created);
    }

    ScratchDirectory::~ScratchDirectory()
    {
        directory.deleteRecursively();
    }

    // Lists only the top level. The sort is case-sensitive and the names are joined by single
    // spaces, so an empty directory gives "".
    std::string ScratchDirectory::listNames() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (directory, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names.joinIntoString (" ").toStdString();
    }

    void writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The format is chosen by the file's extension alone.
        auto* format = formats.findFormatForFileExtension (file.getFileExtension());
        auto stream = file.createOutputStream();

        if (format == nullptr || stream == nullptr)
            throw std::runtime_error ("cannot write the fixture " + file.getFullPathName().toStdString());

        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(),
                                                                                  bitsPerSample, {}, 0));

        if (writer == nullptr)
            throw std::runtime_error ("no writer for the fixture " + file.getFullPathName().toStdString());

        // The writer took ownership of the stream, so the unique_ptr lets go of it here. If no
        // writer was made, the unique_ptr still owns the stream and deletes it when the throw
        // leaves the function.
        stream.release();
        // The writer finishes the file when it is destroyed at the end of the function.
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    AudioFile readAudioFile (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());

        AudioFile result;
        result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        // Reads the whole length in one call, into a buffer with the file's own channel count.
        reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        result.sampleRate = reader->sampleRate;
        result.bitsPerSample = (int) reader->bitsPerSample;
        return result;
    }

    juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& stereoInput, double sampleRate, int blockSize,
                                              int tailFrames, std::optional<int> program,
                                              const std::vector<std::pair<juce::String, float>>& settings,
                                              const std::vector<TimedSetting>& timedSettings)
    {
        // program is applied before settings, so a setting can override a value the program set.
        auto processor = testsupport::makePreparedProcessor (sampleRate, blockSize);

        if (program.has_value())
            processor->setCurrentProgram (*program);

        for (const auto& [id, value] : settings)
            testsupport::setParameter (*processor, id, value);

        // The input followed by tailFrames of silence.
        juce::AudioBuffer<float> audio (2, stereoInput.getNumSamples() + tailFrames);
        audio.clear();

        for (int channel = 0; channel < 2; ++channel)
            audio.copyFrom (channel, 0, stereoInput, channel, 0, stereoInput.getNumSamples());

        // The stretches between the timed settings, each processed whole before the next setting.
        auto start = 0;

        // The loop runs one more time than there are timed settings, and the last stretch ends at
        // the buffer's end. The frames must be ascending and within the buffer. For example, with
        // 5000 frames and settings at frames 1000 and 3000, the stretches are 0–1000, 1000–3000
        // and 3000–5000.
        for (size_t i = 0; i <= timedSettings.size(); ++i)
        {
            const auto end = i < timedSettings.size() ? timedSettings[i].frame : audio.getNumSamples();
            // This buffer refers to audio's channels from frame start onwards without copying, so
            // processing it changes audio in place.
            juce::AudioBuffer<float> stretch (audio.getArrayOfWritePointers(), 2, start, end - start);
            testsupport::processInBlocks (*processor, stretch, blockSize);
            start = end;

            if (i < timedSettings.size())
                testsupport::setParameter (*processor, timedSettings[i].id, timedSettings[i].value);
        }

        return audio;
    }

    SoundFile readSoundFile (const juce::File& file)
    {
        SF_INFO info {};
        // libsndfile is used here as a reader independent of JUCE.
        auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

        // With a null handle, sf_strerror reports why the last sf_open failed.
        if (sound == nullptr)
            throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString() + ": " + sf_strerror (nullptr));

        std::vector<float> interleaved ((size_t) (info.frames * info.channels));
        // The buffer is sized by the frames actually read, which may be fewer than the header
        // declared.
        const auto frames = (int) sf_readf_float (sound, interleaved.data(), info.frames);
        sf_close (sound);

        SoundFile result { juce::AudioBuffer<float> (info.channels, frames), (double) info.samplerate, info.format };

        // De-interleaves, taking frame i of channel c from index i * channels + c.
        for (int channel = 0; channel < info.channels; ++channel)
            for (int i = 0; i < frames; ++i)
                result.audio.setSample (channel, i, interleaved[(size_t) (i * info.channels + channel)]);

        return result;
    }
}
