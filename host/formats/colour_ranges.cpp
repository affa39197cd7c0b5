/*
 * Decodes the three kinds of colour-cycling chunk, CRNG, CCRT and DRNG, into one common
 * ColourRange, and decides whether a range can really cycle. A decoder fills in the limits,
 * direction, timing and slots and fails only when the chunk is too short for its fixed part.
 * judgeRange comes next: it needs the palette size, drops slots outside the palette and sets the
 * speed, the interval and either `active` or a reason against it. describeRange prints that speed,
 * so it belongs after judgeRange.
 */
#include "host/formats/colour_ranges.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

// A rate of 16384 is one step per tick, or 60 steps a second; 8192 is half that, 30 a second.
constexpr int32_t RATE_ONE_STEP_PER_TICK = 16384;
constexpr int32_t TICKS_PER_SECOND = 60;
constexpr uint16_t RANGE_ACTIVE = 1;
constexpr uint16_t RANGE_REVERSE = 2;

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// One slot per register, both ends included. When low is above high the list stays empty, and
// judgeRange names the reason. The counter is wider than a byte, so a high of 255 still ends the
// loop.
void registerSlots(ColourRange* range) {
    range->slots.clear();
    for (int32_t reg = range->low; reg <= range->high; ++reg) range->slots.push_back({reg, 0});
}

}  // namespace

// CRNG: pad (2), rate (2), flags (2), low (1), high (1).
bool decodeCrng(const uint8_t* data, size_t size, ColourRange* range) {
    if (size < 8) return false;
    range->kind = ColourRange::Kind::Crng;
    range->rate = int16_t(be16(data + 2));
    const uint16_t flags = be16(data + 4);
    range->flaggedActive = (flags & RANGE_ACTIVE) != 0;
    range->reverse = (flags & RANGE_REVERSE) != 0;
    range->low = data[6];
    range->high = data[7];
    registerSlots(range);
    return true;
}

// CCRT: direction (2: 0 still, 1 forward, -1 reverse), low (1), high (1), seconds (4),
// microseconds (4), pad (2).
bool decodeCcrt(const uint8_t* data, size_t size, ColourRange* range) {
    if (size < 12) return false;
    range->kind = ColourRange::Kind::Ccrt;
    const auto direction = int16_t(be16(data));
    range->flaggedActive = direction != 0;
    range->reverse = direction < 0;
    range->low = data[2];
    range->high = data[3];
    const auto seconds = int32_t(be32(data + 4)), micro = int32_t(be32(data + 8));
    // -1 marks a negative time for judgeRange, apart from 0 for no time at all. The product needs
    // 64 bits: 3000 seconds are already 3000000000 microseconds.
    range->microseconds = seconds < 0 || micro < 0 ? -1 : int64_t(seconds) * 1000000 + micro;
    registerSlots(range);
    return true;
}

// DRNG: low cell (1), high cell (1), rate (2), flags (2), true colours (1), registers (1),
// then {cell, red, green, blue} for each true colour and {cell, register} for each register.
bool decodeDrng(const uint8_t* data, size_t size, ColourRange* range) {
    if (size < 8) return false;
    range->kind = ColourRange::Kind::Drng;
    range->low = data[0];
    range->high = data[1];
    range->rate = int16_t(be16(data + 2));
    range->flaggedActive = (be16(data + 4) & RANGE_ACTIVE) != 0;
    range->reverse = false;
    const size_t colours = data[6], registers = data[7];
    struct Cell {
        bool used = false;
        RangeSlot slot;
    };
    // Cells are named by one byte, so 256 entries cover any index the chunk can hold. Collecting
    // by cell also puts the slots in cell order, whatever the order in the chunk.
    std::vector<Cell> cells(256);
    size_t at = 8;
    // The size test ends the loop at a truncated entry, so the entries read before it are kept.
    for (size_t i = 0; i < colours && at + 4 <= size; ++i, at += 4) {
        Cell& cell = cells[data[at]];
        if (cell.slot.reg >= 0) continue;  // a cell that shows a register keeps it
        cell.used = true;
        cell.slot.rgb = uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    }
    for (size_t i = 0; i < registers && at + 2 <= size; ++i, at += 2) {
        Cell& cell = cells[data[at]];
        cell.used = true;
        // A register replaces a true colour given for the same cell, and of two registers for one
        // cell the later wins.
        cell.slot.reg = data[at + 1];
    }
    range->slots.clear();
    // Cells in the range that no entry named are left out, so there may be fewer slots than high -
    // low + 1.
    for (int32_t c = range->low; c <= range->high; ++c)
        if (cells[size_t(c)].used) range->slots.push_back(cells[size_t(c)].slot);
    return true;
}

