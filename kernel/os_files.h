// Internal to the stand-in kernel: the operating system's descriptor calls that the file
// services stand on. On Windows these are the C runtime's _open family, in which the kernel's
// flag and permission bits have their native meaning; on POSIX systems they are mapped onto
// open(2). Every call retries interrupted system calls and partial transfers. Each system call
// passes the tests' fault plan for the operating system first (kernelOsFaultArm).
#pragma once
#include <cstdint>

namespace kernel_detail {

int osOpen(const char* name, int32_t flags, int32_t permission);
int osClose(int fd);
// The descriptor's new position (lseek semantics), or -1.
int64_t osSeek(int fd, int64_t offset, int whence);
// The file's length, or -1; the descriptor's position is left where it is.
int64_t osLength(int fd);
// Sets the file's length (cutting it, or extending it with zeros).
bool osTruncate(int fd, int64_t length);
// Whether a handle opened with these flags translates line ends (so that the bytes it moves are
// not the file's bytes one for one).
bool translatesLineEnds(int32_t flags);

// Reads until `count` bytes or the end of the file at the descriptor's position; -1 when the
// first system call fails, else the bytes read.
int32_t readFully(int fd, uint8_t* buffer, int32_t count);
// Writes `count` bytes at the descriptor's position; -1 when the first system call fails, else
// the bytes written.
int32_t writeFully(int fd, const uint8_t* buffer, int32_t count);

// The descriptor's position as far as the calls below know it, -1 when unknown. Where the
// platform has positional calls (pread, pwrite) the calls below do not use it.
struct OsCursor {
    int64_t at = -1;
};
// As readFully and writeFully, at `offset` of the file. Where the platform has no positional
// calls they go through the descriptor's position, seeking only when `cursor` says it is
// elsewhere.
int32_t readFullyAt(int fd, uint8_t* buffer, int32_t count, int64_t offset, OsCursor& cursor);
int32_t writeFullyAt(int fd, const uint8_t* buffer, int32_t count, int64_t offset,
                     OsCursor& cursor);

}  // namespace kernel_detail
