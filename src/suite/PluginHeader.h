#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace suite
{
    /** The strip across the top of an editor: the plug-in's name, a subtitle under it and the
        brand word at the right end, on a vertical gradient. It only paints.
    */
    class PluginHeader : public juce::Component
    {
    public:
        PluginHeader (const juce::String& pluginName, const juce::String& subtitle);
        ~PluginHeader() override;

        void paint (juce::Graphics&) override;

        /** Where the three texts go in a header of the given size. */
        struct TextBoxes
        {
            juce::Rectangle<float> title, subtitle, brand;
        };

        static TextBoxes getTextBoxes (int width, int height);

    private:
        const juce::String pluginName;
        const juce::String subtitle;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHeader)
    };
}
