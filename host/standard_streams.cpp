#include "host/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

const char* const STANDARD_OUTPUT_NAME = "standard output";

namespace {

std::string systemError() { return std::strerror(errno); }

// An open, unnamed temporary file in $TMPDIR (or /tmp); -1 with errno set on failure.
int unnamedTemporaryFile() {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // A file system without O_TMPFILE: a named file, unlinked at once.
    std::string name = std::string(dir) + "/ilbm-stream-XXXXXX";
    fd = ::mkostemp(&name[0], O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool writeAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

// Copies from `from` to `to` until the end of `from`; false with errno set on failure.
bool copyStream(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!writeAll(to, buffer, size_t(got))) return false;
    }
}

}  // namespace

OutputSpool::~OutputSpool() {
    if (fd_ >= 0) ::close(fd_);
}

bool OutputSpool::open(std::string* error) {
    fd_ = unnamedTemporaryFile();
    if (fd_ < 0) {
        *error =
            std::string(STANDARD_OUTPUT_NAME) + ": cannot make a temporary file: " + systemError();
        return false;
    }
    path_ = procPath(fd_);
    return true;
}

bool OutputSpool::copyToStandardOutput(std::string* error) {
    std::fflush(stdout);
    if (::lseek(fd_, 0, SEEK_SET) != 0 || !copyStream(fd_, STDOUT_FILENO)) {
        *error = std::string(STANDARD_OUTPUT_NAME) + ": cannot write: " + systemError();
        return false;
    }
    return true;
}

}  // namespace host
