/*
 * Accumulates, per channel, the peak and energy of each fixed-length bin as audio arrives,
 * doubling the bin length by merging pairs whenever maximumBins bins are full. From the energies
 * it derives the backward-integrated decay curve, an RT60 from a least-squares T30 fit, and a
 * reason when no RT60 can be given. add() and mergeBinPairs() keep numFrames, framesPerBin and the
 * bin vectors in step; the other methods only read them.
 */
#include "DecayProfile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace torvalune::render
{
    DecayProfile::DecayProfile (int numChannels, double rate, juce::int64 expectedFrames)
        : sampleRate (rate),
          framesPerBin (juce::jmax ((juce::int64) 1, (expectedFrames + maximumBins - 1) / maximumBins)),
          peaks ((size_t) numChannels),
          energies ((size_t) numChannels)
    {
        jassert (numChannels > 0);
    }

    void DecayProfile::add (const juce::AudioBuffer<float>& buffer, int numFramesToAdd)
    {
        for (int frame = 0; frame < numFramesToAdd;)
        {
            // Merging waits until the next frame would open one bin too many; all maximumBins bins
            // are then full, so they halve exactly, and numFrames now ends exactly at bin
            // maximumBins / 2 of the doubled length.
            if (numFrames == (juce::int64) maximumBins * framesPerBin)
                mergeBinPairs();

            const auto bin = (size_t) (numFrames / framesPerBin);
            // Takes the rest of the current bin or the rest of the input, whichever is smaller:
            // with 4 frames per bin, numFrames 6 and 10 frames to add, the steps are 2, 4 and 4.
            const auto framesInBin = (int) juce::jmin ((juce::int64) (numFramesToAdd - frame), framesPerBin - numFrames % framesPerBin);

            for (size_t channel = 0; channel < peaks.size(); ++channel)
            {
                // Bins are opened in order as their first frame arrives, so bin is never past the
                // end of the vector.
                if (bin == peaks[channel].size())
                {
                    peaks[channel].push_back (0.0f);
                    energies[channel].push_back (0.0);
                }

                const auto* samples = buffer.getReadPointer ((int) channel, frame);
                auto peak = peaks[channel][bin];
                // The peak carries on from the bin's stored value and the energy is added to it,
                // so a bin filled across several calls still holds the totals of all its frames.
                auto energy = 0.0;

                for (int i = 0; i < framesInBin; ++i)
                {
                    peak = juce::jmax (peak, std::abs (samples[i]));
                    energy += (double) samples[i] * (double) samples[i];
                }

                peaks[channel][bin] = peak;
                energies[channel][bin] += energy;
            }

            frame += framesInBin;
            numFrames += framesInBin;
        }
    }

    void DecayProfile::mergeBinPairs()
    {
        for (size_t channel = 0; channel < peaks.size(); ++channel)
        {
            auto& channelPeaks = peaks[channel];
            auto& channelEnergies = energies[channel];

            for (size_t bin = 0; bin < channelPeaks.size() / 2; ++bin)
            {
                channelPeaks[bin] = juce::jmax (channelPeaks[2 * bin], channelPeaks[2 * bin + 1]);
                channelEnergies[bin] = channelEnergies[2 * bin] + channelEnergies[2 * bin + 1];
            }

            channelPeaks.resize (channelPeaks.size() / 2);
            channelEnergies.resize (channelEnergies.size() / 2);
        }

        framesPerBin *= 2;
    }

    float DecayProfile::getPeak() const noexcept
    {
        auto peak = 0.0f;

        for (const auto& channel : peaks)
            for (const auto binPeak : channel)
                peak = juce::jmax (peak, binPeak);

        return peak;
    }

    DecayProfile::DecayCurve DecayProfile::getEnergyDecayCurve (int channel, bool afterDirectSound) const
    {
        const auto& energy = energies[(size_t) channel];
        const auto& channelPeaks = peaks[(size_t) channel];
        DecayCurve curve;

        if (afterDirectSound)
            curve.firstBin = (int) (std::max_element (channelPeaks.begin(), channelPeaks.end()) - channelPeaks.begin()) + 1;

        // If firstBin is past the last bin, levels is empty, the sum stays 0 and an empty curve is
        // returned.
        curve.levels.resize (energy.size() - juce::jmin (energy.size(), (size_t) curve.firstBin));
        auto sum = 0.0;

        // Each level is the energy from its bin to the end: energies 4, 3, 1 give 8, 4, 1, which
        // normalise to 0, -3.01 and -9.03 dB.
        for (auto i = curve.levels.size(); i-- > 0;)
            curve.levels[i] = (sum += energy[(size_t) curve.firstBin + i]);

        // A silent channel returns a default curve, whose firstBin is 0 whatever was computed
        // above.
        if (sum <= 0.0)
            return {};

        for (auto& level : curve.levels)
            level = level > 0.0 ? 10.0 * std::log10 (level / sum) : -std::numeric_limits<double>::infinity();

        return curve;
    }

    std::optional<double> DecayProfile::getReverberationTime (int channel) const
    {
        const auto curve = getEnergyDecayCurve (channel, true);

        // Least-squares line through the curve from where it first falls to -5 dB until it first
        // falls below -35 dB.
        double n = 0.0, sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0, sumLL = 0.0;
        auto reachedEnd = false;

        for (size_t i = 0; i < curve.levels.size(); ++i)
        {
            const auto level = curve.levels[i];

            // Bins above -5 dB are skipped; the fit starts at the first one at or below it.
            if (level > fitStart)
                continue;

            if (level < fitEnd)
            {
                reachedEnd = true;
                break;
            }

            // Time counts from firstBin; the offset would not change the slope.
            const auto t = (double) i * getBinSeconds();
            n += 1.0;
            sumT += t;
            sumL += level;
            sumTT += t * t;
            sumTL += t * level;
            sumLL += level * level;
        }

        // These are n squared times the covariance and variances; the factor cancels in both the
        // slope and the squared correlation.
        const auto covariance = n * sumTL - sumT * sumL;
        const auto timeVariance = n * sumTT - sumT * sumT;
        const auto levelVariance = n * sumLL - sumL * sumL;

        // The fit needs the curve to pass -35 dB, at least three points, spread in both time and
        // level, and a falling slope.
        if (! reachedEnd || n < 3.0 || timeVariance <= 0.0 || levelVariance <= 0.0 || covariance >= 0.0)
            return {};

        // Every finite signal's curve plunges at its very end; only a curve that falls as a
        // straight line is a decay (ISO 3382 calls a curvature beyond about 1 % non-linear).
        const auto correlationSquared = covariance * covariance / (timeVariance * levelVariance);

        if (correlationSquared < minimumLinearity)
            return {};

        // The slope is covariance / timeVariance dB per second; a slope of -30 dB/s gives 2 s.
        return -60.0 * timeVariance / covariance;   // -60 dB over the slope in dB per second
    }

    DecayProfile::NoDecayTime DecayProfile::whyNoReverberationTime (int channel) const
    {
        const auto curve = getEnergyDecayCurve (channel, true);

        if (curve.levels.empty())
            return NoDecayTime::nothingAfterDirectSound;

        // The energy of the last quarter of what follows the direct sound, against the first's.
        const auto& energy = energies[(size_t) channel];
        // A quarter is at least one bin: 10 levels after the direct sound give 2.
        const auto quarter = (std::ptrdiff_t) juce::jmax ((size_t) 1, curve.levels.size() / 4);
        const auto first = energy.begin() + curve.firstBin;
        const auto fall = 10.0 * std::log10 (std::accumulate (energy.end() - quarter, energy.end(), 0.0)
                                             / std::accumulate (first, first + quarter, 0.0));

        // A fall of less than 3 dB, such as -2 dB, counts as holding the level.
        if (fall > -heldLevelRange)
            return NoDecayTime::holdsItsLevel;

        // A fall of 35 dB or more without a fitted line ends abruptly; a silent last quarter gives
        // minus infinity, which also lands here.
        if (! (fall > fitEnd))
            return NoDecayTime::endsAbruptly;

        // A fall between 3 and 35 dB: decaying, but not far enough within the signal.
        return NoDecayTime::tooShort;
    }
}
