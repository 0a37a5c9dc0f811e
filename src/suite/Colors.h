#pragma once

#include <juce_graphics/juce_graphics.h>

namespace suite
{
    /** A palette entry: a fixed ARGB value held as a compile-time constant, so that even a static
        object can read it during its own construction, whatever order the statics are built in.
        It converts to a juce::Colour where used.
    */
    struct PaletteColour
    {
        juce::uint32 argb;

        operator juce::Colour() const noexcept    { return juce::Colour (argb); }
    };

    /** Every colour the editor draws with; shades and transparency are derived where used. */
    namespace Colors
    {
        inline constexpr PaletteColour background   { 0xff0a0a0a };
        inline constexpr PaletteColour panelDark    { 0xff151515 };
        inline constexpr PaletteColour panelLight   { 0xff1a1a1a };
        inline constexpr PaletteColour border       { 0xff2a2a2a };
        inline constexpr PaletteColour text         { 0xffe8e8e8 };
        inline constexpr PaletteColour textDim      { 0xff909090 };
        inline constexpr PaletteColour accent       { 0xff4a9eff };
        inline constexpr PaletteColour accentBright { 0xff7ab8ff };
        inline constexpr PaletteColour accentGlow   { 0xff2080ff };
        inline constexpr PaletteColour meterGreen   { 0xff00ff88 };
        inline constexpr PaletteColour meterYellow  { 0xffffcc00 };
        inline constexpr PaletteColour meterRed     { 0xffff3344 };
        inline constexpr PaletteColour waveform     { 0xff4a9eff };
    }
}
