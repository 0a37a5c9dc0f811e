#include "TestSupport.h"

#include <iostream>

using namespace testsupport;

TEST (Threads, AudioAutomationProgramsAndStateAtOnceStayConsistent)
{
    constexpr double budgetMilliseconds = 2000.0;
    constexpr juce::int64 seed = 7;
    constexpr int blockSize = 256;

    auto processor = makePreparedProcessor (48000.0, blockSize);
    const auto& parameters = processor->getParameters();
    AudioThread audio (*processor, blockSize);

    RepeatingThread automation ([&, random = juce::Random (seed)]() mutable
    {
        auto* parameter = parameters[random.nextInt (parameters.size())];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (random.nextFloat());
        parameter->endChangeGesture();
    });

    RepeatingThread programs ([&, random = juce::Random (seed + 1)]() mutable
    {
        processor->setCurrentProgram (random.nextInt (processor->getNumPrograms()));
        [[maybe_unused]] const auto name = processor->getProgramName (processor->getCurrentProgram());
    });

    // Each restore hands back the state saved the time before, as an undo or a project reload would.
    RepeatingThread state ([&, previous = juce::MemoryBlock()]() mutable
    {
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);

        if (! previous.isEmpty())
            processor->setStateInformation (previous.getData(), (int) previous.getSize());

        previous = saved;
    });

    // Meanwhile this thread, the message thread, runs the framework's timers and async updates
    // and reads what a host's window shows.
    const auto end = juce::Time::getMillisecondCounterHiRes() + budgetMilliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        dispatchPendingMessages();
        [[maybe_unused]] const auto shownProgram = processor->getCurrentProgram();
        juce::Thread::sleep (1);
    }

    const auto blocks = audio.stop();
    const auto automationWrites = automation.stop();
    const auto programChanges = programs.stop();
    const auto stateRoundTrips = state.stop();
    dispatchPendingMessages();

    std::cout << "threads (seed " << seed << "): " << blocks << " blocks, " << automationWrites << " automation writes, "
              << programChanges << " program changes, " << stateRoundTrips << " saves and restores" << std::endl;

    EXPECT_EQ (audio.countNonFiniteBlocks(), 0);
    EXPECT_GE (processor->getCurrentProgram(), 0);
    EXPECT_LT (processor->getCurrentProgram(), processor->getNumPrograms());

    // What the audio thread reads, what the host reads, what a save writes and what restoring
    // that save gives all agree. (Values in the parameters' own units: a switch keeps whatever
    // normalised value the host sent, and any value below one half is off.)
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    TorvaluneAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto* p : parameters)
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID();
        const auto value = parameterValue (*processor, id);
        const auto* element = xml->getChildByAttribute ("id", id);

        EXPECT_EQ (processor->apvts.getRawParameterValue (id)->load(), value) << id;
        ASSERT_NE (element, nullptr) << id;
        EXPECT_EQ ((float) element->getDoubleAttribute ("value"), value) << id;
        EXPECT_EQ (parameterValue (restored, id), value) << id;
    }
}
