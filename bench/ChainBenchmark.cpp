/*
 * Benchmarks the reverb chain and the whole processor against performance targets and prints one
 * table per measurement. main runs them in order: the chain against the framework's juce::Reverb
 * over rates and block sizes, settings moved at every block against held, the slowest blocks
 * against the typical one, the silent tail against active input, and heap allocations and mutex
 * locks under a probe. Each returns whether its targets were met, and main folds these with &=
 * into one closing line. Construction and painting times follow with no target, and the exit code
 * is 0 either way.
 */
#include "Measurement.h"
#include "NoiseSignal.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "dsp/ReverbChain.h"
#include "PreparedProcessor.h"
#include "Programs.h"
#include "RealtimeProbe.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <iterator>
#include <numeric>
#include <stdexcept>

namespace
{
    using namespace measurement;
    using testsupport::makePreparedProcessor;

    // For the measurements whose single run takes long.
    constexpr int longRounds = 21;

    // The default program, as the processor hands it to the chain, and the tank as the chain sets it.
    const auto& defaultProgram = torvalune::factoryPrograms[0];
    // Built from the same program fields that the reference tank below takes, so both sides of the
    // comparison start from one room size, damping and width.
    const torvalune::ChainSettings defaultSettings { defaultProgram.room, defaultProgram.damp, defaultProgram.width,
                                                     defaultProgram.freeze, defaultProgram.mix,
                                                     defaultProgram.highPass, defaultProgram.lowPass, false };
    // The fields follow juce::Reverb::Parameters: room size, damping, wet, dry, width, then freeze
    // mode 0. The wet and dry levels come from ReverbChain's own constants, so the bare tank is
    // set as the chain sets its tank.
    const juce::Reverb::Parameters defaultTankSettings { defaultSettings.roomSize, defaultSettings.damping,
                                                         torvalune::ReverbChain::tankWetLevel, torvalune::ReverbChain::tankDryLevel,
                                                         defaultSettings.width, 0.0f };

    // The blocks are views processed in place, so their contents after the call are the
    // processor's output; one empty MidiBuffer serves every block.
    void processBlocks (juce::AudioProcessor& processor, std::vector<juce::AudioBuffer<float>>& blocks)
    {
        juce::MidiBuffer midi;

        for (auto& block : blocks)
            processor.processBlock (block, midi);
    }

    //==============================================================================
    struct ChainCost
    {
        // tank and chain are median ns per stereo frame; ratio is the median of the per-run
        // chain/tank ratios, which can differ from chain divided by tank.
        double tank, chain, ratio;
    };

    /** The whole chain against the bare tank on the same audio, timed in turns. */
    ChainCost measureChainAgainstTank (double sampleRate, int blockSize)
    {
        juce::Reverb tank;
        tank.setSampleRate (sampleRate);
        tank.setParameters (defaultTankSettings);

        torvalune::ReverbChain chain;
        chain.prepare (sampleRate);
        chain.setTargets (defaultSettings);

        // The tank comes first, so it is timeInTurns' reference and results[1].second is the
        // chain's cost relative to it.
        const auto results = timeInTurns ({ [&] (float* l, float* r, int n) { tank.processStereo (l, r, n); },
                                            [&] (float* l, float* r, int n) { chain.process (l, r, n, 2); } },
                                          blockSize);

        return { results[0].first, results[1].first, results[1].second };
    }

    bool printChainTable()
    {
        std::printf ("The whole chain (ReverbChain::process) against the framework's bare tank (juce::Reverb::processStereo), stereo noise,\n"
                     "ns per stereo frame; medians of %d alternating runs of %d frames; ratio = median of per-run ratios\n\n",
                     rounds, framesPerRun);
        std::printf ("%8s %6s %10s %10s %8s %8s\n", "rate", "block", "juce ns", "chain ns", "ratio", "target");

        auto allMet = true;

        for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
        {
            for (const auto blockSize : { 32, 64, 512, 4096 })
            {
                const auto cost = measureChainAgainstTank (sampleRate, blockSize);
                // Our tank runs whole vectors of frames, so short blocks cost it more than the framework's.
                const auto limit = blockSize == 32 ? 0.45 : blockSize == 512 ? 0.35 : 0.0;

                std::printf ("%8.0f %6d %10.2f %10.2f %8.3f", sampleRate, blockSize, cost.tank, cost.chain, cost.ratio);

                if (limit > 0.0)
                {
                    std::printf (" %5s%.2f %s", "<= ", limit, verdict (cost.ratio <= limit));
                    // A row without a target never lowers allMet.
                    allMet &= cost.ratio <= limit;
                }

                std::printf ("\n");
            }
        }

        return allMet;
    }

