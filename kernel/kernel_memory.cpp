// Memory services of the stand-in kernel.
#include <cstdlib>
#include <cstring>

#include "kernel/fault_plan.h"

using kernel_detail::Outcome;

extern "C" {

KERNEL_API void* FLT_CALL kernelAlloc(uint32_t size) {
    if (kernel_detail::nextCall(KERNEL_OP_ALLOC) != Outcome::Proceed) return nullptr;
    if (kernel_detail::refusesAllocation(size)) return nullptr;
    // Every allocation, also one of 0 bytes, gets its own block, so kernelFree always pairs.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) return nullptr;
    kernel_detail::noteAllocation(+1);
    // New blocks hold a fixed non-zero pattern, as a debugging heap does: a byte the module
    // hands on without having written it then shows the same way on every platform. A build
    // that stands for a host's release heap (the benchmark driver's) leaves blocks as they come.
#if !defined(ILBM_KERNEL_UNFILLED_BLOCKS)
    std::memset(memory, 0xA5, size);
#endif
    return memory;
}

KERNEL_API void FLT_CALL kernelFree(void* memory) {
    if (memory == nullptr) return;
    kernel_detail::noteAllocation(-1);
    std::free(memory);
}
}
