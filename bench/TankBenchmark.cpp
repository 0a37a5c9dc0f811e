/*
 * Times the reverb tank, once for each instruction-set kernel the machine can run, against
 * juce::Reverb set to the same default program, over three sample rates and three block sizes. It
 * checks a ratio target per kernel and folds the results into one verdict. A second table times
 * the stereo filter pair against four separate filter sections, with no target. Both go through
 * timeInTurns, with the framework reverb or the separate sections as the reference run, and main
 * prints the verdict and returns 0.
 */
#include "Measurement.h"

#include "FilterSection.h"
#include "Programs.h"
#include "dsp/ReverbChain.h"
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

    std::vector<ReverbTank::Kernel> runnableKernels()
    {
        std::vector<ReverbTank::Kernel> kernels;

        // The list order sets the column order: the fastest kernels first, then portable.
        for (const auto kernel : { ReverbTank::Kernel::avx2, ReverbTank::Kernel::sse2, ReverbTank::Kernel::portable })
            if (ReverbTank::canRun (kernel))
                kernels.push_back (kernel);

        return kernels;
    }

    double targetFor (ReverbTank::Kernel kernel)
    {
        // The portable kernel gets 0.0, meaning no target.
        return kernel == ReverbTank::Kernel::avx2 ? 0.25 : kernel == ReverbTank::Kernel::sse2 ? 0.40 : 0.0;
    }

    // The tank as the processor sets it for its default program.
    const auto& defaultProgram = torvalune::factoryPrograms[0];
    constexpr auto wetLevel = torvalune::ReverbChain::tankWetLevel, dryLevel = torvalune::ReverbChain::tankDryLevel;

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
                framework.setParameters ({ defaultProgram.room, defaultProgram.damp, wetLevel, dryLevel, defaultProgram.width, 0.0f });

                // Tanks sit behind unique_ptr so each lambda's reference stays valid while the
                // vector grows.
                std::vector<std::unique_ptr<ReverbTank>> tanks;
                // The framework reverb is the first run, so it is the reference for every ratio.
                std::vector<std::function<void (float*, float*, int)>> runs { [&] (float* l, float* r, int n) { framework.processStereo (l, r, n); } };

                for (const auto kernel : kernels)
                {
                    auto& tank = *tanks.emplace_back (std::make_unique<ReverbTank> (kernel));
                    tank.setSampleRate (sampleRate);
                    tank.setParameters ({ defaultProgram.room, defaultProgram.damp, wetLevel, dryLevel, defaultProgram.width, 0.0f });
                    runs.emplace_back ([&tank] (float* l, float* r, int n) { tank.processStereo (l, r, n); });
                }

                const auto results = timeInTurns (runs, blockSize);
                std::printf ("%8.0f %6d %10.2f", sampleRate, blockSize, results[0].first);

                for (size_t i = 0; i < kernels.size(); ++i)
                {
                    // Offset by one, since results[0] belongs to the framework reverb.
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
                        // Pads the target column so the rows stay aligned.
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
            // Fresh filters per block size, so no state carries over from the previous size.
            testsupport::SeparateSections sections;
            torvalune::StereoFilterPair pair;
            sections.setDesigns (highPass, lowPass);
            pair.setDesigns (highPass, lowPass);

            const auto results = timeInTurns ({ [&] (float* l, float* r, int n) { sections.processStereo (l, r, n); },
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
