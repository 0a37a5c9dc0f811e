#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <vector>

namespace testsupport
{
    /** The rate of every fixture file. */
    constexpr double fixtureSampleRate = 44100.0;

    /** The frames of a fixture file by default: 0.05 s, as short as a damaged download gets. */
    constexpr int fixtureFrames = 2205;

    /** Two decaying tones over a little noise, one per channel (the first alone for mono). */
    juce::AudioBuffer<float> makeFixtureSignal (int numChannels, int numFrames);

    /** The fixture signal in a file of the format the extension names (".wav", ".aiff", ".flac",
        ".ogg"), as the framework's writer for it writes it. */
    juce::MemoryBlock makeAudioFileData (const juce::String& extension, int numChannels, int bitsPerSample, int numFrames = fixtureFrames);

    /** The fixture signal in the plainest WAV there is: a 44-byte header with a 16-byte format
        chunk, as most recorders and tools write. */
    juce::MemoryBlock makePlainWavData (int numChannels, int bitsPerSample, int numFrames = fixtureFrames);

    /** The file behind an ID3v2 tag, as some taggers leave FLAC files. */
    juce::MemoryBlock withId3Tag (const juce::MemoryBlock& file);

    /** A fixture file damaged the way downloads, recorders and disks damage files, and what the
        renderer has to make of it. */
    struct DamagedFile
    {
        const char* name;                    // the extension names the format
        std::vector<char> intact, damaged;   // the file as written, and as damaged
        std::optional<int> framesHeld;       // how many of the intact file's frames to render; nothing for a file to refuse
        const char* message;                 // in the one line on stderr; empty for none
    };

    std::vector<DamagedFile> makeDamagedFiles();
}
