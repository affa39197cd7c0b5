#include "tests/support/scratch_file.h"

#include <cstdio>

#include "tests/support/test_files.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool memoryFolderUsable() {
#if defined(_WIN32)
    return false;
#else
    struct stat info;
    return stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK) == 0;
#endif
}

}  // namespace

ScratchFile::ScratchFile(const std::string& stem, Where where) {
    static const bool inMemory = memoryFolderUsable();
    path_ = where == IN_MEMORY && inMemory ? testfiles::tempPathIn("/dev/shm", "ilbm-" + stem)
                                           : testfiles::tempPath(stem);
}

ScratchFile::~ScratchFile() {
    close();
    testfiles::removeFile(path_);
}

bool ScratchFile::write(const Bytes& bytes) const { return testfiles::writeFile(path_, bytes); }

ScratchFile::Bytes ScratchFile::read() const { return testfiles::readFile(path_); }

bool ScratchFile::exists() const { return testfiles::fileExists(path_); }

KernelFile ScratchFile::open() {
    close();
    file_ = kernelOpen(
        path_.c_str(),
        KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE | KERNEL_OPEN_CREATE | KERNEL_OPEN_TRUNCATE,
        KERNEL_PERMIT_WRITE);
    return file_;
}

void ScratchFile::close() {
    if (file_ >= 0) kernelClose(file_);
    file_ = -1;
}

ScratchFile::Bytes ScratchFile::bytes() {
    close();
    return read();
}
