#include "kernel/file_buffers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "abi/kernel_records.h"
#include "kernel/kernel_lock.h"

namespace kernel_detail {

namespace {

constexpr int MAX_BUFFERED_HANDLE = 1024;  // handles from here on are not buffered
constexpr int32_t FILL_FACTOR = 8;         // a block holds this many reads of the size asked
constexpr int32_t MIN_FILL = 4096;         // ... within these bounds; reads of a FILL_FACTOR-th
constexpr int32_t MAX_FILL = 1 << 18;      // of MAX_FILL or more go straight through
constexpr int32_t GATHER_SIZE = 1 << 16;   // bytes of appended writes put into the file at once

// One entry per handle number; an entry is used only by the caller that holds that handle.
FileBuffer buffers[MAX_BUFFERED_HANDLE];
// A closed handle's number can come back from the next open on any thread: the entry changes
// hands under this lock, so the last use by its old owner comes before the first by the new.
KernelLock bufferHandover;

// The block of a handle onto part of a file is no larger than its part.
size_t blockSize(const FileBuffer& buffer) {
    return buffer.size >= 0 && buffer.size < MAX_FILL ? size_t(buffer.size) : size_t(MAX_FILL);
}

// How many bytes the next fill asks for, for a read of `count` bytes. The first fill holds
// several reads like this one, so that a hand-back by a relative seek lands inside the block;
// a writable handle doubles it for every fill that carries on from the last one in the same
// direction, up to the largest block.
int32_t nextFill(const FileBuffer& buffer, int32_t count, bool carriesOn) {
    const int64_t wanted = int64_t(count) * FILL_FACTOR;
    int64_t fill = wanted < MIN_FILL ? MIN_FILL : wanted;
    if (buffer.writable && carriesOn && int64_t(buffer.fill) * 2 > fill)
        fill = int64_t(buffer.fill) * 2;
    return fill > MAX_FILL ? MAX_FILL : int32_t(fill);
}

// The bytes of [at, at + count) that the block holds are replaced by `bytes`.
void refreshBlock(FileBuffer& buffer, int64_t at, const uint8_t* bytes, int32_t count) {
    const int64_t end = buffer.start + buffer.length;
    const int64_t from = at > buffer.start ? at : buffer.start;
    const int64_t to = at + count < end ? at + count : end;
    if (from < to)
        std::memcpy(buffer.block + (from - buffer.start), bytes + (from - at), size_t(to - from));
}

// Whether a write of `count` bytes at `at` is gathered: on a whole file open for writing, after
// the writes gathered so far (the caller has put them into the file when it does not follow
// them) or, with none, just at the file's end.
bool gathers(int fd, FileBuffer& buffer, int64_t at, int32_t count) {
    if (!buffer.writable || buffer.size >= 0 || count >= GATHER_SIZE) return false;
    if (buffer.gathered > 0) return true;
    if (buffer.end < 0) buffer.end = osLength(fd);  // a whole file's positions are its offsets
    if (buffer.end < 0 || at != buffer.end) return false;
    if (buffer.gathering == nullptr)
        buffer.gathering = static_cast<uint8_t*>(std::malloc(GATHER_SIZE));
    return buffer.gathering != nullptr;
}

// Puts the gathered writes into the file; false when that fails (they are dropped).
bool putGathered(int fd, FileBuffer& buffer) {
    const int32_t count = buffer.gathered;
    if (count == 0) return true;
    buffer.gathered = 0;
    const int32_t put =
        writeFullyAt(fd, buffer.gathering, count, buffer.origin + buffer.gatheredStart, buffer.os);
    if (put != count) {
        buffer.length = 0;  // what reached the file is not known
        buffer.end = -1;
        return false;
    }
    refreshBlock(buffer, buffer.gatheredStart, buffer.gathering, count);
    buffer.end = buffer.gatheredStart + count;
    return true;
}

// The same before a read or seek, which goes on whatever the outcome: a failure is kept for the
// handle's next call that writes.
void settleGathered(int fd, FileBuffer& buffer) {
    if (!putGathered(fd, buffer)) buffer.writeFailed = true;
}

}  // namespace

FileBuffer* bufferOf(int fd) {
    if (fd < 0 || fd >= MAX_BUFFERED_HANDLE || !buffers[fd].enabled) return nullptr;
    return &buffers[fd];
}

void startBuffer(int fd, bool buffered, bool writable) {
    if (fd < 0 || fd >= MAX_BUFFERED_HANDLE) return;
    KernelLockHold hold(bufferHandover);
    buffers[fd] = FileBuffer{};
    buffers[fd].enabled = buffered;
    buffers[fd].writable = writable;
}

bool flushGathered(int fd, FileBuffer& buffer) {
    const bool earlier = buffer.writeFailed;
    buffer.writeFailed = false;
    return putGathered(fd, buffer) && !earlier;
}

bool endBuffer(int fd) {
    if (fd < 0 || fd >= MAX_BUFFERED_HANDLE) return true;
    KernelLockHold hold(bufferHandover);
    FileBuffer& buffer = buffers[fd];
    const bool flushed = !buffer.enabled || flushGathered(fd, buffer);
    std::free(buffer.block);
    std::free(buffer.gathering);
    buffer = FileBuffer{};
    return flushed;
}

int32_t bufferedRead(int fd, FileBuffer& buffer, uint8_t* bytes, int32_t count) {
    if (buffer.size >= 0) {
        const int64_t left = buffer.size - buffer.position;  // a part ends where it says
        if (left < count) count = left > 0 ? int32_t(left) : 0;
    }
    if (count == 0) return 0;
    settleGathered(fd, buffer);
    const int64_t at = buffer.position;
    const int64_t blockEnd = buffer.start + buffer.length;
    if (at >= buffer.start && at + count <= blockEnd) {
        std::memcpy(bytes, buffer.block + (at - buffer.start), size_t(count));
        buffer.position += count;
        return count;
    }
    if (buffer.block == nullptr && count < MAX_FILL / FILL_FACTOR)
        buffer.block = static_cast<uint8_t*>(std::malloc(blockSize(buffer)));
    if (buffer.block == nullptr || count >= MAX_FILL / FILL_FACTOR) {
        const int32_t got = readFullyAt(fd, bytes, count, buffer.origin + at, buffer.os);
        if (got > 0) buffer.position += got;
        return got;
    }
    // A read that ends in the block or just where it begins goes backwards: the new block ends
    // with it. Any other read starts the new block.
    const bool backwards = buffer.length > 0 && at < buffer.start && at + count >= buffer.start;
    const bool carriesOn = backwards || (buffer.length > 0 && at >= buffer.start && at <= blockEnd);
    const int32_t fill = nextFill(buffer, count, carriesOn);
    int64_t from = at;
    int64_t wanted = fill;
    if (backwards) {
        from = at + count > fill ? at + count - fill : 0;
        wanted = at + count - from;
    } else if (buffer.size >= 0 && buffer.size - at < wanted) {
        wanted = buffer.size - at;  // the file beyond the part is not the handle's; the read fits
    }
    buffer.length = 0;
    const int32_t got =
        readFullyAt(fd, buffer.block, int32_t(wanted), buffer.origin + from, buffer.os);
    if (got < 0) return -1;
    buffer.start = from;
    buffer.length = got;
    buffer.fill = fill;
    const int64_t held = from + got - at;  // fewer than asked only at the end of the file
    const int32_t n = held <= 0 ? 0 : held < count ? int32_t(held) : count;
    if (n > 0) std::memcpy(bytes, buffer.block + (at - from), size_t(n));
    buffer.position += n;
    return n;
}

int32_t bufferedWrite(int fd, FileBuffer& buffer, const uint8_t* bytes, int32_t count) {
    if (buffer.writeFailed) {  // reported by this call, which writes nothing
        buffer.writeFailed = false;
        return -1;
    }
    const int64_t at = buffer.position;
    const bool follows =
        at == buffer.gatheredStart + buffer.gathered && buffer.gathered + count <= GATHER_SIZE;
    if (buffer.gathered > 0 && !follows && !flushGathered(fd, buffer)) return -1;
    if (gathers(fd, buffer, at, count)) {
        if (buffer.gathered == 0) buffer.gatheredStart = at;
        std::memcpy(buffer.gathering + buffer.gathered, bytes, size_t(count));
        buffer.gathered += count;
        buffer.position += count;
        return count;
    }
    const int32_t put = writeFullyAt(fd, bytes, count, buffer.origin + at, buffer.os);
    if (put < 0) {
        buffer.length = 0;  // what reached the file is not known
        buffer.end = -1;
        return -1;
    }
    refreshBlock(buffer, at, bytes, put);
    if (buffer.end >= 0 && at + put > buffer.end) buffer.end = at + put;
    buffer.position += put;
    return put;
}

bool bufferedTruncate(int fd, FileBuffer& buffer) {
    if (!flushGathered(fd, buffer)) return false;
    const int64_t end = buffer.origin + buffer.position;
    const bool cut = osTruncate(fd, end);
    buffer.end = cut && buffer.size < 0 ? buffer.position : -1;
    if (!cut) buffer.length = 0;
    else if (buffer.start + buffer.length > buffer.position)
        buffer.length =
            buffer.position > buffer.start ? int32_t(buffer.position - buffer.start) : 0;
    return cut;
}

int64_t bufferedSeek(int fd, FileBuffer& buffer, int32_t offset, int32_t origin) {
    // The handle's own position; only a move from the end asks the operating system.
    int64_t base = origin == KERNEL_SEEK_SET ? 0 : buffer.position;
    if (origin == KERNEL_SEEK_END && buffer.size >= 0) {
        base = buffer.size;
    } else if (origin == KERNEL_SEEK_END) {
        settleGathered(fd, buffer);
        base = osLength(fd);
        if (base < 0) return -1;
        buffer.end = base;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    buffer.position = target;
    return target;
}

}  // namespace kernel_detail
