#pragma once

#include "IdenticalBuffers.h"
#include "NoiseSignal.h"
#include "ParameterSnapshot.h"
#include "PluginProcessor.h"
#include "PreparedProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace juce
{
    // The framework's Linux event-loop step; its public dispatch loops are compiled out in plug-ins.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testsupport
{
    /** Delivers what waits for the message thread (timer callbacks, async updates), as a host's
        event loop would between its other work. Call it on the message thread. */
    inline void dispatchPendingMessages()
    {
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    /** Runs the message loop, as a host's runs between its other work, until the condition holds;
        false if it still does not after three seconds. */
    template <typename Condition>
    bool dispatchUntil (Condition&& condition)
    {
        for (const auto until = juce::Time::getMillisecondCounter() + 3000; juce::Time::getMillisecondCounter() < until;)
        {
            dispatchPendingMessages();

            if (condition())
                return true;

            juce::Thread::sleep (5);
        }

        return false;
    }

    /** Finds a parameter by its id the way a host does: through the processor's parameter list. */
    inline juce::RangedAudioParameter& parameter (juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* candidate : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate); ranged != nullptr && ranged->getParameterID() == id)
                return *ranged;

        ADD_FAILURE() << "no parameter " << id;
        throw std::runtime_error ("missing parameter");
    }

    /** Sets a value in the parameter's own units, as a host or a control would. */
    inline void setParameter (juce::AudioProcessor& processor, const juce::String& id, float value)
    {
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    inline float parameterValue (juce::AudioProcessor& processor, const juce::String& id)
    {
        auto& p = parameter (processor, id);
        return p.convertFrom0to1 (p.getValue());
    }

    /** Puts every parameter at a value that no program and no default holds. */
    inline void setUnusualValues (juce::AudioProcessor& processor)
    {
        setParameter (processor, "room", 0.123f);
        setParameter (processor, "damp", 0.987f);
        setParameter (processor, "width", 0.001f);
        setParameter (processor, "mix", 0.777f);
        setParameter (processor, "highpass", 433.0f);
        setParameter (processor, "lowpass", 1001.0f);
        setParameter (processor, "freeze", 1.0f);
        setParameter (processor, "bypass", 1.0f);
    }

    inline juce::AudioBuffer<float> silence (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        return buffer;
    }

    /** The largest magnitude in the buffer, or infinity if any sample is not finite. */
    inline float peak (const juce::AudioBuffer<float>& buffer)
    {
        float result = 0.0f;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                result = std::isfinite (buffer.getSample (channel, i)) ? juce::jmax (result, std::abs (buffer.getSample (channel, i)))
                                                                      : std::numeric_limits<float>::infinity();

        return result;
    }

    /** Runs a body on its own thread over and over until stopped, but at least a minimum number
        of times, so that the work overlaps whatever else runs however threads are scheduled. */
    class RepeatingThread
    {
    public:
        explicit RepeatingThread (std::function<void()> bodyToRepeat)
            : thread ([this, body = std::move (bodyToRepeat)]
                      {
                          while (keepGoing.load() || iterations.load() < minimumIterations)
                          {
                              body();
                              ++iterations;
                          }
                      })
        {
        }

        ~RepeatingThread()
        {
            stop();
        }

        /** Lets the thread finish its minimum, waits for it and returns how many times the body ran. */
        long stop()
        {
            keepGoing = false;

            if (thread.joinable())
                thread.join();

            return iterations.load();
        }

    private:
        static constexpr long minimumIterations = 50;

        std::atomic<bool> keepGoing { true };
        std::atomic<long> iterations { 0 };
        std::thread thread;

        JUCE_DECLARE_NON_COPYABLE (RepeatingThread)
    };

    /** A host's audio thread: processes blocks of stereo noise until stopped, optionally
        pausing between blocks as a device would, and counts blocks whose output is not finite. */
    class AudioThread
    {
    public:
        AudioThread (juce::AudioProcessor& processor, int blockSize, int pauseMilliseconds = 0)
            : thread ([this, &processor, pauseMilliseconds, input = makeNoise (2, blockSize),
                                  buffer = juce::AudioBuffer<float> (2, blockSize)]() mutable
                      {
                          juce::MidiBuffer midi;
                          buffer.makeCopyOf (input, true);
                          processor.processBlock (buffer, midi);

                          if (! std::isfinite (peak (buffer)))
                              ++nonFiniteBlocks;

                          if (pauseMilliseconds > 0)
                              juce::Thread::sleep (pauseMilliseconds);
                      })
        {
        }

        /** Waits for the thread to finish and returns how many blocks it processed. */
        long stop()                       { return thread.stop(); }
        long countNonFiniteBlocks() const { return nonFiniteBlocks.load(); }

    private:
        std::atomic<long> nonFiniteBlocks { 0 };
        RepeatingThread thread;
    };
}
