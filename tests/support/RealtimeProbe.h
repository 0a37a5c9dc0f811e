#pragma once

/** Counts heap allocations and mutex locks made by the calling thread while a probe is alive.

    The test binary interposes the C allocator and pthread_mutex_lock, so anything that reaches
    them (operator new, JUCE's HeapBlock, std::mutex, juce::CriticalSection) is seen.
    Sanitizer runtimes own these symbols themselves, so there the probe is unavailable.
*/
namespace testsupport
{
    bool isAvailable();

    class ScopedProbe
    {
    public:
        ScopedProbe();
        ~ScopedProbe();

        long allocations() const;
        long locks() const;

    private:
        long allocationsAtStart, locksAtStart;
    };
}
