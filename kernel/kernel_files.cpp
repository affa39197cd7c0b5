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
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "kernel/fault_plan.h"
#include "kernel/kernel_lock.h"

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

// A full disk: of `count` bytes to be written at the current position, those that land within
// the file's length (0 when the position cannot be found).
int32_t roomBeforeEnd(int fd, int32_t count) {
    const int64_t here = osSeek(fd, 0, SEEK_CUR);
    const int64_t end = here < 0 ? -1 : osSeek(fd, 0, SEEK_END);
    if (end < 0 || osSeek(fd, here, SEEK_SET) != here) return 0;
    const int64_t room = end > here ? end - here : 0;
    if (room >= count) return count;
    kernel_detail::noteRefused();
    return int32_t(room);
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

// Read-ahead of read-only handles. A reader that fetches more than it uses and hands the rest
// back with a relative seek (as the row decoder does for every packed scanline) would read the
// same bytes from the operating system again and pay two system calls per call; here such a
// handle reads the file in blocks, serves reads from its block and moves its position without
// the operating system. Handles opened for writing are not buffered, so a file changed through
// another handle while a read-only one is open may be seen as it was when its block was read,
// as with any buffered stream.
constexpr int MAX_BUFFERED_HANDLE = 1024;  // handles from here on are not buffered
constexpr int32_t FILL_FACTOR = 8;          // a block holds this many reads of the size asked
constexpr int32_t MIN_FILL = 4096;          // ... within these bounds; reads of a FILL_FACTOR-th
constexpr int32_t MAX_FILL = 1 << 18;       // of MAX_FILL or more go straight through

// Positions are the handle's own: a handle onto part of a file (kernelOpenPart) counts them
// from the part's first byte, which lies `origin` bytes into the file, and ends at `size`.
struct ReadAhead {
    bool enabled;        // a read-only handle opened by kernelOpen or kernelOpenPart
    uint8_t* block;      // MAX_FILL bytes once the first block is read
    int64_t start;       // position of block[0]
    int32_t length;      // bytes of the block that hold file data
    int64_t position;    // the handle's position
    int64_t osPosition;  // the operating system's position for the handle
    int64_t origin;      // file offset of position 0
    int64_t size;        // the part's length; -1 for a whole file
};

// One entry per handle number; an entry is used only by the caller that holds that handle.
ReadAhead readAheads[MAX_BUFFERED_HANDLE];
// A closed handle's number can come back from the next open on any thread: the entry changes
// hands under this lock, so the last use by its old owner comes before the first by the new.
kernel_detail::KernelLock readAheadHandover;

ReadAhead* readAheadOf(int fd) {
    if (fd < 0 || fd >= MAX_BUFFERED_HANDLE || !readAheads[fd].enabled) return nullptr;
    return &readAheads[fd];
}

void startReadAhead(int fd, int32_t flags) {
    if (fd < 0 || fd >= MAX_BUFFERED_HANDLE) return;
    kernel_detail::KernelLockHold hold(readAheadHandover);
    readAheads[fd] = ReadAhead{(flags & KERNEL_OPEN_READ_WRITE) == 0, nullptr, 0, 0, 0, 0, 0, -1};
}

void endReadAhead(int fd) {
    if (fd < 0 || fd >= MAX_BUFFERED_HANDLE) return;
    kernel_detail::KernelLockHold hold(readAheadHandover);
    std::free(readAheads[fd].block);
    readAheads[fd] = ReadAhead{};
}

// Brings the operating system's position to the handle's and forgets the block.
bool syncPosition(int fd, ReadAhead& ahead) {
    ahead.length = 0;
    if (ahead.osPosition != ahead.position) {
        if (osSeek(fd, ahead.origin + ahead.position, SEEK_SET) < 0) return false;
        ahead.osPosition = ahead.position;
    }
    return true;
}

// The block of a handle onto part of a file is no larger than its part.
size_t blockSize(const ReadAhead& ahead) {
    return ahead.size >= 0 && ahead.size < MAX_FILL ? size_t(ahead.size) : size_t(MAX_FILL);
}

// A block's fill, kept inside the part for a handle onto one (the file beyond is not its).
int32_t partFill(const ReadAhead& ahead, int32_t fill) {
    if (ahead.size < 0) return fill;
    const int64_t left = ahead.size - ahead.position;
    return left < fill ? int32_t(left) : fill;  // at least the read's count, which fits
}

int32_t bufferedRead(int fd, ReadAhead& ahead, uint8_t* buffer, int32_t count) {
    if (ahead.size >= 0) {
        const int64_t left = ahead.size - ahead.position;  // a part ends where it says
        if (left < count) count = left > 0 ? int32_t(left) : 0;
    }
    if (count == 0) return 0;
    if (ahead.position >= ahead.start && ahead.position + count <= ahead.start + ahead.length) {
        std::memcpy(buffer, ahead.block + (ahead.position - ahead.start), size_t(count));
        ahead.position += count;
        return count;
    }
    // A new block from the position on, room for this read and several more like it, so that
    // a hand-back by a relative seek lands inside it.
    if (!syncPosition(fd, ahead)) return -1;
    if (ahead.block == nullptr && count < MAX_FILL / FILL_FACTOR)
        ahead.block = static_cast<uint8_t*>(std::malloc(blockSize(ahead)));
    if (ahead.block == nullptr || count >= MAX_FILL / FILL_FACTOR) {
        const int32_t got = readFully(fd, buffer, count);  // large reads go straight through
        if (got > 0) ahead.position = ahead.osPosition = ahead.position + got;
        return got;
    }
    const int64_t wanted = int64_t(count) * FILL_FACTOR;
    const int32_t fill = wanted < MIN_FILL ? MIN_FILL : wanted > MAX_FILL ? MAX_FILL : int32_t(wanted);
    const int32_t got = readFully(fd, ahead.block, partFill(ahead, fill));
    if (got < 0) return -1;
    ahead.start = ahead.position;
    ahead.length = got;
    ahead.osPosition = ahead.position + got;
    const int32_t n = got < count ? got : count;  // fewer only at the end of the file
    std::memcpy(buffer, ahead.block, size_t(n));
    ahead.position += n;
    return n;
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
    startReadAhead(fd, flags);
    return fd;
}

KERNEL_API KernelFile FLT_CALL kernelOpenPart(const char* name, int32_t offset, int32_t length) {
    if (offset < 0 || length < 0 || int64_t(offset) + length > INT32_MAX) return -1;
    const KernelFile file = kernelOpen(name, KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    ReadAhead* ahead = readAheadOf(file);
    if (ahead == nullptr || osSeek(file, offset, SEEK_SET) != offset) {
        if (file >= 0) kernelClose(file);  // a handle that cannot read ahead cannot be a part
        return -1;
    }
    ahead->origin = offset;
    ahead->size = length;
    return file;
}

KERNEL_API int32_t FLT_CALL kernelClose(KernelFile file) {
    if (file < 0) return -1;
    endReadAhead(file);
    if (osClose(file) != 0) return -1;
    kernel_detail::noteFile(-1);
    return 0;
}

KERNEL_API int32_t FLT_CALL kernelRead(KernelFile file, void* buffer, int32_t count) {
    const Outcome outcome = kernel_detail::nextCall(KERNEL_OP_READ);
    if (outcome == Outcome::Fail || file < 0 || count < 0 || (count > 0 && buffer == nullptr))
        return -1;
    if (outcome == Outcome::Short) count /= 2;
    if (ReadAhead* ahead = readAheadOf(file))
        return bufferedRead(file, *ahead, static_cast<uint8_t*>(buffer), count);
    return readFully(file, static_cast<uint8_t*>(buffer), count);
}

KERNEL_API int32_t FLT_CALL kernelWrite(KernelFile file, const void* buffer, int32_t count) {
    const Outcome outcome = kernel_detail::nextCall(KERNEL_OP_WRITE);
    if (outcome == Outcome::Fail || file < 0 || count < 0 || (count > 0 && buffer == nullptr))
        return -1;
    ReadAhead* ahead = readAheadOf(file);
    if (ahead != nullptr && !syncPosition(file, *ahead)) return -1;
    int32_t result;
    if (count == 0) {
        result = truncateHere(file) ? 0 : -1;
    } else {
        if (outcome == Outcome::Short) count /= 2;
        const bool full = outcome == Outcome::NoSpace && (count = roomBeforeEnd(file, count)) == 0;
        result = full ? -1 : writeFully(file, static_cast<const uint8_t*>(buffer), count);
    }
    if (ahead != nullptr) {
        const int64_t here = osSeek(file, 0, SEEK_CUR);
        if (here >= 0) ahead->position = ahead->osPosition = here - ahead->origin;
    }
    return result;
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
    if (ReadAhead* ahead = readAheadOf(file)) {
        // The handle's own position; only a move from the end asks the operating system.
        int64_t base = origin == KERNEL_SEEK_SET ? 0 : ahead->position;
        if (origin == KERNEL_SEEK_END && ahead->size >= 0) {
            base = ahead->size;
        } else if (origin == KERNEL_SEEK_END) {
            base = osSeek(file, 0, SEEK_END);
            if (base < 0) return -1;
            ahead->osPosition = base;
        }
        const int64_t target = base + offset;
        if (target < 0 || target > INT32_MAX) return -1;
        ahead->position = target;
        return static_cast<int32_t>(target);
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
