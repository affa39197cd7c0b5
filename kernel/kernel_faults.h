// Fault injection and resource accounting of our stand-in kernel, for tests. The module knows
// nothing of this: it just calls the kernel, and a test decides which call fails.
//
// Faults come at two levels: a kernel call (KERNEL_OP_*) fails as a whole, before the kernel
// does anything; or a call that the kernel makes to the operating system below its buffers
// (KERNEL_OS_*) fails as a failing device would (EIO), and the kernel meets it where its own
// buffering puts that call, which may be inside a later kernel call of another kind.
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

// The operating system's calls below the kernel's buffers, as the kernel makes them: reads and
// writes count each system call (a transfer the system cuts short and the kernel continues is
// two), a seek each descriptor move, a length each look-up of a file's length, a truncate each
// change of a file's length.
enum KernelOsOp : int32_t {
    KERNEL_OS_READ = 0,
    KERNEL_OS_WRITE,
    KERNEL_OS_SEEK,
    KERNEL_OS_LENGTH,
    KERNEL_OS_TRUNCATE,
    KERNEL_OS_OP_COUNT
};

struct KernelCounters {
    int64_t calls[KERNEL_OP_COUNT];  // calls made since the last reset, per operation
    int64_t liveAllocations;         // kernelAlloc minus kernelFree
    int64_t liveFiles;               // kernelOpen successes minus kernelClose
    int64_t livePalettes;            // palettes made minus released
    int64_t changeOrderCalls;        // kernelChangeOrder calls since the last reset
};

extern "C" {
// Clears the plan and the call counts (live counts are kept), at both levels.
KERNEL_API void kernelFaultReset();
// Makes the n-th call (1-based, counted from the last reset) of an operation fail.
KERNEL_API void kernelFaultArm(KernelOp op, int64_t nth, KernelFault kind);
// Fault every call of an operation from the n-th on (for "disk full" style tests).
KERNEL_API void kernelFaultArmFrom(KernelOp op, int64_t nth, KernelFault kind);
KERNEL_API KernelCounters kernelCountersGet();
// Whether an armed fault has fired since the last reset.
KERNEL_API int32_t kernelFaultFired();

// Until the next reset, every allocation of more than `largest` bytes fails (counted, and
// reported by kernelFaultFired), as in a host whose memory has no larger block left.
KERNEL_API void kernelFaultLimitAlloc(uint32_t largest);

// The same below the kernel's buffers: the n-th operating-system call of `op` (1-based, counted
// from the last kernelFaultReset) fails, or, with ...From, every call of it from the n-th on.
KERNEL_API void kernelOsFaultArm(KernelOsOp op, int64_t nth);
KERNEL_API void kernelOsFaultArmFrom(KernelOsOp op, int64_t nth);
// Operating-system calls of `op` since the last reset.
KERNEL_API int64_t kernelOsCallsGet(KernelOsOp op);
// Whether an armed operating-system fault has fired since the last reset.
KERNEL_API int32_t kernelOsFaultFired();
}
