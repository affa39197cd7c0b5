// A test fixture that checks the kernel's books: every allocation freed and every file the
// module opened closed by the end of each test. Fault plans are cleared before and after.
#pragma once
#include <gtest/gtest.h>

#include "kernel/kernel_faults.h"

class KernelGuardedTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelFaultReset();
        before_ = kernelCountersGet();
    }
    void TearDown() override {
        kernelFaultReset();
        const KernelCounters after = kernelCountersGet();
        EXPECT_EQ(after.liveAllocations, before_.liveAllocations) << "kernel allocations leaked";
        EXPECT_EQ(after.liveFiles, before_.liveFiles) << "kernel files left open";
    }
    KernelCounters before_{};
};
