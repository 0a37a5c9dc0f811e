/*
 * Checks what a host learns from the processor before any audio: its name, a fixed five-second
 * tail, no MIDI, an editor, single precision only, and one input bus and one output bus that are
 * stereo and enabled by default. The layout test passes a table of layouts straight to
 * isBusesLayoutSupported, so no bus is ever reconfigured. The last test pins a fresh instance to
 * program 0 of 5. setParameter comes from TestSupport and sets a parameter by its id.
 */
#include "TestSupport.h"

using namespace testsupport;

TEST (ProcessorShell, DeclaresWhatTheHostSees)
{
    // createPluginFilter is the factory a JUCE host calls. The test owns the result so it is
    // deleted at the end, and it works through the base class so it sees only what a host sees.
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    EXPECT_EQ (processor->getName(), "Torvalune");
    EXPECT_EQ (processor->getTailLengthSeconds(), 5.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    // The processor does have a "bypass" parameter, which other tests set, but it is not handed to
    // the host as the bypass parameter. A host that bypasses calls processBlockBypassed instead,
    // which RealtimeSafetyTests drives.
    EXPECT_EQ (processor->getBypassParameter(), nullptr);

    // ASSERT, not EXPECT, because the getBus (…, 0) calls below would dereference a bus that is
    // not there.
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "In");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Out");
    // Stereo is only the default here; the layout test below shows that a mono input is accepted
    // as well.
    EXPECT_EQ (processor->getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor->getBus (false, 0)->isEnabledByDefault());
}

// The tail is a constant, not derived from the settings: even room at its maximum with freeze on
// reports 5.0 s.
TEST (ProcessorShell, TailIsFiveSecondsWhateverTheSettings)
{
    TorvaluneAudioProcessor processor;
    setParameter (processor, "room", 1.0f);
    setParameter (processor, "freeze", 1.0f);

    EXPECT_EQ (processor.getTailLengthSeconds(), 5.0);
}

TEST (ProcessorShell, AcceptsStereoOutFromAStereoOrMonoInputOrNone)
{
    using Set = juce::AudioChannelSet;

    // Each row pairs a list of input buses and a list of output buses with the expected answer. An
    // empty list means the layout has no bus of that direction at all.
    struct Case { const char* what; juce::Array<Set> inputs, outputs; bool accepted; };

    // Both sides must be exactly the stereo channel set: discreteChannels (2) has two channels yet
    // is refused on either side. Only the input may also be mono, disabled or absent.
    const Case cases[] = {
        { "stereo in, stereo out",         { Set::stereo() },         { Set::stereo() },         true },
        { "mono in, stereo out",           { Set::mono() },           { Set::stereo() },         true },
        { "disabled input, stereo out",    { Set::disabled() },       { Set::stereo() },         true },
        { "no input bus, stereo out",      {},                        { Set::stereo() },         true },
        { "5.1 in, stereo out",            { Set::create5point1() },  { Set::stereo() },         false },
        { "discrete 3 in, stereo out",     { Set::discreteChannels (3) }, { Set::stereo() },     false },
        { "discrete 2 in, stereo out",     { Set::discreteChannels (2) }, { Set::stereo() },     false },
        { "stereo in, mono out",           { Set::stereo() },         { Set::mono() },           false },
        { "stereo in, discrete 2 out",     { Set::stereo() },         { Set::discreteChannels (2) }, false },
        { "stereo in, disabled output",    { Set::stereo() },         { Set::disabled() },       false },
        { "stereo in, no output bus",      { Set::stereo() },         {},                        false },
    };

    TorvaluneAudioProcessor processor;

    for (const auto& c : cases)
    {
        // The layout is built by hand and checked without being applied, so one processor serves
        // every row.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        // The description is streamed into the failure message so that a failing row names itself.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST (ProcessorShell, NewInstanceIsAtProgramZero)
{
    TorvaluneAudioProcessor processor;

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // 5 is the length of the factory program table that ProgramTests checks entry by entry.
    EXPECT_EQ (processor.getNumPrograms(), 5);
}
