#pragma once

#include "PluginEditor.h"
#include "TestSupport.h"

#include <map>
#include <string>

namespace editortest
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

        /** A child under the editor's member name for it, found by its type and the order the
            editor adds its children in.
        */
        template <typename ComponentType = juce::Component>
        ComponentType& part (const std::string& memberName) const
        {
            const auto parts = findParts();
            const auto found = parts.find (memberName);

            if (found == parts.end())
                throw std::runtime_error ("the editor has no " + memberName);

            if (auto* typed = dynamic_cast<ComponentType*> (found->second))
                return *typed;

            throw std::runtime_error (memberName + " has another type");
        }

    private:
        std::map<std::string, juce::Component*> findParts() const
        {
            static const char* const sliderNames[] { "roomSlider", "dampSlider", "widthSlider", "mixSlider", "highPassSlider", "lowPassSlider" };
            static const char* const captionNames[] { "roomLabel", "dampLabel", "widthLabel", "mixLabel", "highPassLabel", "lowPassLabel" };

            std::map<std::string, juce::Component*> parts;
            size_t sliders = 0, captions = 0;

            for (auto* child : editor->getChildren())
            {
                if (dynamic_cast<suite::PluginHeader*> (child) != nullptr)
                    parts["header"] = child;
                else if (dynamic_cast<ReverbSpatialDisplay*> (child) != nullptr)
                    parts["spatialDisplay"] = child;
                else if (dynamic_cast<juce::Slider*> (child) != nullptr && sliders < std::size (sliderNames))
                    parts[sliderNames[sliders++]] = child;
                else if (dynamic_cast<suite::ParamLabel*> (child) != nullptr && captions < std::size (captionNames))
                    parts[captionNames[captions++]] = child;
                else if (auto* button = dynamic_cast<juce::ToggleButton*> (child))
                    parts[button->getButtonText() == "FREEZE" ? "freezeButton" : "bypassButton"] = child;
                else if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
                    parts["presetBox"] = child;
                else if (dynamic_cast<juce::Label*> (child) != nullptr)
                    parts["presetLabel"] = child;
                else
                    parts["unexpected"] = child;
            }

            return parts;
        }

        juce::AudioProcessor& processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
}
