// The kernel's open flags as the module uses them: read-only, update, create and truncate,
// and binary mode, in which every byte reaches the file and comes back unchanged.
#include <gtest/gtest.h>

#include "kernel/kernel_api.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::Bytes;

// Line ends and the byte that ends a file in text mode: binary mode must keep them all.
const Bytes kOriginal = {'a', 'b', '\r', '\n', 0x1A, '\n'};

class KernelFileModes : public KernelGuardedTest {};

TEST_F(KernelFileModes, FlagsOpenExistingFilesAsTheySay) {
    struct Case {
        int32_t flags;
        bool writable;
        Bytes after;  // the file after writing "Z" at its start (when writable)
    };
    const Case cases[] = {
        {0x8000, false, kOriginal},
        {0x8002, true, {'Z', 'b', '\r', '\n', 0x1A, '\n'}},
        {0x8102, true, {'Z', 'b', '\r', '\n', 0x1A, '\n'}},
        {0x8302, true, {'Z'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string path = testfiles::tempPath("modes.bin");
        testfiles::writeFile(path, kOriginal);
        const KernelFile file = kernelOpen(path.c_str(), c.flags, KERNEL_PERMIT_WRITE);
        ASSERT_GE(file, 0);
        EXPECT_EQ(kernelWrite(file, "Z", 1), c.writable ? 1 : -1);
        kernelClose(file);
        EXPECT_EQ(testfiles::readFile(path), c.after);
        testfiles::removeFile(path);
    }
}

TEST_F(KernelFileModes, BinaryModeMovesEveryByteUnchanged) {
    const std::string path = testfiles::tempPath("binary.bin");
    const KernelFile out = kernelOpen(path.c_str(), 0x8302, KERNEL_PERMIT_WRITE);
    ASSERT_GE(out, 0);
    EXPECT_EQ(kernelWrite(out, kOriginal.data(), int32_t(kOriginal.size())), 6);
    EXPECT_EQ(kernelSeek(out, 0, KERNEL_SEEK_END), 6);
    kernelClose(out);
    EXPECT_EQ(testfiles::readFile(path), kOriginal);

    const KernelFile in = kernelOpen(path.c_str(), 0x8000, KERNEL_PERMIT_READ);
    ASSERT_GE(in, 0);
    Bytes back(8, 0);
    EXPECT_EQ(kernelRead(in, back.data(), 8), 6);
    back.resize(6);
    EXPECT_EQ(back, kOriginal);
    kernelClose(in);
    testfiles::removeFile(path);
}

}  // namespace
