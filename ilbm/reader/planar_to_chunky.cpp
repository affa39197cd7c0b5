// Merges the plane rows of a scanline into packed pixels, highest plane first.
//
// Eight pixels of P planes are P whole bytes of output, so the rows are converted one source
// byte column at a time. For 1 to 8 and 24 planes each plane byte of the column is spread over
// its eight pixels through a table and shifted to its plane's bit; other plane counts go
// through 8 x 8 bit transposes (one per group of eight planes). The pixels are then laid out
// at P bits each.
#include <algorithm>
#include <cstring>

#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_decoder.h"
#include "ilbm/vector/vector_kernels.h"

namespace {

constexpr int32_t MAX_PLANES = 255;

// Transposes the 8 x 8 bit matrix whose rows are `rows[0..7]` (bit 7 first). Row k of the
// result is byte k of the returned word, counted from the most significant byte.
inline uint64_t transpose8x8(const uint8_t (&rows)[8]) {
    uint64_t x = 0;
    for (int i = 0; i < 8; ++i) x = (x << 8) | rows[i];
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// The eight pixels of `column`, bits of planes firstPlane .. firstPlane + 7 (planes at or
// beyond `planes` count as 0): byte k (most significant first) holds pixel k, bit i plane
// firstPlane + i.
inline uint64_t planeGroup(const uint8_t* const* planeTable, int32_t planes, int32_t firstPlane,
                           int32_t column) {
    uint8_t rows[8];
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t plane = firstPlane + 7 - i;
        rows[i] = plane < planes ? planeTable[plane][column] : 0;
    }
    return transpose8x8(rows);
}

inline uint8_t pixelOf(uint64_t group, int32_t k) { return uint8_t(group >> (56 - 8 * k)); }

// kSpread.entry[bits - 1][b] spreads one plane byte over the eight pixels it belongs to, for
// pixels of `bits` bits (1 to 8): bit 7 - k of b, pixel k's bit, lands at bit position
// bits * (7 - k), the lowest bit of pixel k when the eight pixels stand in the low 8 * bits
// bits of a word, pixel 0 most significant. Shifted left by i, it is plane i's share.
constexpr int32_t MAX_SPREAD_BITS = 8;
struct SpreadTables {
    uint64_t entry[MAX_SPREAD_BITS][256];
    constexpr SpreadTables() : entry() {
        for (int32_t bits = 1; bits <= MAX_SPREAD_BITS; ++bits)
            for (int32_t b = 0; b < 256; ++b)
                for (int32_t k = 0; k < 8; ++k)
                    entry[bits - 1][b] |= uint64_t((b >> (7 - k)) & 1) << (bits * (7 - k));
    }
};
constexpr SpreadTables kSpread;

// The eight pixels of `column` over planes first .. first + BITS - 1, at BITS bits each, in
// the low 8 * BITS bits of the result, pixel 0 most significant.
template <int32_t BITS>
inline uint64_t spreadColumn(const uint8_t* const* planeTable, int32_t first, int32_t column) {
    uint64_t pixels = 0;
    for (int32_t i = 0; i < BITS; ++i)
        pixels |= kSpread.entry[BITS - 1][planeTable[first + i][column]] << i;
    return pixels;
}

// Writes the PLANES bytes of one column's eight pixels to `out`, for 1 to 8 or 24 planes.
template <int32_t PLANES>
inline void convertColumnOf(const uint8_t* const* planeTable, int32_t column, uint8_t* out) {
    if constexpr (PLANES == 1) {
        out[0] = planeTable[0][column];
    } else if constexpr (PLANES == 24) {
        // Byte 0 of a pixel holds planes 23 to 16, byte 1 planes 15 to 8, byte 2 planes 7 to 0.
        const uint64_t high = spreadColumn<8>(planeTable, 16, column);
        const uint64_t middle = spreadColumn<8>(planeTable, 8, column);
        const uint64_t low = spreadColumn<8>(planeTable, 0, column);
        for (int32_t k = 0; k < 8; ++k) {
            out[3 * k] = uint8_t(high >> (8 * (7 - k)));
            out[3 * k + 1] = uint8_t(middle >> (8 * (7 - k)));
            out[3 * k + 2] = uint8_t(low >> (8 * (7 - k)));
        }
    } else {
        const uint64_t pixels = spreadColumn<PLANES>(planeTable, 0, column);
        for (int32_t b = 0; b < PLANES; ++b) out[b] = uint8_t(pixels >> (8 * (PLANES - 1 - b)));
    }
}

template <int32_t PLANES>
void convertColumnsOf(const uint8_t* const* planeTable, int32_t columns, uint8_t* out) {
    for (int32_t column = 0; column < columns; ++column, out += PLANES)
        convertColumnOf<PLANES>(planeTable, column, out);
}

// Writes the `planes` bytes of one column's eight pixels to `out`.
void convertColumn(const uint8_t* const* planeTable, int32_t planes, int32_t column, uint8_t* out) {
    switch (planes) {
        case 1:
            return convertColumnOf<1>(planeTable, column, out);
        case 2:
            return convertColumnOf<2>(planeTable, column, out);
        case 3:
            return convertColumnOf<3>(planeTable, column, out);
        case 4:
            return convertColumnOf<4>(planeTable, column, out);
        case 5:
            return convertColumnOf<5>(planeTable, column, out);
        case 6:
            return convertColumnOf<6>(planeTable, column, out);
        case 7:
            return convertColumnOf<7>(planeTable, column, out);
        case 8:
            return convertColumnOf<8>(planeTable, column, out);
        case 24:
            return convertColumnOf<24>(planeTable, column, out);
        default:
            break;
    }
    const int32_t groups = (planes + 7) / 8;
    uint64_t pixels[(MAX_PLANES + 7) / 8];
    for (int32_t g = 0; g < groups; ++g) pixels[g] = planeGroup(planeTable, planes, 8 * g, column);
    if (planes % 8 == 0) {
        // Whole bytes per pixel: the highest group of planes first.
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t g = groups - 1; g >= 0; --g) *out++ = pixelOf(pixels[g], k);
        return;
    }
    // A pixel of a plane count that is not a multiple of 8: the top group's bits, then whole
    // bytes, appended to a bit accumulator.
    const int32_t topBits = planes - 8 * (groups - 1);
    uint32_t accumulator = 0;
    int32_t pending = 0;
    for (int32_t k = 0; k < 8; ++k) {
        for (int32_t g = groups - 1; g >= 0; --g) {
            const int32_t width = g == groups - 1 ? topBits : 8;
            accumulator = (accumulator << width) | (pixelOf(pixels[g], k) & ((1u << width) - 1));
            pending += width;
            while (pending >= 8) {
                pending -= 8;
                *out++ = uint8_t(accumulator >> pending);
            }
        }
    }
}

