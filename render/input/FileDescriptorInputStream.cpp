/*
 * Wraps an open POSIX file descriptor as a juce::InputStream and keeps its own count of the byte
 * position. read() advances that count by what arrived, and setPosition() moves it only after
 * lseek succeeds. The length is taken fresh from fstat on every call. The descriptor is closed
 * when the stream is destroyed.
 */
#include "FileDescriptorInputStream.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace torvalune::render
{
    FileDescriptorInputStream::FileDescriptorInputStream (int fileDescriptor)
        : fd (fileDescriptor)
    {
    }

    FileDescriptorInputStream::~FileDescriptorInputStream()
    {
        ::close (fd);
    }

    juce::int64 FileDescriptorInputStream::getTotalLength()
    {
        struct stat info {};
        return ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : -1;
    }

    bool FileDescriptorInputStream::isExhausted()
    {
        return position >= getTotalLength();
    }

    int FileDescriptorInputStream::read (void* destination, int maxBytesToRead)
    {
        auto* bytes = static_cast<char*> (destination);
        int total = 0;

        // ::read may return fewer bytes than asked, so this loops until the request is met. An
        // interrupted call is retried, and an error or end of file stops with whatever was
        // gathered.
        while (total < maxBytesToRead)
        {
            const auto result = ::read (fd, bytes + total, (size_t) (maxBytesToRead - total));

            if (result < 0 && errno == EINTR)
                continue;

            if (result <= 0)
                break;

            total += (int) result;
        }

        position += total;
        return total;
    }

    juce::int64 FileDescriptorInputStream::getPosition()
    {
        return position;
    }

    bool FileDescriptorInputStream::setPosition (juce::int64 newPosition)
    {
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;

        position = newPosition;
        return true;
    }
}
