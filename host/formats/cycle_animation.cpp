/*
 * Plays colour ranges forward in ticks and records the palette each time it changes. animateCycles
 * builds a Ring for each range it can play, jumps from one step tick to the next and turns the
 * rings due there. They share one working palette, so ranges that overlap affect each other. It
 * ends when palette and rings are back at their start, or at the frame or tick limit, which sets
 * cut.
 */
#include "host/formats/cycle_animation.h"

#include <cstring>

namespace host {

namespace {

// Compares raw bytes, so the fourth byte of a colour counts too. Empty vectors are settled before
// memcmp, as their data() may be null.
bool samePalette(const std::vector<KernelColor>& a, const std::vector<KernelColor>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(KernelColor)) == 0);
}

KernelColor colourOf(uint32_t rgb) {
    return {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0};
}

// One range's ring as it turns: the colours of its slots of their own, the registers stay in
// the palette.
struct Ring {
    const ColourRange* range;
    std::vector<KernelColor> own;  // per slot; used where the slot has no register
    std::vector<KernelColor> initialOwn;

    void step(std::vector<KernelColor>* palette) {
        const std::vector<RangeSlot>& slots = range->slots;
        // All colours are read before one is written; otherwise slot 1 of a forward ring would
        // take the colour slot 0 has just received.
        std::vector<KernelColor> values(slots.size());
        for (size_t i = 0; i < slots.size(); ++i)
            values[i] = slots[i].reg >= 0 ? (*palette)[size_t(slots[i].reg)] : own[i];
        const size_t n = slots.size();
        for (size_t i = 0; i < n; ++i) {
            // Forward: slot i takes the colour of slot i - 1; reverse: of slot i + 1.
            const KernelColor& value =
                range->reverse ? values[(i + 1) % n] : values[(i + n - 1) % n];
            if (slots[i].reg >= 0) (*palette)[size_t(slots[i].reg)] = value;
            else own[i] = value;
        }
    }
};

}  // namespace

CycleAnimation animateCycles(const std::vector<KernelColor>& palette,
                             const std::vector<ColourRange>& ranges, size_t maxFrames) {
    CycleAnimation animation;
    animation.frames.push_back({0, palette});
    std::vector<Ring> rings;
    for (const ColourRange& range : ranges) {
        // An interval of 0 would divide by zero below, and a ring of one slot has nothing to move.
        if (!range.active || range.intervalTicks < 1 || range.slots.size() < 2) continue;
        bool inPalette = true;
        for (const RangeSlot& slot : range.slots)
            inPalette = inPalette && slot.reg < int32_t(palette.size());
        if (!inPalette) continue;
        Ring ring{&range, {}, {}};
        for (const RangeSlot& slot : range.slots) ring.own.push_back(colourOf(slot.rgb));
        ring.initialOwn = ring.own;
        rings.push_back(std::move(ring));
    }
    if (rings.empty() || maxFrames < 1) return animation;

    std::vector<KernelColor> current = palette;
    int64_t tick = 0;
    while (true) {
        int64_t next = INT64_MAX;
        for (const Ring& ring : rings) {
            const int64_t interval = ring.range->intervalTicks;
            // The first multiple of the interval after tick: intervals 4 and 6 give stops at 4, 6,
            // 8 and 12.
            next = std::min(next, (tick / interval + 1) * interval);
        }
        if (next > MAX_CYCLE_TICKS) {
            animation.cut = true;
            animation.endTick = next;
            return animation;
        }
        tick = next;
        bool aligned = true;
        for (Ring& ring : rings) {
            const bool steps = tick % ring.range->intervalTicks == 0;
            if (steps) ring.step(&current);
            aligned = aligned && steps;
        }
        // The cycle can close only where every ring steps at once, since all intervals then begin
        // afresh as at tick 0; 4 and 6 first meet at 12. The slots' own colours must match as
        // well, as they come into the palette later.
        if (aligned && samePalette(current, palette)) {
            bool round = true;
            for (const Ring& ring : rings) round = round && samePalette(ring.own, ring.initialOwn);
            if (round) {
                animation.endTick = tick;
                return animation;
            }
        }
        if (samePalette(current, animation.frames.back().palette)) continue;
        // The tick of the frame that found no room becomes the end of the last one kept.
        if (animation.frames.size() == maxFrames) {
            animation.cut = true;
            animation.endTick = tick;
            return animation;
        }
        animation.frames.push_back({tick, current});
    }
}

}  // namespace host