// Columns 0 .. columns - 1, each `planes` bytes of `out`.
void convertColumns(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                    uint8_t* out) {
    switch (planes) {
        case 1:
            return convertColumnsOf<1>(planeTable, columns, out);
        case 2:
            return convertColumnsOf<2>(planeTable, columns, out);
        case 3:
            return convertColumnsOf<3>(planeTable, columns, out);
        case 4:
            return convertColumnsOf<4>(planeTable, columns, out);
        case 5:
            return convertColumnsOf<5>(planeTable, columns, out);
        case 6:
            return convertColumnsOf<6>(planeTable, columns, out);
        case 7:
            return convertColumnsOf<7>(planeTable, columns, out);
        case 8:
            return convertColumnsOf<8>(planeTable, columns, out);
        case 24:
            return convertColumnsOf<24>(planeTable, columns, out);
        default:
            for (int32_t column = 0; column < columns; ++column)
                convertColumn(planeTable, planes, column, out + int64_t(column) * planes);
    }
}

// One byte per pixel of planes 0 .. planes - 1 (at most 8), for `count` pixels from pixel
// 8 * column.
void valuesOfColumns(const uint8_t* const* planeTable, int32_t planes, int32_t column,
                     int32_t count, uint8_t* out) {
    for (; count > 0; ++column, count -= 8, out += 8) {
        uint64_t pixels = 0;
        for (int32_t i = 0; i < planes; ++i)
            pixels |= kSpread.entry[MAX_SPREAD_BITS - 1][planeTable[i][column]] << i;
        const int32_t bytes = std::min(count, int32_t(8));
        for (int32_t k = 0; k < bytes; ++k) out[k] = uint8_t(pixels >> (8 * (7 - k)));
    }
}

}  // namespace

void planarToChunky(const CodecState* state, uint8_t* destination, int32_t destinationLength,
                    uint8_t* const* planeTable) {
    planarToChunkyPlanes(state, readWorkspace(state)->bitmapHeader[BMHD_PLANES], destination,
                         destinationLength, planeTable);
}

void planarToChunkyPlanes(const CodecState* state, int32_t planes, uint8_t* destination,
                          int32_t destinationLength, uint8_t* const* planeTable) {
    const int32_t columns = state->planeRowLength;
    int32_t written = 0;
    // The plane pointers in a table of our own: the compiler then knows that the bytes written
    // to the destination cannot change them, and keeps them at hand.
    const uint8_t* rows[MAX_PLANES];
    for (int32_t i = 0; i < planes; ++i) rows[i] = planeTable[i];
    if (planes > 0 && destinationLength > 0) {
        const int32_t fullColumns = std::min(columns, destinationLength / planes);
        const int32_t done = vectorKernelsFor(readWorkspace(state)->vectorLevel)
                                 .mergeColumns(rows, planes, fullColumns, destination);
        for (int32_t i = 0; i < planes; ++i) rows[i] += done;
        convertColumns(rows, planes, fullColumns - done, destination + int64_t(done) * planes);
        for (int32_t i = 0; i < planes; ++i) rows[i] = planeTable[i];
        written = fullColumns * planes;
        if (fullColumns < columns && written < destinationLength) {
            // The destination ends inside this column's bytes.
            uint8_t last[MAX_PLANES];
            convertColumn(rows, planes, fullColumns, last);
            std::memcpy(destination + written, last, size_t(destinationLength - written));
            written = destinationLength;
        }
    }
    if (written < destinationLength)
        std::memset(destination + written, 0, size_t(destinationLength - written));
}

void planarToValues(const CodecState* state, uint8_t* destination, int32_t destinationLength,
                    uint8_t* const* planeTable) {
    const int32_t planes =
        std::min(int32_t(readWorkspace(state)->bitmapHeader[BMHD_PLANES]), int32_t(8));
    const int32_t columns = state->planeRowLength;
    const int32_t pixels = int32_t(std::min(int64_t(destinationLength), int64_t(columns) * 8));
    if (planes <= 0 || pixels <= 0) {
        if (destinationLength > 0) std::memset(destination, 0, size_t(destinationLength));
        return;
    }
    // Whole columns of eight pixels through the vector kernel, the rest here.
    const int32_t column = vectorKernelsFor(readWorkspace(state)->vectorLevel)
                               .mergeValues(planeTable, planes, pixels / 8, destination);
    valuesOfColumns(planeTable, planes, column, pixels - 8 * column, destination + 8 * column);
    if (pixels < destinationLength)
        std::memset(destination + pixels, 0, size_t(destinationLength - pixels));
}
