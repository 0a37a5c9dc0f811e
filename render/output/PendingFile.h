#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace torvalune
{
    /** A file that appears at its path only when it is complete: how the renderer writes its
        audio and plot, and the snapshot tool its picture.

        The data goes to a new temporary file beside the destination, created exclusively with
        an unpredictable name, and commit() moves it into place. Until then an existing file at
        the path is untouched; a failure, an exception or an interrupting signal (SIGINT,
        SIGTERM, SIGHUP, SIGQUIT) removes the temporary file, so no partial file is ever left
        behind. Past a file-size limit (ulimit -f) a write fails as it would on a full disk.

        Failures throw std::system_error, whose what() reads like "cannot write out.wav: File too large".
    */
    class PendingFile final
    {
    public:
        /** Creates the temporary file; throws when the directory can't take it. Without
            replaceExisting, commit() fails rather than replace a file at the path. */
        PendingFile (const juce::String& destinationPath, bool replaceExisting);
        ~PendingFile();

        /** The stream to write through; call once. Failures are kept for commit(). */
        std::unique_ptr<juce::OutputStream> createStream();

        /** Throws naming the first write that failed, if one did. */
        void throwIfFailed() const;

        /** Call after the stream has been destroyed: puts the file on the disk and then in
            place, or throws. */
        void commit();

    private:
        void discard() noexcept;

        juce::String destination;
        juce::String temporaryPath;
        bool replaceExisting;
        int fd = -1;          // the temporary file's, until commit() closes it
        int writeError = 0;   // the first failure's errno
        bool committed = false;
        int interruptSlot = -1;

        JUCE_DECLARE_NON_COPYABLE (PendingFile)
    };
}
