// File services of the stand-in kernel, on the operating system's own calls. A kernel handle
// is the operating system's file descriptor.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#if defined(_WIN32)
#include <io.h>
#define OS_OPEN _open
#define OS_CLOSE _close
#define OS_READ _read
#define OS_WRITE _write
#define OS_LSEEK _lseeki64
#define OS_BINARY _O_BINARY
#define OS_PERMIT_READ _S_IREAD
#define OS_PERMIT_WRITE _S_IWRITE
#else
#include <unistd.h>
#define OS_OPEN ::open
#define OS_CLOSE ::close
#define OS_READ ::read
#define OS_WRITE ::write
#define OS_LSEEK ::lseek
#define OS_BINARY 0
#endif

#include "kernel/fault_plan.h"

using kernel_detail::Outcome;

namespace {

int osFlags(int32_t flags) {
    int os = (flags & KERNEL_OPEN_READ_WRITE) ? O_RDWR : O_RDONLY;
    if (flags & KERNEL_OPEN_CREATE) os |= O_CREAT;
    if (flags & KERNEL_OPEN_TRUNCATE) os |= O_TRUNC;
    if (flags & KERNEL_OPEN_BINARY) os |= OS_BINARY;
#if !defined(_WIN32)
    os |= O_CLOEXEC;
#endif
    return os;
}

// The permission has the meaning it has for the C runtime of the host's platform: "write"
// makes a created file readable and writable, "read" alone makes it read-only.
int osPermission(int32_t permission) {
#if defined(_WIN32)
    int mode = 0;
    if (permission & KERNEL_PERMIT_READ) mode |= OS_PERMIT_READ;
    if (permission & KERNEL_PERMIT_WRITE) mode |= OS_PERMIT_WRITE;
    return mode == 0 ? OS_PERMIT_READ | OS_PERMIT_WRITE : mode;
#else
    if (permission & KERNEL_PERMIT_WRITE) return 0666;  // the umask applies
    return 0444;
#endif
}

int64_t osSeek(int fd, int64_t offset, int whence) {
    return static_cast<int64_t>(OS_LSEEK(fd, offset, whence));
}

// Sets the end of the file at the current position.
bool truncateHere(int fd) {
    const int64_t here = osSeek(fd, 0, SEEK_CUR);
    if (here < 0) return false;
#if defined(_WIN32)
    return _chsize_s(fd, here) == 0;
#else
    return ::ftruncate(fd, static_cast<off_t>(here)) == 0;
#endif
}

// Reads until `count` bytes or the end of the file; retries interrupted and partial reads.
int32_t readFully(int fd, uint8_t* buffer, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        const auto got = OS_READ(fd, buffer + done, static_cast<unsigned>(count - done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (got == 0) break;
        done += static_cast<int32_t>(got);
    }
    return done;
}

int32_t writeFully(int fd, const uint8_t* buffer, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        const auto put = OS_WRITE(fd, buffer + done, static_cast<unsigned>(count - done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (put == 0) break;
        done += static_cast<int32_t>(put);
    }
    return done;
}

}  // namespace

extern "C" {

KERNEL_API KernelFile FLT_CALL kernelOpen(const char* name, int32_t flags, int32_t permission) {
    if (kernel_detail::nextCall(KERNEL_OP_OPEN) != Outcome::Proceed) return -1;
    if (name == nullptr) return -1;
    int fd;
    do {
        fd = OS_OPEN(name, osFlags(flags), osPermission(permission));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    kernel_detail::noteFile(+1);
    return fd;
}

KERNEL_API int32_t FLT_CALL kernelClose(KernelFile file) {
    if (file < 0) return -1;
    if (OS_CLOSE(file) != 0) return -1;
    kernel_detail::noteFile(-1);
    return 0;
}

KERNEL_API int32_t FLT_CALL kernelRead(KernelFile file, void* buffer, int32_t count) {
    const Outcome outcome = kernel_detail::nextCall(KERNEL_OP_READ);
    if (outcome == Outcome::Fail || file < 0 || count < 0 || (count > 0 && buffer == nullptr))
        return -1;
    if (outcome == Outcome::Short) count /= 2;
    return readFully(file, static_cast<uint8_t*>(buffer), count);
}

KERNEL_API int32_t FLT_CALL kernelWrite(KernelFile file, const void* buffer, int32_t count) {
    const Outcome outcome = kernel_detail::nextCall(KERNEL_OP_WRITE);
    if (outcome == Outcome::Fail || file < 0 || count < 0 || (count > 0 && buffer == nullptr))
        return -1;
    if (count == 0) return truncateHere(file) ? 0 : -1;
    if (outcome == Outcome::Short) count /= 2;
    return writeFully(file, static_cast<const uint8_t*>(buffer), count);
}

KERNEL_API int32_t FLT_CALL kernelSeek(KernelFile file, int32_t offset, int32_t origin) {
    if (kernel_detail::nextCall(KERNEL_OP_SEEK) != Outcome::Proceed) return -1;
    if (file < 0) return -1;
    int whence;
    switch (origin) {
        case KERNEL_SEEK_SET: whence = SEEK_SET; break;
        case KERNEL_SEEK_CUR: whence = SEEK_CUR; break;
        case KERNEL_SEEK_END: whence = SEEK_END; break;
        default: return -1;
    }
    // One system call for the usual moves: the position before the move is only needed to undo
    // a move beyond 32 bits, and only a move from the end cannot work it out afterwards (a move
    // from the start never goes that far).
    const int64_t endBefore = origin == KERNEL_SEEK_END ? osSeek(file, 0, SEEK_CUR) : 0;
    const int64_t position = osSeek(file, offset, whence);
    if (position < 0) return -1;
    if (position > INT32_MAX) {
        // Positions are 32-bit: refuse the move and stay where we were.
        osSeek(file, origin == KERNEL_SEEK_END ? endBefore : position - offset, SEEK_SET);
        return -1;
    }
    return static_cast<int32_t>(position);
}
}
