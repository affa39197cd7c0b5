// File services of the stand-in kernel. A kernel handle is the runtime's file descriptor
// (kernel/os_files.h). Handles are buffered (kernel/file_buffers.h): reads are served from
// blocks and moves cost no system call, and writes that add to the file's end are gathered,
// while every write within the file still reaches it in its own call, so a failure there is
// reported by the call that met it; a failure to put gathered writes into the file is reported
// by the handle's next call that writes (a write, a 0-byte write or the close).
//
// With ILBM_KERNEL_IO=plain in the environment when a file is opened, the handle is not
// buffered: every read, write and move is one system call of the same kind, as in a host
// kernel that passes its calls straight on (the benchmarks use it to show both).
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/fault_plan.h"
#include "kernel/file_buffers.h"
#include "kernel/os_files.h"

using kernel_detail::FileBuffer;
using kernel_detail::osSeek;
using kernel_detail::Outcome;

namespace {

// Whether handles opened now pass every call straight on to the operating system.
bool plainCalls() {
    const char* io = std::getenv("ILBM_KERNEL_IO");
    return io != nullptr && std::strcmp(io, "plain") == 0;
}

// A full disk: of `count` bytes to be written at `here`, those that land within the file's
// `end` (none when either is not known).
int32_t roomBeforeEnd(int64_t here, int64_t end, int32_t count) {
    if (here < 0 || end < 0) return 0;
    const int64_t room = end > here ? end - here : 0;
    if (room >= count) return count;
    kernel_detail::noteRefused();
    return int32_t(room);
}

// The same on a handle without a buffer, found through the descriptor's position.
int32_t roomBeforeEnd(int fd, int32_t count) {
    const int64_t here = osSeek(fd, 0, SEEK_CUR);
    const int64_t end = here < 0 ? -1 : osSeek(fd, 0, SEEK_END);
    if (end < 0 || osSeek(fd, here, SEEK_SET) != here) return 0;
    return roomBeforeEnd(here, end, count);
}

// Sets the end of the file at the descriptor's position.
bool truncateHere(int fd) {
    const int64_t here = osSeek(fd, 0, SEEK_CUR);
    return here >= 0 && kernel_detail::osTruncate(fd, here);
}

KernelFile openHandle(const char* name, int32_t flags, int32_t permission, bool buffered) {
    if (kernel_detail::nextCall(KERNEL_OP_OPEN) != Outcome::Proceed) return -1;
    if (name == nullptr) return -1;
    int fd;
    do {
        fd = kernel_detail::osOpen(name, flags, permission);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    kernel_detail::noteFile(+1);
    const bool writable = (flags & KERNEL_OPEN_READ_WRITE) != 0;
    // A handle that translates line ends moves other bytes than the file holds: its position
    // is the operating system's alone.
    kernel_detail::startBuffer(
        fd, buffered && !(writable && kernel_detail::translatesLineEnds(flags)), writable);
    return fd;
}

}  // namespace

extern "C" {

KERNEL_API KernelFile FLT_CALL kernelOpen(const char* name, int32_t flags, int32_t permission) {
    return openHandle(name, flags, permission, !plainCalls());
}

KERNEL_API KernelFile FLT_CALL kernelOpenPart(const char* name, int32_t offset, int32_t length) {
    if (offset < 0 || length < 0 || int64_t(offset) + length > INT32_MAX) return -1;
    // A part's positions are the kernel's own, so its handle is always buffered.
    const KernelFile file = openHandle(name, KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ, true);
    FileBuffer* buffer = kernel_detail::bufferOf(file);
    if (buffer == nullptr || osSeek(file, offset, SEEK_SET) != offset) {
        if (file >= 0) kernelClose(file);  // a handle without a buffer cannot be a part
        return -1;
    }
    buffer->origin = offset;
    buffer->size = length;
    buffer->os.at = offset;
    return file;
}

KERNEL_API int32_t FLT_CALL kernelClose(KernelFile file) {
    if (file < 0) return -1;
    // Writes still gathered go to the file first; a failure there fails the close, as a
    // delayed write error would.
    const bool flushed = kernel_detail::endBuffer(file);
    if (kernel_detail::osClose(file) != 0) return -1;
    kernel_detail::noteFile(-1);
    return flushed ? 0 : -1;
}

KERNEL_API int32_t FLT_CALL kernelRead(KernelFile file, void* buffer, int32_t count) {
    const Outcome outcome = kernel_detail::nextCall(KERNEL_OP_READ);
    if (outcome == Outcome::Fail || file < 0 || count < 0 || (count > 0 && buffer == nullptr))
        return -1;
    if (outcome == Outcome::Short) count /= 2;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    if (FileBuffer* own = kernel_detail::bufferOf(file))
        return kernel_detail::bufferedRead(file, *own, bytes, count);
    return kernel_detail::readFully(file, bytes, count);
}

KERNEL_API int32_t FLT_CALL kernelWrite(KernelFile file, const void* buffer, int32_t count) {
    const Outcome outcome = kernel_detail::nextCall(KERNEL_OP_WRITE);
    if (outcome == Outcome::Fail || file < 0 || count < 0 || (count > 0 && buffer == nullptr))
        return -1;
    FileBuffer* own = kernel_detail::bufferOf(file);
    if (count == 0) {
        const bool cut = own ? kernel_detail::bufferedTruncate(file, *own) : truncateHere(file);
        return cut ? 0 : -1;
    }
    if (outcome == Outcome::Short) count /= 2;
    if (outcome == Outcome::NoSpace) {
        if (own != nullptr && !kernel_detail::flushGathered(file, *own)) return -1;
        count =
            own ? roomBeforeEnd(own->origin + own->position, kernel_detail::osLength(file), count)
                : roomBeforeEnd(file, count);
        if (count == 0) return -1;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    return own ? kernel_detail::bufferedWrite(file, *own, bytes, count)
               : kernel_detail::writeFully(file, bytes, count);
}

KERNEL_API int32_t FLT_CALL kernelSeek(KernelFile file, int32_t offset, int32_t origin) {
    if (kernel_detail::nextCall(KERNEL_OP_SEEK) != Outcome::Proceed) return -1;
    if (file < 0) return -1;
    int whence;
    switch (origin) {
        case KERNEL_SEEK_SET:
            whence = SEEK_SET;
            break;
        case KERNEL_SEEK_CUR:
            whence = SEEK_CUR;
            break;
        case KERNEL_SEEK_END:
            whence = SEEK_END;
            break;
        default:
            return -1;
    }
    if (FileBuffer* own = kernel_detail::bufferOf(file))
        return static_cast<int32_t>(kernel_detail::bufferedSeek(file, *own, offset, origin));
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
