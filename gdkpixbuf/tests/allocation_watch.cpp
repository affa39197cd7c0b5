#include "allocation_watch.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ILBM_WATCH_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ILBM_WATCH_ALLOCATIONS 1
#endif
#endif

#ifdef ILBM_WATCH_ALLOCATIONS
// The sanitizer runtime's allocator interface (its header does not come with every compiler).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, size_t),
                                              void (*onRelease)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#endif

namespace {

// Counters of the whole process; the hooks run on every thread.
std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};
std::atomic<int64_t> largestSince{0};

#ifdef ILBM_WATCH_ALLOCATIONS
void raise(std::atomic<int64_t>& counter, int64_t value) {
    int64_t seen = counter.load(std::memory_order_relaxed);
    while (value > seen && !counter.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

void onAllocation(const volatile void* /*block*/, size_t size) {
    const int64_t now = live.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
    raise(peak, now);
    raise(largestSince, int64_t(size));
}

void onRelease(const volatile void* block) {
    if (block != nullptr)
        live.fetch_sub(int64_t(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}

// Blocks allocated before the hooks were installed are released uncounted: `live` can go
// below zero, which moves every figure by the same amount and leaves differences true.
const bool hooked = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease) != 0;
#else
const bool hooked = false;
#endif

}  // namespace

bool AllocationWatch::available() { return hooked; }

AllocationWatch::AllocationWatch() : baseline_(live.load()) {
    peak.store(baseline_);
    largestSince.store(0);
}

int64_t AllocationWatch::peakAbove() const { return peak.load() - baseline_; }

int64_t AllocationWatch::largest() const { return largestSince.load(); }
