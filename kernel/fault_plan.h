// Internal to the stand-in kernel: the per-thread fault plan and resource counters behind
// kernel_faults.h.
#pragma once
#include "kernel/kernel_faults.h"

namespace kernel_detail {

enum class Outcome { Proceed, Fail, Short, NoSpace };

// Counts a call of `op` and tells whether it should go through, fail or come up short.
Outcome nextCall(KernelOp op);

void noteAllocation(int delta);
void noteFile(int delta);
void notePalette(int delta);
void noteChangeOrder();
// Whether an allocation of `size` bytes is beyond the plan's largest (kernelFaultLimitAlloc).
bool refusesAllocation(uint32_t size);
// A NoSpace write that refused bytes.
void noteRefused();

// Counts an operating-system call of `op` and tells whether it is to fail.
bool osCallFails(KernelOsOp op);

}  // namespace kernel_detail
