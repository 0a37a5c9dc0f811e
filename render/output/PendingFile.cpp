#include "PendingFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace torvalune
{
    namespace
    {
        [[noreturn]] void throwSystemError (int error, const juce::String& what)
        {
            throw std::system_error (error, std::generic_category(), what.toStdString());
        }

        /** Writes to a file descriptor, in writes of a useful size, and keeps the first failure
            in error.

            juce::FileOutputStream can't stand in for it: it opens a path (where something else may
            have been put meanwhile), and a short write, as a full disk or a file-size limit makes,
            loses the rest of its buffer with no failure to show for it.
        */
        class DescriptorOutputStream final : public juce::OutputStream
        {
        public:
            DescriptorOutputStream (int fileDescriptor, int& firstError)
                : fd (fileDescriptor), error (firstError)
            {
            }

            ~DescriptorOutputStream() override
            {
                flush();
            }

            void flush() override
            {
                writeAll (pending.getData(), pending.getDataSize());
                pending.reset();
            }

            juce::int64 getPosition() override
            {
                return position;
            }

            bool setPosition (juce::int64 newPosition) override
            {
                flush();

                if (error == 0 && ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
                    error = errno;

                if (error != 0)
                    return false;

                position = newPosition;
                return true;
            }

            bool write (const void* data, size_t numBytes) override
            {
                if (error != 0)
                    return false;

                position += (juce::int64) numBytes;

                // Audio writers hand over a block at a time; a system call for each would cost.
                if (pending.getDataSize() + numBytes <= bufferSize)
                    return pending.write (data, numBytes);

                flush();
                return writeAll (data, numBytes);
            }

        private:
            bool writeAll (const void* data, size_t numBytes)
            {
                for (auto* bytes = static_cast<const char*> (data); numBytes > 0 && error == 0;)
                {
                    const auto result = ::write (fd, bytes, numBytes);

                    if (result > 0)
                    {
                        bytes += result;
                        numBytes -= (size_t) result;
                    }
                    else if (result == 0 || errno != EINTR)
                    {
                        error = result == 0 ? EIO : errno;
                    }
                }

                return error == 0;
            }

            static constexpr size_t bufferSize = 1 << 16;

            const int fd;
            int& error;
            juce::MemoryOutputStream pending { bufferSize };
            juce::int64 position = 0;

            JUCE_DECLARE_NON_COPYABLE (DescriptorOutputStream)
        };

        //==============================================================================
        // The temporary files an interrupting signal must remove (the renderer has at most two at
        // once: the audio and the plot). The handler may only use async-signal-safe calls, so the
        // paths sit in fixed buffers, each guarded by a flag.
        constexpr int maximumPendingFiles = 4;
        char pendingPaths[maximumPendingFiles][4096];
        volatile std::sig_atomic_t pendingPathInUse[maximumPendingFiles] {};

        extern "C" void removePendingFilesAndDie (int signalNumber)
        {
            for (int slot = 0; slot < maximumPendingFiles; ++slot)
                if (pendingPathInUse[slot] != 0)
                    ::unlink (pendingPaths[slot]);

            std::signal (signalNumber, SIG_DFL);
            std::raise (signalNumber);
        }

        /** Returns the slot to pass to forgetOnInterrupt() once the file is gone or in place. */
        int removeOnInterrupt (const juce::String& path)
        {
            static const bool handlersInstalled = []
            {
                for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
                    std::signal (signalNumber, removePendingFilesAndDie);

                // Past a file-size limit (ulimit -f), a write then fails with EFBIG as it would on
                // a full disk, and the run ends through that error, which names the file.
                std::signal (SIGXFSZ, SIG_IGN);
                return true;
            }();
            juce::ignoreUnused (handlersInstalled);

            for (int slot = 0; slot < maximumPendingFiles; ++slot)
            {
                if (pendingPathInUse[slot] == 0)
                {
                    path.copyToUTF8 (pendingPaths[slot], sizeof (pendingPaths[slot]));
                    pendingPathInUse[slot] = 1;
                    return slot;
                }
            }

            jassertfalse;   // more files at once than these programs ever write
            return -1;
        }

        void forgetOnInterrupt (int slot) noexcept
        {
            if (slot >= 0)
                pendingPathInUse[slot] = 0;
        }

        /** The directory part of a path as the system resolves it ("." for a bare name). */
        juce::String directoryOf (const juce::String& path)
        {
            const auto slash = path.lastIndexOfChar ('/');

            if (slash < 0)
                return ".";

            return slash == 0 ? "/" : path.substring (0, slash);
        }

        mode_t permissionsForNewFiles()
        {
            const auto mask = ::umask (0);
            ::umask (mask);
            return 0666 & ~mask;
        }
    }

    PendingFile::PendingFile (const juce::String& destinationPath, bool replace)
        : destination (destinationPath), replaceExisting (replace)
    {
        const auto directory = directoryOf (destination);
        const auto name = destination.fromLastOccurrenceOf ("/", false, false);

        // mkstemp creates the file exclusively, so nothing already at that name (a link
        // planted in a shared directory, say) is ever followed or overwritten.
        auto pattern = (directory + "/." + name + ".XXXXXX").toStdString();
        fd = ::mkstemp (pattern.data());

        if (fd < 0)
            throwSystemError (errno, "cannot write in " + directory);

        temporaryPath = pattern;
        interruptSlot = removeOnInterrupt (temporaryPath);

        // mkstemp makes the file private; the result should get the usual permissions.
        ::fchmod (fd, permissionsForNewFiles());
    }

    PendingFile::~PendingFile()
    {
        if (! committed)
            discard();
    }

    std::unique_ptr<juce::OutputStream> PendingFile::createStream()
    {
        jassert (fd >= 0);
        return std::make_unique<DescriptorOutputStream> (fd, writeError);
    }

    void PendingFile::throwIfFailed() const
    {
        if (writeError != 0)
            throwSystemError (writeError, "cannot write " + destination);
    }

    void PendingFile::commit()
    {
        // On the disk before it takes the destination's name.
        if (writeError == 0 && ::fsync (fd) != 0)
            writeError = errno;

        if (::close (std::exchange (fd, -1)) != 0 && writeError == 0)
            writeError = errno;

        throwIfFailed();

        if (replaceExisting)
        {
            if (::rename (temporaryPath.toRawUTF8(), destination.toRawUTF8()) != 0)
                throwSystemError (errno, "cannot create " + destination);
        }
        else
        {
            // link() refuses to replace a file that appeared at the destination while we were
            // writing; the temporary name is removed afterwards.
            if (::link (temporaryPath.toRawUTF8(), destination.toRawUTF8()) != 0)
                throwSystemError (errno, "cannot create " + destination);

            ::unlink (temporaryPath.toRawUTF8());
        }

        committed = true;
        forgetOnInterrupt (interruptSlot);
    }

    void PendingFile::discard() noexcept
    {
        if (fd >= 0)
            ::close (fd);

        ::unlink (temporaryPath.toRawUTF8());
        forgetOnInterrupt (interruptSlot);
    }
}
