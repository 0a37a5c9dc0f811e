#pragma once

#include <juce_core/juce_core.h>

namespace torvalune::render
{
    /** Reads an already opened file descriptor, which it owns.

        Opening by descriptor lets the caller check the very file it reads (its identity, its
        type) instead of a path that could change between the check and the use, which is all
        juce::FileInputStream can open.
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
}
