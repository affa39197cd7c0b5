// Internal to the stand-in kernel: what it keeps for a handle besides the operating system's
// descriptor, so that small reads and moves cost no system call.
//
// A buffered handle keeps its position here and reads the file in blocks, which serve the
// reads that fall inside them; a block is filled in the direction the reads go (from the read
// on when they go forwards, up to its end when they go backwards). A write within the file is
// never held back: it goes to the file in its own call, at the handle's position, and the bytes
// it put there replace those of the block, so that the handle reads what the file holds. A
// write that fails forgets the block. A handle open for writing makes its blocks larger while
// its reads run on in one direction, as a move of the file's bytes in small steps does.
//
// Writes that add to a whole file's end are gathered and put into the file before the handle's
// next call of another kind. When that fails in a read or a seek, the write failure is kept for
// the handle's next write, 0-byte write (cut) or close, which fails with it and does nothing
// else; the read or seek itself goes on with the file as it is (without the bytes that could
// not be put there). So a write failure is always reported by a call that writes, never taken
// for a failed read or seek, and a caller that ends its writes with a 0-byte write at the end
// of what it wrote learns there whether they all reached the file.
//
// Only the handle's own writes are seen: a file changed through another handle while this one
// is open may be read as it was when the block was filled, as with any buffered stream.
#pragma once
#include <cstdint>

#include "kernel/os_files.h"

namespace kernel_detail {

// Positions are the handle's own: a handle onto part of a file (kernelOpenPart) counts them
// from the part's first byte, which lies `origin` bytes into the file, and ends at `size`.
struct FileBuffer {
    bool enabled = false;      // the handle is buffered
    bool writable = false;     // opened for writing
    uint8_t* block = nullptr;  // blockSize bytes once the first block is read
    int64_t start = 0;         // position of block[0]
    int32_t length = 0;        // bytes of the block that hold file data
    int32_t fill = 0;          // bytes asked for by the last fill
    int64_t position = 0;      // the handle's position
    OsCursor os{0};            // the descriptor's position, where the platform needs it
    int64_t origin = 0;        // file offset of position 0
    int64_t size = -1;         // the part's length; -1 for a whole file
    // Writes gathered at the end of a whole file: `gathered` bytes from position
    // gatheredStart, which is where the file ends; `end` is the file's length as the handle
    // knows it (-1 when it does not), the gathered bytes not counted.
    uint8_t* gathering = nullptr;
    int64_t gatheredStart = 0;
    int32_t gathered = 0;
    int64_t end = -1;
    // Gathered writes that a read or seek could not put into the file, not yet reported.
    bool writeFailed = false;
};

// The handle's buffer, or null when it is not buffered.
FileBuffer* bufferOf(int fd);
// Sets up (or, with `buffered` false, turns off) the buffer of a handle just opened.
void startBuffer(int fd, bool buffered, bool writable);
// Puts the writes gathered so far into the file, for a call that writes; false when that fails
// (they are dropped) or when a read or seek failed to earlier and that is not yet reported.
bool flushGathered(int fd, FileBuffer& buffer);
// Releases the buffer of a handle about to be closed, after putting its gathered writes into
// the file; false when that failed.
bool endBuffer(int fd);

// The kernel's operations on a buffered handle, after the fault plan has had its say: the
// counts given are those the call is to move.
int32_t bufferedRead(int fd, FileBuffer& buffer, uint8_t* bytes, int32_t count);
int32_t bufferedWrite(int fd, FileBuffer& buffer, const uint8_t* bytes, int32_t count);
// Sets the end of the file at the handle's position.
bool bufferedTruncate(int fd, FileBuffer& buffer);
// The handle's new position (KERNEL_SEEK_* origins), or -1.
int64_t bufferedSeek(int fd, FileBuffer& buffer, int32_t offset, int32_t origin);

}  // namespace kernel_detail
