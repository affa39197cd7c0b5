// Palette services of the stand-in kernel: a handle table of colour arrays. Handles are
// small positive numbers, so they fit the 32-bit palette field on every target.
#include <mutex>
#include <vector>

#include "kernel/fault_plan.h"

namespace {

struct PaletteTable {
    std::mutex lock;
    std::vector<std::vector<KernelColor>> slots;  // handle h is slots[h - 1]
    std::vector<KernelPalette> freeHandles;
    std::vector<bool> inUse;
};

PaletteTable& table() {
    static PaletteTable instance;
    return instance;
}

KernelPalette store(std::vector<KernelColor> colors) {
    PaletteTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    KernelPalette handle;
    if (!t.freeHandles.empty()) {
        handle = t.freeHandles.back();
        t.freeHandles.pop_back();
        t.slots[handle - 1] = std::move(colors);
    } else {
        t.slots.push_back(std::move(colors));
        t.inUse.push_back(false);
        handle = static_cast<KernelPalette>(t.slots.size());
    }
    t.inUse[handle - 1] = true;
    kernel_detail::notePalette(+1);
    return handle;
}

}  // namespace

extern "C" {

// A grey ramp from black to white over 2^bits entries.
KERNEL_API KernelPalette FLT_CALL kernelDefaultPalette(int32_t bits) {
    if (bits < 0 || bits > 8) return 0;
    const int count = 1 << bits;
    std::vector<KernelColor> colors(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto grey = static_cast<uint8_t>(count == 1 ? 0 : i * 255 / (count - 1));
        colors[static_cast<size_t>(i)] = KernelColor{grey, grey, grey, 0};
    }
    return store(std::move(colors));
}

KERNEL_API KernelPalette FLT_CALL kernelCreatePalette(const KernelColor* entries, int32_t count) {
    if (count < 0 || (count > 0 && entries == nullptr)) return 0;
    return store(std::vector<KernelColor>(entries, entries + count));
}

KERNEL_API int32_t FLT_CALL kernelGetPaletteEntries(KernelPalette palette, int32_t first,
                                                    int32_t count, KernelColor* entries) {
    PaletteTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (palette == 0 || palette > t.slots.size() || !t.inUse[palette - 1]) return -1;
    const std::vector<KernelColor>& colors = t.slots[palette - 1];
    if (first < 0 || count < 0 || entries == nullptr) return -1;
    int32_t copied = 0;
    for (; copied < count && static_cast<size_t>(first) + copied < colors.size(); ++copied)
        entries[copied] = colors[static_cast<size_t>(first) + copied];
    return copied;
}

KERNEL_API void FLT_CALL kernelReleasePalette(KernelPalette palette) {
    PaletteTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (palette == 0 || palette > t.slots.size() || !t.inUse[palette - 1]) return;
    t.inUse[palette - 1] = false;
    t.slots[palette - 1].clear();
    t.freeHandles.push_back(palette);
    kernel_detail::notePalette(-1);
}

KERNEL_API int32_t FLT_CALL kernelPaletteSize(KernelPalette palette) {
    PaletteTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (palette == 0 || palette > t.slots.size() || !t.inUse[palette - 1]) return 0;
    return static_cast<int32_t>(t.slots[palette - 1].size());
}
}
