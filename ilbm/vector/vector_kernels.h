// The row kernels that have vector versions (plane merge and split, ByteRun1 scanning and
// unpacking), one table of them per instruction set. Each vector version lives in a file of
// its own, compiled for its instruction set, and is only called through the table of a level
// the processor supports; the portable versions are always there.
#pragma once
#include <cstdint>

#include "ilbm/vector/vector_level.h"

// The base colours of a 6- or 8-plane hold-and-modify row, component by component (0 blue,
// 1 green, 2 red), by data value (16 or 64 of them); entries the colour map lacks are 0.
struct HamTables {
    uint8_t color[3][64];
};

using UnpackGroupsKernel = int32_t (*)(const uint8_t* packed, int32_t available, uint8_t* out,
                                       int32_t count, int32_t* produced);

struct VectorKernels {
    // Plane merge for 8 or 24 planes (planeTable[0 .. planes - 1]): columns 0 .. n - 1 of the
    // plane rows to `planes` bytes of pixels each; returns n: all the columns when they fill at
    // least one of the kernel's blocks (ilbm/vector/column_blocks.h), else 0.
    int32_t (*mergeColumns)(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                            uint8_t* out);
    // One byte per pixel value, for 1 to 8 planes: columns 0 .. n - 1 to 8 bytes each, as
    // mergeColumns counts them; returns n.
    int32_t (*mergeValues)(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                           uint8_t* out);
    // Plane split for 8 or 24 bits per pixel: groups of eight pixels 0 .. n - 1 of `source`,
    // their bits stored as byte x of every plane row; returns n as above.
    int32_t (*splitGroups)(const uint8_t* source, int32_t bits, int32_t groups,
                           uint8_t* const* planeTable);
    // The ByteRun1 packer's scan: bit i % 32 of mask[i / 32] set where source[i] equals
    // source[i + 1] (i + 1 < length). Writes byteRun1MaskWordsFor(length) words; every bit
    // from bit length - 1 on is clear.
    void (*markEqualNeighbours)(const uint8_t* source, uint32_t length, uint32_t* mask);
    // Hold-and-modify colours of values of 6 or 8 planes (`dataBits` 4 or 6, one byte each):
    // pixels 0 .. n - 1 of `values` to 3 bytes each (blue, green, red) at `out`, n being count
    // for a row of at least one of the kernel's blocks and 0 otherwise, starting from the pixel
    // *pixel (blue in bits 0-7, green 8-15, red 16-23) to the left of pixel 0, which it
    // replaces with pixel n - 1; returns n (0 for a data-bit count it has no version for).
    int32_t (*hamColors)(const uint8_t* values, int32_t count, int32_t dataBits,
                         const HamTables* tables, uint32_t* pixel, uint8_t* out);
    // The ByteRun1 unpacker's loop over whole groups: decodes the groups of packed[0 ..) into
    // out from *produced on for as long as they fit both in the scanline and in the bytes read
    // with room to spare (byteRun1GroupsFit, ilbm/vector/byterun1_groups.h), adds the bytes decoded
    // to *produced and returns the index of the next control byte. It may write anything into
    // out[*produced .. count) past the groups it decodes.
    UnpackGroupsKernel unpackGroups;
};

// Words of the mask markEqualNeighbours writes for `length` bytes: the bits of every byte and
// one clear word beyond, so that a reader may look one word ahead of any byte's.
constexpr uint32_t byteRun1MaskWordsFor(uint32_t length) { return length / 32u + 2u; }

// The kernels for `level`, or for the highest level below it that this build has.
const VectorKernels& vectorKernelsFor(int32_t level);

// The versions the tables are made of (a level's table takes the version of the level below
// for a kernel it has none of).
void markEqualNeighboursPortable(const uint8_t* source, uint32_t length, uint32_t* mask);
int32_t unpackGroupsPortable(const uint8_t* packed, int32_t available, uint8_t* out, int32_t count,
                             int32_t* produced);
#if ILBM_SIMD
int32_t mergeColumnsSse2(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                         uint8_t* out);
int32_t mergeValuesSse2(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                        uint8_t* out);
int32_t splitGroupsSse2(const uint8_t* source, int32_t bits, int32_t groups,
                        uint8_t* const* planeTable);
void markEqualNeighboursSse2(const uint8_t* source, uint32_t length, uint32_t* mask);
int32_t unpackGroupsSse2(const uint8_t* packed, int32_t available, uint8_t* out, int32_t count,
                         int32_t* produced);
int32_t unpackGroupsAvx2(const uint8_t* packed, int32_t available, uint8_t* out, int32_t count,
                         int32_t* produced);
int32_t mergeColumnsSsse3(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                          uint8_t* out);
int32_t mergeColumnsAvx2(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                         uint8_t* out);
int32_t mergeValuesAvx2(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                        uint8_t* out);
void markEqualNeighboursAvx2(const uint8_t* source, uint32_t length, uint32_t* mask);
int32_t splitGroupsAvx2(const uint8_t* source, int32_t bits, int32_t groups,
                        uint8_t* const* planeTable);
int32_t hamColorsAvx2(const uint8_t* values, int32_t count, int32_t dataBits,
                      const HamTables* tables, uint32_t* pixel, uint8_t* out);
#endif
