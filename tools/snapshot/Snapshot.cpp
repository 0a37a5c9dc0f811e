// Renders Torvalune's editor into a PNG with the software renderer, no display needed:
//
//     torvalune-snapshot OUTPUT.png [PROGRAM]
//
// PROGRAM is a factory program's index; without it the editor shows a freshly loaded
// plug-in, as a host first opens it. The animated display is drawn at a fixed moment and
// the text in DejaVu Sans (unless JUCE_FONT_PATH says otherwise), so the same code always
// gives the same picture.

#include "PendingFile.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <system_error>

namespace
{
    constexpr auto toolName = "torvalune-snapshot";
    constexpr auto defaultFontFolder = "/usr/share/fonts/truetype/dejavu";

    // A moment at which the orbiting dots are well spread out.
    constexpr float displayTimeInSeconds = 2.0f;

    int fail (const juce::String& message)
    {
        std::cerr << toolName << ": " << message << std::endl;
        return 1;
    }

    std::optional<int> parseProgramIndex (const juce::String& text, int numPrograms)
    {
        if (! text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 3)
            return {};

        const auto index = text.getIntValue();
        return index < numPrograms ? std::optional<int> (index) : std::nullopt;
    }

    juce::Image renderEditor (juce::AudioProcessor& processor)
    {
        // Opened and closed the way a host does it.
        const std::unique_ptr<juce::AudioProcessorEditor> editorOwner (processor.createEditorIfNeeded());
        auto& editor = *editorOwner;

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);

        // Replace the display's live frame with the one at a fixed time; it has no children to cover.
        for (auto* child : editor.getChildren())
        {
            if (dynamic_cast<ReverbSpatialDisplay*> (child) != nullptr)
            {
                const auto bounds = child->getBounds();
                g.reduceClipRegion (bounds);
                g.setOrigin (bounds.getPosition());
                ReverbSpatialDisplay::drawFrame (g, bounds.getWidth(), bounds.getHeight(), displayTimeInSeconds);
            }
        }

        processor.editorBeingDeleted (&editor);
        return image;
    }

    /** Writes beside the target and replaces it only once complete, so a failure loses nothing. */
    bool writePicture (const juce::Image& image, const juce::File& output)
    {
        try
        {
            torvalune::PendingFile file (output.getFullPathName(), true);

            if (! juce::PNGImageFormat().writeImageToStream (image, *file.createStream()))
                return false;

            file.commit();
            return true;
        }
        catch (const std::system_error&)
        {
            return false;
        }
    }

    int run (const juce::StringArray& args)
    {
        if (args.size() < 1 || args.size() > 2 || args[0].isEmpty())
            return fail ("usage: " + juce::String (toolName) + " OUTPUT.png [PROGRAM]");

        const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

        if (! output.hasFileExtension ("png"))
            return fail ("the output must be a .png file: " + args[0]);

        if (output.isDirectory() || ! output.getParentDirectory().isDirectory())
            return fail ("cannot write " + output.getFullPathName());

        if (juce::Font::findAllTypefaceNames().isEmpty())
            return fail ("no fonts found; install fonts-dejavu-core or point JUCE_FONT_PATH at a font folder");

        TorvaluneAudioProcessor processor (&TorvaluneAudioProcessorEditor::create);

        if (args.size() == 2)
        {
            const auto program = parseProgramIndex (args[1], processor.getNumPrograms());

            if (! program.has_value())
                return fail ("no program " + args[1] + "; the programs are 0 to " + juce::String (processor.getNumPrograms() - 1));

            processor.setCurrentProgram (*program);
        }

        const auto image = renderEditor (processor);

        if (! writePicture (image, output))
            return fail ("cannot write " + output.getFullPathName());

        const auto shownProgram = processor.getCurrentProgram();
        std::cout << output.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight()
                  << ", program " << shownProgram << " (" << processor.getProgramName (shownProgram) << ")" << std::endl;
        return 0;
    }
}

int main (int argc, char* argv[])
{
    // Pin the typeface so the picture does not depend on which fonts fontconfig lists first.
    if (std::getenv ("JUCE_FONT_PATH") == nullptr && juce::File (defaultFontFolder).isDirectory())
        setenv ("JUCE_FONT_PATH", defaultFontFolder, 1);

    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
