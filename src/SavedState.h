#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace torvalune
{
    /** What the plug-in saves with a host's project: the eight values in each parameter's own
        units and the index of the current program.

        The bytes are the framework's binary wrapping of an XML text:
            <PARAMS program="2"><PARAM id="room" value="0.9"/>...</PARAMS>
        Reading is strict, because the bytes come from outside: anything but a whole state as
        written here (another plug-in's, a damaged one, a value out of its range) reads as nothing,
        so that a restore is all or nothing. */
    struct SavedState
    {
        std::array<float, numParameters> values;

        // States saved before the index was part of them hold none.
        std::optional<int> program;

        juce::MemoryBlock write() const;

        static std::optional<SavedState> read (const void* data, int sizeInBytes);
    };
}
