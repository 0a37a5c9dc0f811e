#include "Measurement.h"
#include "NoiseSignal.h"

#include "FilterSection.h"
#include "dsp/ReverbTank.h"
#include "dsp/StereoFilterPair.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using namespace measurement;
    using torvalune::ReverbTank;

    void copyInto (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source)
    {
        for (int channel = 0; channel < source.getNumChannels(); ++channel)
            destination.copyFrom (channel, 0, source, channel, 0, source.getNumSamples());
    }

    /** Runs that process the same stereo audio in blocks, timed in turns (each round in another
        order) so that a change of machine load touches all alike; the first is the reference.
        Returns for each run its median ns per frame and its median ratio to the reference. */
    std::vector<std::pair<double, double>> timeInTurns (const std::vector<std::function<void (float*, float*, int)>>& runs,
                                                        int blockSize)
    {
        const auto input = testsupport::makeNoise (2, framesPerRun);
        auto audio = input;
        std::vector<std::vector<double>> times (runs.size()), ratios (runs.size());

        for (int round = -warmUpRounds; round < rounds; ++round)
        {
            std::vector<double> seconds (runs.size());

            for (size_t turn = 0; turn < runs.size(); ++turn)
            {
                const auto index = (turn + (size_t) juce::jmax (0, round)) % runs.size();
                copyInto (audio, input);
                auto* left = audio.getWritePointer (0);
                auto* right = audio.getWritePointer (1);

                seconds[index] = secondsFor ([&]
                {
                    for (int start = 0; start < framesPerRun; start += blockSize)
                        runs[index] (left + start, right + start, blockSize);
                });
            }

            if (round < 0)
                continue;

            for (size_t i = 0; i < runs.size(); ++i)
            {
                times[i].push_back (nanosecondsPerFrame (seconds[i], framesPerRun));
                ratios[i].push_back (seconds[i] / seconds[0]);
            }
        }

        std::vector<std::pair<double, double>> result;

        for (size_t i = 0; i < runs.size(); ++i)
            result.emplace_back (median (times[i]), median (ratios[i]));

        return result;
    }

    std::vector<ReverbTank::Kernel> runnableKernels()
    {
        std::vector<ReverbTank::Kernel> kernels;

        for (const auto kernel : { ReverbTank::Kernel::avx2, ReverbTank::Kernel::sse2, ReverbTank::Kernel::portable })
            if (ReverbTank::canRun (kernel))
                kernels.push_back (kernel);

        return kernels;
    }

    double targetFor (ReverbTank::Kernel kernel)
    {
        return kernel == ReverbTank::Kernel::avx2 ? 0.25 : kernel == ReverbTank::Kernel::sse2 ? 0.40 : 0.0;
    }

    // The tank as the processor sets it for its default program.
    constexpr float room = 0.6f, damping = 0.3f, wetLevel = 0.33f, dryLevel = 0.4f, width = 1.0f;

    bool printTankTable()
    {
        const auto kernels = runnableKernels();

        std::printf ("The tank alone against the framework's (juce::Reverb::processStereo), stereo noise, default program;\n"
                     "ns per stereo frame, medians of %d runs of %d frames taken in turns; ratio = median of per-run ratios\n\n",
                     rounds, framesPerRun);
        std::printf ("%8s %6s %10s", "rate", "block", "juce ns");

        for (const auto kernel : kernels)
            std::printf (" %10s %7s %11s", (std::string (ReverbTank::getName (kernel)) + " ns").c_str(), "ratio", "target");

        std::printf ("\n");

        auto allMet = true;

        for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
        {
            for (const auto blockSize : { 32, 512, 4096 })
            {
                juce::Reverb framework;
                framework.setSampleRate (sampleRate);
                framework.setParameters ({ room, damping, wetLevel, dryLevel, width, 0.0f });

                std::vector<std::unique_ptr<ReverbTank>> tanks;
                std::vector<std::function<void (float*, float*, int)>> runs { [&] (float* l, float* r, int n) { framework.processStereo (l, r, n); } };

                for (const auto kernel : kernels)
                {
                    auto& tank = *tanks.emplace_back (std::make_unique<ReverbTank> (kernel));
                    tank.setSampleRate (sampleRate);
                    tank.setParameters ({ room, damping, wetLevel, dryLevel, width, 0.0f });
                    runs.emplace_back ([&tank] (float* l, float* r, int n) { tank.processStereo (l, r, n); });
                }

                const auto results = timeInTurns (runs, blockSize);
                std::printf ("%8.0f %6d %10.2f", sampleRate, blockSize, results[0].first);

                for (size_t i = 0; i < kernels.size(); ++i)
                {
                    const auto [ns, ratio] = results[i + 1];
                    const auto target = targetFor (kernels[i]);
                    std::printf (" %10.2f %7.3f", ns, ratio);

                    if (target > 0.0)
                    {
                        std::printf (" <=%.2f %-6s", target, verdict (ratio <= target));
                        allMet &= ratio <= target;
                    }
                    else
                    {
                        std::printf (" %11s", "");
                    }
                }

                std::printf ("\n");
            }
        }

        return allMet;
    }

    void printFilterTable()
    {
        std::printf ("\nThe high-pass and low-pass of both sides (48 kHz, 100 Hz and 12 kHz): the stereo pair in one vector\n"
                     "against four separate sections; ns per stereo frame, medians as above\n\n");
        std::printf ("%6s %12s %10s %8s\n", "block", "sections ns", "pair ns", "ratio");

        using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
        const auto highPass = Coefficients::makeHighPass (48000.0, 100.0f);
        const auto lowPass = Coefficients::makeLowPass (48000.0, 12000.0f);

        for (const auto blockSize : { 32, 512, 4096 })
        {
            testsupport::FilterSection sections[4];
            torvalune::StereoFilterPair pair;

            for (int side = 0; side < 2; ++side)
            {
                sections[side].setDesign (highPass);
                sections[side + 2].setDesign (lowPass);
            }

            pair.setDesigns (highPass, lowPass);

            const auto results = timeInTurns ({ [&] (float* l, float* r, int n)
                                                {
                                                    for (int i = 0; i < n; ++i)
                                                    {
                                                        l[i] = sections[2].processSample (sections[0].processSample (l[i]));
                                                        r[i] = sections[3].processSample (sections[1].processSample (r[i]));
                                                    }
                                                },
                                                [&] (float* l, float* r, int n) { pair.processStereo (l, r, n); } },
                                              blockSize);

            std::printf ("%6d %12.2f %10.2f %8.3f\n", blockSize, results[0].first, results[1].first, results[1].second);
        }
    }
}

int main()
{
    const auto allMet = printTankTable();
    printFilterTable();

    std::printf ("\n%s\n", allMet ? "All tank targets met." : "Some tank targets were missed.");
    return 0;
}
