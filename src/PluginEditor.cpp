/*
 * Lays out and draws the reverb's window: a header, an animated spatial display, six rotary knobs
 * with captions in a two-row grid, freeze and bypass toggles, and a preset selector. Each knob and
 * toggle is bound to its parameter through an attachment on the processor's parameter store, so
 * moving a control sets the parameter and a change from the host moves the control. getKnobs pairs
 * each slider with its caption and attachment slot, so that the constructor, destructor and
 * resized() walk all three together in knobGrid's order. The spatial display repaints itself on
 * its own timer.
 */
#include "PluginEditor.h"

#include "FrequencyText.h"
#include "suite/Colors.h"
#include "suite/Fonts.h"
#include "suite/OmbrixLookAndFeel.h"

#include <cmath>

namespace
{
    /** The knob grid, in the order the knobs are declared. */
    struct KnobCell
    {
        // Also the text of the caption made for this knob.
        const char* caption;
        // The parameter that this knob's attachment binds.
        const char* parameterId;
        // Row 0 or 1 and column 0 to 2; the row picks one of the two cell tops worked out in
        // resized().
        int row, column;
    };

    // Entry i describes the i-th knob of getKnobs(), so both must list the knobs in the same
    // order; Dry/Wet sits in the middle of the second row, between the two filters.
    constexpr std::array<KnobCell, 6> knobGrid
    { {
        { "Room Size", torvalune::ParameterIds::room,     0, 0 },
        { "Damping",   torvalune::ParameterIds::damp,     0, 1 },
        { "Width",     torvalune::ParameterIds::width,    0, 2 },
        { "Dry/Wet",   torvalune::ParameterIds::mix,      1, 1 },
        { "High Pass", torvalune::ParameterIds::highPass, 1, 0 },
        { "Low Pass",  torvalune::ParameterIds::lowPass,  1, 2 },
    } };

    // The window is not resizable, and resized() fits its layout to exactly this size.
    constexpr int editorWidth = 820;
    constexpr int editorHeight = 465;

    constexpr int knobSize = 150;
    constexpr int captionHeight = 25;
    constexpr int gridGap = 20;
    // A caption over a knob: 25 + 150 = 175 pixels.
    constexpr int gridRowHeight = captionHeight + knobSize;

    // The column leaves the preset row only 10 pixels, which its insets would turn into
    // nothing; the row gets this height instead, centred on what is left.
    constexpr int presetRowHeight = 24;

    // 33 ms between repaints, about thirty frames a second.
    constexpr int spatialFramePeriodMs = 33;
    constexpr int orbitingDots = 12;
    // Dots orbit 15 to 45 pixels from the centre, so they stay inside this ring.
    constexpr float guideRingRadius = 60.0f;
}

//==============================================================================
ReverbSpatialDisplay::ReverbSpatialDisplay()
{
    // The timer runs for the display's whole life; juce::Timer stops it when the display is
    // destroyed.
    startTimer (spatialFramePeriodMs);
}

ReverbSpatialDisplay::~ReverbSpatialDisplay() = default;

void ReverbSpatialDisplay::paint (juce::Graphics& g)
{
    // paint only supplies the clock; drawFrame is static, so the same frame can be drawn for any
    // size and time without a component.
    const auto seconds = (float) (juce::Time::getMillisecondCounterHiRes() / 1000.0);
    drawFrame (g, getWidth(), getHeight(), seconds);
}

