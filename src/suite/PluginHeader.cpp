/*
 * Paints the header strip. paint fills a light-to-dark vertical gradient, asks the static
 * getTextBoxes where the title, subtitle and brand go at the current size, and draws each in its
 * own font and colour. The two strings are fixed at construction.
 */
#include "PluginHeader.h"

#include "Colors.h"
#include "Fonts.h"

namespace suite
{
    PluginHeader::PluginHeader (const juce::String& pluginNameToShow, const juce::String& subtitleToShow)
        : pluginName (pluginNameToShow),
          subtitle (subtitleToShow)
    {
    }

    PluginHeader::~PluginHeader() = default;

    PluginHeader::TextBoxes PluginHeader::getTextBoxes (int width, int height)
    {
        // The title (28 high) and the subtitle (16 high, 30 below it) form a 46-pixel block,
        // centred vertically; the text column stops 20 pixels short of the 120-pixel brand column.
        const auto top = (float) ((height - 46) / 2);
        // Width 820 and height 80 give top = 34 / 2 = 17, a text column 820 - 40 - 120 = 660 wide
        // and a brand column at x 700; below a width of 160 the jmax keeps the column at 0 rather
        // than negative.
        const auto textWidth = (float) (juce::jmax (width - 40, 120) - 120);

        return { { 20.0f, top, textWidth, 28.0f },
                 { 20.0f, top + 30.0f, textWidth, 16.0f },
                 { (float) (width - 120), 0.0f, 120.0f, (float) height } };
    }

    void PluginHeader::paint (juce::Graphics& g)
    {
        g.setGradientFill (juce::ColourGradient (Colors::panelLight, 0.0f, 0.0f,
                                                 Colors::panelDark, 0.0f, (float) getHeight(),
                                                 false));
        g.fillAll();

        const auto boxes = getTextBoxes (getWidth(), getHeight());

        g.setColour (Colors::text);
        g.setFont (Fonts::bold (24.0f));
        // Text too long for its box ends in an ellipsis instead of running into the brand column.
        g.drawText (pluginName, boxes.title, juce::Justification::topLeft, true);

        g.setColour (Colors::textDim);
        g.setFont (Fonts::getParamLabel());
        g.drawText (subtitle, boxes.subtitle, juce::Justification::topLeft, true);

        g.setColour (Colors::accent);
        g.setFont (Fonts::bold (13.0f));
        g.drawText ("Ombrix", boxes.brand, juce::Justification::centred, true);
    }
}
