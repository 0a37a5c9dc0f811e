/*
 * Adapts POSIX file descriptors to the framework's stream interfaces, each stream owning and
 * closing its descriptor. The input side tracks its own position and asks the file for its length
 * on each call. The output side collects small writes in a 64 KiB buffer and sends larger ones
 * straight to the descriptor. Every output failure goes into a shared WriteStatus, which keeps
 * only the first error and makes later writes fail at once. Destroying an output stream flushes,
 * syncs and closes it, recording any error, so the owner must check the status only after the
 * stream is gone.
 */
#include "FileStreams.h"

#include <cerrno>
#include <cstring>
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
        // On fstat failure this gives -1, so isExhausted then reports true for any position.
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

        // Loops because one read may return fewer bytes than asked; it stops early only at end of
        // file or on an error other than an interrupted call.
        while (total < maxBytesToRead)
        {
            const auto result = ::read (fd, bytes + total, (size_t) (maxBytesToRead - total));

            if (result < 0 && errno == EINTR)
                continue;

            if (result <= 0)
                break;

            total += (int) result;
        }

        // Only bytes actually delivered move the position, so a short read at end of file leaves
        // it on the true offset.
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

    //==============================================================================
    FileDescriptorOutputStream::FileDescriptorOutputStream (int fileDescriptor, WriteStatus& writeStatus)
        : fd (fileDescriptor), status (writeStatus), buffer (bufferSize)
    {
    }

    FileDescriptorOutputStream::~FileDescriptorOutputStream()
    {
        // flush is skipped for the sync when the buffer could not be written; close still runs,
        // and its error is kept only if nothing failed earlier.
        flush();

        if (::close (fd) != 0)
            status.record (errno);
    }

    void FileDescriptorOutputStream::flush()
    {
        // The file is renamed into place after this; it must be on the disk by then.
        if (flushBuffer() && ::fsync (fd) != 0)
            status.record (errno);
    }

    bool FileDescriptorOutputStream::setPosition (juce::int64 newPosition)
    {
        // Buffered bytes belong at the old offset, so they must reach the file before the seek
        // moves it.
        if (! flushBuffer())
            return false;

        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
        {
            status.record (errno);
            return false;
        }

        position = newPosition;
        return true;
    }

    juce::int64 FileDescriptorOutputStream::getPosition()
    {
        return position;
    }

    bool FileDescriptorOutputStream::write (const void* data, size_t numBytes)
    {
        if (status.failed())
            return false;

        const auto* bytes = static_cast<const char*> (data);
        position += (juce::int64) numBytes;

        // Small writes are copied into the buffer; a write that would overflow it sends the buffer
        // first and then writes the new data directly. With 60000 bytes buffered, a 10000-byte
        // write gives 70000 > 65536, so 60000 go out and the 10000 follow unbuffered.
        if (bytesInBuffer + numBytes <= bufferSize)
        {
            std::memcpy (buffer + bytesInBuffer, bytes, numBytes);
            bytesInBuffer += numBytes;
            return true;
        }

        return flushBuffer() && writeAll (bytes, numBytes);
    }

    bool FileDescriptorOutputStream::flushBuffer()
    {
        const auto ok = writeAll (buffer, bytesInBuffer);
        // Emptied even on failure; the status then blocks all further writes anyway.
        bytesInBuffer = 0;
        return ok;
    }

    bool FileDescriptorOutputStream::writeAll (const char* data, size_t numBytes)
    {
        // Retries partial writes and interrupted calls; a zero-byte write counts as EIO so the
        // loop cannot spin forever.
        while (numBytes > 0 && ! status.failed())
        {
            const auto result = ::write (fd, data, numBytes);

            if (result > 0)
            {
                data += result;
                numBytes -= (size_t) result;
            }
            else if (result == 0 || errno != EINTR)
            {
                status.record (result == 0 ? EIO : errno);
            }
        }

        return ! status.failed();
    }
}
