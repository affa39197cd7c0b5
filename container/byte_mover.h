// Moves bytes inside a file in place, in blocks as large as the move's block buffer
// (container/move_block.h).
#pragma once
#include <cstdint>

#include "abi/result_codes.h"
#include "container/move_block.h"

// Moves the bytes from `from` to the end of the file so that they begin at `to`, shortening or
// lengthening the file by the difference (0 <= from <= file length). Takes its block buffer for
// the length of the move (takeMoveBlock), so it never fails for want of memory. An upward move
// first lengthens the file by the distance, so the room is taken before any byte of the file is
// overwritten.
//
// A failed seek, read or write is reported (ERR_SEEK, ERR_READ, ERR_WRITE). *unchanged (when
// given) then tells whether the file is still byte for byte as before the call: an upward move
// undoes what it had done; a downward move is unchanged only when it failed before its first
// byte was written, since writing overwrites the bytes it cuts out (the bytes after them are
// put back in place all the same, when the kernel lets them).
[[nodiscard]] Result moveFileBytes(int32_t file, int32_t from, int32_t to,
                                   bool* unchanged = nullptr);
// The same through the caller's block.
[[nodiscard]] Result moveFileBytes(int32_t file, const MoveBlock& block, int32_t from, int32_t to,
                                   bool* unchanged = nullptr);

// Copies the `length` bytes at `from` to `to` through `block`, in the order that reads every
// byte before it is overwritten where the two ranges overlap. The source lies within the file;
// the destination within it or running on at its end.
//
// On a failure the blocks already copied are copied back, so that the source range holds its
// own bytes again, and *restored tells whether that worked; the bytes of the destination outside
// the source range are undefined either way. *touched (when given) tells whether any byte of the
// file was written.
[[nodiscard]] Result moveRange(int32_t file, const MoveBlock& block, int32_t from, int32_t length,
                               int32_t to, bool* restored, bool* touched = nullptr);

// Copies `count` bytes (at most one block) from `source` to `destination` through `block`.
// *written (when given) gets the bytes that reached the destination, also on failure.
[[nodiscard]] Result copyFileBlock(int32_t file, const MoveBlock& block, int32_t source,
                                   int32_t destination, int32_t count, int32_t* written = nullptr);