    //==============================================================================
    struct TailCost
    {
        // Both are mean ns per frame over the stretches' medians: the noise stretches for active,
        // the silent ones for silent.
        double active, silent;
    };

    /** One second of stereo noise, then ten of silence, from a freshly prepared processor each run.
        Each stretch of framesPerRun frames is timed on its own and takes its median over the runs,
        so that neither a slow stretch of the tail nor an interrupted run goes unnoticed. */
    TailCost measureSilentTail()
    {
        constexpr int numChannels = 2;
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 512;
        constexpr int activeStretches = 3;      // about one second
        // With framesPerRun at 16384 and 48 kHz, 3 stretches are 49152 frames (about 1.02 s) and
        // 30 are 491520 (about 10.2 s).
        constexpr int silentStretches = 30;     // about ten seconds

        // The noise covers only the active stretches; copyInto writes just that many frames, so
        // the rest of audio stays as clear() left it.
        const auto noise = testsupport::makeNoise (numChannels, activeStretches * framesPerRun);
        juce::AudioBuffer<float> audio (numChannels, (activeStretches + silentStretches) * framesPerRun);

        std::vector<std::vector<juce::AudioBuffer<float>>> stretches;

        // Every stretch becomes 16384 / 512 = 32 views onto audio, made once before timing, so
        // refilling audio changes what they hold.
        torvalune::forEachBlock (audio, framesPerRun, [&] (juce::AudioBuffer<float>& stretch)
        {
            stretches.push_back (measurement::splitIntoBlocks (stretch, blockSize));
        });

        const auto processor = makePreparedProcessor (sampleRate, blockSize);
        std::vector<std::vector<double>> times (stretches.size());

        // Round -1 runs but is not recorded, as a warm-up.
        for (int round = -1; round < longRounds; ++round)
        {
            processor->prepareToPlay (sampleRate, blockSize);
            // Processing is in place, so the last round left reverb output in the silent
            // stretches; clearing first restores the silence before the noise is copied back.
            audio.clear();
            copyInto (audio, noise);

            for (size_t i = 0; i < stretches.size(); ++i)
            {
                // Each stretch is timed on its own, so times[i] collects longRounds samples for
                // stretch i.
                const auto seconds = secondsFor ([&] { processBlocks (*processor, stretches[i]); });

                if (round >= 0)
                    times[i].push_back (nanosecondsPerFrame (seconds, framesPerRun));
            }
        }

        std::vector<double> stretchCosts;

        for (const auto& stretchTimes : times)
            stretchCosts.push_back (median (stretchTimes));

        // The ranges used below hold 3 and 30 entries, so the division never sees zero.
        const auto mean = [] (auto first, auto last) { return std::accumulate (first, last, 0.0) / (double) std::distance (first, last); };
        return { mean (stretchCosts.begin(), stretchCosts.begin() + activeStretches),
                 mean (stretchCosts.begin() + activeStretches, stretchCosts.end()) };
    }

    bool printSilentTail()
    {
        std::printf ("\nSilent tail against active input (48 kHz, 512-frame blocks; 1 s of noise, then 10 s of silence;\n"
                     "ns per frame: each %d-frame stretch's median of %d runs, averaged over the noise and over the silence)\n",
                     framesPerRun, longRounds);

        const auto cost = measureSilentTail();
        // silent / active at most 1.05: the tail may cost at most 5% more per frame than the
        // noise.
        const auto ratio = cost.silent / cost.active;
        const auto met = ratio <= 1.05;
        std::printf ("  active %6.2f  silent %6.2f  silent/active %.3f (target <= 1.05 %s)\n",
                     cost.active, cost.silent, ratio, verdict (met));
        return met;
    }

    //==============================================================================
    /** Settings a host automates: every call moves the mix, both cut-offs and the room size to
        the other of two sets, so the mix ramps and the cut-offs glide all the time. */
    class MovingSettings
    {
    public:
        // Holds a reference, so the processor must outlive this object.
        explicit MovingSettings (juce::AudioProcessor& processorToMove) : processor (processorToMove) {}

