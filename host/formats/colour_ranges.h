// The colour cycling ranges of a page (CRNG, DRNG and CCRT chunks), decoded and judged: which
// registers they move, how fast, which way, and whether they cycle at all.
//
// Time is counted in ticks of 1/60 s, as the machines these pictures come from cycled their
// colours once per frame. A CRNG or DRNG rate of 16384 is one step per tick (60 steps per
// second); its rate is a signed 16-bit word, and a rate of 0 or below does not cycle. A CCRT
// gives the time between steps in seconds and microseconds. Every range steps every whole
// number of ticks: the interval its rate gives, rounded to the nearest tick (at least one).
//
// A range is a ring of slots: CRNG and CCRT the registers from their first to their last; DRNG
// the cells from its first to its last that hold a colour of their own or show a register, in
// cell order. Each step moves every slot's colour to the next slot and the last slot's colour
// to the first (forward), or the other way (reverse). Registers past the palette are left out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct RangeSlot {
    int32_t reg = -1;  // the register the slot shows, -1 for a colour of its own
    uint32_t rgb = 0;  // that colour (0xRRGGBB), for reg -1
};

struct ColourRange {
    enum class Kind { Crng, Drng, Ccrt };
    Kind kind = Kind::Crng;
    int32_t low = 0, high = 0;  // first and last register (CRNG, CCRT) or cell (DRNG)
    int32_t rate = 0;           // CRNG, DRNG: as recorded
    int64_t microseconds = 0;   // CCRT: the time between steps
    bool reverse = false;
    bool flaggedActive = false;  // the chunk's own active flag (CCRT: a direction)
    std::vector<RangeSlot> slots;
    // Set by judgeRange: whether it cycles, and if not why; its speed and interval.
    bool active = false;
    std::string inactiveReason;
    double stepsPerSecond = 0;
    int32_t intervalTicks = 0;
};

// The decoders of one chunk's data (of `size` bytes). False when the chunk is too short to
// hold a range; a DRNG whose entries run past its end keeps the entries it holds.
bool decodeCrng(const uint8_t* data, size_t size, ColourRange* range);
bool decodeCcrt(const uint8_t* data, size_t size, ColourRange* range);
bool decodeDrng(const uint8_t* data, size_t size, ColourRange* range);

// The slowest a range may step and still be shown cycling: the longest delay of an animated
// GIF's frame, 655.35 s.
constexpr int32_t MAX_INTERVAL_TICKS = 39321;

// Decides whether `range` cycles with a palette of `paletteSize` registers, and at what
// interval; registers at or past the palette size are taken out of its slots.
void judgeRange(ColourRange* range, int32_t paletteSize);

// "CRNG", "DRNG" or "CCRT".
const char* rangeKindName(ColourRange::Kind kind);

// One line of text for an active range: "registers 20 to 31, 18.75 steps/s, forward (CRNG)".
std::string describeRange(const ColourRange& range);

}  // namespace host
