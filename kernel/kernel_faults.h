// Fault injection and resource accounting of our stand-in kernel, for tests. The module knows
// nothing of this: it just calls the kernel, and a test decides which call fails.
//
// The plan and the counters are per thread, so tests on different threads do not disturb
// each other.
#pragma once
#include <cstdint>

#include "kernel/kernel_api.h"

enum KernelOp : int32_t {
    KERNEL_OP_ALLOC = 0,
    KERNEL_OP_OPEN,
    KERNEL_OP_READ,
    KERNEL_OP_WRITE,
    KERNEL_OP_SEEK,
    KERNEL_OP_COUNT
};

enum KernelFault : int32_t {
    KERNEL_FAULT_FAIL = 0,   // the call fails (null, -1)
    KERNEL_FAULT_SHORT = 1,  // read/write: moves half the bytes asked for (at least one fewer)
    // write: the disk is full. Bytes that would lengthen the file are not written: the write
    // comes up short at the end of the file, or fails when no byte fits. Bytes within the file
    // are overwritten and the 0-byte write sets the end of the file as usual. Any other
    // operation fails as with KERNEL_FAULT_FAIL. kernelFaultFired tells whether a byte was
    // refused.
    KERNEL_FAULT_NO_SPACE = 2,
};

struct KernelCounters {
    int64_t calls[KERNEL_OP_COUNT];  // calls made since the last reset, per operation
    int64_t liveAllocations;         // kernelAlloc minus kernelFree
    int64_t liveFiles;               // kernelOpen successes minus kernelClose
    int64_t livePalettes;            // palettes made minus released
    int64_t changeOrderCalls;        // kernelChangeOrder calls since the last reset
};

extern "C" {
// Clears the plan and the call counts (live counts are kept).
KERNEL_API void kernelFaultReset();
// Makes the n-th call (1-based, counted from the last reset) of an operation fail.
KERNEL_API void kernelFaultArm(KernelOp op, int64_t nth, KernelFault kind);
// Fault every call of an operation from the n-th on (for "disk full" style tests).
KERNEL_API void kernelFaultArmFrom(KernelOp op, int64_t nth, KernelFault kind);
KERNEL_API KernelCounters kernelCountersGet();
// Whether an armed fault has fired since the last reset.
KERNEL_API int32_t kernelFaultFired();
}
