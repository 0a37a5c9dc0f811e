#include "ProgramSelector.h"

#include "suite/Colors.h"

#include <cmath>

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
        const auto index = getSelectedId() - 1;

        if (index >= 0 && index < processor.getNumPrograms())
            processor.setCurrentProgram (index);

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

    if (const auto nowEdited = ! holdsProgram (program); nowEdited != edited)
    {
        edited = nowEdited;
        repaint();
    }
}

bool ProgramSelector::holdsProgram (int index) const
{
    if (index < 0 || index >= (int) torvalune::factoryPrograms.size())
        return false;

    // A program holds every value but the last, bypass, which is a switch to compare with rather
    // than part of the sound.
    const auto& programValues = torvalune::factoryPrograms[(size_t) index].values;
    const auto& parameters = processor.getParameters();

    for (size_t i = 0; i < programValues.size(); ++i)
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (parameters[(int) i]);
        jassert (parameter != nullptr);

        // Values live on the parameter's grid, so anything within half a step is the same value.
        const auto value = parameter->convertFrom0to1 (parameter->getValue());

        if (std::abs (value - programValues[i]) > 0.5f * parameter->getNormalisableRange().interval)
            return false;
    }

    return true;
}

void ProgramSelector::paintOverChildren (juce::Graphics& g)
{
    if (! edited)
        return;

    // Right after the name, in the name's font, where the box's own label draws it.
    for (auto* child : getChildren())
    {
        if (const auto* label = dynamic_cast<const juce::Label*> (child))
        {
            const auto font = label->getFont();
            const auto textArea = label->getBorderSize().subtractedFrom (label->getBounds()).toFloat();
            const auto markX = textArea.getX() + font.getStringWidthFloat (getText()) + markGap;

            g.setColour (suite::Colors::accent);
            g.setFont (font);
            g.drawText (editedMark, textArea.withLeft (markX), juce::Justification::centredLeft, false);
            return;
        }
    }
}
