// How the plane kernels walk a row in blocks of columns: from column 0 on, `size` columns at a
// time; where the blocks do not divide the row, the last one ends at the last column and
// overlaps the block before it. A block's output depends on its own columns alone, so the
// bytes of the overlap are written twice alike, and every column of a row of at least one block
// is done by the kernel.
//
//     if (columns < size) return 0;
//     for (int32_t column = 0; column < columns; column = nextBlockOfColumns(column, columns,
//     size))
//         ...
//     return columns;
#pragma once
#include <cstdint>

// The first column of the block after the one at `column`, or `columns` after the last block.
inline int32_t nextBlockOfColumns(int32_t column, int32_t columns, int32_t size) {
    const int32_t next = column + size;
    return next >= columns || next + size <= columns ? next : columns - size;
}
