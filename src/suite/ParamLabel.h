#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace suite
{
    /** The caption above a knob: centred, dim, in the caption font. */
    class ParamLabel : public juce::Label
    {
    public:
        explicit ParamLabel (const juce::String& text);
        ~ParamLabel() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamLabel)
    };
}
