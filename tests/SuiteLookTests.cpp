#include "EditorTestSupport.h"

#include "suite/Colors.h"
#include "suite/Fonts.h"
#include "suite/OmbrixLookAndFeel.h"

using namespace testsupport;

//==============================================================================
namespace
{
    /** The contrast ratio of two colours for reading, from 1 (the same) to 21 (black on white). */
    double contrast (juce::Colour a, juce::Colour b)
    {
        const auto luminance = [] (juce::Colour c)
        {
            const auto linear = [] (juce::uint8 channel)
            {
                const auto v = channel / 255.0;
                return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
            };

            return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
        };

        const auto la = luminance (a), lb = luminance (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }
}

TEST (Palette, ColoursAreOpaqueAndEveryTextReadsOnEverySurface)
{
    using namespace suite::Colors;

    for (const auto entry : { background, panelDark, panelLight, border, text, textDim, accent, accentBright,
                              accentGlow, meterGreen, meterYellow, meterRed, waveform })
        EXPECT_TRUE (juce::Colour (entry).isOpaque()) << juce::Colour (entry).toDisplayString (true);

    // Text, captions and the accent are drawn on the window, the display and the selector.
    for (const auto surface : { background, panelDark, panelLight })
    {
        EXPECT_GE (contrast (text, surface), 7.0);
        EXPECT_GE (contrast (textDim, surface), 4.5);
        EXPECT_GE (contrast (accent, surface), 4.5);
    }

    // The outline of a surface shows against the window around it.
    EXPECT_GT (contrast (border, background), 1.2);
}

//==============================================================================
TEST (OmbrixLookAndFeel, SetsThreeColourDefaultsOverTheFrameworksDarkLook)
{
    const auto& shared = suite::ombrixLookAndFeel();

    EXPECT_EQ (&shared, &suite::ombrixLookAndFeel());
    EXPECT_EQ (shared.findColour (juce::Slider::textBoxTextColourId).getARGB(), 0xffe8e8e8u);
    EXPECT_EQ (shared.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (shared.findColour (juce::Label::textColourId).getARGB(), 0xff909090u);

    // Everything else is the framework's dark look, built with the framework's own colours in place.
    const juce::LookAndFeel_V4 frameworkDefault;

    for (const auto id : { (int) juce::HyperlinkButton::textColourId, (int) juce::TableHeaderComponent::backgroundColourId,
                           (int) juce::Slider::thumbColourId, (int) juce::ComboBox::backgroundColourId,
                           (int) juce::ResizableWindow::backgroundColourId })
        EXPECT_EQ (shared.findColour (id), frameworkDefault.findColour (id)) << std::hex << id;
}

//==============================================================================
namespace
{
    constexpr juce::uint32 trackColour = 0xff202020;
    constexpr juce::uint32 valueCoreColour = 0xff7ab8ff;
    constexpr juce::uint32 backgroundColour = 0xffffffff;

    /** One knob drawn as the editor's sliders draw it: a 150 × 130 area, centre (75, 65), radius 55. */
    class KnobDrawing : public ::testing::Test
    {
    protected:
        juce::Image draw (float proportion)
        {
            auto image = blankImage (150, 130, juce::Colour (backgroundColour));
            juce::Graphics g (image);
            const auto rotary = slider.getRotaryParameters();
            suite::ombrixLookAndFeel().drawRotarySlider (g, 0, 0, 150, 130, proportion,
                                                         rotary.startAngleRadians, rotary.endAngleRadians, slider);
            return image;
        }

        /** The pixel at the given distance from the centre, towards the angle clockwise from 12 o'clock. */
        static juce::uint32 pixelTowards (const juce::Image& image, float angle, float distance)
        {
            return argbAt (image, (int) std::floor (centre.x + distance * std::sin (angle)),
                                  (int) std::floor (centre.y - distance * std::cos (angle)));
        }

        static bool isNeutralGrey (juce::uint32 argb)
        {
            const juce::Colour c (argb);
            return c.getRed() == c.getGreen() && c.getGreen() == c.getBlue();
        }

        static constexpr juce::Point<float> centre { 75.0f, 65.0f };
        static constexpr float radius = 55.0f;
        static constexpr float pi = juce::MathConstants<float>::pi;

        juce::Slider slider;
    };
}

TEST_F (KnobDrawing, ValueArcCoversTheTrackFromTheStartUpToThePosition)
{
    struct Case
    {
        float proportion;
        float angle;   // where on the track to look, clockwise from 12 o'clock
        juce::uint32 expected;
    };

    const Case cases[] {
        { 0.0f, 2.0f * pi,  trackColour },
        { 0.0f, 1.3f * pi,  trackColour },
        { 0.5f, 1.8f * pi,  valueCoreColour },   // 11 o'clock, before the position
        { 0.5f, 2.2f * pi,  trackColour },       // 1 o'clock, after it
        { 1.0f, 1.25f * pi, valueCoreColour },
        { 1.0f, 2.0f * pi,  valueCoreColour },
        { 1.0f, 2.75f * pi, valueCoreColour },
        { 1.0f, 3.0f * pi,  backgroundColour },  // 6 o'clock is outside the sweep
    };

    for (const auto& c : cases)
    {
        const auto image = draw (c.proportion);
        EXPECT_EQ (pixelTowards (image, c.angle, radius), c.expected)
            << "p = " << c.proportion << ", angle = " << c.angle / pi << " pi";
    }
}

TEST_F (KnobDrawing, PointerPointsAtThePositionAndGlowsPastItsEnd)
{
    for (const auto proportion : { 0.0f, 0.3f, 1.0f })
    {
        SCOPED_TRACE (proportion);
        const auto image = draw (proportion);
        const auto angle = (1.2f + 1.6f * proportion) * pi;

        // The pointer runs from about 2.7 to 15.9 pixels out.
        EXPECT_EQ (pixelTowards (image, angle, 10.0f), valueCoreColour);
        EXPECT_TRUE (isNeutralGrey (pixelTowards (image, angle + pi, 10.0f)));

        // Past the pointer's end both glow layers show, and further out the outer one alone.
        const juce::Colour bothGlows (pixelTowards (image, angle, 18.0f));
        const juce::Colour outerGlow (pixelTowards (image, angle, 20.5f));
        EXPECT_GT (outerGlow.getBlue(), outerGlow.getRed() + 40);
        EXPECT_GT (bothGlows.getBlue(), outerGlow.getBlue() + 20);
        EXPECT_TRUE (isNeutralGrey (pixelTowards (image, angle + pi, 18.0f)));
    }
}

TEST_F (KnobDrawing, BodyHasAVerticalGradientAndAShadowBelowRight)
{
    const auto image = draw (0.0f);

    // Face: 0xff434343 at its top edge (y = 30.9) to 0xff111111 at its bottom edge (y = 99.1),
    // the same across any one row.
    EXPECT_NEAR (juce::Colour (argbAt (image, 75, 35)).getRed(), 0x40, 3);
    EXPECT_NEAR (juce::Colour (argbAt (image, 75, 95)).getRed(), 0x14, 3);
    EXPECT_NEAR (juce::Colour (argbAt (image, 75, 65)).getRed(), 0x2a, 2);
    EXPECT_EQ (argbAt (image, 50, 65), argbAt (image, 75, 65));
    EXPECT_TRUE (isNeutralGrey (argbAt (image, 75, 65)));

    // The shadow is the face moved 2 right and 3 down, black at 60 %: it shows just outside the
    // face's lower right edge and not at the mirrored spot upper left.
    EXPECT_NEAR (juce::Colour (argbAt (image, 79, 100)).getRed(), 0x66, 2);
    EXPECT_EQ (argbAt (image, 70, 29), backgroundColour);

    // The outline (0xff5b5b5b) rings the face with a lighter edge.
    EXPECT_GT (juce::Colour (argbAt (image, 41, 65)).getRed(), juce::Colour (argbAt (image, 45, 65)).getRed() + 15);
}

//==============================================================================
TEST (Fonts, CaptionFontIsTwelvePlainInTheDefaultTypeface)
{
    const auto caption = suite::Fonts::getParamLabel();

    EXPECT_FLOAT_EQ (caption.getHeight(), 12.0f);
    EXPECT_EQ (caption.getStyleFlags(), juce::Font::plain);
    EXPECT_EQ (caption.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    const auto title = suite::Fonts::bold (24.0f);
    EXPECT_FLOAT_EQ (title.getHeight(), 24.0f);
    EXPECT_EQ (title.getTypefaceStyle(), "Bold");
    EXPECT_TRUE (title.isBold());
    EXPECT_EQ (title.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (ParamLabel, DrawsItsTextCentredInTheDimTextColourAndCannotBeEdited)
{
    ASSERT_FALSE (juce::Font::findAllTypefaceNames().isEmpty()) << "no fonts installed: text would draw nothing";

    suite::ParamLabel caption ("Room Size");
    caption.setSize (150, 25);
    const auto image = render (caption, suite::Colors::background);

    // The ink is the dim grey at its strongest, and as far from the left edge as from the right.
    auto strongest = 0;
    juce::Rectangle<int> inked;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            EXPECT_TRUE (c.getRed() == c.getGreen() && c.getGreen() == c.getBlue()) << x << ", " << y;

            if (c.getRed() > 0x20)
            {
                strongest = juce::jmax (strongest, (int) c.getRed());
                inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inked.getUnion ({ x, y, 1, 1 });
            }
        }
    }

    EXPECT_NEAR (strongest, juce::Colour (suite::Colors::textDim).getRed(), 2);
    EXPECT_NEAR (inked.getX(), image.getWidth() - inked.getRight(), 2);
    EXPECT_NEAR (inked.getY(), image.getHeight() - inked.getBottom(), 3);

    EXPECT_FALSE (caption.isEditableOnSingleClick());
    EXPECT_FALSE (caption.isEditableOnDoubleClick());
}

//==============================================================================
TEST (PluginHeader, KeepsTitleSubtitleAndBrandApart)
{
    for (const auto width : { 820, 600 })
    {
        SCOPED_TRACE (width);
        const auto boxes = suite::PluginHeader::getTextBoxes (width, 55);
        const juce::Rectangle<float> header (0.0f, 0.0f, (float) width, 55.0f);

        // The name over its subtitle at the left, the brand at the right end, none on another.
        EXPECT_EQ (boxes.title.getX(), boxes.subtitle.getX());
        EXPECT_LE (boxes.title.getBottom(), boxes.subtitle.getY());
        EXPECT_LE (boxes.title.getRight(), boxes.brand.getX());
        EXPECT_LE (boxes.subtitle.getRight(), boxes.brand.getX());
        EXPECT_EQ (boxes.brand.getRight(), header.getRight());

        for (const auto& box : { boxes.title, boxes.subtitle, boxes.brand })
            EXPECT_TRUE (header.contains (box)) << box.toString();
    }
}

TEST (PluginHeader, PaintsAGradientWithEachTextInItsColourAndBox)
{
    ASSERT_FALSE (juce::Font::findAllTypefaceNames().isEmpty()) << "no fonts installed: text would draw nothing";

    suite::PluginHeader header ("Torvalune with a title far too long for its column of text", "Algorithmic Reverb");
    header.setSize (820, 55);
    const auto image = render (header);

    // Light at the top edge, dark at the bottom, in the gap between the text and the brand.
    EXPECT_NEAR (juce::Colour (argbAt (image, 690, 0)).getRed(), 0x1a, 1);
    EXPECT_NEAR (juce::Colour (argbAt (image, 690, 54)).getRed(), 0x15, 1);

    const auto isTitleInk    = [] (juce::Colour c) { return c.getRed() > 0xc0 && c.getRed() == c.getBlue(); };
    const auto isSubtitleInk = [] (juce::Colour c) { return c.getRed() > 0x60 && c.getRed() < 0x98 && c.getRed() == c.getBlue(); };
    const auto isBrandInk    = [] (juce::Colour c) { return c.getBlue() > 0xc0 && c.getBlue() > c.getRed() + 0x60; };

    const auto boxes = suite::PluginHeader::getTextBoxes (820, 55);
    EXPECT_GT (countPixels (image, boxes.title.toNearestInt(), isTitleInk), 100);
    EXPECT_GT (countPixels (image, boxes.subtitle.toNearestInt(), isSubtitleInk), 50);
    EXPECT_EQ (countPixels (image, boxes.subtitle.toNearestInt(), isTitleInk), 0);
    EXPECT_GT (countPixels (image, boxes.brand.toNearestInt(), isBrandInk), 30);

    // The long title is cut short with an ellipsis: nothing is drawn between the text column and the brand.
    const auto gap = juce::Rectangle<float>::leftTopRightBottom (boxes.title.getRight(), 0.0f, boxes.brand.getX(), 55.0f);
    EXPECT_EQ (countPixels (image, gap.toNearestInt(), [] (juce::Colour c) { return c.getRed() > 0x30; }), 0);
}
