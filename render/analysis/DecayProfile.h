#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

namespace torvalune::render
{
    /** A compact summary of a rendered signal, from which its envelope, its energy decay curve
        and its decay time are drawn.

        The signal is gathered into at most maximumBins bins of equal length per channel (the
        peak and the energy of each), so memory stays the same however long the signal is:
        when more frames come than were expected, neighbouring bins merge into bins twice as long.
    */
    class DecayProfile final
    {
    public:
        /** expectedFrames sizes the bins; the profile still takes more frames than that, in
            coarser bins. */
        DecayProfile (int numChannels, double sampleRate, juce::int64 expectedFrames);

        void add (const juce::AudioBuffer<float>& buffer, int numFrames);

        int getNumChannels() const noexcept           { return (int) peaks.size(); }
        int getNumBins() const noexcept                { return (int) peaks.front().size(); }
        double getBinSeconds() const noexcept          { return (double) framesPerBin / sampleRate; }
        double getDurationSeconds() const noexcept     { return (double) numFrames / sampleRate; }
        float getPeak() const noexcept;

        /** The largest magnitude in each bin of one channel. */
        const std::vector<float>& getPeaks (int channel) const noexcept { return peaks[(size_t) channel]; }

        /** Schroeder's backward-integrated energy in dB, at the start of each bin from firstBin on. */
        struct DecayCurve
        {
            int firstBin = 0;
            std::vector<double> levels;   // 0 dB at firstBin; minus infinity once nothing is left
        };

        /** The decay curve of the whole signal, or, for an impulse response, of what follows the
            direct sound (the bin holding the peak): a plug-in's dry signal would otherwise hide
            the reverberation's decay. Empty if nothing is left to integrate. */
        DecayCurve getEnergyDecayCurve (int channel, bool afterDirectSound) const;

        /** The time an impulse response's reverberation takes to fall by 60 dB, from a
            straight-line fit to its decay curve between -5 and -35 dB (T30), as the RT60.
            Nothing if the curve does not fall that far, or not along a straight line. */
        std::optional<double> getReverberationTime (int channel) const;

        /** Why a channel has no reverberation time. */
        enum class NoDecayTime
        {
            nothingAfterDirectSound,   // silence follows the direct sound
            endsAbruptly,              // it falls far enough, but not along a straight line
            holdsItsLevel,             // its energy stays level to the end: more time would not help
            tooShort                   // it decays, but not by 35 dB before the signal ends
        };

        /** For a channel that getReverberationTime() gives nothing for. */
        NoDecayTime whyNoReverberationTime (int channel) const;

        /** Where the straight line is fitted to the decay curve, in dB (T30). */
        static constexpr double fitStart = -5.0, fitEnd = -35.0;

        /** A level that the last quarter of a response keeps within, in dB of the first quarter
            after its direct sound, to count as held rather than decaying. */
        static constexpr double heldLevelRange = 3.0;

        static constexpr int maximumBins = 1 << 16;

        /** The least squared correlation of the fitted stretch that still counts as a straight decay. */
        static constexpr double minimumLinearity = 0.98;

    private:
        void mergeBinPairs();

        double sampleRate;
        juce::int64 framesPerBin;
        juce::int64 numFrames = 0;
        std::vector<std::vector<float>> peaks;
        std::vector<std::vector<double>> energies;
    };
}
