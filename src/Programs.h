#pragma once

#include <array>

namespace torvalune
{
    /** A factory program: a value for every parameter but bypass, which every program switches off. */
    struct FactoryProgram
    {
        const char* name;
        float room, damp, width, mix;
        float highPass, lowPass;    // Hz
        bool freeze;
    };

    inline constexpr std::array<FactoryProgram, 5> factoryPrograms
    { {
        // name          room   damp   width  mix    highPass lowPass   freeze
        { "Init",        0.6f,  0.3f,  1.0f,  0.2f,  20.0f,   20000.0f, false },
        { "Small Room",  0.3f,  0.5f,  0.7f,  0.15f, 100.0f,  12000.0f, false },
        { "Large Hall",  0.9f,  0.15f, 1.0f,  0.35f, 20.0f,   18000.0f, false },
        { "Shimmer",     0.85f, 0.05f, 1.0f,  0.4f,  20.0f,   20000.0f, true  },
        { "Dark Space",  0.75f, 0.8f,  0.85f, 0.3f,  150.0f,  4000.0f,  false },
    } };
}
