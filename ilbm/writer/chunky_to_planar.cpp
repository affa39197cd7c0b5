// Packed pixel rows to bit-plane rows. Eight pixels always take exactly `bitsPerPixel` bytes of
// the packed row, and fill one byte of every plane row; each such group goes through an 8 x 8
// bit transpose (8 pixel values, one byte each, in; the 8 plane bytes of those pixels out).
// Only the pixels at the end of the packed row, where it runs out, go bit by bit.
#include <cstring>

#include "ilbm/writer/row_encoder.h"
#include "ilbm/vector/vector_kernels.h"
#include "ilbm/writer/write_workspace.h"

namespace {

constexpr int32_t TRUECOLOR_BITS = 24;
constexpr int32_t TRUECOLOR_BYTES = 3;

// The bit matrix of 8 bytes, the first byte most significant, transposed: afterwards byte p
// (counted from the least significant) holds bit p of every input byte, the first input byte
// in bit 7. So with pixel values in, byte p is the plane p byte of those 8 pixels.
uint64_t transpose8x8(uint64_t x) {
    uint64_t t;
    t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x = x ^ t ^ (t << 28);
    return x;
}

uint64_t loadBigEndian(const uint8_t* p, int32_t count) {
    uint64_t value = 0;
    for (int32_t i = 0; i < count; ++i) value |= uint64_t(p[i]) << (56 - 8 * i);
    return value;
}

// Eight pixels of 1 to 8 bits, packed in `bits` bytes at `source`, one value per byte.
uint64_t unpackEightPixels(const uint8_t* source, int32_t bits) {
    if (bits == 8) return loadBigEndian(source, 8);
    const uint64_t packed = loadBigEndian(source, bits);
    const uint64_t mask = (1u << bits) - 1u;
    uint64_t values = 0;
    for (int32_t j = 0; j < 8; ++j)
        values |= ((packed >> (64 - bits * (j + 1))) & mask) << (56 - 8 * j);
    return values;
}

// Byte `component` (0, 1 or 2) of eight 3-byte pixels.
uint64_t gatherComponent(const uint8_t* source, int32_t component) {
    uint64_t values = 0;
    for (int32_t j = 0; j < 8; ++j)
        values |= uint64_t(source[TRUECOLOR_BYTES * j + component]) << (56 - 8 * j);
    return values;
}

void storePlanes(uint64_t planeBytes, uint8_t* const* planeTable, int32_t firstPlane,
                 int32_t planeCount, int32_t at) {
    for (int32_t p = 0; p < planeCount; ++p)
        planeTable[firstPlane + p][at] = uint8_t(planeBytes >> (8 * p));
}

}  // namespace

void chunkyToPlanar(const CodecState* state, const uint8_t* source, int32_t sourceLength,
                    uint8_t* const* planeTable) {
    const int32_t bits = state->bitsPerPixel;
    const int32_t planeRowLength = state->planeRowLength;
    if (sourceLength <= 0 || bits <= 0 || planeRowLength <= 0) return;

    // Whole groups: plane byte x takes source bytes x * bits .. (x + 1) * bits - 1.
    const bool grouped = bits <= 8 || bits == TRUECOLOR_BITS;
    int32_t groups = grouped ? sourceLength / bits : 0;
    if (groups > planeRowLength) groups = planeRowLength;
    int32_t done = 0;
    if (bits == 1) {  // one plane: its bytes are the source bytes
        uint8_t* plane = planeTable[0];
        std::memcpy(plane, source, size_t(groups));
        done = groups;
    }
    if (bits == 8 || bits == TRUECOLOR_BITS) {
        // The writer's workspace names the kernels this save uses; without one, the portable code.
        const auto* ws = static_cast<const WriteWorkspace*>(state->workspace);
        done = vectorKernelsFor(ws != nullptr ? ws->vectorLevel : int32_t(VECTOR_SCALAR))
                   .splitGroups(source, bits, groups, planeTable);
    }
    for (int32_t x = done; x < groups; ++x) {
        const uint8_t* group = source + int64_t(x) * bits;
        if (bits == TRUECOLOR_BITS) {
            // Byte 0 of a pixel feeds planes 23 to 16, byte 1 planes 15 to 8, byte 2 planes 7 to 0.
            for (int32_t component = 0; component < TRUECOLOR_BYTES; ++component)
                storePlanes(transpose8x8(gatherComponent(group, component)), planeTable,
                            16 - 8 * component, 8, x);
        } else {
            storePlanes(transpose8x8(unpackEightPixels(group, bits)), planeTable, 0, bits, x);
        }
    }

    // The rest, bit by bit, until the source bits or the plane rows run out, into plane bytes
    // cleared first. A pixel cut short by the end of the source keeps 0 in its remaining
    // (lower) planes, and pixels beyond it 0 in all.
    if (groups < planeRowLength)
        for (int32_t p = 0; p < bits; ++p)
            std::memset(planeTable[p] + groups, 0, size_t(planeRowLength - groups));
    const int64_t sourceBits = int64_t(sourceLength) * 8;
    const int64_t pixelLimit = int64_t(planeRowLength) * 8;
    for (int64_t j = int64_t(groups) * 8; j < pixelLimit; ++j) {
        for (int32_t i = 0; i < bits; ++i) {
            const int64_t at = j * bits + i;
            if (at >= sourceBits) return;
            if ((source[at / 8] >> (7 - at % 8)) & 1)
                planeTable[bits - 1 - i][j / 8] |= uint8_t(0x80u >> (j % 8));
        }
    }
}
