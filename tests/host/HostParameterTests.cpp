/*
 * Sends normalised values from the host for each parameter and checks the plain value that the
 * plug-in then holds, read from its saved state. The expected values follow the parameter's own
 * skewed, stepped range in VST3 and a linear mapping of the declared port range in LV2. One block
 * after each change delivers it.
 */
#include "HostStateEnvelope.h"
#include "HostTestSupport.h"

using namespace hosttest;

namespace
{
    struct NormalisedCase
    {
        const char* parameterName;
        const char* id;
        float normalised;
        float expectedInVst3;   // the parameter's own range: skewed, snapped to its interval
        float expectedInLv2;    // LV2 hosts move linearly between the declared minimum and maximum, and the
                                // control port holds the host's value, off the parameter's grid or not
    };

    // For LV2 the table fixes linear ranges: High Pass 0.5 gives 20 + 0.5 × (1000 − 20) = 510, and
    // Low Pass 0.25 gives 1000 + 0.25 × 19000 = 5750.
    const NormalisedCase normalisedCases[]
    {
        { "Room Size",    "room",     0.12345f, 0.123f,  0.12345f },
        { "Damping",      "damp",     1.0f,     1.0f,    1.0f },
        { "Stereo Width", "width",    0.0f,     0.0f,    0.0f },
        { "Dry/Wet",      "mix",      0.5f,     0.5f,    0.5f },
        { "High Pass",    "highpass", 0.25f,    30.0f,   265.0f },
        { "High Pass",    "highpass", 0.5f,     117.0f,  510.0f },
        { "High Pass",    "highpass", 0.75f,    396.0f,  755.0f },
        { "Low Pass",     "lowpass",  0.25f,    1187.0f, 5750.0f },
        { "Low Pass",     "lowpass",  0.5f,     2885.0f, 10500.0f },
        { "Low Pass",     "lowpass",  0.75f,    8283.0f, 15250.0f },
        { "Freeze",       "freeze",   1.0f,     1.0f,    1.0f },
        { "Bypass",       "bypass",   1.0f,     1.0f,    1.0f },
    };

    class HostParameters : public HostedBundleTest {};
}

TEST_P (HostParameters, NormalisedValueFromTheHostLandsWhereTheRangePredicts)
{
    for (const auto& c : normalisedCases)
    {
        SCOPED_TRACE (std::string (c.parameterName) + " at " + std::to_string (c.normalised));

        parameter (c.parameterName).setValueNotifyingHost (c.normalised);
        // The LV2 host only passes the change on with a block, so the value is read after settle.
        settle (*instance);

        const auto held = heldParameterValues (GetParam(), *instance);
        // An identifier missing from the saved state stops the test rather than making at() throw.
        ASSERT_EQ (held.count (c.id), 1u);
        EXPECT_FLOAT_EQ (held.at (c.id), GetParam() == Format::vst3 ? c.expectedInVst3 : c.expectedInLv2);
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostParameters, ::testing::ValuesIn (bothFormats), testNameFor);
