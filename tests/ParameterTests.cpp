/*
 * Checks the processor's parameters as a host meets them, against a table written out here rather
 * than read from the processor. One test walks all eight in order for IDs, names, labels, flags,
 * ranges, defaults and default text. The others check the skewed filter mapping, snapping to the
 * interval grid with clamping to the range, and that typed text converts to a value that reads
 * back as expected.
 */
#include "TestSupport.h"

using namespace testsupport;

namespace
{
    // One row per parameter in host index order. start, end, interval and skew describe the
    // normalisable range, and defaultValue is in real units.
    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        float start, end, interval, skew, defaultValue;
        const char* defaultText;
        const char* label;
    };

    // What a host must see, written out independently of the processor's own table.
    const ExpectedParameter expectedParameters[] = {
        { "room",     "Room Size",    0.0f,    1.0f,     0.001f, 1.0f, 0.6f,     "0.600", ""   },
        { "damp",     "Damping",      0.0f,    1.0f,     0.001f, 1.0f, 0.3f,     "0.300", ""   },
        { "width",    "Stereo Width", 0.0f,    1.0f,     0.001f, 1.0f, 1.0f,     "1.000", ""   },
        { "mix",      "Dry/Wet",      0.0f,    1.0f,     0.001f, 1.0f, 0.2f,     "0.200", ""   },
        { "highpass", "High Pass",    20.0f,   1000.0f,  1.0f,   0.3f, 20.0f,    "20",    "Hz" },
        { "lowpass",  "Low Pass",     1000.0f, 20000.0f, 1.0f,   0.3f, 20000.0f, "20000", "Hz" },
        { "freeze",   "Freeze",       0.0f,    1.0f,     1.0f,   1.0f, 0.0f,     "Off",   ""   },
        { "bypass",   "Bypass",       0.0f,    1.0f,     1.0f,   1.0f, 0.0f,     "Off",   ""   },
    };
}

TEST (Parameters, HostSeesEightParametersInOrderWithTheirRangesDefaultsAndText)
{
    TorvaluneAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    // ASSERT ends the test on a count mismatch, so the loop never indexes past the table.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedParameters));

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        SCOPED_TRACE (expected.id);

        // Each parameter must be a ranged one; a failed cast ends the test rather than
        // dereferencing null.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterIndex(), index);
        EXPECT_EQ (p->getParameterID(), expected.id);
        EXPECT_EQ (p->getVersionHint(), 1);    // all eight came with the first release
        // 100 characters is enough for each full name, so no shortened form is compared.
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_EQ (p->getLabel(), expected.label);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, expected.start);
        EXPECT_EQ (range.end, expected.end);
        EXPECT_FLOAT_EQ (range.interval, expected.interval);
        EXPECT_FLOAT_EQ (range.skew, expected.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // The default is held normalised; converting it back through the range must give the
        // table's real value, such as 20000 Hz for lowpass.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (parameterValue (processor, expected.id), expected.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), expected.defaultText);
        // The state tree must hand out the very object the processor lists.
        EXPECT_EQ (processor.apvts.getParameter (expected.id), p);
    }

    // Indexes 6 and 7, freeze and bypass, must be boolean parameters, not just ranges with a step
    // of 1.
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[6]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[7]), nullptr);
}

TEST (Parameters, FilterFrequenciesFollowTheSkewedCurve)
{
    TorvaluneAudioProcessor processor;
    auto& highPass = parameter (processor, "highpass");
    auto& lowPass  = parameter (processor, "lowpass");

    struct Case { float position, highPassHz, lowPassHz; };

    // With skew 0.3 a position p maps to start + (end − start) × p^(1/0.3). At 0.5, 0.5^3.33 ≈
    // 0.0992, so high pass gives 20 + 980 × 0.0992 ≈ 117.2 Hz and low pass gives 1000 + 19000 ×
    // 0.0992 ≈ 2885 Hz.
    for (const auto& c : { Case { 0.25f, 29.6f, 1187.0f }, Case { 0.5f, 117.2f, 2885.0f }, Case { 0.75f, 395.6f, 8283.0f } })
    {
        // Host positions land on whole hertz, so compare to within the grid.
        EXPECT_NEAR (highPass.convertFrom0to1 (c.position), c.highPassHz, 0.5f) << c.position;
        EXPECT_NEAR (lowPass.convertFrom0to1 (c.position), c.lowPassHz, 0.5f) << c.position;
    }

    // The inverse: (150 − 20) / 980 ≈ 0.1327, raised to 0.3, gives ≈ 0.5455.
    EXPECT_NEAR (highPass.convertTo0to1 (150.0f), 0.5455f, 0.00005f);
    EXPECT_NEAR (lowPass.convertTo0to1 (4000.0f), 0.5748f, 0.00005f);
}

TEST (Parameters, ValuesSnapToTheGridAndStayInRange)
{
    TorvaluneAudioProcessor processor;

    struct Case { const char* id; float requested, held; };

    // Requested values are in real units. Room rounds to its 0.001 step, and out-of-range values
    // clamp to the nearer end (500 Hz low pass becomes 1000). 149.6 Hz rounds to 150, and each
    // switch takes whichever of off or on is nearer.
    const Case cases[] = {
        { "room",     0.12345f,  0.123f },
        { "mix",      -0.5f,     0.0f },
        { "width",    7.0f,      1.0f },
        { "lowpass",  1234.4f,   1234.0f },
        { "lowpass",  500.0f,    1000.0f },
        { "highpass", 5000.0f,   1000.0f },
        { "highpass", 149.6f,    150.0f },
        { "freeze",   0.7f,      1.0f },
        { "bypass",   0.2f,      0.0f },
    };

    for (const auto& c : cases)
    {
        setParameter (processor, c.id, c.requested);
        EXPECT_FLOAT_EQ (parameterValue (processor, c.id), c.held) << c.id << " set to " << c.requested;
        // The raw value that other code reads must agree with the parameter object after the same
        // set.
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (c.id)->load(), c.held) << c.id;
    }
}

TEST (Parameters, HostTextReadsBackAsTheSameValue)
{
    TorvaluneAudioProcessor processor;

    struct Case { const char* id; const char* typed; float value; const char* shown; };

    const Case cases[] = {
        { "room",     "0.42",  0.42f,  "0.420" },
        { "highpass", "150",   150.0f, "150" },
        { "lowpass",  "4000",  4000.0f, "4000" },
        { "freeze",   "On",    1.0f,   "On" },
        { "bypass",   "off",   0.0f,   "Off" },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        // Each text is parsed to a normalised value and shown back from it. Case ("off" reads as
        // Off) and formatting (three decimals on unit ranges, whole hertz on filters) must both
        // survive the round trip.
        const auto normalised = p.getValueForText (c.typed);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (normalised), c.value) << c.id;
        EXPECT_EQ (p.getText (normalised, 100), c.shown) << c.id;
    }
}
