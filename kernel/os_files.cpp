#include "kernel/os_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "abi/kernel_records.h"
#include "kernel/fault_plan.h"

namespace kernel_detail {

namespace {

// The seam for the tests' faults below the kernel's buffers (kernelOsFaultArm): a call the plan
// fails does not reach the system and fails as a failing device's would.
bool failsHere(KernelOsOp op) {
    if (!osCallFails(op)) return false;
    errno = EIO;
    return true;
}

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

int osRead(int fd, void* buffer, IoCount count) {
    return failsHere(KERNEL_OS_READ) ? -1 : _read(fd, buffer, count);
}
int osWrite(int fd, const void* buffer, IoCount count) {
    return failsHere(KERNEL_OS_WRITE) ? -1 : _write(fd, buffer, count);
}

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
mode_t osPermission(int32_t permission) { return (permission & KERNEL_PERMIT_WRITE) ? 0666 : 0444; }

ssize_t osRead(int fd, void* buffer, IoCount count) {
    return failsHere(KERNEL_OS_READ) ? -1 : ::read(fd, buffer, count);
}
ssize_t osWrite(int fd, const void* buffer, IoCount count) {
    return failsHere(KERNEL_OS_WRITE) ? -1 : ::write(fd, buffer, count);
}
ssize_t osReadAt(int fd, void* buffer, IoCount count, int64_t offset) {
    return failsHere(KERNEL_OS_READ) ? -1 : ::pread(fd, buffer, count, static_cast<off_t>(offset));
}
ssize_t osWriteAt(int fd, const void* buffer, IoCount count, int64_t offset) {
    return failsHere(KERNEL_OS_WRITE) ? -1
                                      : ::pwrite(fd, buffer, count, static_cast<off_t>(offset));
}

#endif

// Repeats `transfer(done)` (the bytes moved by one system call, 0 at the end, -1 on failure)
// until `count` bytes have moved; an interrupted call is made again.
template <typename Transfer>
int32_t transferFully(int32_t count, Transfer transfer) {
    int32_t done = 0;
    while (done < count) {
        const auto moved = transfer(done);
        if (moved < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (moved == 0) break;
        done += static_cast<int32_t>(moved);
    }
    return done;
}

#if defined(_WIN32)
// Brings the descriptor to `offset` unless the cursor says it is there.
bool seekCursor(int fd, int64_t offset, OsCursor& cursor) {
    if (cursor.at == offset) return true;
    cursor.at = osSeek(fd, offset, SEEK_SET) == offset ? offset : -1;
    return cursor.at == offset;
}

// Where the descriptor stands after a transfer of `done` bytes from `offset` (unknown after a
// failure).
void advanceCursor(OsCursor& cursor, int64_t offset, int32_t done) {
    cursor.at = done >= 0 ? offset + done : -1;
}
#endif

}  // namespace

#if defined(_WIN32)

int osOpen(const char* name, int32_t flags, int32_t permission) {
    return _open(name, osFlags(flags), osPermission(permission));
}
int osClose(int fd) { return _close(fd); }
int64_t osSeek(int fd, int64_t offset, int whence) {
    return failsHere(KERNEL_OS_SEEK) ? -1 : _lseeki64(fd, offset, whence);
}
int64_t osLength(int fd) { return failsHere(KERNEL_OS_LENGTH) ? -1 : _filelengthi64(fd); }
bool osTruncate(int fd, int64_t length) {
    return !failsHere(KERNEL_OS_TRUNCATE) && _chsize_s(fd, length) == 0;
}
bool translatesLineEnds(int32_t flags) { return (flags & KERNEL_OPEN_BINARY) == 0; }

#else

int osOpen(const char* name, int32_t flags, int32_t permission) {
    return ::open(name, osFlags(flags), osPermission(permission));
}
int osClose(int fd) { return ::close(fd); }
int64_t osSeek(int fd, int64_t offset, int whence) {
    if (failsHere(KERNEL_OS_SEEK)) return -1;
    return static_cast<int64_t>(::lseek(fd, static_cast<off_t>(offset), whence));
}
int64_t osLength(int fd) {
    if (failsHere(KERNEL_OS_LENGTH)) return -1;
    struct stat info;
    return ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}
bool osTruncate(int fd, int64_t length) {
    return !failsHere(KERNEL_OS_TRUNCATE) && ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}
bool translatesLineEnds(int32_t) { return false; }

#endif

int32_t readFully(int fd, uint8_t* buffer, int32_t count) {
    return transferFully(count, [&](int32_t done) {
        return osRead(fd, buffer + done, static_cast<IoCount>(count - done));
    });
}

int32_t writeFully(int fd, const uint8_t* buffer, int32_t count) {
    return transferFully(count, [&](int32_t done) {
        return osWrite(fd, buffer + done, static_cast<IoCount>(count - done));
    });
}

#if defined(_WIN32)

int32_t readFullyAt(int fd, uint8_t* buffer, int32_t count, int64_t offset, OsCursor& cursor) {
    if (!seekCursor(fd, offset, cursor)) return -1;
    const int32_t done = readFully(fd, buffer, count);
    advanceCursor(cursor, offset, done);
    return done;
}

int32_t writeFullyAt(int fd, const uint8_t* buffer, int32_t count, int64_t offset,
                     OsCursor& cursor) {
    if (!seekCursor(fd, offset, cursor)) return -1;
    const int32_t done = writeFully(fd, buffer, count);
    advanceCursor(cursor, offset, done);
    return done;
}

#else

int32_t readFullyAt(int fd, uint8_t* buffer, int32_t count, int64_t offset, OsCursor&) {
    return transferFully(count, [&](int32_t done) {
        return osReadAt(fd, buffer + done, static_cast<IoCount>(count - done), offset + done);
    });
}

int32_t writeFullyAt(int fd, const uint8_t* buffer, int32_t count, int64_t offset, OsCursor&) {
    return transferFully(count, [&](int32_t done) {
        return osWriteAt(fd, buffer + done, static_cast<IoCount>(count - done), offset + done);
    });
}

#endif

}  // namespace kernel_detail
