// A file of a test's or a fuzz input's own, on a fresh path, removed when the object goes. The
// kernel works on files, so routines under test read and write one of these; a test that drives
// writer routines directly opens it with the kernel and looks at the bytes they produced.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/kernel_api.h"

class ScratchFile {
public:
    using Bytes = std::vector<uint8_t>;

    // The test scratch folder (ILBM_TEST_TMP), or memory (/dev/shm) where the system has it,
    // for the many short-lived files of a fuzz run.
    enum Where { IN_TEST_FOLDER, IN_MEMORY };

    explicit ScratchFile(const std::string& stem, Where where = IN_TEST_FOLDER);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }
    const char* name() const { return path_.c_str(); }
    // Replaces what the file holds; false when it cannot be written.
    bool write(const Bytes& bytes) const;
    Bytes read() const;
    bool exists() const;

    // Creates the file empty and opens it with the kernel for reading and writing.
    KernelFile open();
    KernelFile handle() const { return file_; }
    void close();
    // Closes the kernel handle and returns everything in the file.
    Bytes bytes();

private:
    std::string path_;
    KernelFile file_ = -1;
};
