// Every way the stand-in kernel can fail one call, by name, for sweeps that fail each call of
// an operation in turn.
#pragma once
#include "kernel/kernel_faults.h"

namespace testfaults {

struct Fault {
    KernelOp op;
    KernelFault kind;
    const char* name;
};

inline constexpr Fault singleFaults[] = {
    {KERNEL_OP_ALLOC, KERNEL_FAULT_FAIL, "allocation"},
    {KERNEL_OP_OPEN, KERNEL_FAULT_FAIL, "open"},
    {KERNEL_OP_READ, KERNEL_FAULT_FAIL, "read"},
    {KERNEL_OP_READ, KERNEL_FAULT_SHORT, "short read"},
    {KERNEL_OP_WRITE, KERNEL_FAULT_FAIL, "write"},
    {KERNEL_OP_WRITE, KERNEL_FAULT_SHORT, "short write"},
    {KERNEL_OP_SEEK, KERNEL_FAULT_FAIL, "seek"},
};

}  // namespace testfaults
