/*
 * Draws the suite's rotary knobs on top of LookAndFeel_V4. drawRotarySlider turns the slider's
 * proportion into an angle, strokes a dark track, strokes the value arc once per entry of a
 * constant table, fills a shaded body over a drop shadow, and fills the pointer in scaled layers.
 * The constructor only sets three colours, and ombrixLookAndFeel hands out the one shared
 * instance.
 */
#include "OmbrixLookAndFeel.h"

#include "Colors.h"

#include <array>

namespace suite
{
    namespace
    {
        // One pass over the value arc: the palette colour at the given alpha, stroked at the given
        // width.
        struct GlowStroke
        {
            PaletteColour colour;
            float alpha;
            float thickness;
        };

        /** The value arc, outermost glow first. */
        constexpr std::array<GlowStroke, 4> valueArcStrokes
        { {
            { Colors::accentGlow,   0.15f, 12.0f },
            { Colors::accentGlow,   0.3f,  8.0f },
            { Colors::accent,       0.6f,  5.0f },
            { Colors::accentBright, 1.0f,  3.5f },
        } };

        struct PointerLayer
        {
            PaletteColour colour;
            float alpha;
            float scale;   // about the knob's centre, so the glow also reaches past the pointer's end
        };

        constexpr std::array<PointerLayer, 3> pointerLayers
        { {
            { Colors::accentGlow,   0.5f, 1.4f },
            { Colors::accent,       0.8f, 1.2f },
            { Colors::accentBright, 1.0f, 1.0f },
        } };

        // Starts a new sub-path so the arc has no line from the origin; the angles are radians
        // clockwise from twelve o'clock.
        juce::Path makeArc (float centreX, float centreY, float radius, float fromAngle, float toAngle)
        {
            juce::Path arc;
            arc.addCentredArc (centreX, centreY, radius, radius, 0.0f, fromAngle, toAngle, true);
            return arc;
        }
    }

    OmbrixLookAndFeel::OmbrixLookAndFeel()
    {
        setColour (juce::Slider::textBoxTextColourId, Colors::text);
        setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        setColour (juce::Label::textColourId, Colors::textDim);
    }

    OmbrixLookAndFeel::~OmbrixLookAndFeel() = default;

    OmbrixLookAndFeel& ombrixLookAndFeel()
    {
        static OmbrixLookAndFeel instance;
        return instance;
    }

    void OmbrixLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                              juce::Slider&)
    {
        // Integer halves of the area, less a 10-pixel margin: a 100 by 120 area gives jmin (50,
        // 60) - 10 = 40.
        const auto radius = (float) juce::jmin (width / 2, height / 2) - 10.0f;
        const auto centreX = (float) x + (float) width * 0.5f;
        const auto centreY = (float) y + (float) height * 0.5f;
        // Linear between the rotary ends: from -2.4 to 2.4 radians, a proportion of 0.25 gives
        // -1.2.
        const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

        g.setColour (juce::Colour (Colors::border).darker (0.3f));
        g.strokePath (makeArc (centreX, centreY, radius, rotaryStartAngle, rotaryEndAngle), juce::PathStrokeType (4.0f));

        const auto valueArc = makeArc (centreX, centreY, radius, rotaryStartAngle, angle);

        // Wide faint strokes go first, then narrower and brighter ones on top of them over the
        // same path.
        for (const auto& stroke : valueArcStrokes)
        {
            g.setColour (juce::Colour (stroke.colour).withAlpha (stroke.alpha));
            g.strokePath (valueArc, juce::PathStrokeType (stroke.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        const auto knobRadius = radius * 0.62f;
        const auto face = juce::Rectangle<float> (centreX - knobRadius, centreY - knobRadius, 2.0f * knobRadius, 2.0f * knobRadius);

        // The shadow is the body's circle moved 2 right and 3 down, drawn first so the body covers
        // all but its lower edge.
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillEllipse (face.translated (2.0f, 3.0f));

        g.setGradientFill (juce::ColourGradient (juce::Colour (Colors::panelDark).brighter (0.25f), centreX, centreY - knobRadius,
                                                 juce::Colour (Colors::panelDark).darker (0.2f), centreX, centreY + knobRadius,
                                                 false));
        g.fillEllipse (face);

        g.setColour (juce::Colour (Colors::border).brighter (0.3f));
        g.drawEllipse (face, 1.5f);

        const auto pointerLength = knobRadius * 0.7f;
        juce::Path pointer;
        // Points up from the centre before rotation: for a body radius of 24.8 the length is
        // 17.36, so the 3.5-wide bar runs from y = 8 - 17.36 = -9.36 to about 0.19.
        pointer.addRoundedRectangle (-1.75f, 8.0f - pointerLength, 3.5f, pointerLength * 0.55f, 1.5f);

        // Rotates about the origin and then moves to the knob's centre; each layer then scales
        // this about that centre.
        const auto toKnob = juce::AffineTransform::rotation (angle).translated (centreX, centreY);

        for (const auto& layer : pointerLayers)
        {
            g.setColour (juce::Colour (layer.colour).withAlpha (layer.alpha));
            g.fillPath (pointer, toKnob.scaled (layer.scale, layer.scale, centreX, centreY));
        }
    }
}
