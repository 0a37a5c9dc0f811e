#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace torvalune::render
{
    /** Exit statuses, so that scripts can tell a wrong command line from a failed file operation. */
    enum class ExitCode
    {
        success    = 0,
        ioError    = 1,
        usageError = 2
    };

    /** A failure that ends the run with one line on stderr. */
    class RenderError final : public std::runtime_error
    {
    public:
        RenderError (ExitCode code, const juce::String& message)
            : std::runtime_error (message.toStdString()), exitCode (code)
        {
        }

        ExitCode getExitCode() const noexcept   { return exitCode; }

    private:
        ExitCode exitCode;
    };

    inline RenderError usageError (const juce::String& message)  { return { ExitCode::usageError, message }; }
    inline RenderError ioError (const juce::String& message)     { return { ExitCode::ioError, message }; }

    /** The text of an errno value, for messages about failed system calls. */
    inline juce::String systemErrorText (int error = errno)
    {
        return std::strerror (error);
    }
}
