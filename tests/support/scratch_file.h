// A kernel file on a fresh temporary path, for tests that drive writer routines directly and
// then look at the bytes they produced.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/kernel_api.h"
#include "tests/support/test_files.h"

class ScratchFile {
public:
    explicit ScratchFile(const std::string& stem)
        : path_(testfiles::tempPath(stem)),
          file_(kernelOpen(path_.c_str(), KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE |
                                              KERNEL_OPEN_CREATE | KERNEL_OPEN_TRUNCATE,
                           KERNEL_PERMIT_WRITE)) {}
    ~ScratchFile() { close(); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    KernelFile handle() const { return file_; }
    const std::string& path() const { return path_; }
    void close() {
        if (file_ >= 0) kernelClose(file_);
        file_ = -1;
    }
    // Closes the file and returns everything in it.
    std::vector<uint8_t> bytes() {
        close();
        return testfiles::readFile(path_);
    }

private:
    std::string path_;
    KernelFile file_;
};