void ReverbSpatialDisplay::drawFrame (juce::Graphics& g, int width, int height, float t)
{
    g.setColour (suite::Colors::panelDark);
    g.fillRect (0, 0, width, height);

    // A 10-pixel margin on each side; jmax keeps a display narrower than 20 pixels from getting a
    // negative inner size. The display the editor lays out, 260 by 240, has a 240 by 220 interior
    // centred at (130, 120).
    const auto innerWidth = juce::jmax (0, width - 20);
    const auto innerHeight = juce::jmax (0, height - 20);
    const auto cx = 10.0f + 0.5f * (float) innerWidth;
    const auto cy = 10.0f + 0.5f * (float) innerHeight;

    g.setColour (suite::Colors::accent);
    g.fillEllipse (cx - 4.0f, cy - 4.0f, 8.0f, 8.0f);

    const juce::Colour dotColour (suite::Colors::waveform);

    for (int i = 0; i < orbitingDots; ++i)
    {
        const auto phase = (float) i;
        // Dots start 2π/12 apart, 30 degrees each, and the whole set turns at 0.5 radians a
        // second, one turn in about 12.6 seconds.
        const auto angle = (phase / (float) orbitingDots) * juce::MathConstants<float>::twoPi + 0.5f * t;
        // Each dot's phase offsets its pulse, so the distances swing between 15 and 45 pixels out
        // of step with one another.
        const auto distance = 30.0f + 15.0f * std::sin (2.0f * t + phase);
        const auto px = cx + std::cos (angle) * distance;
        const auto py = cy + std::sin (angle) * distance;
        // Opacity runs between 0.1 and 0.5.
        const auto alpha = 0.3f + 0.2f * std::sin (3.0f * t + phase);

        g.setColour (dotColour.withAlpha (alpha));
        g.fillEllipse (px - 3.0f, py - 3.0f, 6.0f, 6.0f);

        // A spoke from the centre at 30% of its dot's opacity.
        g.setColour (dotColour.withAlpha (0.3f * alpha));
        g.drawLine (cx, cy, px, py, 1.0f);
    }

    g.setColour (suite::Colors::border);
    g.drawEllipse (cx - guideRingRadius, cy - guideRingRadius, 2.0f * guideRingRadius, 2.0f * guideRingRadius, 1.5f);

    // Cut to a whole pixel so that the L and R marks sit on a pixel row.
    const auto markTop = (float) (int) (cy - 6.0f);
    g.setColour (suite::Colors::textDim);
    g.setFont (suite::Fonts::plain (10.0f));
    g.drawText ("L", juce::Rectangle<float> (10.0f, markTop, 15.0f, 12.0f), juce::Justification::left, true);
    // The R box ends at the right inner edge, just as the L box starts at the left one.
    g.drawText ("R", juce::Rectangle<float> ((float) (10 + innerWidth - 15), markTop, 15.0f, 12.0f), juce::Justification::right, true);

    g.setColour (suite::Colors::border);
    // Drawn last so the frame lies over everything drawn before it.
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void ReverbSpatialDisplay::timerCallback()
{
    // Repaints on every tick, which calls paint with a fresh time.
    repaint();
}

//==============================================================================
TorvaluneAudioProcessorEditor::TorvaluneAudioProcessorEditor (TorvaluneAudioProcessor& p)
    : AudioProcessorEditor (p),
      header ("Torvalune", "Algorithmic Reverb"),
      roomLabel (knobGrid[0].caption),
      dampLabel (knobGrid[1].caption),
      widthLabel (knobGrid[2].caption),
      mixLabel (knobGrid[3].caption),
      highPassLabel (knobGrid[4].caption),
      lowPassLabel (knobGrid[5].caption),
      audioProcessor (p)
{
    // Each child is known by its member's name, so that tests and tools find it by what it is
    // rather than by where it stands among the children.
    for (const auto& [child, id] : std::initializer_list<std::pair<juce::Component*, const char*>> {
             { &header, "header" },                 { &spatialDisplay, "spatialDisplay" },
             { &roomSlider, "roomSlider" },         { &dampSlider, "dampSlider" },
             { &widthSlider, "widthSlider" },       { &mixSlider, "mixSlider" },
             { &highPassSlider, "highPassSlider" }, { &lowPassSlider, "lowPassSlider" },
             { &roomLabel, "roomLabel" },           { &dampLabel, "dampLabel" },
             { &widthLabel, "widthLabel" },         { &mixLabel, "mixLabel" },
             { &highPassLabel, "highPassLabel" },   { &lowPassLabel, "lowPassLabel" },
             { &freezeButton, "freezeButton" },     { &bypassButton, "bypassButton" },
             { &presetBox, "presetBox" },           { &presetLabel, "presetLabel" } })
        child->setComponentID (id);

    // Header and display are added first; sliders, buttons, captions and the preset controls
    // follow.
    addAndMakeVisible (header);
    addAndMakeVisible (spatialDisplay);

    // Holds references to the members, so changing a knob through this array changes the editor's
    // own slider, caption and attachment.
    const auto knobs = getKnobs();

    for (const auto& knob : knobs)
    {
        knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // false leaves the box editable, so users can type a value; the box is 70 by 20.
        knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
        knob.slider.setLookAndFeel (&suite::ombrixLookAndFeel());
        knob.slider.setColour (juce::Slider::textBoxTextColourId, suite::Colors::text);
        addAndMakeVisible (knob.slider);
    }

    for (const auto& [button, text] : { std::pair { &freezeButton, "FREEZE" },
                                        std::pair { &bypassButton, "BYPASS" } })
    {
        button->setButtonText (text);
        button->setColour (juce::ToggleButton::textColourId, suite::Colors::text);
        button->setColour (juce::ToggleButton::tickColourId, suite::Colors::accent);
        addAndMakeVisible (button);
    }

    auto& state = audioProcessor.apvts;

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& slider = knobs[i].slider;
        // Writes the editor's attachment member through the reference held in Knob. The attachment
        // takes its range and value from the parameter.
        knobs[i].attachment = std::make_unique<SliderAttachment> (state, knobGrid[i].parameterId, slider);

        // Hosts show a cut-off as hertz beside its unit; its box says it the way people write it,
        // and reads it back from how they type it. Nothing that is not a frequency changes it.
        if (state.getParameter (knobGrid[i].parameterId)->getLabel() == "Hz")
        {
            // For example 1200 shows as "1.2 kHz" and 150 as "150 Hz".
            slider.textFromValueFunction = [] (double value) { return torvalune::frequencyToText (value); };
            slider.valueFromTextFunction = [&slider] (const juce::String& text)
            {
                // Text that is not a frequency, such as "abc", returns the knob's current value,
                // so the knob stays where it was.
                return torvalune::frequencyFromText (text).value_or (slider.getValue());
            };
            // The attachment filled the box before the text functions existed; this redraws it in
            // the new form.
            slider.updateText();
        }
    }

    // The toggles are bound like the knobs, to the freeze and bypass switches.
    freezeAttachment = std::make_unique<ButtonAttachment> (state, torvalune::ParameterIds::freeze, freezeButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (state, torvalune::ParameterIds::bypass, bypassButton);

    for (const auto& knob : knobs)
        addAndMakeVisible (knob.caption);

    presetLabel.setText ("Preset:", juce::dontSendNotification);
    presetLabel.setJustificationType (juce::Justification::centredRight);
    presetLabel.setColour (juce::Label::textColourId, suite::Colors::text);
    presetLabel.setFont (suite::Fonts::getParamLabel());
    addAndMakeVisible (presetLabel);

    presetBox.setColour (juce::ComboBox::backgroundColourId, suite::Colors::panelLight);
    presetBox.setColour (juce::ComboBox::textColourId, suite::Colors::text);
    presetBox.setColour (juce::ComboBox::outlineColourId, suite::Colors::border);
    presetBox.setColour (juce::ComboBox::arrowColourId, suite::Colors::accent);
    addAndMakeVisible (presetBox);

    // setSize comes last, so the resized() it triggers lays out children that already exist.
    setResizable (false, false);
    setSize (editorWidth, editorHeight);
}

TorvaluneAudioProcessorEditor::~TorvaluneAudioProcessorEditor()
{
    // A gesture still open, such as a wheel's, ends while the attachments can tell the host.
    for (const auto& knob : getKnobs())
        knob.slider.endGesture();
}

// The caller takes ownership of the new editor.
juce::AudioProcessorEditor* TorvaluneAudioProcessorEditor::create (TorvaluneAudioProcessor& editedProcessor)
{
    return new TorvaluneAudioProcessorEditor (editedProcessor);
}

// The attachment field is a reference to the member unique_ptr, so the constructor can fill it and
// the destructor can reach the slider through the same array.
std::array<TorvaluneAudioProcessorEditor::Knob, 6> TorvaluneAudioProcessorEditor::getKnobs()
{
    return { { { roomSlider,     roomLabel,     roomAttachment },
               { dampSlider,     dampLabel,     dampAttachment },
               { widthSlider,    widthLabel,    widthAttachment },
               { mixSlider,      mixLabel,      mixAttachment },
               { highPassSlider, highPassLabel, highPassAttachment },
               { lowPassSlider,  lowPassLabel,  lowPassAttachment } } };
}

//==============================================================================
void TorvaluneAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Only the background; every child draws itself above it.
    g.fillAll (suite::Colors::background);
}

