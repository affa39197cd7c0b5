// Merges the plane rows of a scanline into packed pixels, highest plane first.
//
// Eight pixels of P planes are P whole bytes of output, so the rows are converted one source
// byte column at a time: the column's plane bytes are transposed as 8 x 8 bit matrices (one per
// group of eight planes) and the transposed bytes are laid out at P bits per pixel.
#include <algorithm>
#include <cstring>

#include "ilbm/read_workspace.h"
#include "ilbm/row_decoder.h"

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
inline uint64_t planeGroup(uint8_t* const* planeTable, int32_t planes, int32_t firstPlane,
                           int32_t column) {
    uint8_t rows[8];
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t plane = firstPlane + 7 - i;
        rows[i] = plane < planes ? planeTable[plane][column] : 0;
    }
    return transpose8x8(rows);
}

inline uint8_t pixelOf(uint64_t group, int32_t k) { return uint8_t(group >> (56 - 8 * k)); }

// Columns first .. first + count - 1 of a page of at most 8 planes, the plane count fixed at
// compile time so that the packing of the transposed bytes unrolls.
template <int32_t P>
void convertShallowColumns(uint8_t* const* planeTable, int32_t first, int32_t count,
                           uint8_t* out) {
    static_assert(P >= 1 && P <= 8, "one group of planes");
    const uint8_t* rows[P];
    for (int32_t p = 0; p < P; ++p) rows[p] = planeTable[p];
    for (int32_t column = first; column < first + count; ++column, out += P) {
        uint8_t matrix[8] = {};
        for (int32_t p = 0; p < P; ++p) matrix[7 - p] = rows[p][column];
        const uint64_t pixels = transpose8x8(matrix);
        if constexpr (P == 8) {
            for (int32_t k = 0; k < 8; ++k) out[k] = pixelOf(pixels, k);
        } else {
            uint64_t bits = 0;  // 8 pixels of P bits, the first pixel most significant
            for (int32_t k = 0; k < 8; ++k) bits = (bits << P) | pixelOf(pixels, k);
            for (int32_t b = 0; b < P; ++b) out[b] = uint8_t(bits >> (8 * (P - 1 - b)));
        }
    }
}

// One column of a page of more than 8 planes: one transpose per group of 8 planes.
void convertDeepColumn(uint8_t* const* planeTable, int32_t planes, int32_t column,
                       uint8_t* out) {
    const int32_t groups = (planes + 7) / 8;
    uint64_t pixels[(MAX_PLANES + 7) / 8];
    for (int32_t g = 0; g < groups; ++g) pixels[g] = planeGroup(planeTable, planes, 8 * g, column);
    if (planes % 8 == 0) {
        // Whole bytes per pixel: the highest group of planes first.
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t g = groups - 1; g >= 0; --g) *out++ = pixelOf(pixels[g], k);
        return;
    }
    // A plane count that is not a multiple of 8: the top group's bits, then whole bytes,
    // appended to a bit accumulator.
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

// Columns of a true-colour page: byte 0 of a pixel from planes 23-16, byte 1 from 15-8, byte 2
// from 7-0.
void convertTrueColorColumns(uint8_t* const* planeTable, int32_t first, int32_t count,
                             uint8_t* out) {
    constexpr int32_t PLANES = 24;
    for (int32_t column = first; column < first + count; ++column, out += PLANES) {
        uint64_t groups[3];
        for (int32_t g = 0; g < 3; ++g) {
            uint8_t matrix[8];
            for (int32_t i = 0; i < 8; ++i) matrix[7 - i] = planeTable[8 * g + i][column];
            groups[g] = transpose8x8(matrix);
        }
        for (int32_t k = 0; k < 8; ++k) {
            out[3 * k] = pixelOf(groups[2], k);
            out[3 * k + 1] = pixelOf(groups[1], k);
            out[3 * k + 2] = pixelOf(groups[0], k);
        }
    }
}

// Writes `planes` bytes for each of `count` columns from `first` on.
void convertColumns(uint8_t* const* planeTable, int32_t planes, int32_t first, int32_t count,
                    uint8_t* out) {
    switch (planes) {
        case 1:
            std::memcpy(out, planeTable[0] + first, size_t(count));
            return;
        case 2: return convertShallowColumns<2>(planeTable, first, count, out);
        case 3: return convertShallowColumns<3>(planeTable, first, count, out);
        case 4: return convertShallowColumns<4>(planeTable, first, count, out);
        case 5: return convertShallowColumns<5>(planeTable, first, count, out);
        case 6: return convertShallowColumns<6>(planeTable, first, count, out);
        case 7: return convertShallowColumns<7>(planeTable, first, count, out);
        case 8: return convertShallowColumns<8>(planeTable, first, count, out);
        case 24: return convertTrueColorColumns(planeTable, first, count, out);
        default:
            for (int32_t column = first; column < first + count; ++column, out += planes)
                convertDeepColumn(planeTable, planes, column, out);
            return;
    }
}

}  // namespace

void planarToChunky(const CodecState* state, uint8_t* destination, int32_t destinationLength,
                    uint8_t* const* planeTable) {
    const int32_t planes = readWorkspace(state)->bitmapHeader[BMHD_PLANES];
    const int32_t columns = state->planeRowLength;
    int32_t written = 0;
    if (planes > 0 && destinationLength > 0) {
        const int32_t fullColumns = std::min(columns, destinationLength / planes);
        convertColumns(planeTable, planes, 0, fullColumns, destination);
        written = fullColumns * planes;
        if (fullColumns < columns && written < destinationLength) {
            // The destination ends inside this column's bytes.
            uint8_t last[MAX_PLANES];
            convertColumns(planeTable, planes, fullColumns, 1, last);
            std::memcpy(destination + written, last, size_t(destinationLength - written));
            written = destinationLength;
        }
    }
    if (written < destinationLength)
        std::memset(destination + written, 0, size_t(destinationLength - written));
}
