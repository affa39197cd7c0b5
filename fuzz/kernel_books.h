// The kernel's books around one export call: allocations, open files and palettes must be back
// where they were, and the call's reads and seeks stay within a budget.
#pragma once
#include <cstdint>
#include <string>

#include "fuzz/findings.h"
#include "kernel/kernel_faults.h"
#include "kernel/kernel_ledger.h"

namespace fuzzing {

class KernelBooks {
public:
    // Palettes are compared only when the caller has released the ones handed to it.
    void check(Findings& findings, const std::string& what, bool palettes = true) const {
        const std::string left = ledger_.unbalanced(palettes);
        if (!left.empty()) findings.add(what + " left " + left + " behind");
    }
    int64_t calls(KernelOp op) const { return ledger_.calls(op); }

private:
    KernelLedger ledger_;
};

// Bounds the reads and seeks of one call. Beyond the cap every read and seek fails, so a loop
// that would run away ends, and going beyond it at all is a finding. A cap of 0 sets no bound
// (the fault sweep arms faults of its own).
class WorkBudget {
public:
    explicit WorkBudget(int64_t cap) : cap_(cap) {
        if (cap_ <= 0) return;
        const KernelCounters now = kernelCountersGet();
        kernelFaultArmFrom(KERNEL_OP_READ, now.calls[KERNEL_OP_READ] + cap_ + 1, KERNEL_FAULT_FAIL);
        kernelFaultArmFrom(KERNEL_OP_SEEK, now.calls[KERNEL_OP_SEEK] + cap_ + 1, KERNEL_FAULT_FAIL);
    }
    ~WorkBudget() {
        if (cap_ <= 0) return;
        kernelFaultArm(KERNEL_OP_READ, 0, KERNEL_FAULT_FAIL);
        kernelFaultArm(KERNEL_OP_SEEK, 0, KERNEL_FAULT_FAIL);
    }
    WorkBudget(const WorkBudget&) = delete;
    WorkBudget& operator=(const WorkBudget&) = delete;

    void check(Findings& findings, const std::string& what) const {
        if (cap_ <= 0) return;
        const int64_t reads = books_.calls(KERNEL_OP_READ), seeks = books_.calls(KERNEL_OP_SEEK);
        if (reads > cap_ || seeks > cap_)
            findings.add(what + ": " + std::to_string(reads) + " reads and " +
                         std::to_string(seeks) + " seeks, more than the bound of " +
                         std::to_string(cap_));
    }

private:
    KernelBooks books_;
    int64_t cap_;
};

}  // namespace fuzzing
