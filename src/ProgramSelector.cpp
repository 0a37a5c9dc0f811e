#include "ProgramSelector.h"

#include "suite/Colors.h"

namespace
{
    // The mark after the name, and the space before it.
    constexpr auto editedMark = "*";
    constexpr float markGap = 3.0f;
}

ProgramSelector::ProgramSelector (TorvaluneAudioProcessor& processorToShow)
    : processor (processorToShow)
{
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        addItem (processor.getProgramName (i), i + 1);

    onChange = [this]
    {
        // The processor ignores an index that names no program, as when nothing is selected.
        processor.setCurrentProgram (getSelectedId() - 1);
        refresh();
    };

    refresh();
    startTimerHz (refreshesPerSecond);
}

ProgramSelector::~ProgramSelector() = default;

void ProgramSelector::timerCallback()
{
    refresh();
}

void ProgramSelector::refresh()
{
    const auto program = processor.getCurrentProgram();
    setSelectedId (program + 1, juce::dontSendNotification);

    if (const auto nowEdited = ! processor.holdsProgram (program); nowEdited != edited)
    {
        edited = nowEdited;
        repaint();
    }
}

void ProgramSelector::paintOverChildren (juce::Graphics& g)
{
    if (! edited)
        return;

    // Right after the name, in the name's font, where the box's own label draws it.
    for (auto* child : getChildren())
    {
        if (const auto* nameLabel = dynamic_cast<const juce::Label*> (child))
        {
            const auto font = nameLabel->getFont();
            const auto textArea = nameLabel->getBorderSize().subtractedFrom (nameLabel->getBounds()).toFloat();
            const auto markX = textArea.getX() + font.getStringWidthFloat (getText()) + markGap;

            g.setColour (suite::Colors::accent);
            g.setFont (font);
            g.drawText (editedMark, textArea.withLeft (markX), juce::Justification::centredLeft, false);
            return;
        }
    }
}
