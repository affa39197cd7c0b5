// Palette services of the stand-in kernel: a handle table of colour arrays. Handles are
// small positive numbers, so they fit the 32-bit palette field on every target. The table and
// its colour arrays live on the C heap; a palette that cannot be stored is refused (handle 0).
#include <cstdlib>
#include <cstring>

#include "kernel/fault_plan.h"
#include "kernel/kernel_lock.h"

namespace {

struct PaletteSlot {
    KernelColor* colors;  // count entries (nullptr when count is 0)
    int32_t count;
    bool inUse;
};

struct PaletteTable {
    kernel_detail::KernelLock lock;
    PaletteSlot* slots = nullptr;  // handle h is slots[h - 1]
    uint32_t slotCount = 0;
    uint32_t slotCapacity = 0;
    KernelPalette* freeHandles = nullptr;  // released handles, the last released on top;
    uint32_t freeCount = 0;                // room for slotCapacity of them
};

// Constant-initialised: nothing to do when the kernel is loaded.
PaletteTable table;

PaletteSlot* slotOf(KernelPalette palette) {
    if (palette == 0 || palette > table.slotCount || !table.slots[palette - 1].inUse)
        return nullptr;
    return &table.slots[palette - 1];
}

// Room for one more slot (and its free-list entry). Called with the lock held.
bool reserveSlot() {
    if (table.slotCount < table.slotCapacity) return true;
    const uint32_t capacity = table.slotCapacity == 0 ? 16 : 2 * table.slotCapacity;
    auto* slots =
        static_cast<PaletteSlot*>(std::realloc(table.slots, capacity * sizeof(PaletteSlot)));
    if (slots == nullptr) return false;
    table.slots = slots;
    auto* freeHandles = static_cast<KernelPalette*>(
        std::realloc(table.freeHandles, capacity * sizeof(KernelPalette)));
    if (freeHandles == nullptr) return false;
    table.freeHandles = freeHandles;
    table.slotCapacity = capacity;
    return true;
}

// Takes over `colors` (malloc'ed, `count` entries); frees them when the palette cannot be
// stored.
KernelPalette store(KernelColor* colors, int32_t count) {
    if (count > 0 && colors == nullptr) return 0;
    kernel_detail::KernelLockHold hold(table.lock);
    KernelPalette handle;
    if (table.freeCount > 0) {
        handle = table.freeHandles[--table.freeCount];
    } else {
        if (!reserveSlot()) {
            std::free(colors);
            return 0;
        }
        handle = ++table.slotCount;
    }
    table.slots[handle - 1] = PaletteSlot{colors, count, true};
    kernel_detail::notePalette(+1);
    return handle;
}

KernelColor* newColors(int32_t count) {
    return count == 0 ? nullptr
                      : static_cast<KernelColor*>(std::malloc(size_t(count) * sizeof(KernelColor)));
}

}  // namespace

extern "C" {

// A grey ramp from black to white over 2^bits entries.
KERNEL_API KernelPalette FLT_CALL kernelDefaultPalette(int32_t bits) {
    if (bits < 0 || bits > 8) return 0;
    const int32_t count = 1 << bits;
    KernelColor* colors = newColors(count);
    if (colors == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto grey = static_cast<uint8_t>(count == 1 ? 0 : i * 255 / (count - 1));
        colors[i] = KernelColor{grey, grey, grey, 0};
    }
    return store(colors, count);
}

KERNEL_API KernelPalette FLT_CALL kernelCreatePalette(const KernelColor* entries, int32_t count) {
    if (count < 0 || (count > 0 && entries == nullptr)) return 0;
    KernelColor* colors = newColors(count);
    if (count > 0 && colors == nullptr) return 0;
    if (count > 0) std::memcpy(colors, entries, size_t(count) * sizeof(KernelColor));
    return store(colors, count);
}

KERNEL_API int32_t FLT_CALL kernelGetPaletteEntries(KernelPalette palette, int32_t first,
                                                    int32_t count, KernelColor* entries) {
    kernel_detail::KernelLockHold hold(table.lock);
    const PaletteSlot* slot = slotOf(palette);
    if (slot == nullptr) return -1;
    if (first < 0 || count < 0 || entries == nullptr) return -1;
    int32_t copied = 0;
    for (; copied < count && int64_t(first) + copied < slot->count; ++copied)
        entries[copied] = slot->colors[first + copied];
    return copied;
}

KERNEL_API void FLT_CALL kernelReleasePalette(KernelPalette palette) {
    kernel_detail::KernelLockHold hold(table.lock);
    PaletteSlot* slot = slotOf(palette);
    if (slot == nullptr) return;
    std::free(slot->colors);
    *slot = PaletteSlot{nullptr, 0, false};
    table.freeHandles[table.freeCount++] = palette;
    kernel_detail::notePalette(-1);
}

KERNEL_API int32_t FLT_CALL kernelPaletteSize(KernelPalette palette) {
    kernel_detail::KernelLockHold hold(table.lock);
    const PaletteSlot* slot = slotOf(palette);
    return slot == nullptr ? 0 : slot->count;
}
}
