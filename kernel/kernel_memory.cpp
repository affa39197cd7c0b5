// Memory services of the stand-in kernel.
#include <cstdlib>

#include "kernel/fault_plan.h"

using kernel_detail::Outcome;

extern "C" {

KERNEL_API void* FLT_CALL kernelAlloc(uint32_t size) {
    if (kernel_detail::nextCall(KERNEL_OP_ALLOC) != Outcome::Proceed) return nullptr;
    // Every allocation, also one of 0 bytes, gets its own block, so kernelFree always pairs.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory != nullptr) kernel_detail::noteAllocation(+1);
    return memory;
}

KERNEL_API void FLT_CALL kernelFree(void* memory) {
    if (memory == nullptr) return;
    kernel_detail::noteAllocation(-1);
    std::free(memory);
}
}
