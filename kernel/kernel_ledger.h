// The kernel's books of what is in use (allocations, open files, palettes), taken when a ledger
// is made and compared with the books later: a balance that differs means that whatever ran in
// between left something of the kernel's behind. The tool checks every call with one, the tests
// every test case and the fuzz targets every input. Books are kept per thread.
#pragma once
#include <cstdint>
#include <string>

#include "kernel/kernel_faults.h"

class KernelLedger {
public:
    KernelLedger() : before_(kernelCountersGet()) {}

    // The books when the ledger was made.
    const KernelCounters& before() const { return before_; }
    // Calls of an operation since the ledger was made (fault plan resets aside).
    int64_t calls(KernelOp op) const { return kernelCountersGet().calls[op] - before_.calls[op]; }

    // Empty when the books balance, else what is left, as "2 kernel allocations, 1 open files".
    // Palettes are counted only when `palettes` is set (a caller that still holds palettes
    // handed to it leaves them out).
    std::string unbalanced(bool palettes = true) const {
        const KernelCounters now = kernelCountersGet();
        std::string what;
        const auto note = [&what](int64_t difference, const char* name) {
            if (difference == 0) return;
            if (!what.empty()) what += ", ";
            what += std::to_string(difference) + " " + name;
        };
        note(now.liveAllocations - before_.liveAllocations, "kernel allocations");
        note(now.liveFiles - before_.liveFiles, "open files");
        if (palettes) note(now.livePalettes - before_.livePalettes, "palettes");
        return what;
    }

private:
    KernelCounters before_;
};
