#include "BuiltBundles.h"
#include "WindowManagerAtoms.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    // Before the framework opens the display and looks the atoms up; only the editor tests need a display.
    const hosttest::WindowManagerAtoms windowManagerAtoms;

    // Hosted plug-ins expect the framework's message thread to be this one.
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();
    hosttest::releaseHosts();
    return result;
}
