// Packed pixel rows to bit-plane rows. Eight pixels always take exactly `bitsPerPixel` bytes of
// the packed row, and fill one byte of every plane row; each such group goes through an 8 x 8
// bit transpose (8 pixel values, one byte each, in; the 8 plane bytes of those pixels out).
// Only the pixels at the end of the packed row, where it runs out, go bit by bit.
#include <cstring>

#include "ilbm/row_encoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        planeTable[firstPlane + p][at] |= uint8_t(planeBytes >> (8 * p));
}

#if defined(__SSE2__)
// Sixteen pixels at a time for 8 and 24 bits: the pixels' bytes for one group of eight planes
// stand in a vector, reversed to put the last pixel first, so that the byte mask of their top bits is the plane's
// two bytes, the first pixel in the top bit; doubling every byte brings the next plane's bit to
// the top. Returns the number of whole groups of eight pixels done (an even number).
// The sixteen bytes of `v` in reverse order.
inline __m128i reverseBytes(__m128i v) {
    v = _mm_shuffle_epi32(v, 0x1B);                                 // the four 32-bit words
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);  // the 16-bit halves of each
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Sixteen 3-byte pixels to three vectors of sixteen bytes, byte c of every pixel in vector c,
// in pixel order. Each of the four steps interleaves (low half of the first vector, high half
// of the second), (high half of the first, low half of the third) and (low half of the second,
// high half of the third); after four of them the bytes stand sorted by component.
inline void separateComponents(const uint8_t* pixels, __m128i (&out)[TRUECOLOR_BYTES]) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 32));
    for (int32_t step = 0; step < 4; ++step) {
        const __m128i first = _mm_unpacklo_epi8(a, _mm_unpackhi_epi64(b, b));
        const __m128i second = _mm_unpackhi_epi8(a, _mm_unpacklo_epi64(c, c));
        const __m128i third = _mm_unpacklo_epi8(b, _mm_unpackhi_epi64(c, c));
        a = first;
        b = second;
        c = third;
    }
    out[0] = a;
    out[1] = b;
    out[2] = c;
}

template <int32_t COMPONENTS>
int32_t convertSixteenPixelsAtATime(const uint8_t* source, uint8_t* const* planeTable,
                                    int32_t groups) {
    constexpr int32_t bits = 8 * COMPONENTS;
    constexpr int32_t components = COMPONENTS;
    uint8_t* planes[TRUECOLOR_BITS];
    for (int32_t p = 0; p < bits; ++p) planes[p] = planeTable[p];
    int32_t x = 0;
    for (; x + 2 <= groups; x += 2) {
        const uint8_t* pixels = source + int64_t(x) * bits;  // 16 pixels of `components` bytes
        __m128i byComponent[COMPONENTS];
        if constexpr (COMPONENTS == TRUECOLOR_BYTES) {
            separateComponents(pixels, byComponent);
        } else {
            byComponent[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
        }
        for (int32_t component = 0; component < components; ++component) {
            __m128i v = reverseBytes(byComponent[component]);
            uint8_t* const* group = planes + (bits == TRUECOLOR_BITS ? 16 - 8 * component : 0);
            for (int32_t p = 7; p >= 0; --p) {
                const int32_t mask = _mm_movemask_epi8(v);
                // The plane's bytes x and x + 1 in one 16-bit step.
                const uint8_t both[2] = {uint8_t(mask >> 8), uint8_t(mask)};
                uint16_t add, plane;
                std::memcpy(&add, both, sizeof add);
                std::memcpy(&plane, group[p] + x, sizeof plane);
                plane = uint16_t(plane | add);
                std::memcpy(group[p] + x, &plane, sizeof plane);
                v = _mm_add_epi8(v, v);
            }
        }
    }
    return x;
}
#endif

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
        for (; done < groups; ++done) plane[done] |= source[done];
    }
#if defined(__SSE2__)
    if (bits == 8 || bits == TRUECOLOR_BITS)
        done = bits == 8 ? convertSixteenPixelsAtATime<1>(source, planeTable, groups)
                         : convertSixteenPixelsAtATime<TRUECOLOR_BYTES>(source, planeTable, groups);
#endif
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

    // The rest, bit by bit, until the source bits or the plane rows run out. A pixel cut short
    // by the end of the source keeps 0 in its remaining (lower) planes.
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
