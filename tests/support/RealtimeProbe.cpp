/*
 * Counts the heap allocations and mutex locks each thread makes while a ScopedProbe is alive. The
 * test binary defines the C allocation functions and pthread_mutex_lock. Each replacement bumps a
 * thread_local counter when probing is set, then forwards: allocations go to glibc's internal
 * allocators, and locks go to the next pthread_mutex_lock found through dlsym. A probe records the
 * counters when built and reports the difference. Under a sanitizer none of this is compiled and
 * isAvailable returns false.
 */
#include "RealtimeProbe.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TORVALUNE_PROBE_UNAVAILABLE 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define TORVALUNE_PROBE_UNAVAILABLE 1
 #endif
#endif

namespace
{
    // thread_local, so work on other threads never touches this thread's counts.
    thread_local bool probing = false;
    thread_local long allocationCount = 0;
    thread_local long lockCount = 0;

    [[maybe_unused]] void noteAllocation() noexcept
    {
        if (probing)
            ++allocationCount;
    }
}

namespace testsupport
{
    // The counters are never reset, so each probe keeps the values it started from.
    ScopedProbe::ScopedProbe()
        : allocationsAtStart (allocationCount), locksAtStart (lockCount)
    {
        probing = true;
    }

    ScopedProbe::~ScopedProbe()
    {
        probing = false;
    }

    long ScopedProbe::allocations() const { return allocationCount - allocationsAtStart; }
    long ScopedProbe::locks() const       { return lockCount - locksAtStart; }

   #if TORVALUNE_PROBE_UNAVAILABLE
    bool isAvailable() { return false; }
   #else
    bool isAvailable() { return true; }
   #endif
}

#if ! TORVALUNE_PROBE_UNAVAILABLE

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);

    void* malloc (size_t size)                       { noteAllocation(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size)         { noteAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* pointer, size_t size)       { noteAllocation(); return __libc_realloc (pointer, size); }
    void* memalign (size_t alignment, size_t size)   { noteAllocation(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
    void* valloc (size_t size)                       { noteAllocation(); return __libc_valloc (size); }

    // Returns ENOMEM when the allocation gives null, 0 otherwise.
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        static std::atomic<Lock> realLock { nullptr };

        // Resolved on first use; RTLD_NEXT skips this definition and finds the real function.
        if (realLock.load() == nullptr)
            realLock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

        // Counted before the lock is taken, so a lock that blocks is still seen.
        if (probing)
            ++lockCount;

        return realLock.load() (mutex);
    }
}

#endif
