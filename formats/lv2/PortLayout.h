#pragma once

#include "PluginProcessor.h"

#include <cstdint>

/*  The LV2 plug-in's ports and identifiers, shared by the plug-in, its UI and the Turtle that
    describes them. Hosts store port symbols and these URIs in their sessions: they never change. */
namespace torvalune::lv2
{
    inline constexpr auto pluginUri = JucePlugin_LV2URI;
    inline constexpr auto uiUri = JucePlugin_LV2URI "#ui";

    // The program index, the one thing a saved state holds that no port does.
    inline constexpr auto programKey = JucePlugin_LV2URI "#program";

    /** Stereo audio in and out, then one input control port per parameter in the table's order,
        then the host's own bypass switch (lv2:enabled). */
    namespace port
    {
        inline constexpr uint32_t inputLeft = 0;
        inline constexpr uint32_t inputRight = 1;
        inline constexpr uint32_t outputLeft = 2;
        inline constexpr uint32_t outputRight = 3;
        inline constexpr uint32_t firstControl = 4;
        inline constexpr uint32_t enabled = firstControl + (uint32_t) parameterTable.size();
        inline constexpr uint32_t count = enabled + 1;
    }

    inline constexpr size_t numControls = parameterTable.size();
}
