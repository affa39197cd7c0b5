// The frames of a page whose colours cycle: the palette after each tick of 1/60 s at which a
// range steps (colour_ranges.h), from the page's own palette until the cycle comes round to it
// again. Ranges step in file order when several step at the same tick; a tick that leaves the
// palette as it was makes no frame of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/formats/colour_ranges.h"
#include "kernel/kernel_api.h"

namespace host {

struct CycleFrame {
    int64_t tick = 0;  // when the frame starts showing
    std::vector<KernelColor> palette;
};

struct CycleAnimation {
    std::vector<CycleFrame> frames;  // the first at tick 0, with the page's palette
    int64_t endTick = 0;             // when the last frame stops showing
    // The cycle was cut at the frame limit (or after MAX_CYCLE_TICKS of steps that changed
    // nothing), before it came round.
    bool cut = false;
};

// Ticks of steps looked at, at most, for a cycle that does not come round.
constexpr int64_t MAX_CYCLE_TICKS = int64_t(1) << 20;

// The animation of `palette` under the active `ranges`, of at most `maxFrames` frames (at
// least 1). Registers past the palette are never touched.
CycleAnimation animateCycles(const std::vector<KernelColor>& palette,
                             const std::vector<ColourRange>& ranges, size_t maxFrames);

// The time of a tick in hundredths of a second, rounded to the nearest: a frame's GIF delay
// is the difference between the times of its tick and the next frame's.
inline int64_t centisecondsAt(int64_t tick) { return (tick * 10 + 3) / 6; }

}  // namespace host
