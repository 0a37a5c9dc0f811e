/*
 * Renders a DecayProfile into a 1200 by 780 RGB image: a title, a peak-envelope panel, and below
 * it an energy-decay-curve panel, both on time axes that span the profile's duration. Panel maps
 * seconds to x and draws the grid lines, tick labels, frame and title of either panel.
 * drawEnvelope turns bin peaks into dB extents mirrored about a centre line, and drawDecayCurves
 * plots each channel's backward-integrated curve in dB, with a legend that gives the RT60 when
 * decay times are shown. At most the first two channels are drawn.
 */
#include "DecayPlot.h"

#include "suite/Fonts.h"

#include <cmath>

namespace torvalune::render
{
    namespace
    {
        constexpr int imageWidth = 1200, imageHeight = 780;
        constexpr float lowestLevel = -100.0f;        // dB, the floor of the decay panel
        constexpr float lowestEnvelopeLevel = -90.0f; // dBFS, the centre line of the envelope panel

        const juce::Colour background (0xffffffff), text (0xff202124), grid (0xffe3e5e8),
                           axis (0xff80868b), marker (0xff9aa0a6);
        // Indexed by channel; the drawing loops stop at two channels, so both arrays hold two
        // entries.
        const juce::Colour channelColours[] = { juce::Colour (0xff1a73e8), juce::Colour (0xffe8710a) };
        const char* const channelNames[] = { "Left", "Right" };

        juce::Font labelFont()
        {
            return suite::Fonts::plain (13.0f);
        }

        /** A step of 1, 2 or 5 times a power of ten that gives at most maxTicks ticks. */
        double tickStep (double range, int maxTicks)
        {
            // With a range of 2.7 s and 12 ticks, rough is 0.225 and power 0.1; 0.1 and 0.2 are
            // too small, so 0.5 is chosen. A rough of 0.7 passes all three multiples and falls
            // through to 1.0.
            const auto rough = range / maxTicks;
            const auto power = std::pow (10.0, std::floor (std::log10 (rough)));

            for (const auto multiple : { 1.0, 2.0, 5.0 })
                if (multiple * power >= rough)
                    return multiple * power;

            return 10.0 * power;
        }

        juce::String formatTick (double value, double step)
        {
            // Steps of 0.5 or 0.2 give 1 decimal, 0.05 gives 2; the 1e-9 keeps a step of 0.1,
            // whose negative log may come out a hair above 1, from getting 2 decimals.
            const auto decimals = step >= 1.0 ? 0 : (int) std::ceil (-std::log10 (step) - 1e-9);
            return juce::String (value, decimals);
        }

        /** A plotting area with its time axis: converts seconds to x. */
        struct Panel
        {
            juce::Rectangle<float> area;
            double duration;

            float xFor (double seconds) const
            {
                // A linear map from 0 s at the left edge to duration at the right edge.
                return area.getX() + (float) (seconds / duration) * area.getWidth();
            }

            void drawTimeAxis (juce::Graphics& g) const
            {
                const auto step = tickStep (duration, 12);
                g.setFont (labelFont());

                // The small slack keeps the tick at exactly the duration from being lost to
                // rounding errors that build up in t.
                for (auto t = 0.0; t <= duration + step * 1e-6; t += step)
                {
                    const auto x = xFor (t);
                    g.setColour (grid);
                    g.drawVerticalLine ((int) x, area.getY(), area.getBottom());
                    g.setColour (text);
                    g.drawText (formatTick (t, step), juce::Rectangle<float> (x - 30.0f, area.getBottom() + 4.0f, 60.0f, 16.0f),
                                juce::Justification::centredTop);
                }
            }

            void drawLevelTick (juce::Graphics& g, float y, const juce::String& label) const
            {
                g.setColour (grid);
                g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
                g.setColour (text);
                g.setFont (labelFont());
                g.drawText (label, juce::Rectangle<float> (area.getX() - 58.0f, y - 8.0f, 52.0f, 16.0f), juce::Justification::centredRight);
            }

