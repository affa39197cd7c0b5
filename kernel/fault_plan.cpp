#include "kernel/fault_plan.h"

#include <cstring>

namespace {

struct FaultPlan {
    int64_t nth[KERNEL_OP_COUNT] = {};  // 0 = not armed
    bool fromOn[KERNEL_OP_COUNT] = {};
    KernelFault kind[KERNEL_OP_COUNT] = {};
    bool fired = false;
    KernelCounters counters = {};
    uint32_t largestAllocation = 0;  // 0 = no limit
    // The same for the operating system's calls.
    int64_t osNth[KERNEL_OS_OP_COUNT] = {};
    bool osFromOn[KERNEL_OS_OP_COUNT] = {};
    int64_t osCalls[KERNEL_OS_OP_COUNT] = {};
    bool osFired = false;
};

thread_local FaultPlan plan;

}  // namespace

namespace kernel_detail {

Outcome nextCall(KernelOp op) {
    const int64_t call = ++plan.counters.calls[op];
    const int64_t armed = plan.nth[op];
    if (armed == 0) return Outcome::Proceed;
    if (call == armed || (plan.fromOn[op] && call > armed)) {
        if (plan.kind[op] == KERNEL_FAULT_NO_SPACE && op == KERNEL_OP_WRITE)
            return Outcome::NoSpace;
        plan.fired = true;
        return plan.kind[op] == KERNEL_FAULT_SHORT ? Outcome::Short : Outcome::Fail;
    }
    return Outcome::Proceed;
}

void noteAllocation(int delta) { plan.counters.liveAllocations += delta; }
void noteFile(int delta) { plan.counters.liveFiles += delta; }
void notePalette(int delta) { plan.counters.livePalettes += delta; }
void noteChangeOrder() { ++plan.counters.changeOrderCalls; }
void noteRefused() { plan.fired = true; }

bool refusesAllocation(uint32_t size) {
    if (plan.largestAllocation == 0 || size <= plan.largestAllocation) return false;
    plan.fired = true;
    return true;
}

bool osCallFails(KernelOsOp op) {
    const int64_t call = ++plan.osCalls[op];
    const int64_t armed = plan.osNth[op];
    if (armed == 0 || call < armed || (call > armed && !plan.osFromOn[op])) return false;
    plan.osFired = true;
    return true;
}

}  // namespace kernel_detail

extern "C" {

KERNEL_API void kernelFaultReset() {
    const KernelCounters kept = plan.counters;
    plan = FaultPlan{};
    plan.counters.liveAllocations = kept.liveAllocations;
    plan.counters.liveFiles = kept.liveFiles;
    plan.counters.livePalettes = kept.livePalettes;
}

KERNEL_API void kernelFaultArm(KernelOp op, int64_t nth, KernelFault kind) {
    plan.nth[op] = nth;
    plan.fromOn[op] = false;
    plan.kind[op] = kind;
}

KERNEL_API void kernelFaultArmFrom(KernelOp op, int64_t nth, KernelFault kind) {
    plan.nth[op] = nth;
    plan.fromOn[op] = true;
    plan.kind[op] = kind;
}

KERNEL_API void kernelFaultLimitAlloc(uint32_t largest) { plan.largestAllocation = largest; }

KERNEL_API KernelCounters kernelCountersGet() { return plan.counters; }

KERNEL_API int32_t kernelFaultFired() { return plan.fired ? 1 : 0; }

KERNEL_API void kernelOsFaultArm(KernelOsOp op, int64_t nth) {
    plan.osNth[op] = nth;
    plan.osFromOn[op] = false;
}

KERNEL_API void kernelOsFaultArmFrom(KernelOsOp op, int64_t nth) {
    plan.osNth[op] = nth;
    plan.osFromOn[op] = true;
}

KERNEL_API int64_t kernelOsCallsGet(KernelOsOp op) { return plan.osCalls[op]; }

KERNEL_API int32_t kernelOsFaultFired() { return plan.osFired ? 1 : 0; }
}
