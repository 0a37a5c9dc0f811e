/*
 * Runs the snapshot tool as a child process and checks what it reports, the PNG it writes and how
 * it refuses bad arguments. runSnapshotTool appends the given arguments to the configured command,
 * gathers the tool's combined output without the framework's version line and blank lines, then
 * waits for the exit code. Each test gets a fresh directory from the fixture: SetUp makes a
 * directory at the temporary file's unique path, picture names editor.png inside it, and TearDown
 * removes it with everything in it.
 */
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace
{
    struct ToolRun
    {
        juce::uint32 exitCode;
        juce::String output;   // stdout and stderr together
    };

    ToolRun runSnapshotTool (const juce::StringArray& arguments)
    {
        juce::StringArray command { TORVALUNE_SNAPSHOT_COMMAND };
        command.addArray (arguments);

        juce::ChildProcess tool;

        if (! tool.start (command))
            throw std::runtime_error ("cannot start " TORVALUNE_SNAPSHOT_COMMAND);

        // Debug builds announce the framework's version on start-up; that line is not the tool's.
        juce::StringArray lines;
        // The output is read to its end before waiting for the exit, so the returned text holds
        // every line the tool printed.
        lines.addLines (tool.readAllProcessOutput());
        // Only a line exactly equal to the version string is dropped; a tool line that merely
        // contains it stays.
        lines.removeString (juce::SystemStats::getJUCEVersion());
        lines.removeEmptyStrings();

        tool.waitForProcessToFinish (60000);
        return { tool.getExitCode(), lines.joinIntoString ("\n") };
    }

    class SnapshotTool : public ::testing::Test
    {
    protected:
        const juce::TemporaryFile folder;
        // Relies on folder being declared first, since members are initialised in declaration
        // order.
        const juce::File picture = folder.getFile().getChildFile ("editor.png");

        void SetUp() override
        {
            ASSERT_TRUE (folder.getFile().createDirectory());
        }

        void TearDown() override
        {
            folder.getFile().deleteRecursively();
        }
    };
}

TEST_F (SnapshotTool, WritesTheEditorAsAPng)
{
    const auto run = runSnapshotTool ({ picture.getFullPathName(), "3" });
    ASSERT_EQ (run.exitCode, 0u) << run.output;
    EXPECT_EQ (run.output, picture.getFullPathName() + ": 820 x 465, program 3 (Shimmer)");

    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 820, 465));
    EXPECT_EQ (image.getPixelAt (5, 460).getARGB(), 0xff0a0a0au);    // the editor's background
    // Blue must be within one step of full and red within twelve of 0x4a.
    const auto centreDot = image.getPixelAt (154, 199);                // blended with spokes of its own colour
    EXPECT_NEAR (centreDot.getBlue(), 0xff, 1);
    EXPECT_NEAR (centreDot.getRed(), 0x4a, 12);

    // The same program gives the same picture, however often it is drawn.
    juce::MemoryBlock first, second;
    ASSERT_TRUE (picture.loadFileAsData (first));
    ASSERT_EQ (runSnapshotTool ({ picture.getFullPathName(), "3" }).exitCode, 0u);
    ASSERT_TRUE (picture.loadFileAsData (second));
    // Compares the whole file byte for byte, so any data that varies between runs in the PNG would
    // fail here.
    EXPECT_TRUE (first == second);

    // Without a program it shows the plug-in as a host first opens it.
    EXPECT_EQ (runSnapshotTool ({ picture.getFullPathName() }).output, picture.getFullPathName() + ": 820 x 465, program 0 (Init)");
}

TEST_F (SnapshotTool, RefusesBadArgumentsWithOneLineAndKeepsTheOldPicture)
{
    // Seeded with text so that any overwrite, even by a valid picture, is caught after each case.
    ASSERT_TRUE (picture.replaceWithText ("an earlier picture"));

    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };

    const Case cases[] {
        { {},                                                                     "usage:" },
        { { picture.getFullPathName(), "3", "extra" },                            "usage:" },
        { { picture.getFullPathName(), "5" },                                     "no program 5" },
        { { picture.getFullPathName(), "-1" },                                    "no program -1" },
        { { picture.getFullPathName(), "Shimmer" },                               "no program Shimmer" },
        { { folder.getFile().getChildFile ("editor.jpg").getFullPathName() },     "must be a .png file" },
        { { folder.getFile().getChildFile ("missing/editor.png").getFullPathName() }, "cannot write" },
        { { folder.getFile().getChildFile ("a folder.png").getFullPathName() },   "cannot write" },
    };

    // Made after the table, which holds only paths: writing to this path fails because a directory
    // already occupies it.
    ASSERT_TRUE (folder.getFile().getChildFile ("a folder.png").createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto run = runSnapshotTool (c.arguments);

        EXPECT_NE (run.exitCode, 0u);
        EXPECT_TRUE (run.output.startsWith ("torvalune-snapshot: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        // One line means no newline, since runSnapshotTool joins the non-empty lines with
        // newlines.
        EXPECT_FALSE (run.output.containsChar ('\n')) << run.output;
        EXPECT_EQ (picture.loadFileAsString(), "an earlier picture");
    }

    EXPECT_FALSE (folder.getFile().getChildFile ("editor.jpg").exists());
}
