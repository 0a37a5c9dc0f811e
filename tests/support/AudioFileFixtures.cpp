/*
 * Builds in-memory audio files for tests. A fixed tone-plus-noise signal goes through the
 * framework's format writers, and a WAV can be rebuilt with a minimal 44-byte header.
 * Byte-patching helpers overwrite, cut or insert bytes at offsets found by searching for
 * four-character tags. makeDamagedFiles combines these into a table of damaged files, each paired
 * with its intact original, the frames expected back (or none for a refusal) and the expected
 * stderr text. The patching helpers take blocks by value or copy them, so every damage starts from
 * an untouched original.
 */
#include "AudioFileFixtures.h"

#include <cstring>
#include <stdexcept>

namespace testsupport
{
    namespace
    {
        /** Where the four bytes of a tag first (or last) appear in the data. */
        size_t offsetOf (const juce::MemoryBlock& data, const char* tag, bool last = false)
        {
            std::optional<size_t> found;

            // The bound i + 4 <= size keeps each four-byte compare inside the data. With last
            // false the loop stops at the first match; with last true it scans to the end,
            // overwriting found each time, so the final match wins.
            for (size_t i = 0; i + 4 <= data.getSize() && (last || ! found.has_value()); ++i)
                if (std::memcmp (data.begin() + i, tag, 4) == 0)
                    found = i;

            // Throwing rather than returning a position makes a fixture whose writer laid out
            // chunks differently fail loudly instead of patching the wrong bytes.
            if (! found.has_value())
                throw std::runtime_error ("the fixture has no " + std::string (tag));

            return *found;
        }

        // Writes the low numBytes bytes of value, least significant first, mirroring the position
        // when big-endian: 0x0102 in two bytes gives 02 01 little-endian and 01 02 big-endian.
        // offset + numBytes must lie within the data.
        juce::MemoryBlock withNumber (juce::MemoryBlock data, size_t offset, juce::uint64 value, int numBytes, bool bigEndian)
        {
            for (int i = 0; i < numBytes; ++i)
                data[offset + (size_t) (bigEndian ? numBytes - 1 - i : i)] = (char) ((value >> (8 * i)) & 0xff);

            return data;
        }

        juce::MemoryBlock withLittleEndian (juce::MemoryBlock data, size_t offset, juce::uint64 value, int numBytes)
        {
            return withNumber (std::move (data), offset, value, numBytes, false);
        }

        juce::MemoryBlock withBigEndian (juce::MemoryBlock data, size_t offset, juce::uint64 value, int numBytes)
        {
            return withNumber (std::move (data), offset, value, numBytes, true);
        }

        // Copies the first size bytes; size must not exceed the data's size.
        juce::MemoryBlock cutTo (const juce::MemoryBlock& data, size_t size)
        {
            return { data.getData(), size };
        }

        // The insertion shifts every later byte back by its size, so offsets found before the
        // insertion no longer hold after it.
        juce::MemoryBlock withInserted (const juce::MemoryBlock& data, size_t offset, const juce::MemoryBlock& insertion)
        {
            juce::MemoryBlock result (data);
            result.insert (insertion.getData(), insertion.getSize(), offset);
            return result;
        }

        /** FLAC's STREAMINFO keeps the total length in the low 36 bits of the eight bytes at 18. */
        juce::MemoryBlock withFlacLength (const juce::MemoryBlock& flac, juce::uint64 totalFrames)
        {
            constexpr size_t offset = 18;
            const auto packed = (juce::uint64) juce::ByteOrder::bigEndianInt64 (flac.begin() + offset);
            // Masking keeps the other 28 bits of the eight bytes as the writer set them;
            // totalFrames must fit in 36 bits, as 671113800 does.
            constexpr auto lengthBits = ((juce::uint64) 1 << 36) - 1;
            return withBigEndian (flac, offset, (packed & ~lengthBits) | totalFrames, 8);
        }

        /** The frame position an Ogg page ends at (its granule position, at byte 6 of its header). */
        juce::int64 granuleOfLastPage (const juce::MemoryBlock& ogg)
        {
            // The last "OggS" starts the last page, whose little-endian granule position sits 6
            // bytes in.
            return (juce::int64) juce::ByteOrder::littleEndianInt64 (ogg.begin() + offsetOf (ogg, "OggS", true) + 6);
        }

        // Where the plain WAV's format chunk starts.
        constexpr size_t wavFormatChunk = 12;
    }

    juce::AudioBuffer<float> makeFixtureSignal (int numChannels, int numFrames)
    {
        juce::AudioBuffer<float> signal (numChannels, numFrames);
        // A fixed seed makes every call give the same samples. Each tone decays with a time
        // constant of 4000 frames, so the peak stays near 0.525.
        juce::Random random (5);

        // The noise keeps lossy and lossless encoders from squeezing a file into a single frame.
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numFrames; ++i)
                signal.setSample (channel, i, 0.5f * std::exp (-(float) i / 4000.0f) * std::sin ((float) i * (channel == 0 ? 0.0627f : 0.0941f))
                                                  + 0.05f * (random.nextFloat() - 0.5f));

