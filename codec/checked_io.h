// Checked file access through the kernel, shared by reader, writer and the multi-page editor.
// Every seek, read and write whose outcome matters goes through these, so a failing device, a
// full disk or an early end of the file ends the operation with its code instead of passing
// unnoticed. The kernel reads fewer bytes than asked only at the end of the file, and a write
// that moves fewer bytes than asked has failed (no space), so none of these retries.
#pragma once
#include <cstdint>

#include "abi/result_codes.h"

// Opens a file through the kernel; the handle, negative when the file could not be opened.
[[nodiscard]] int32_t openFile(const char* name, int32_t flags, int32_t permission);
// Closes a file the module opened; false when the kernel reports that closing failed (the last
// bytes written may then not have reached the file).
bool closeFile(int32_t file);
// Seeks to an absolute position; ERR_SEEK unless the kernel lands exactly there.
[[nodiscard]] Result seekTo(int32_t file, int64_t position);
// Moves the file position; *position (optional) gets the new position.
[[nodiscard]] Result seekFile(int32_t file, int32_t offset, int32_t origin,
                              int32_t* position = nullptr);
[[nodiscard]] Result currentPosition(int32_t file, int32_t* position);
// The file's length (the position of its end); the file is left positioned there.
[[nodiscard]] Result fileLength(int32_t file, int32_t* length);
// Reads exactly `count` bytes at the current position; ERR_READ on a failure or an early end.
[[nodiscard]] Result readExactly(int32_t file, void* buffer, int32_t count);
// Reads at most `count` bytes at the current position, fewer only at the end of the file;
// *got gets how many. ERR_READ when the kernel fails.
[[nodiscard]] Result readUpTo(int32_t file, void* buffer, int32_t count, int32_t* got);
// Writes exactly `count` bytes at the current position; ERR_WRITE on a failed or short write.
// *written (when given) is the number of bytes that reached the file, also on failure. A count
// of 0 writes nothing (the kernel would take a 0-byte write for "end the file here").
[[nodiscard]] Result writeExactly(int32_t file, const void* buffer, int32_t count,
                                  int32_t* written = nullptr);
// Sets the end of the file at `position` (a write of 0 bytes there).
[[nodiscard]] Result cutFileAt(int32_t file, int64_t position);
