// File services of the stand-in kernel, on the C runtime's descriptor calls. A kernel handle is
// the runtime's file descriptor. On Windows these are the C runtime's _open family, in which
// the kernel's flag and permission bits have their native meaning; on POSIX systems they are
// mapped onto open(2).
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "kernel/fault_plan.h"

using kernel_detail::Outcome;

namespace {

#if defined(_WIN32)

using IoCount = unsigned int;  // the runtime's byte count type for _read and _write

int osFlags(int32_t flags) {
    int os = (flags & KERNEL_OPEN_READ_WRITE) ? _O_RDWR : _O_RDONLY;
    if (flags & KERNEL_OPEN_CREATE) os |= _O_CREAT;
    if (flags & KERNEL_OPEN_TRUNCATE) os |= _O_TRUNC;
    // Without the binary bit the runtime translates line ends, as the flag says.
    if (flags & KERNEL_OPEN_BINARY) os |= _O_BINARY;
    return os | _O_NOINHERIT;
}

// A file the runtime creates is always readable; "write" makes it writable too. A permission
// with neither bit still gives a file its owner can read and write.
int osPermission(int32_t permission) {
    int mode = 0;
    if (permission & KERNEL_PERMIT_READ) mode |= _S_IREAD;
    if (permission & KERNEL_PERMIT_WRITE) mode |= _S_IWRITE;
    return mode == 0 ? _S_IREAD | _S_IWRITE : mode;
}

int osOpen(const char* name, int32_t flags, int32_t permission) {
    return _open(name, osFlags(flags), osPermission(permission));
}
int osClose(int fd) { return _close(fd); }
int64_t osSeek(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }
int osRead(int fd, void* buffer, IoCount count) { return _read(fd, buffer, count); }
int osWrite(int fd, const void* buffer, IoCount count) { return _write(fd, buffer, count); }
bool osTruncate(int fd, int64_t length) { return _chsize_s(fd, length) == 0; }

#else

using IoCount = size_t;

int osFlags(int32_t flags) {
    int os = (flags & KERNEL_OPEN_READ_WRITE) ? O_RDWR : O_RDONLY;
    if (flags & KERNEL_OPEN_CREATE) os |= O_CREAT;
    if (flags & KERNEL_OPEN_TRUNCATE) os |= O_TRUNC;
    return os | O_CLOEXEC;  // POSIX files have no line-end translation to turn off
}

// As on the host's platform: "write" makes a created file readable and writable (the umask
// applies), "read" alone makes it read-only.
mode_t osPermission(int32_t permission) {
    return (permission & KERNEL_PERMIT_WRITE) ? 0666 : 0444;
}

int osOpen(const char* name, int32_t flags, int32_t permission) {
    return ::open(name, osFlags(flags), osPermission(permission));
}
int osClose(int fd) { return ::close(fd); }
int64_t osSeek(int fd, int64_t offset, int whence) {
    return static_cast<int64_t>(::lseek(fd, static_cast<off_t>(offset), whence));
}
ssize_t osRead(int fd, void* buffer, IoCount count) { return ::read(fd, buffer, count); }
ssize_t osWrite(int fd, const void* buffer, IoCount count) { return ::write(fd, buffer, count); }
bool osTruncate(int fd, int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)) == 0; }

#endif

// Sets the end of the file at the current position.
bool truncateHere(int fd) {
    const int64_t here = osSeek(fd, 0, SEEK_CUR);
    return here >= 0 && osTruncate(fd, here);
}

// Reads until `count` bytes or the end of the file; retries interrupted and partial reads.
int32_t readFully(int fd, uint8_t* buffer, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        const auto got = osRead(fd, buffer + done, static_cast<IoCount>(count - done));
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
        const auto put = osWrite(fd, buffer + done, static_cast<IoCount>(count - done));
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
        fd = osOpen(name, flags, permission);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    kernel_detail::noteFile(+1);
    return fd;
}

KERNEL_API int32_t FLT_CALL kernelClose(KernelFile file) {
    if (file < 0) return -1;
    if (osClose(file) != 0) return -1;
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