            void drawFrameAndTitle (juce::Graphics& g, const juce::String& title) const
            {
                g.setColour (axis);
                g.drawRect (area, 1.0f);
                g.setColour (text);
                g.setFont (suite::Fonts::bold (15.0f));
                g.drawText (title, area.withY (area.getY() - 24.0f).withHeight (20.0f), juce::Justification::bottomLeft);
            }
        };

        void drawEnvelope (juce::Graphics& g, const Panel& panel, const DecayProfile& profile)
        {
            const auto& area = panel.area;
            const auto centre = area.getCentreY();
            const auto halfHeight = area.getHeight() / 2.0f;

            // Levels in dB, so that a decay shows as a straight slope: 0 dBFS at the edges, the
            // floor on the centre line.
            const auto extentFor = [&] (float peak)
            {
                // Peaks of zero or at most -90 dBFS sit on the centre line and 0 dBFS reaches the
                // edge: a peak of 0.001 (-60 dB) gives 1 - 60/90, a third of the half height;
                // louder than 0 dBFS is clamped to the edge.
                const auto level = peak > 0.0f ? 20.0f * std::log10 (peak) : lowestEnvelopeLevel;
                return juce::jlimit (0.0f, 1.0f, 1.0f - level / lowestEnvelopeLevel) * halfHeight;
            };

            // Ticks at 0, -30 and -60 dB, each drawn above and below the centre; the -90 dB floor
            // is the centre line, drawn later in the axis colour.
            for (auto level = 0.0f; level > lowestEnvelopeLevel; level -= 30.0f)
            {
                const auto extent = extentFor (juce::Decibels::decibelsToGain (level));
                panel.drawLevelTick (g, centre - extent, juce::String ((int) level) + " dB");
                panel.drawLevelTick (g, centre + extent, juce::String ((int) level) + " dB");
            }

            panel.drawTimeAxis (g);

            // One vertical stroke per pixel column, to the largest peak of the bins it covers.
            const auto numBins = profile.getNumBins();
            const auto numColumns = (int) area.getWidth();

            for (int channel = 0; channel < juce::jmin (2, profile.getNumChannels()); ++channel)
            {
                const auto& peaks = profile.getPeaks (channel);
                // A negative direction moves up the image, so the left channel is drawn above the
                // centre line and the right below it.
                const auto direction = channel == 0 ? -1.0f : 1.0f;
                g.setColour (channelColours[channel]);

                for (int column = 0; column < numColumns; ++column)
                {
                    // Columns split the bins evenly: with 1090 columns and 4000 bins, column 0
                    // covers bins 0 to 2. With fewer bins than columns, endBin is raised to
                    // firstBin + 1, so neighbouring columns repeat the same bin.
                    const auto firstBin = (int) ((juce::int64) column * numBins / numColumns);
                    const auto endBin = juce::jmax (firstBin + 1, (int) ((juce::int64) (column + 1) * numBins / numColumns));
                    auto peak = 0.0f;

                    for (auto bin = firstBin; bin < juce::jmin (endBin, numBins); ++bin)
                        peak = juce::jmax (peak, peaks[(size_t) bin]);

                    const auto x = area.getX() + (float) column;
                    // The 0.5-pixel minimum keeps a hairline visible where a column is silent.
                    g.drawLine (x, centre, x, centre + direction * juce::jmax (0.5f, extentFor (peak)), 1.0f);
                }
            }

            g.setColour (axis);
            g.drawHorizontalLine ((int) centre, area.getX(), area.getRight());
            panel.drawFrameAndTitle (g, "Waveform envelope (peak level; left channel up, right channel down)");
        }