void judgeRange(ColourRange* range, int32_t paletteSize) {
    // With 32 colours, registers 32 and up go. They are erased for good, so judging again with a
    // larger palette needs a freshly decoded range.
    range->slots.erase(std::remove_if(range->slots.begin(), range->slots.end(),
                                      [&](const RangeSlot& s) { return s.reg >= paletteSize; }),
                       range->slots.end());
    range->active = false;
    range->stepsPerSecond = 0;
    range->intervalTicks = 0;
    double ticks = 0;
    if (range->kind == ColourRange::Kind::Ccrt) {
        if (range->microseconds > 0) {
            range->stepsPerSecond = 1e6 / double(range->microseconds);
            ticks = double(range->microseconds) * TICKS_PER_SECOND / 1e6;
        }
    } else if (range->rate > 0) {
        // Rate 8192 gives 30 steps a second and an interval of 2 ticks.
        range->stepsPerSecond = double(range->rate) * TICKS_PER_SECOND / RATE_ONE_STEP_PER_TICK;
        ticks = double(RATE_ONE_STEP_PER_TICK) / range->rate;
    }
    const char* const unit = range->kind == ColourRange::Kind::Drng ? "cell" : "register";
    // The first reason that applies is the one reported. Missing, zero and negative timings leave
    // `ticks` at 0 and would pass the test for slowness, so they are caught by their own branches
    // before it.
    if (!range->flaggedActive)
        range->inactiveReason =
            range->kind == ColourRange::Kind::Ccrt ? "no direction" : "not marked active";
    else if (range->kind == ColourRange::Kind::Ccrt && range->microseconds < 0)
        range->inactiveReason = "a negative time between steps";
    else if (range->kind == ColourRange::Kind::Ccrt && range->microseconds == 0)
        range->inactiveReason = "no time between steps";
    else if (range->kind != ColourRange::Kind::Ccrt && range->rate == 0)
        range->inactiveReason = "rate 0";
    else if (range->kind != ColourRange::Kind::Ccrt && range->rate < 0)
        range->inactiveReason = "a negative rate";
    else if (range->low > range->high)
        range->inactiveReason = std::string("its first ") + unit + " after its last";
    else if (range->low == range->high) range->inactiveReason = std::string("a single ") + unit;
    else if (ticks > MAX_INTERVAL_TICKS + 0.5)
        range->inactiveReason = "slower than one step in 655 s";
    else if (range->slots.size() < 2)
        range->inactiveReason = range->kind == ColourRange::Kind::Drng
                                    ? "fewer than two cells with a colour in the palette"
                                    : "fewer than two of its registers in the palette";
    else range->active = true;
    if (range->active) {
        range->inactiveReason.clear();
        // Rounds to the nearest tick, and the extra 0.5 in the slowness test matches this. The
        // floor of 1 covers very short times: a CCRT step of 1000 microseconds is 0.06 ticks and
        // would round to 0. stepsPerSecond keeps the unrounded speed.
        range->intervalTicks = std::max<int32_t>(1, int32_t(ticks + 0.5));
    }
}

const char* rangeKindName(ColourRange::Kind kind) {
    switch (kind) {
        case ColourRange::Kind::Crng:
            return "CRNG";
        case ColourRange::Kind::Drng:
            return "DRNG";
        case ColourRange::Kind::Ccrt:
            return "CCRT";
    }
    return "";
}

// A sample result is "registers 32 to 47, 30.00 steps/s, forward (CRNG)"; whether the range is
// active is not told.
std::string describeRange(const ColourRange& range) {
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.2f", range.stepsPerSecond);
    const std::string unit = range.kind == ColourRange::Kind::Drng ? "cells " : "registers ";
    return unit + std::to_string(range.low) + " to " + std::to_string(range.high) + ", " + speed +
           " steps/s, " + (range.reverse ? "reverse" : "forward") + " (" +
           rangeKindName(range.kind) + ")";
}

}  // namespace host
