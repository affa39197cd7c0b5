// The module as a 32-bit host sees it: loaded at run time, entry points found by ordinal (on
// Windows), records handed over as raw bytes at the host's offsets, and the stack balanced
// across every export and callback.
#include <gtest/gtest.h>

#include "tests/support/kernel_guard.h"
#include "tests/win_host/abi_call.h"

#if FLT_HOST_ABI_32

namespace {

enum : uint16_t {
    ORDINAL_DLL_MAIN = 1,
    ORDINAL_INFO = 100,
    ORDINAL_LOAD = 101,
    ORDINAL_SAVE = 102,
    ORDINAL_DELETE_PAGE = 103,
};

struct Export {
    uint16_t ordinal;
    const char* name;
};
constexpr Export kExports[] = {{ORDINAL_DLL_MAIN, "DllMain"},
                               {ORDINAL_INFO, "fltInfo"},
                               {ORDINAL_LOAD, "fltLoad"},
                               {ORDINAL_SAVE, "fltSave"},
                               {ORDINAL_DELETE_PAGE, "fltDeletePage"}};

class HostAbi : public KernelGuardedTest {
protected:
    void SetUp() override {
        KernelGuardedTest::SetUp();
        ASSERT_TRUE(module_.loaded()) << "the module could not be loaded";
    }
    hostabi::Module module_;
};

TEST_F(HostAbi, EveryExportIsFoundByOrdinalAndByItsPlainName) {
    for (const Export& e : kExports) {
        const void* byOrdinal = module_.entry(e.ordinal, e.name);
        EXPECT_NE(byOrdinal, nullptr) << e.name;
        EXPECT_EQ(byOrdinal, module_.entryByName(e.name)) << e.name;
    }
#if defined(_WIN32)
    for (const uint16_t unused : {uint16_t(2), uint16_t(99), uint16_t(104)}) EXPECT_EQ(module_.entry(unused, ""), nullptr) << unused;
#endif
}

TEST_F(HostAbi, DllMainAnswersOneForEveryNotification) {
    const void* dllMain = module_.entry(ORDINAL_DLL_MAIN, "DllMain");
    ASSERT_NE(dllMain, nullptr);
    for (uint32_t reason : {0u, 1u, 2u, 3u}) {  // process/thread detach and attach
        const uint32_t arguments[] = {0x10000000u, reason, 0u};
        const hostabi::MeasuredCall call = hostabi::callMeasured(dllMain, arguments, 3);
        EXPECT_EQ(call.result, 1u) << "reason " << reason;
        EXPECT_EQ(call.bytesPoppedByCallee, hostabi::calleePoppedBytes(3)) << "reason " << reason;
    }
}

// The stack measurement itself tells a callee that removes its arguments from one that leaves
// them to the caller, so a convention mismatch in the module cannot pass unseen.
__attribute__((stdcall, noinline)) uint32_t addPopped(uint32_t a, uint32_t b) { return a + b; }
__attribute__((cdecl, noinline)) uint32_t addLeft(uint32_t a, uint32_t b) { return a + b; }

TEST(StackMeasure, TellsCalleeCleanupFromCallerCleanup) {
    const uint32_t arguments[] = {40, 2};
    const hostabi::MeasuredCall popped =
        hostabi::callMeasured(reinterpret_cast<const void*>(&addPopped), arguments, 2);
    const hostabi::MeasuredCall left =
        hostabi::callMeasured(reinterpret_cast<const void*>(&addLeft), arguments, 2);
    EXPECT_EQ(popped.result, 42u);
    EXPECT_EQ(popped.bytesPoppedByCallee, 8u);
    EXPECT_EQ(left.result, 42u);
    EXPECT_EQ(left.bytesPoppedByCallee, 0u);
}

}  // namespace

#else

TEST(HostAbi, NeedsThe32BitHostAbi) {
    GTEST_SKIP() << "the host's records and calling convention are 32-bit; this build is not";
}

#endif
