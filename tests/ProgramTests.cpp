/*
 * Checks the five factory programs against a table kept here. Each program must set all eight
 * parameters, whatever they held before, and must report its own name and index. Program 0 must
 * equal a fresh instance, indexes outside 0 to 4 must change nothing, and reselecting the current
 * program must reapply it. Names cannot be changed, and loading a program must notify a listener
 * once per parameter, in index order. setUnusualValues, parameterValue, parameter and snapshot
 * come from TestSupport.
 */
#include "TestSupport.h"

using namespace testsupport;

namespace
{
    // One row per factory program. The six floats are in each parameter's own units, with the
    // filters in Hz. Bypass has no column because the test expects every program to set it to 0.
    struct ExpectedProgram
    {
        const char* name;
        float room, damp, width, mix, highpass, lowpass;
        bool freeze;
    };

    // Array indexes are program numbers, which is why the first test asserts that the counts agree
    // before indexing into this array.
    const ExpectedProgram expectedPrograms[] = {
        { "Init",       0.6f,  0.3f,  1.0f,  0.2f,  20.0f,  20000.0f, false },
        { "Small Room", 0.3f,  0.5f,  0.7f,  0.15f, 100.0f, 12000.0f, false },
        { "Large Hall", 0.9f,  0.15f, 1.0f,  0.35f, 20.0f,  18000.0f, false },
        { "Shimmer",    0.85f, 0.05f, 1.0f,  0.4f,  20.0f,  20000.0f, true },
        { "Dark Space", 0.75f, 0.8f,  0.85f, 0.3f,  150.0f, 4000.0f,  false },
    };
}

// The six floats, freeze and bypass make the eight parameters checked for every program.
TEST (Programs, EachProgramSetsAllEightParameters)
{
    TorvaluneAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), (int) std::size (expectedPrograms));

    for (int index = 0; index < processor.getNumPrograms(); ++index)
    {
        const auto& expected = expectedPrograms[index];
        SCOPED_TRACE (expected.name);

        // A program freezes or not regardless of where freeze was before.
        for (const auto freezeBefore : { 0.0f, 1.0f })
        {
            // Every parameter is moved away first, so a program that left one untouched is caught:
            // the old value would not match the row.
            setUnusualValues (processor);
            setParameter (processor, "freeze", freezeBefore);
            processor.setCurrentProgram (index);

            EXPECT_EQ (processor.getProgramName (index), expected.name);
            EXPECT_EQ (processor.getCurrentProgram(), index);
            EXPECT_FLOAT_EQ (parameterValue (processor, "room"), expected.room);
            EXPECT_FLOAT_EQ (parameterValue (processor, "damp"), expected.damp);
            EXPECT_FLOAT_EQ (parameterValue (processor, "width"), expected.width);
            EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), expected.mix);
            EXPECT_FLOAT_EQ (parameterValue (processor, "highpass"), expected.highpass);
            EXPECT_FLOAT_EQ (parameterValue (processor, "lowpass"), expected.lowpass);
            // freeze is a switch, so the test compares against exactly 0 or 1 rather than a near
            // float.
            EXPECT_EQ (parameterValue (processor, "freeze"), expected.freeze ? 1.0f : 0.0f);
            // Loading any program also clears bypass, even after setUnusualValues has moved it.
            EXPECT_EQ (parameterValue (processor, "bypass"), 0.0f);
        }
    }
}

TEST (Programs, ProgramZeroEqualsTheDefaults)
{
    TorvaluneAudioProcessor fresh, loaded;
    setUnusualValues (loaded);
    // Loading program 0 over unusual values must restore exactly what a new instance starts with,
    // so the defaults and the Init row cannot drift apart.
    loaded.setCurrentProgram (0);

    EXPECT_EQ (snapshot (loaded), snapshot (fresh));
}

TEST (Programs, DarkSpaceReachesTheHostAsNormalisedValues)
{
    TorvaluneAudioProcessor processor;
    processor.setCurrentProgram (4);

    // Dark Space's 150 Hz high pass on its 20 to 1000 Hz range would read 0.1327 if the mapping
    // were linear. The expected 0.5455 shows the range is skewed, and these numbers pin down the
    // values a host reads.
    EXPECT_NEAR (parameter (processor, "highpass").getValue(), 0.5455f, 0.00005f);
    EXPECT_NEAR (parameter (processor, "lowpass").getValue(), 0.5748f, 0.00005f);
}

TEST (Programs, OutOfRangeIndexesChangeNothing)
{
    TorvaluneAudioProcessor processor;
    processor.setCurrentProgram (2);
    setParameter (processor, "room", 0.123f);
    setParameter (processor, "bypass", 1.0f);

    // The minimum int is included as the most negative index possible. No index in this list may
    // change the program, a parameter, or even bypass.
    for (const auto index : { -1, 5, 99, std::numeric_limits<int>::min() })
    {
        processor.setCurrentProgram (index);

        // Streaming the index into the message labels which index failed.
        EXPECT_EQ (processor.getCurrentProgram(), 2) << index;
        EXPECT_FLOAT_EQ (parameterValue (processor, "room"), 0.123f) << index;
        EXPECT_EQ (parameterValue (processor, "bypass"), 1.0f) << index;
    }
}

TEST (Programs, CurrentProgramSurvivesAKnobMoveAndReselectingReapplies)
{
    TorvaluneAudioProcessor processor;
    processor.setCurrentProgram (4);
    setParameter (processor, "room", 0.1f);

    // Moving a knob does not clear or change the current program number.
    EXPECT_EQ (processor.getCurrentProgram(), 4);

    processor.setCurrentProgram (4);
    // 0.75 is Dark Space's room, so the second call reapplied the whole program even though index
    // 4 was already current.
    EXPECT_FLOAT_EQ (parameterValue (processor, "room"), 0.75f);
}

TEST (Programs, NamesOutsideTheTableAreInitAndCannotBeChanged)
{
    TorvaluneAudioProcessor processor;

    // Index 0 is Init itself. Every other index here lies outside the table and still returns
    // "Init" rather than failing.
    for (const auto index : { 0, -1, 5, 7, std::numeric_limits<int>::max() })
        EXPECT_EQ (processor.getProgramName (index), "Init") << index;

    // changeProgramName is accepted and ignored, and the factory name stays.
    processor.changeProgramName (2, "Renamed");
    EXPECT_EQ (processor.getProgramName (2), "Large Hall");
}

TEST (Programs, EveryChangeReachesTheHostOnceInOrder)
{
    // Records, in arrival order, the index of each parameter change the processor reports to its
    // listeners.
    struct Recorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { indexes.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<int> indexes;
    };

    TorvaluneAudioProcessor processor;
    Recorder recorder;
    processor.addListener (&recorder);
    // Shimmer (program 3) shares its width, highpass, lowpass and bypass values with the defaults,
    // yet all eight indexes must arrive. So a parameter is announced even when loading leaves its
    // value unchanged.
    processor.setCurrentProgram (3);
    // The listener is removed before the recorder goes out of scope, so the processor never holds
    // a dangling pointer to it.
    processor.removeListener (&recorder);

    EXPECT_EQ (recorder.indexes, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}
