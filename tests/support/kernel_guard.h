// A test fixture that checks the kernel's books: every allocation freed and every file the
// module opened closed by the end of each test. Fault plans are cleared before and after.
#pragma once
#include <gtest/gtest.h>

#include "kernel/kernel_faults.h"
#include "kernel/kernel_ledger.h"

class KernelGuardedTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelFaultReset();
        ledger_ = KernelLedger();
        before_ = ledger_.before();
    }
    void TearDown() override {
        kernelFaultReset();
        EXPECT_EQ(ledger_.unbalanced(/*palettes=*/false), "")
            << "kernel allocations leaked or files left open";
    }
    KernelLedger ledger_;
    KernelCounters before_{};  // the books when the test began
};
