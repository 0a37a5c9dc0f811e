#include "TestSupport.h"

using namespace testsupport;

// Hosts open and close the window as often as the user likes while audio runs. Under
// AddressSanitizer, its leak checker and the framework's leak detector see what an editor leaves behind.
TEST (EditorLifetime, OpeningAndClosingWhileProcessingLeavesEverySettingAlone)
{
    constexpr int openings = 1000;
    constexpr int blockSize = 256;

    auto processor = makePreparedProcessor (48000.0, blockSize);

    // A program with one knob moved since: an editor that reapplied the program would show.
    processor->setCurrentProgram (2);
    setParameter (*processor, "room", 0.123f);
    const auto before = snapshot (*processor);

    // Paced like a device's audio thread, which waits for the next block (5.3 ms at 48 kHz).
    AudioThread audio (*processor, blockSize, 5);

    for (int opening = 0; opening < openings; ++opening)
    {
        // As the plug-in wrappers do: ask for the editor, show it, let it paint and tick, then
        // tell the processor and delete it.
        const std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (processor->getActiveEditor(), editor.get());

        editor->setVisible (true);
        [[maybe_unused]] const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
        dispatchPendingMessages();
        processor->editorBeingDeleted (editor.get());
    }

    audio.stop();
    dispatchPendingMessages();

    EXPECT_EQ (processor->getActiveEditor(), nullptr);
    EXPECT_EQ (snapshot (*processor), before);
    EXPECT_EQ (processor->getCurrentProgram(), 2);
    EXPECT_EQ (audio.countNonFiniteBlocks(), 0);
}
