#include "PendingFile.h"
#include "RenderError.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvalune::render
{
    namespace
    {
        // The temporary file an interrupting signal must remove. The handler may only use
        // async-signal-safe calls, so the path sits in a fixed buffer guarded by a flag.
        char interruptedFilePath[4096];
        volatile std::sig_atomic_t hasInterruptedFilePath = 0;

        extern "C" void removePendingFileAndDie (int signalNumber)
        {
            if (hasInterruptedFilePath != 0)
                ::unlink (interruptedFilePath);

            std::signal (signalNumber, SIG_DFL);
            std::raise (signalNumber);
        }

        void removeOnInterrupt (const juce::String& path)
        {
            static const bool handlersInstalled = []
            {
                for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
                    std::signal (signalNumber, removePendingFileAndDie);

                return true;
            }();
            juce::ignoreUnused (handlersInstalled);

            hasInterruptedFilePath = 0;
            path.copyToUTF8 (interruptedFilePath, sizeof (interruptedFilePath));
            hasInterruptedFilePath = 1;
        }

        void forgetOnInterrupt() noexcept
        {
            hasInterruptedFilePath = 0;
        }

        mode_t permissionsForNewFiles()
        {
            const auto mask = ::umask (0);
            ::umask (mask);
            return 0666 & ~mask;
        }
    }

    juce::String directoryOf (const juce::String& path)
    {
        const auto slash = path.lastIndexOfChar ('/');

        if (slash < 0)
            return ".";

        return slash == 0 ? "/" : path.substring (0, slash);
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
        removeOnInterrupt (temporaryPath);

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
        forgetOnInterrupt();
    }

    void PendingFile::discard() noexcept
    {
        if (fd >= 0)
            ::close (fd);

        ::unlink (temporaryPath.toRawUTF8());
        forgetOnInterrupt();
    }
}