        void drawDecayCurves (juce::Graphics& g, const Panel& panel, const DecayProfile& profile, bool showDecayTimes)
        {
            const auto& area = panel.area;
            const auto yFor = [&] (double level)
            {
                // 0 dB maps to the top and -100 dB to the bottom: -35 dB lands 35% of the way
                // down. Levels outside that range, minus infinity among them, are clamped to an
                // edge.
                return area.getY() + (float) (juce::jlimit ((double) lowestLevel, 0.0, level) / lowestLevel) * area.getHeight();
            };

            for (auto level = 0.0f; level >= lowestLevel; level -= 20.0f)
                panel.drawLevelTick (g, yFor (level), juce::String ((int) level) + " dB");

            panel.drawTimeAxis (g);

            // The T30 fit range.
            g.setColour (marker);

            // These levels are written out here and equal DecayProfile::fitStart and fitEnd.
            for (const auto level : { -5.0, -35.0 })
            {
                const float dashes[] = { 6.0f, 4.0f };
                g.drawDashedLine ({ area.getX(), yFor (level), area.getRight(), yFor (level) }, dashes, 2, 1.0f);
            }

            g.setFont (labelFont());
            g.drawText ("T30 range: -5 to -35 dB", area.reduced (8.0f), juce::Justification::bottomLeft);

            for (int channel = 0; channel < juce::jmin (2, profile.getNumChannels()); ++channel)
            {
                // The curve the decay times are measured on, where they are shown.
                const auto curve = profile.getEnergyDecayCurve (channel, showDecayTimes);
                juce::Path path;

                // The curve from backward integration never rises, so stopping at the first level
                // under the floor, minus infinity included, only drops the part below the panel.
                for (size_t i = 0; i < curve.levels.size() && curve.levels[i] >= lowestLevel; ++i)
                {
                    // Offsetting by firstBin puts a curve that starts after the direct sound at
                    // its real time rather than at zero.
                    const juce::Point<float> point (panel.xFor ((double) (curve.firstBin + (int) i) * profile.getBinSeconds()),
                                                    yFor (curve.levels[i]));

                    if (i == 0)
                        path.startNewSubPath (point);
                    else
                        path.lineTo (point);
                }

                // This colour also fills the legend swatch drawn below.
                g.setColour (channelColours[channel]);
                g.strokePath (path, juce::PathStrokeType (2.0f));

                // Legend, top right.
                auto label = juce::String (channelNames[channel]);

                if (showDecayTimes)
                {
                    const auto rt60 = profile.getReverberationTime (channel);
                    label << "   RT60 " << (rt60.has_value() ? juce::String (*rt60, 2) + " s" : juce::String ("n/a"));
                }
                // Legend rows are stacked 20 pixels apart, one per channel.
                const juce::Rectangle<float> row (area.getRight() - 190.0f, area.getY() + 10.0f + 20.0f * (float) channel, 180.0f, 18.0f);
                g.fillRect (row.withWidth (16.0f).withSizeKeepingCentre (16.0f, 3.0f));
                g.setColour (text);
                g.drawText (label, row.withTrimmedLeft (24.0f), juce::Justification::centredLeft);
            }

            panel.drawFrameAndTitle (g, "Energy decay curve (Schroeder backward integration)");

            g.setColour (text);
            g.setFont (labelFont());
            g.drawText ("Time (s)", juce::Rectangle<float> (area.getX(), area.getBottom() + 22.0f, area.getWidth(), 18.0f),
                        juce::Justification::centred);
        }
    }

    juce::Image drawDecayPlot (const DecayProfile& profile, const juce::String& title, bool showDecayTimes)
    {
        juce::Image image (juce::Image::RGB, imageWidth, imageHeight, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (background);

        g.setColour (text);
        g.setFont (suite::Fonts::bold (20.0f));
        g.drawText (title, juce::Rectangle<float> (20.0f, 12.0f, (float) imageWidth - 40.0f, 28.0f), juce::Justification::centredLeft);

        // The 1 ms floor keeps an empty profile from giving a zero duration, which xFor would
        // divide by and tickStep would take the log of.
        const auto duration = juce::jmax (profile.getDurationSeconds(), 1.0e-3);
        const Panel envelope { { 80.0f, 90.0f, (float) imageWidth - 110.0f, 250.0f }, duration };
        const Panel decay { { 80.0f, 410.0f, (float) imageWidth - 110.0f, 300.0f }, duration };

        drawEnvelope (g, envelope, profile);
        drawDecayCurves (g, decay, profile, showDecayTimes);

        return image;
    }
}
