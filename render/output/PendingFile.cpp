#include "PendingFile.h"
#include "RenderError.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvalune::render
{
    namespace
    {
        // The temporary files an interrupting signal must remove (a render has at most two at
        // once: the audio and the plot). The handler may only use async-signal-safe calls, so
        // the paths sit in fixed buffers, each guarded by a flag.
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

            jassertfalse;   // more files at once than this program ever writes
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
            throw ioError ("cannot write in " + directory + ": " + systemErrorText());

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
        return std::make_unique<FileDescriptorOutputStream> (std::exchange (fd, -1), status);
    }

    void PendingFile::throwIfFailed() const
    {
        if (status.failed())
            throw ioError ("cannot write " + destination + ": " + systemErrorText (status.error));
    }

    void PendingFile::commit()
    {
        jassert (fd < 0);
        throwIfFailed();

        if (replaceExisting)
        {
            if (::rename (temporaryPath.toRawUTF8(), destination.toRawUTF8()) != 0)
                throw ioError ("cannot create " + destination + ": " + systemErrorText());
        }
        else
        {
            // link() refuses to replace a file that appeared at the destination while we were
            // writing; the temporary name is removed afterwards.
            if (::link (temporaryPath.toRawUTF8(), destination.toRawUTF8()) != 0)
                throw ioError ("cannot create " + destination + ": " + systemErrorText());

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