        void move()
        {
            // flip toggles before the choice: the first call applies first, the second call
            // applies second, and so on alternately.
            const auto& values = (flip = ! flip) ? first : second;

            for (size_t i = 0; i < values.size(); ++i)
            {
                // parameterIndices give each value's position in getParameters(), in the host
                // order stated below.
                auto& parameter = *processor.getParameters()[parameterIndices[i]];
                // The values are plain units, so convertTo0to1 maps each into the normalised range
                // that setValueNotifyingHost takes. The reference dynamic_cast throws
                // std::bad_cast if the parameter is not ranged.
                parameter.setValueNotifyingHost (dynamic_cast<juce::RangedAudioParameter&> (parameter).convertTo0to1 (values[i]));
            }
        }

    private:
        // Host order: mix, highpass, lowpass, room.
        static constexpr std::array<int, 4> parameterIndices { 3, 4, 5, 0 };
        // Plain values in host order: mix 0.3, high-pass 40, low-pass 8000, room 0.5.
        static constexpr std::array<float, 4> first { 0.3f, 40.0f, 8000.0f, 0.5f };
        static constexpr std::array<float, 4> second { 0.6f, 200.0f, 3000.0f, 0.8f };

        juce::AudioProcessor& processor;
        // Starts false, so the first move() turns it true and picks first.
        bool flip = false;
    };

    /** processBlock's own time for each block, in ns; what happens between blocks is not timed. */
    template <typename BetweenBlocks>
    std::vector<double> timeEachBlock (juce::AudioProcessor& processor, std::vector<juce::AudioBuffer<float>>& blocks,
                                       BetweenBlocks&& betweenBlocks)
    {
        std::vector<double> times;
        times.reserve (blocks.size());
        juce::MidiBuffer midi;

        // betweenBlocks receives the block's index and runs before the clock starts, so parameter
        // changes are not timed, only processBlock's reaction to them.
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            betweenBlocks ((int) i);
            times.push_back (1.0e9 * secondsFor ([&] { processor.processBlock (blocks[i], midi); }));
        }