        return signal;
    }

    juce::MemoryBlock makeAudioFileData (const juce::String& extension, int numChannels, int bitsPerSample, int numFrames)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto* format = formats.findFormatForFileExtension (extension);
        juce::MemoryBlock data;
        // The stream writes into data, which the writer fills through it.
        auto stream = std::make_unique<juce::MemoryOutputStream> (data, false);

        // An unknown extension leaves format null; a writer that cannot take the channel count or
        // bit depth also gives null, and both cases throw below.
        std::unique_ptr<juce::AudioFormatWriter> writer (format != nullptr ? format->createWriterFor (stream.get(), fixtureSampleRate, (unsigned int) numChannels,
                                                                                                     bitsPerSample, {}, 0)
                                                                           : nullptr);

        if (writer == nullptr)
            throw std::runtime_error ("no writer for a " + extension.toStdString() + " fixture");

        // Released only after the writer exists: if creation fails, the unique_ptr still owns the
        // stream and frees it as the throw unwinds.
        stream.release();   // the writer owns it
        writer->writeFromAudioSampleBuffer (makeFixtureSignal (numChannels, numFrames), 0, numFrames);
        // Destroying the writer lets it finish the file before data is returned.
        writer.reset();
        return data;
    }

    juce::MemoryBlock makePlainWavData (int numChannels, int bitsPerSample, int numFrames)
    {
        const auto written = makeAudioFileData (".wav", numChannels, bitsPerSample, numFrames);
        // Only the sample bytes of the written file's data chunk are kept; anything else the
        // writer put around them is dropped.
        const auto dataChunk = offsetOf (written, "data");
        // The chunk's little-endian size follows its tag, and the samples start 8 bytes after the
        // tag.
        const auto dataBytes = (int) juce::ByteOrder::littleEndianInt (written.begin() + dataChunk + 4);
        // For example, 2 channels of 16 bits give 4 bytes a frame, so 2205 frames hold 8820 data
        // bytes.
        const auto bytesPerFrame = numChannels * bitsPerSample / 8;

        juce::MemoryOutputStream wav;
        wav.write ("RIFF", 4);
        // The RIFF size counts everything after it: "WAVE" (4), the format chunk (8 + 16) and the
        // data chunk header (8) make 36, plus the samples, e.g. 8856.
        wav.writeInt (36 + dataBytes);
        wav.write ("WAVEfmt ", 8);
        // Fixed layout from wavFormatChunk (12): format tag at +8, channels at +10, rate at +12,
        // bits at +22, which the damage table patches directly.
        wav.writeInt (16);
        wav.writeShort (bitsPerSample == 32 ? 3 : 1);   // IEEE floats or integers
        wav.writeShort ((short) numChannels);
        wav.writeInt ((int) fixtureSampleRate);
        // Byte rate, e.g. 44100 × 4 = 176400 for stereo 16-bit.
        wav.writeInt ((int) fixtureSampleRate * bytesPerFrame);
        wav.writeShort ((short) bytesPerFrame);
        wav.writeShort ((short) bitsPerSample);
        wav.write ("data", 4);
        wav.writeInt (dataBytes);
        wav.write (written.begin() + dataChunk + 8, (size_t) dataBytes);
        return wav.getMemoryBlock();
    }

    // Prepends a 10-byte header and 20 zero bytes; the header's last byte counts only the 20 that
    // follow it.
    juce::MemoryBlock withId3Tag (const juce::MemoryBlock& file)
    {
        // A version 4 tag of 20 bytes, none of them set.
        constexpr char tagHeader[] { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20 };

        juce::MemoryOutputStream tag;
        tag.write (tagHeader, sizeof (tagHeader));
        tag.writeRepeatedByte (0, 20);
        return withInserted (file, 0, tag.getMemoryBlock());
    }

    std::vector<DamagedFile> makeDamagedFiles()
    {
        // Everything is stereo; only the Ogg file uses 32 bits and a full second (44100 frames),
        // and longerFlac has 11025 frames.
        const auto wav = makePlainWavData (2, 16);
        const auto aiff = makeAudioFileData (".aiff", 2, 16);
        const auto flac = makeAudioFileData (".flac", 2, 16);
        const auto longerFlac = makeAudioFileData (".flac", 2, 16, 11025);
        const auto ogg = makeAudioFileData (".ogg", 2, 32, 44100);

        // Offset of the data chunk's four-byte size, just past its tag: 36 + 4 = 40 in the plain
        // WAV.
        const auto wavDataSize = offsetOf (wav, "data") + 4;
        // Start of the COMM body, past tag and size; the table patches its frame count at +2,
        // sample size at +6 and the first two rate bytes at +8.
        const auto aiffCommon = offsetOf (aiff, "COMM") + 8;
        // Cutting at the start of the last page leaves only whole pages.
        const auto oggWithoutLastPage = cutTo (ogg, offsetOf (ogg, "OggS", true));

        juce::MemoryOutputStream overlongChunk;
        overlongChunk.write ("LIST", 4);
        // A chunk size far beyond the file's end.
        overlongChunk.writeInt ((int) 0xfffffff0);

        juce::MemoryOutputStream notVorbis;
        notVorbis.write ("OggS", 4);
        notVorbis.writeRepeatedByte (0, 200);

        // intact is a reference, valid because the source blocks above outlive the array.
        struct Damage
        {
            const char* name;
            const juce::MemoryBlock& intact;
            juce::MemoryBlock damaged;
            std::optional<int> framesHeld;
            const char* message;
        };

        // For wav-cut-short, 4410 bytes after the 44-byte header is 1102.5 frames of 4 bytes, so
        // 1102 whole frames remain.
        const Damage damages[] {
            // The length in the header is wrong, or says nothing.
            { "wav-data-size-damaged.wav",   wav, withLittleEndian (wav, wavDataSize, 1979737200, 4), fixtureFrames,
                                             "holds 2205 frames (0.05 s) of the 494934300 frames (11223.00 s) its header declares" },
            { "wav-data-size-zero.wav",      wav, withLittleEndian (wav, wavDataSize, 0, 4), fixtureFrames, "" },
            { "wav-data-size-unknown.wav",   wav, withLittleEndian (wav, wavDataSize, 0xffffffff, 4), fixtureFrames, "" },
            { "wav-cut-short.wav",           wav, cutTo (wav, 44 + 4410), 1102,
                                             "holds 1102 frames (0.02 s) of the 2205 frames (0.05 s) its header declares" },
            { "aiff-length-damaged.aiff",    aiff, withBigEndian (aiff, aiffCommon + 2, 0x7fffffff, 4), fixtureFrames,
                                             "holds 2205 frames (0.05 s) of the 2147483647 frames (48695.77 s) its header declares" },
            { "flac-length-huge.flac",       flac, withFlacLength (flac, 671113800), fixtureFrames,
                                             "holds 2205 frames (0.05 s) of the 671113800 frames (15218.00 s) its header declares" },
            { "flac-length-unknown.flac",    flac, withFlacLength (flac, 0), fixtureFrames, "" },
            { "flac-cut-short.flac",         longerFlac, cutTo (longerFlac, longerFlac.getSize() - 100), 8192,
                                             "holds 8192 frames (0.19 s) of the 11025 frames (0.25 s) its header declares" },
            { "ogg-cut-short.ogg",           ogg, oggWithoutLastPage, (int) granuleOfLastPage (oggWithoutLastPage), "" },

            // Headers no real file has, and files with no audio to read.
            { "wav-rate-zero.wav",           wav, withLittleEndian (wav, wavFormatChunk + 12, 0, 4), {}, "wav-rate-zero.wav cannot be read" },
            { "wav-channels-huge.wav",       wav, withLittleEndian (wav, wavFormatChunk + 10, 60000, 2), {}, "cannot be read: too many channels specified" },
            { "wav-bits-undefined.wav",      wav, withLittleEndian (wav, wavFormatChunk + 22, 40, 2), {}, "cannot be read: file contains data in an unimplemented format" },
            { "wav-compressed.wav",          wav, withLittleEndian (wav, wavFormatChunk + 8, 0x55, 2), {}, "cannot be read: error in WAV/W64/RF64 file. Malformed 'fmt ' chunk" },
            { "wav-chunk-past-end.wav",      wav, withInserted (wav, wavFormatChunk, overlongChunk.getMemoryBlock()), {}, "cannot be read: error in WAV file. No 'data' chunk marker" },
            { "aiff-bits-26384.aiff",        aiff, withBigEndian (aiff, aiffCommon + 6, 26384, 2), {}, "cannot be read: file contains data in an unimplemented format" },
            { "aiff-rate-not-a-number.aiff", aiff, withBigEndian (aiff, aiffCommon + 8, 0x7fff, 2), {}, "declares a sample rate of" },
            { "aiff-no-sound.aiff",          aiff, withBigEndian (aiff, offsetOf (aiff, "SSND"), 0x53534e58, 4), {}, "aiff-no-sound.aiff cannot be read" },
            { "flac-header-only.flac",       flac, cutTo (flac, flac.getSize() / 2), {}, "holds no audio" },
            { "ogg-not-vorbis.ogg",          ogg, notVorbis.getMemoryBlock(), {}, "cannot be read: file contains data in an unimplemented format" }
        };

        // Plain bytes: the framework's leak detector would count blocks that outlive the tests.
        const auto bytesOf = [] (const juce::MemoryBlock& block) { return std::vector<char> (block.begin(), block.end()); };
        std::vector<DamagedFile> files;

        // Each entry is copied into plain byte vectors, so no MemoryBlock leaves this function.
        for (const auto& damage : damages)
            files.push_back ({ damage.name, bytesOf (damage.intact), bytesOf (damage.damaged), damage.framesHeld, damage.message });

        return files;
    }
}
