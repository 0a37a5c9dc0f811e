#pragma once

#include <juce_core/juce_core.h>

namespace torvalune::render
{
    /** A one-line progress bar on stderr, redrawn at most ten times a second; it draws nothing
        unless enabled (that is, unless stderr is a terminal and quiet output wasn't asked for). */
    class ProgressBar final
    {
    public:
        ProgressBar (bool enabled, juce::int64 totalFrames);
        ~ProgressBar();

        void advance (juce::int64 numFrames);

        /** Removes the bar, so that the next line starts clean. */
        void finish();

    private:
        void draw();

        bool enabled;
        juce::int64 total, done = 0;
        double lastDrawTime = 0.0;
    };
}
