#pragma once

#include "FileStreams.h"

#include <memory>

namespace torvalune::render
{
    /** A file that appears at its path only when it is complete.

        The data goes to a new temporary file beside the destination, created exclusively with
        an unpredictable name, and commit() renames it into place. Until then an existing file
        at the path is untouched; a failure, an exception or an interrupting signal removes the
        temporary file, so no partial file is ever left behind.
    */
    class PendingFile final
    {
    public:
        /** Creates the temporary file; throws an I/O error when the directory can't take it. */
        PendingFile (const juce::String& destinationPath, bool replaceExisting);
        ~PendingFile();

        /** The stream to write through; call once. Failures are collected for commit(). */
        std::unique_ptr<juce::OutputStream> createStream();

        /** Throws an I/O error naming the first write that failed, if one did. */
        void throwIfFailed() const;

        /** Call after the stream has been destroyed: moves the file into place, or throws. */
        void commit();

    private:
        void discard() noexcept;

        juce::String destination;
        juce::String temporaryPath;
        bool replaceExisting;
        int fd = -1;
        WriteStatus status;
        bool committed = false;
        int interruptSlot = -1;

        JUCE_DECLARE_NON_COPYABLE (PendingFile)
    };
}