        return times;
    }

    double sum (const std::vector<double>& values)
    {
        return std::accumulate (values.begin(), values.end(), 0.0);
    }

    /** The whole chain with its settings moving at every block against the same with them held. */
    bool printMovingAgainstStatic()
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 512;
        constexpr double limit = 1.3;

        // Both processors read the same noise. audio is refilled before each pass because the
        // previous pass overwrote it in place.
        const auto input = testsupport::makeNoise (2, framesPerRun);
        auto audio = input;
        auto blocks = measurement::splitIntoBlocks (audio, blockSize);

        const auto held = makePreparedProcessor (sampleRate, blockSize);
        const auto moving = makePreparedProcessor (sampleRate, blockSize);
        MovingSettings settings (*moving);
        std::vector<double> heldTimes, movingTimes, ratios;

        for (int round = -warmUpRounds; round < rounds; ++round)
        {
            copyInto (audio, input);
            // The held and the moving pass run back to back in every round, so movingNs / heldNs
            // leaves out most changes in machine load.
            const auto heldNs = sum (timeEachBlock (*held, blocks, [] (int) {}));
            copyInto (audio, input);
            const auto movingNs = sum (timeEachBlock (*moving, blocks, [&] (int) { settings.move(); }));

            // Warm-up rounds (the first warmUpRounds) are timed but not recorded.
            if (round < 0)
                continue;

            heldTimes.push_back (heldNs / framesPerRun);
            movingTimes.push_back (movingNs / framesPerRun);
            ratios.push_back (movingNs / heldNs);
        }

        const auto ratio = median (ratios);
        const auto met = ratio <= limit;
        std::printf ("\nSettings moving at every block (mix, both cut-offs and room size; 48 kHz, 512-frame blocks;\n"
                     "ns per frame, medians of %d runs of %d frames)\n"
                     "  held %6.2f  moving %6.2f  moving/held %.3f (target <= %.1f %s)\n",
                     rounds, framesPerRun, median (heldTimes), median (movingTimes), ratio, limit, verdict (met));
        return met;
    }

    // values is taken by copy, so sorting leaves the caller's order intact.
    double percentile (std::vector<double> values, double fraction)
    {
        std::sort (values.begin(), values.end());
        // The index is truncated, not interpolated. For 7500 blocks and 0.999 it is (size_t)
        // 7491.5 = 7491, so eight blocks lie above it.
        return values[(size_t) (fraction * (double) (values.size() - 1))];
    }

    /** The slowest blocks against the typical one, at a small block size where a single expensive
        block would show: settings held, moving at every block, and bypass switched every 100 ms.
        Every run plays the same blocks with the same changes into a fresh processor, so each block
        does the same work each time; a block's time is its fastest over the runs, which leaves out
        what the rest of the machine did to it. */
    bool printWorstBlocks()
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 64;
        constexpr int seconds = 10;
        constexpr int runs = 7;
        constexpr double limit = 2.0;
        // (int) 4800.0 / 64 = 75 blocks, exactly 4800 frames.
        constexpr int blocksPer100Milliseconds = (int) (0.1 * sampleRate) / blockSize;

        // 10 s at 48 kHz is 480000 frames, so 7500 blocks of 64.
        const auto input = testsupport::makeNoise (2, seconds * (int) sampleRate);
        auto audio = input;
        auto blocks = measurement::splitIntoBlocks (audio, blockSize);

        std::printf ("\nWorst blocks (48 kHz, %d-frame blocks, %d s of stereo noise; each block's fastest of %d runs)\n",
                     blockSize, seconds, runs);
        std::printf ("  %-30s %10s %10s %8s\n", "settings", "median ns", "99.9% ns", "ratio");

        auto allMet = true;

        const auto report = [&] (const char* name, auto&& makeChanger)
        {
            // Starting at the largest double makes the first run's times replace every entry.
            std::vector<double> fastest (blocks.size(), std::numeric_limits<double>::max());

            for (int run = 0; run < runs; ++run)
            {
                // A fresh processor per run gives every run the same starting state, so the same
                // block does the same work in each run.
                const auto processor = makePreparedProcessor (sampleRate, blockSize);
                // makeChanger builds the between-blocks action bound to this run's processor.
                auto betweenBlocks = makeChanger (*processor);
                copyInto (audio, input);
                const auto times = timeEachBlock (*processor, blocks, betweenBlocks);

                for (size_t i = 0; i < times.size(); ++i)
                    fastest[i] = juce::jmin (fastest[i], times[i]);
            }

            const auto typical = median (fastest), worst = percentile (fastest, 0.999);
            const auto met = worst / typical <= limit;
            allMet &= met;
            std::printf ("  %-30s %10.0f %10.0f %8.3f (target <= %.0f %s)\n", name, typical, worst, worst / typical, limit, verdict (met));
        };

        report ("held", [] (juce::AudioProcessor&) { return [] (int) {}; });

        report ("moving at every block", [] (juce::AudioProcessor& processor)
        {
            // move() changes flip and a lambda's call operator is const, so MovingSettings is
            // reached through a shared_ptr. The lambda then owns it for as long as the lambda
            // lives.
            return [settings = std::make_shared<MovingSettings> (processor)] (int) { settings->move(); };
        });

        report ("bypass switched every 100 ms", [] (juce::AudioProcessor& processor)
        {
            return [&bypass = *processor.getParameters()[7]] (int block)
            {
                if (block % blocksPer100Milliseconds == 0)
                    bypass.setValueNotifyingHost ((block / blocksPer100Milliseconds) % 2 == 0 ? 0.0f : 1.0f);
            };
        });

        return allMet;
    }

    //==============================================================================
    bool printAllocations()
    {
        // Without the probe the function returns false, so the closing line reports targets
        // missed.
        if (! testsupport::isAvailable())
        {
            std::printf ("\nHeap allocations per block: not measured (the sanitizer runtime owns the allocator)\n");
            return false;
        }

        const auto processor = makePreparedProcessor (48000.0, 512);
        MovingSettings settings (*processor);
        auto& bypass = *processor->getParameters()[7];
        auto audio = testsupport::makeNoise (2, framesPerRun);
        long allocations = 0, locks = 0, blocks = 0;
        juce::MidiBuffer midi;

        // Settings held, then moving at every block with bypass switched now and then, so that
        // ramps, glides, fades and the clearing after a fade all run under the probe.
        for (const auto moving : { false, true })
        {
            // The held and the moving pass each use four block sizes on the same buffer: 512 + 256
            // + 32 + 4 = 804 blocks per pass.
            for (const auto blockSize : { 32, 64, 512, 4096 })
            {
                auto views = measurement::splitIntoBlocks (audio, blockSize);

                for (auto& view : views)
                {
                    if (moving)
                    {
                        settings.move();

                        // blocks counts across both passes. The moving pass starts at 805, so the
                        // first switch comes at block 840, then every 40th block.
                        if (++blocks % 40 == 0)
                            bypass.setValueNotifyingHost (bypass.getValue() > 0.5f ? 0.0f : 1.0f);
                    }
                    else
                    {
                        ++blocks;
                    }

                    // The probe covers only processBlock; the parameter changes above fall outside
                    // its scope.
                    const testsupport::ScopedProbe probe;
                    processor->processBlock (view, midi);
                    allocations += probe.allocations();
                    locks += probe.locks();
                }
            }
        }

        const auto met = allocations == 0 && locks == 0;
        std::printf ("\nHeap allocations and locks per block, settings held and moving: %g (%ld allocations, %ld mutex locks in %ld blocks; target 0 %s)\n",
                     (double) (allocations + locks) / (double) blocks, allocations, locks, blocks, verdict (met));
        return met;
    }

    //==============================================================================
    /** Times work alone; cleanUp, untimed, follows each run. */
    template <typename Work, typename CleanUp>
    double medianMillisecondsFor (Work&& work, CleanUp&& cleanUp)
    {
        std::vector<double> times;

        // Round -1 is a warm-up. cleanUp follows every run, the warm-up too, so each timed run
        // starts from the same state.
        for (int round = -1; round < longRounds; ++round)
        {
            const auto seconds = secondsFor (work);
            cleanUp();

            if (round >= 0)
                times.push_back (seconds * 1000.0);
        }

        return median (times);
    }

    juce::Component& findSpatialDisplay (juce::Component& editor)
    {
        // findChildWithID looks at direct children only, so the display must be an immediate child
        // of the editor.
        if (auto* display = editor.findChildWithID ("spatialDisplay"))
            return *display;

        throw std::runtime_error ("the editor holds no spatial display");
    }

    void printConstruction()
    {
        std::printf ("\nConstruction and drawing, in the software renderer (medians of %d, after one warm-up run)\n", longRounds);

        std::unique_ptr<TorvaluneAudioProcessor> constructed;
        // The reset in cleanUp keeps destruction out of the timing and leaves nothing behind for
        // the next construction.
        const auto processorTime = medianMillisecondsFor ([&] { constructed = std::make_unique<TorvaluneAudioProcessor>(); },
                                                          [&] { constructed.reset(); });
        std::printf ("  processor, constructed:                %8.3f ms\n", processorTime);

        // Unlike the processor timed above, this one is given the editor's create function, so
        // createEditor can build the editor.
        TorvaluneAudioProcessor processor (&TorvaluneAudioProcessorEditor::create);
        std::unique_ptr<juce::AudioProcessorEditor> painted;

        const auto editorTime = medianMillisecondsFor ([&]
        {
            painted.reset (processor.createEditor());
            // A cleared ARGB image of the editor's size in juce::SoftwareImageType, so painting
            // goes through the software renderer.
            juce::Image image (juce::Image::ARGB, painted->getWidth(), painted->getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            painted->paintEntireComponent (g, true);
        },
        [&] { painted.reset(); });
        std::printf ("  editor, constructed and painted once:  %8.3f ms\n", editorTime);

        const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& display = findSpatialDisplay (*editor);
        // One image is reused across runs; each frame paints over the last, so cleanUp has nothing
        // to do.
        juce::Image frame (juce::Image::ARGB, display.getWidth(), display.getHeight(), true, juce::SoftwareImageType());

        const auto frameTime = medianMillisecondsFor ([&]
        {
            juce::Graphics g (frame);
            display.paintEntireComponent (g, true);
        },
        [] {});
        std::printf ("  one spatial-display frame (%d x %d):  %8.3f ms\n", display.getWidth(), display.getHeight(), frameTime);
    }
}

int main()
{
    // The parameter store and the editor expect the framework's message thread to exist.
    const juce::ScopedJuceInitialiser_GUI juce;

    auto allMet = printChainTable();
    allMet &= printMovingAgainstStatic();
    allMet &= printWorstBlocks();
    allMet &= printSilentTail();
    allMet &= printAllocations();
    // Construction carries no target, so it does not touch allMet.
    printConstruction();

    std::printf ("\n%s\n", allMet ? "All chain targets met." : "Some chain targets were missed.");
    // Returns 0 even when targets are missed; the verdict is only printed.
    return 0;
}
