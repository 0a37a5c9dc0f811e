#pragma once

#include "PluginEditor.h"
#include "TestSupport.h"

#include <stdexcept>

namespace testsupport
{
    /** Paints the component and its children with the software renderer onto the given background. */
    inline juce::Image render (juce::Component& component, juce::Colour background = juce::Colours::transparentBlack)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (background);
        component.paintEntireComponent (g, false);
        return image;
    }

    /** An image of the given size filled with one colour, to draw on directly. */
    inline juce::Image blankImage (int width, int height, juce::Colour background)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), background);
        return image;
    }

    inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }

    /** True when every channel of the two colours differs by at most the tolerance. */
    inline ::testing::AssertionResult closeTo (juce::uint32 actual, juce::uint32 expected, int tolerance)
    {
        const juce::Colour a (actual), e (expected);

        if (std::abs (a.getAlpha() - e.getAlpha()) <= tolerance && std::abs (a.getRed() - e.getRed()) <= tolerance
            && std::abs (a.getGreen() - e.getGreen()) <= tolerance && std::abs (a.getBlue() - e.getBlue()) <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << juce::String::toHexString ((juce::int64) actual) << " is not within "
                                             << tolerance << " of " << juce::String::toHexString ((juce::int64) expected);
    }

    /** How many pixels inside the area satisfy the predicate. */
    template <typename Predicate>
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, Predicate&& predicate)
    {
        auto count = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (predicate (image.getPixelAt (x, y)))
                    ++count;

        return count;
    }

    /** The box under a knob, where its value shows and a user types one. */
    inline juce::Label& valueBox (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;

        throw std::runtime_error ("the knob has no value box");
    }

    inline juce::String valueBoxText (juce::Slider& slider)
    {
        return valueBox (slider).getText();
    }

    /** Types the text into the knob's box and presses return, as a user does. */
    inline void typeIntoValueBox (juce::Slider& slider, const juce::String& text)
    {
        valueBox (slider).setText (text, juce::sendNotificationSync);
    }

    /** The processor as the plug-in's formats make it, with its editor. */
    struct ProcessorWithEditor : public TorvaluneAudioProcessor
    {
        ProcessorWithEditor() : TorvaluneAudioProcessor (&TorvaluneAudioProcessorEditor::create) {}
    };

    /** An editor opened and closed the way a host does it. */
    class OpenEditor
    {
    public:
        explicit OpenEditor (juce::AudioProcessor& processorToUse)
            : processor (processorToUse),
              editor (processor.createEditorIfNeeded())
        {
        }

        ~OpenEditor()
        {
            processor.editorBeingDeleted (editor.get());
        }

        juce::AudioProcessorEditor& operator*() const    { return *editor; }
        juce::AudioProcessorEditor* operator->() const   { return editor.get(); }

        /** The child the editor names after its member, by its component ID. */
        template <typename ComponentType = juce::Component>
        ComponentType& part (const juce::String& memberName) const
        {
            auto* found = editor->findChildWithID (memberName);

            if (found == nullptr)
                throw std::runtime_error ("the editor has no " + memberName.toStdString());

            if (auto* typed = dynamic_cast<ComponentType*> (found))
                return *typed;

            throw std::runtime_error (memberName.toStdString() + " has another type");
        }

    private:
        juce::AudioProcessor& processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
}
