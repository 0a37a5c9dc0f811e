#include "EditorTestSupport.h"

using namespace testsupport;

namespace
{
    /** The display at the size the editor gives it: centre (130, 120). */
    juce::Image drawFrameAt (float seconds, int width = 260, int height = 240)
    {
        auto image = blankImage (width, height, juce::Colours::white);
        juce::Graphics g (image);
        ReverbSpatialDisplay::drawFrame (g, width, height, seconds);
        return image;
    }

    bool identical (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    float secondsNow()
    {
        return (float) (juce::Time::getMillisecondCounterHiRes() / 1000.0);
    }
}

TEST (SpatialDisplay, FrameDependsOnlyOnSizeAndTime)
{
    EXPECT_TRUE (identical (drawFrameAt (12.5f), drawFrameAt (12.5f)));
    EXPECT_FALSE (identical (drawFrameAt (12.5f), drawFrameAt (12.6f)));
}

TEST (SpatialDisplay, PaintsTheFrameForTheMomentOfPainting)
{
    ReverbSpatialDisplay display;
    display.setSize (260, 240);

    const auto before = secondsNow();
    const auto painted = render (display, juce::Colours::white);
    const auto after = secondsNow();

    // The clock is read as a float, so only a handful of values lie between the two readings.
    auto matched = false;
    auto candidates = 0;

    for (auto t = before; t <= after && ! matched && candidates < 5000; t = std::nextafter (t, after + 1.0f), ++candidates)
        matched = identical (painted, drawFrameAt (t));

    EXPECT_TRUE (matched);
}

TEST (SpatialDisplay, DrawsTheFieldCentreRingAndMarks)
{
    ASSERT_FALSE (juce::Font::findAllTypefaceNames().isEmpty()) << "no fonts installed: text would draw nothing";

    for (const auto seconds : { 0.0f, 3.3f, 1000.0f })
    {
        SCOPED_TRACE (seconds);
        const auto image = drawFrameAt (seconds);

        // The centre dot, under spokes of the same colour, which blending shifts by a few steps.
        EXPECT_TRUE (closeTo (argbAt (image, 129, 119), 0xff4a9eff, 12));
        EXPECT_EQ (argbAt (image, 5, 5), 0xff151515u);       // the field
        EXPECT_EQ (argbAt (image, 0, 100), 0xff2a2a2au);     // the frame

        // Nothing but the ring lies between 52 and 68 pixels from the centre, and it lies at 60.
        const auto isRing = [] (juce::Colour c) { return c.getRed() > 0x18 && c.getRed() == c.getBlue(); };
        EXPECT_GT (countPixels (image, { 189, 110, 2, 20 }, isRing), 20);
        EXPECT_EQ (countPixels (image, { 130 + 52, 110, 6, 20 }, isRing), 0);
        EXPECT_EQ (countPixels (image, { 130 + 62, 110, 6, 20 }, isRing), 0);

        // "L" and "R" in the dim text colour at the left and right edges, level with the centre.
        const auto isMark = [] (juce::Colour c) { return c.getRed() > 0x50 && c.getRed() == c.getBlue(); };
        EXPECT_GT (countPixels (image, { 10, 114, 15, 12 }, isMark), 5);
        EXPECT_GT (countPixels (image, { 235, 114, 15, 12 }, isMark), 5);
    }
}

TEST (SpatialDisplay, RepaintsItselfAboutThirtyTimesASecond)
{
    ReverbSpatialDisplay display;
    EXPECT_TRUE (display.isTimerRunning());
    EXPECT_EQ (display.getTimerInterval(), 33);
}

TEST (SpatialDisplay, CentresOnItsInnerAreaAtAnySize)
{
    struct Case
    {
        int width, height;
        juce::Point<int> centre;
    };

    const Case cases[] {
        { 60, 300, { 30, 150 } },
        { 300, 60, { 150, 30 } },
        { 101, 101, { 50, 50 } },   // 50.5: the dot covers the pixel left of and above the centre
    };

    for (const auto& c : cases)
        EXPECT_TRUE (closeTo (argbAt (drawFrameAt (7.0f, c.width, c.height), c.centre.x - 1, c.centre.y - 1), 0xff4a9eff, 12))
            << c.width << " x " << c.height;

    // With no inner area at all the frame still draws.
    EXPECT_EQ (argbAt (drawFrameAt (7.0f, 1, 1), 0, 0), 0xff2a2a2au);
}
