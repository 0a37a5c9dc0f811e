#include "EditorTestSupport.h"

using namespace testsupport;

// Hosts open and close the window as often as the user likes while audio runs. Under
// AddressSanitizer its leak checker, and in every build the framework's leak detector (see the
// editor suite's LeaksNothing run), see what an editor leaves behind.
TEST (EditorLifetime, OpeningAndClosingWhileProcessingLeavesEverySettingAlone)
{
    constexpr int openings = 1000;
    constexpr int blockSize = 256;

    auto processor = makePreparedProcessor (48000.0, blockSize, &TorvaluneAudioProcessorEditor::create);

    // A program with one knob moved since: an editor that reapplied the program would show.
    processor->setCurrentProgram (2);
    setParameter (*processor, "room", 0.123f);
    const auto before = snapshot (*processor);

    // Paced like a device's audio thread, which waits for the next block (5.3 ms at 48 kHz).
    AudioThread audio (*processor, blockSize, 5);

    for (int opening = 0; opening < openings; ++opening)
    {
        // Shown, ticked and now and then painted, then closed, as by the plug-in wrappers.
        const OpenEditor editor (*processor);
        ASSERT_EQ (processor->getActiveEditor(), &*editor);

        editor->setVisible (true);

        if (opening % 10 == 0)
            render (*editor);

        dispatchPendingMessages();
    }

    audio.stop();
    dispatchPendingMessages();

    EXPECT_EQ (processor->getActiveEditor(), nullptr);
    EXPECT_EQ (snapshot (*processor), before);
    EXPECT_EQ (processor->getCurrentProgram(), 2);
    EXPECT_EQ (audio.countNonFiniteBlocks(), 0);
}
