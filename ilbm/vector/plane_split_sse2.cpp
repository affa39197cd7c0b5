// Plane split with SSE2, sixteen pixels at a time for 8 and 24 bits per pixel. The pixels'
// bytes for one group of eight planes stand in a vector, reversed to put the last pixel first,
// so that the byte mask of their top bits is the plane's two bytes, the first pixel in the top
// bit; doubling every byte brings the next plane's bit to the top.
// Compiled with -msse2; called only through the SSE2 kernel table.
#include <emmintrin.h>

#include <cstring>

#include "ilbm/vector/vector_kernels.h"

namespace {

constexpr int32_t TRUECOLOR_BITS = 24;
constexpr int32_t TRUECOLOR_BYTES = 3;

// The sixteen bytes of `v` in reverse order.
inline __m128i reverseBytes(__m128i v) {
    v = _mm_shuffle_epi32(v, 0x1B);                               // the four 32-bit words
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

// Groups 0 .. 2n - 1 for pixels of COMPONENTS bytes; returns 2n.
template <int32_t COMPONENTS>
int32_t splitSixteenPixelsAtATime(const uint8_t* source, uint8_t* const* planeTable,
                                  int32_t groups) {
    constexpr int32_t bits = 8 * COMPONENTS;
    uint8_t* planes[TRUECOLOR_BITS];
    for (int32_t p = 0; p < bits; ++p) planes[p] = planeTable[p];
    int32_t x = 0;
    for (; x + 2 <= groups; x += 2) {
        const uint8_t* pixels = source + int64_t(x) * bits;  // 16 pixels of COMPONENTS bytes
        __m128i byComponent[COMPONENTS];
        if constexpr (COMPONENTS == TRUECOLOR_BYTES) {
            separateComponents(pixels, byComponent);
        } else {
            byComponent[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
        }
        for (int32_t component = 0; component < COMPONENTS; ++component) {
            __m128i v = reverseBytes(byComponent[component]);
            // Byte 0 of a pixel feeds planes 23 to 16, byte 1 planes 15 to 8, byte 2 planes 7
            // to 0.
            uint8_t* const* group = planes + (bits == TRUECOLOR_BITS ? 16 - 8 * component : 0);
            for (int32_t p = 7; p >= 0; --p) {
                const int32_t mask = _mm_movemask_epi8(v);
                // The plane's bytes x and x + 1 in one 16-bit store.
                const uint8_t both[2] = {uint8_t(mask >> 8), uint8_t(mask)};
                std::memcpy(group[p] + x, both, sizeof both);
                v = _mm_add_epi8(v, v);
            }
        }
    }
    return x;
}

}  // namespace

int32_t splitGroupsSse2(const uint8_t* source, int32_t bits, int32_t groups,
                        uint8_t* const* planeTable) {
    if (bits == 8) return splitSixteenPixelsAtATime<1>(source, planeTable, groups);
    if (bits == TRUECOLOR_BITS)
        return splitSixteenPixelsAtATime<TRUECOLOR_BYTES>(source, planeTable, groups);
    return 0;
}
