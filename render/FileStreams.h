#pragma once

#include <juce_core/juce_core.h>

namespace torvalune::render
{
    /** Reads an already opened file descriptor, which it owns.

        Opening by descriptor lets the caller check the very file it reads (its identity, its
        type) instead of a path that could change between the check and the use.
    */
    class FileDescriptorInputStream final : public juce::InputStream
    {
    public:
        explicit FileDescriptorInputStream (int fileDescriptor);
        ~FileDescriptorInputStream() override;

        juce::int64 getTotalLength() override;
        bool isExhausted() override;
        int read (void* destination, int maxBytesToRead) override;
        juce::int64 getPosition() override;
        bool setPosition (juce::int64 newPosition) override;

    private:
        int fd;
        juce::int64 position = 0;

        JUCE_DECLARE_NON_COPYABLE (FileDescriptorInputStream)
    };

    /** The first failure seen while writing a file, kept by the file's owner so that it
        outlives the stream (audio writers own and delete their streams). */
    struct WriteStatus
    {
        int error = 0;   // an errno value; 0 while everything succeeded

        bool failed() const noexcept    { return error != 0; }
        void record (int e) noexcept    { if (error == 0) error = e; }
    };

    /** A buffered, seekable stream onto a file descriptor that it owns. Every failure goes
        into the given status; closing flushes the data to the disk. */
    class FileDescriptorOutputStream final : public juce::OutputStream
    {
    public:
        FileDescriptorOutputStream (int fileDescriptor, WriteStatus& status);
        ~FileDescriptorOutputStream() override;

        void flush() override;
        bool setPosition (juce::int64 newPosition) override;
        juce::int64 getPosition() override;
        bool write (const void* data, size_t numBytes) override;

    private:
        bool flushBuffer();
        bool writeAll (const char* data, size_t numBytes);

        int fd;
        WriteStatus& status;
        juce::HeapBlock<char> buffer;
        size_t bytesInBuffer = 0;
        juce::int64 position = 0;

        static constexpr size_t bufferSize = 1 << 16;

        JUCE_DECLARE_NON_COPYABLE (FileDescriptorOutputStream)
    };
}
