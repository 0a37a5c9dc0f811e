#include "BlockViews.h"
#include "analysis/DecayProfile.h"

#include <gtest/gtest.h>

#include <cmath>

using torvalune::render::DecayProfile;

namespace
{
    constexpr double sampleRate = 48000.0;

    /** Noise whose energy falls by 60 dB every rt60 seconds: what an ideal room answers. */
    juce::AudioBuffer<float> exponentialDecay (double rt60, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, (int) (seconds * sampleRate));
        juce::Random random (3);
        const auto amplitudeSlope = -3.0 * std::log (10.0) / (rt60 * sampleRate);   // -60 dB of energy per rt60

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, (float) std::exp (amplitudeSlope * i) * (random.nextFloat() - 0.5f));

        return buffer;
    }

    /** Adds the buffer in pieces of the given size, as the renderer hands out blocks. */
    DecayProfile profileOf (juce::AudioBuffer<float> audio, juce::int64 expectedFrames, int piece)
    {
        DecayProfile profile (audio.getNumChannels(), sampleRate, expectedFrames);

        torvalune::forEachBlock (audio, piece, [&] (juce::AudioBuffer<float>& view) { profile.add (view, view.getNumSamples()); });

        return profile;
    }
}

struct DecayCase
{
    double rt60;
    double seconds;
    juce::int64 expectedFrames;   // sizes the bins; long expectations make coarse bins
    int piece;
};

class DecayTimeOfAnIdealDecay : public ::testing::TestWithParam<DecayCase> {};

TEST_P (DecayTimeOfAnIdealDecay, IsMeasuredWithinAFewPercent)
{
    const auto& testCase = GetParam();
    const auto audio = exponentialDecay (testCase.rt60, testCase.seconds);
    const auto profile = profileOf (audio, testCase.expectedFrames, testCase.piece);

    EXPECT_NEAR (profile.getDurationSeconds(), testCase.seconds, 1.0 / sampleRate);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto measured = profile.getReverberationTime (channel);
        ASSERT_TRUE (measured.has_value());
        EXPECT_NEAR (*measured, testCase.rt60, 0.03 * testCase.rt60);
    }
}

INSTANTIATE_TEST_SUITE_P (Rooms, DecayTimeOfAnIdealDecay, ::testing::Values (
    DecayCase { 0.3, 1.0, 48000, 512 },
    DecayCase { 1.2, 3.0, 144000, 100 },
    DecayCase { 4.0, 6.0, 288000, 4096 },
    DecayCase { 1.2, 3.0, 48000LL * 3600, 512 },     // bins of 2637 frames
    DecayCase { 1.2, 3.0, 4800, 512 }),              // ten times the frames expected: merged bins
    [] (const auto& testParam)
    {
        return "rt60_" + juce::String (testParam.param.rt60).replace (".", "_").toStdString()
               + "_bins_of_" + std::to_string ((testParam.param.expectedFrames + DecayProfile::maximumBins - 1) / DecayProfile::maximumBins);
    });

TEST (DecayProfile, EnergyDecayCurveStartsAtZeroDecibelsAndNeverRises)
{
    const auto profile = profileOf (exponentialDecay (0.8, 2.0), 96000, 512);
    for (const auto afterDirectSound : { false, true })
    {
        const auto curve = profile.getEnergyDecayCurve (0, afterDirectSound);

        ASSERT_FALSE (curve.levels.empty());
        EXPECT_EQ (curve.firstBin > 0, afterDirectSound);
        EXPECT_DOUBLE_EQ (curve.levels.front(), 0.0);
        EXPECT_TRUE (std::is_sorted (curve.levels.rbegin(), curve.levels.rend()));
        EXPECT_LT (curve.levels.back(), -60.0);
    }
}

TEST (DecayProfile, GivesNoDecayTimeWhenTheEnergyDoesNotFallBy35Decibels)
{
    juce::AudioBuffer<float> steady (2, 48000);
    steady.clear();

    for (int i = 0; i < steady.getNumSamples(); ++i)
        steady.setSample (0, i, std::sin (0.05f * (float) i));

    const auto profile = profileOf (steady, 48000, 512);

    // A steady tone falls off only at its very end; a silent channel has no curve at all.
    EXPECT_FALSE (profile.getReverberationTime (0).has_value());
    EXPECT_FALSE (profile.getReverberationTime (1).has_value());
    EXPECT_TRUE (profile.getEnergyDecayCurve (1, false).levels.empty());

    EXPECT_EQ (profile.whyNoReverberationTime (0), DecayProfile::NoDecayTime::holdsItsLevel);
    EXPECT_EQ (profile.whyNoReverberationTime (1), DecayProfile::NoDecayTime::nothingAfterDirectSound);
}

TEST (DecayProfile, TellsAResponseCutShortFromOneThatStopsAbruptly)
{
    // A long decay rendered for a fraction of its time: a longer render would measure it.
    const auto cutShort = profileOf (exponentialDecay (4.0, 0.5), 24000, 512);
    EXPECT_FALSE (cutShort.getReverberationTime (0).has_value());
    EXPECT_EQ (cutShort.whyNoReverberationTime (0), DecayProfile::NoDecayTime::tooShort);

    // An impulse, a burst of noise at a steady level, then silence: no decay to measure however
    // long the render.
    juce::AudioBuffer<float> burst (1, 48000);
    burst.clear();
    burst.setSample (0, 0, 1.0f);
    juce::Random random (9);

    for (int i = 1; i < 4800; ++i)
        burst.setSample (0, i, 0.1f * (random.nextFloat() - 0.5f));

    const auto abrupt = profileOf (burst, 48000, 512);
    EXPECT_FALSE (abrupt.getReverberationTime (0).has_value());
    EXPECT_EQ (abrupt.whyNoReverberationTime (0), DecayProfile::NoDecayTime::endsAbruptly);
}

TEST (DecayProfile, KeepsItsBinsBoundedAndItsPeaksExact)
{
    juce::AudioBuffer<float> audio (1, 200000);
    audio.clear();
    audio.setSample (0, 123456, -0.75f);

    for (const auto expectedFrames : { 200000, 1000 })
    {
        SCOPED_TRACE (expectedFrames);
        const auto profile = profileOf (audio, expectedFrames, 1000);

        EXPECT_LE (profile.getNumBins(), DecayProfile::maximumBins);
        EXPECT_EQ (profile.getDurationSeconds(), 200000 / sampleRate);
        EXPECT_FLOAT_EQ (profile.getPeak(), 0.75f);

        const auto& peaks = profile.getPeaks (0);
        const auto loudest = std::max_element (peaks.begin(), peaks.end()) - peaks.begin();
        EXPECT_NEAR ((double) loudest * profile.getBinSeconds(), 123456.0 / sampleRate, profile.getBinSeconds());
    }
}

TEST (DecayProfile, MeasuresTheReverberationBehindALoudDirectSound)
{
    // A dry impulse thousands of times stronger than the decay after it, as a plug-in's dry mix gives.
    auto audio = exponentialDecay (1.5, 4.0);
    audio.applyGain (0.01f);
    audio.setSample (0, 0, 1.0f);
    audio.setSample (1, 0, 1.0f);

    const auto measured = profileOf (audio, audio.getNumSamples(), 512).getReverberationTime (0);

    ASSERT_TRUE (measured.has_value());
    EXPECT_NEAR (*measured, 1.5, 0.05);
}
