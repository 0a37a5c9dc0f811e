#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace torvalune::lv2
{
    /** Keeps the framework initialised while any plug-in instance or UI of this library lives.

        The last one to go shuts the framework down, which joins the threads it started (its timer
        thread among them): none of them may still run inside this library once the host unloads
        it. The framework counts its users without a lock, and hosts may create instances on
        several threads, so this counts them under one. */
    class JuceSession
    {
    public:
        JuceSession();
        ~JuceSession();

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;

        JUCE_DECLARE_NON_COPYABLE (JuceSession)
    };
}