void TorvaluneAudioProcessorEditor::resized()
{
    auto area = getLocalBounds();
    // The header takes the top 55 pixels, which leaves 820 by 410, and 780 by 370 once the
    // 20-pixel inset is taken.
    header.setBounds (area.removeFromTop (55));
    area = area.reduced (20, 20);

    // A 270-pixel column on the left; after a 20-pixel gap the right keeps 780 − 270 − 20 = 490 by
    // 370.
    auto left = area.removeFromLeft (270);
    area.removeFromLeft (20);
    const auto right = area;

    // A 250-pixel band inset by 5 gives the display 260 by 240.
    spatialDisplay.setBounds (left.removeFromTop (250).reduced (5, 5));
    left.removeFromTop (10);
    freezeButton.setBounds (left.removeFromTop (40).reduced (20, 5));
    left.removeFromTop (10);
    bypassButton.setBounds (left.removeFromTop (40).reduced (20, 5));
    left.removeFromTop (10);

    auto presetRow = left.removeFromTop (40).reduced (20, 0);
    presetRow = presetRow.withSizeKeepingCentre (presetRow.getWidth(), presetRowHeight);
    // The left column is 270 wide; without its 20-pixel sides the row is 230, so the label takes
    // 60, the gap 5, and the box the remaining 165.
    presetLabel.setBounds (presetRow.removeFromLeft (60));
    presetRow.removeFromLeft (5);
    presetBox.setBounds (presetRow);

    // Three columns of knobs with two gaps, centred; a row short of room stays centred on it.
    const auto gridWidth = 3 * knobSize + 2 * gridGap;
    // The grid is 3 × 150 + 2 × 20 = 490 wide, the right area's full width, so startX is the
    // area's left edge.
    const auto startX = right.getX() + (right.getWidth() - gridWidth) / 2;

    auto rows = right;
    const auto firstRow = rows.removeFromTop (gridRowHeight);
    rows.removeFromTop (gridGap);
    const auto secondRow = rows.removeFromTop (gridRowHeight);

    // Each row is 175 high, and 175 + 20 + 175 = 370 fills the area, so each top is its row's own.
    // A shorter window that left a row 155 high would move that row's top up 10 pixels, keeping
    // the cell centred on the row.
    const std::array<int, 2> cellTops { firstRow.getY()  - (gridRowHeight - firstRow.getHeight()) / 2,
                                        secondRow.getY() - (gridRowHeight - secondRow.getHeight()) / 2 };

    const auto knobs = getKnobs();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // Columns are 170 pixels apart: 150 for a knob plus a 20-pixel gap.
        const auto x = startX + (knobSize + gridGap) * knobGrid[i].column;
        const auto top = cellTops[(size_t) knobGrid[i].row];

        knobs[i].caption.setBounds (x, top, knobSize, captionHeight);
        knobs[i].slider.setBounds (x, top + captionHeight, knobSize, knobSize);
    }
}
