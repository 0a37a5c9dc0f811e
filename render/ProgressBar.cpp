/*
 * Draws a one-line progress bar on stderr as frames are counted, redrawing at most once per 100 ms
 * except when the count reaches the total, and erases the line with a carriage return and
 * clear-line escape on finish() or destruction.
 */
#include "ProgressBar.h"

#include <cstdio>

namespace torvalune::render
{
    // The total is clamped to at least 1, so draw() never divides by zero.
    ProgressBar::ProgressBar (bool shouldDraw, juce::int64 totalFrames)
        : enabled (shouldDraw), total (juce::jmax ((juce::int64) 1, totalFrames))
    {
    }

    ProgressBar::~ProgressBar()
    {
        finish();
    }

    void ProgressBar::advance (juce::int64 numFrames)
    {
        done = juce::jmin (total, done + numFrames);
        const auto now = juce::Time::getMillisecondCounterHiRes();

        // The done == total test forces one last draw, so the bar shows 100% however recently it
        // was drawn before.
        if (enabled && (now - lastDrawTime >= 100.0 || done == total))
        {
            lastDrawTime = now;
            draw();
        }
    }

    void ProgressBar::finish()
    {
        if (enabled)
            std::fputs ("\r\033[K", stderr);

        enabled = false;
    }

    void ProgressBar::draw()
    {
        constexpr int width = 40;
        const auto fraction = (double) done / (double) total;
        const auto filled = (int) (fraction * width);

        std::fprintf (stderr, "\r[%s%s] %3d%%",
                      juce::String::repeatedString ("#", filled).toRawUTF8(),
                      juce::String::repeatedString ("-", width - filled).toRawUTF8(),
                      (int) (fraction * 100.0));
        std::fflush (stderr);
    }
}
