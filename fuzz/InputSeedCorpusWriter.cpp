// Writes the input fuzzer's seed corpus: small valid files in every format and sample size the
// renderer reads, and the damaged files its tests render. Usage: torvalune-input-seeds <directory>

#include "AudioFileFixtures.h"

#include <iostream>

// Anything but exactly one argument prints the usage and exits with 2, which keeps it apart from
// the 1 that a failed write gives.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <directory>\n";
        return 2;
    }

    // A relative argument is resolved against the working directory; an absolute one is used as it
    // stands.
    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    using testsupport::makeAudioFileData, testsupport::makePlainWavData;
    const std::pair<const char*, juce::MemoryBlock> validFiles[] {
        { "valid-16-bit.wav",            makePlainWavData (2, 16) },
        { "valid-8-bit-mono.wav",        makePlainWavData (1, 8) },
        { "valid-extensible-24-bit.wav", makeAudioFileData (".wav", 2, 24) },
        { "valid-extensible-float.wav",  makeAudioFileData (".wav", 2, 32) },
        { "valid-16-bit.aiff",           makeAudioFileData (".aiff", 2, 16) },
        { "valid-24-bit-mono.aiff",      makeAudioFileData (".aiff", 1, 24) },
        { "valid-16-bit.flac",           makeAudioFileData (".flac", 2, 16) },
        { "valid-24-bit-mono.flac",      makeAudioFileData (".flac", 1, 24) },
        { "valid-id3-tagged.flac",       testsupport::withId3Tag (makeAudioFileData (".flac", 2, 16)) },
        { "valid.ogg",                   makeAudioFileData (".ogg", 2, 32) },
        { "valid-mono.ogg",              makeAudioFileData (".ogg", 1, 32) }
    };

    // Every seed, valid and damaged, is built in memory before anything touches the disk.
    const auto damagedFiles = testsupport::makeDamagedFiles();

    // An existing directory counts as created, so a second run overwrites seeds of the same names.
    if (! directory.createDirectory())
        return 1;

    // The first file that can't be written ends the run with 1, and the files already written stay
    // in place.
    for (const auto& [name, data] : validFiles)
        if (! directory.getChildFile (name).replaceWithData (data.getData(), data.getSize()))
            return 1;

    for (const auto& damaged : damagedFiles)
        if (! directory.getChildFile (damaged.name).replaceWithData (damaged.damaged.data(), damaged.damaged.size()))
            return 1;

    // The count is the eleven valid files plus however many damaged ones the fixtures supplied.
    std::cout << "wrote " << std::size (validFiles) + damagedFiles.size() << " seeds to " << directory.getFullPathName() << "\n";
    return 0;
}
