// Cutting a range of bytes out of a multi-page file in place, so that a failure part-way can
// be undone.
#pragma once
#include <cstdint>

#include "abi/result_codes.h"
#include "container/move_block.h"

// Removes the bytes [start, end) of the open multi-page file: everything after them moves down,
// the outer size is set to the new length minus 8, and the file ends at its new length, all
// through `block`.
//
// Moving the rest down overwrites the bytes cut out, so while it runs a copy of them is kept at
// the end of the file; the file is cut short only once the move and the size are in place. On a
// failure everything is put back from that copy, and *unchanged tells whether the file is byte
// for byte as before. The copy needs room on the disk for end - start bytes, taken before any
// byte of the file is overwritten; when the range is the end of the file nothing moves and no
// copy is made.
[[nodiscard]] Result cutRange(int32_t file, const MoveBlock& block, int32_t start, int32_t end,
                              bool* unchanged);
