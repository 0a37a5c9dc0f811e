/*
 * Builds and tears down the framework initialiser under one mutex shared by all sessions; the
 * mutex is created on first use, so it exists before any session locks it.
 */
#include "JuceSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

namespace torvalune::lv2
{
    namespace
    {
        std::mutex& sessionMutex()
        {
            static std::mutex mutex;
            return mutex;
        }
    }

    JuceSession::JuceSession()
    {
        const std::lock_guard<std::mutex> lock (sessionMutex());
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    JuceSession::~JuceSession()
    {
        const std::lock_guard<std::mutex> lock (sessionMutex());
        initialiser.reset();
    }
}
