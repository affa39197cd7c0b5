// What the process allocates while a test watches: the most bytes live at once above what was
// live when the watch began, and the largest single allocation. Seen through the address
// sanitizer's allocation hooks, so only in builds with that sanitizer (available() says).
#pragma once
#include <cstdint>

class AllocationWatch {
public:
    static bool available();

    AllocationWatch();          // begins the watch
    int64_t peakAbove() const;  // most bytes live at once, above those live at the start
    int64_t largest() const;    // largest single allocation since the start

private:
    int64_t baseline_ = 0;
};
