// Plane split with AVX2, thirty-two pixels at a time for 8 and 24 bits per pixel. One byte
// shuffle per source vector gathers a component's bytes of sixteen pixels into a lane, each run
// of eight pixels in reverse order, so that the byte mask of their top bits is four bytes of
// one plane as they are stored, the first pixel of each in the top bit; doubling every byte
// brings the next plane's bit to the top.
// Compiled with -mavx2; called only through the AVX2 kernel table.
#include <immintrin.h>

#include <cstring>

#include "ilbm/vector/vector_kernels.h"

namespace {

constexpr int32_t TRUECOLOR_BITS = 24;
constexpr int32_t TRUECOLOR_BYTES = 3;
constexpr int32_t LANE_BYTES = 16;
constexpr int8_t NOTHING = -128;  // a shuffle index that gives 0

// The pixel whose byte goes to byte j of a lane: eight at a time, in reverse.
constexpr int32_t pixelAt(int32_t j) { return j / 8 * 8 + 7 - j % 8; }

// Shuffles for sixteen pixels of COMPONENTS bytes in a lane's COMPONENTS source vectors:
// byte j of the shuffle of vector v for component c takes byte c of pixel pixelAt(j) where
// vector v holds it.
template <int32_t COMPONENTS>
struct Shuffles {
    int8_t index[COMPONENTS][COMPONENTS][LANE_BYTES] = {};  // [component][vector][byte]

    constexpr Shuffles() {
        for (int32_t c = 0; c < COMPONENTS; ++c)
            for (int32_t v = 0; v < COMPONENTS; ++v)
                for (int32_t j = 0; j < LANE_BYTES; ++j) {
                    const int32_t from = COMPONENTS * pixelAt(j) + c;
                    index[c][v][j] = from / LANE_BYTES == v ? int8_t(from % LANE_BYTES) : NOTHING;
                }
    }
};

template <int32_t COMPONENTS>
constexpr Shuffles<COMPONENTS> SHUFFLES{};

// The shuffle as a vector, the same in both lanes.
inline __m256i shuffleOf(const int8_t (&index)[LANE_BYTES]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(index)));
}

// Two 16-byte loads, the second 16 * COMPONENTS bytes on (the next sixteen pixels), as lanes.
inline __m256i lanes(const uint8_t* p, int32_t components) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + LANE_BYTES * components));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Bytes x .. x + 3 of planes 7, 6, .. 0 of `group` from the top bits of `v`, then the next.
inline void storePlaneBytes(__m256i v, uint8_t* const* group, int32_t x) {
    for (int32_t p = 7; p >= 0; --p) {
        const auto mask = uint32_t(_mm256_movemask_epi8(v));
        std::memcpy(group[p] + x, &mask, sizeof mask);  // little-endian: byte x first
        v = _mm256_add_epi8(v, v);
    }
}

// Groups 0 .. 4n - 1 for pixels of COMPONENTS bytes; returns 4n.
template <int32_t COMPONENTS>
int32_t splitThirtyTwoPixelsAtATime(const uint8_t* source, uint8_t* const* planeTable,
                                    int32_t groups) {
    constexpr int32_t bits = 8 * COMPONENTS;
    constexpr const Shuffles<COMPONENTS>& shuffles = SHUFFLES<COMPONENTS>;
    uint8_t* planes[TRUECOLOR_BITS];
    for (int32_t p = 0; p < bits; ++p) planes[p] = planeTable[p];
    int32_t x = 0;
    for (; x + 4 <= groups; x += 4) {
        const uint8_t* pixels = source + int64_t(x) * bits;  // 32 pixels of COMPONENTS bytes
        __m256i vectors[COMPONENTS];
        for (int32_t v = 0; v < COMPONENTS; ++v)
            vectors[v] = lanes(pixels + LANE_BYTES * v, COMPONENTS);
        for (int32_t c = 0; c < COMPONENTS; ++c) {
            __m256i bytes = _mm256_shuffle_epi8(vectors[0], shuffleOf(shuffles.index[c][0]));
            for (int32_t v = 1; v < COMPONENTS; ++v)
                bytes = _mm256_or_si256(
                    bytes, _mm256_shuffle_epi8(vectors[v], shuffleOf(shuffles.index[c][v])));
            // Byte 0 of a pixel feeds planes 23 to 16, byte 1 planes 15 to 8, byte 2 planes 7
            // to 0.
            storePlaneBytes(bytes, planes + (bits == TRUECOLOR_BITS ? 16 - 8 * c : 0), x);
        }
    }
    return x;
}

}  // namespace

int32_t splitGroupsAvx2(const uint8_t* source, int32_t bits, int32_t groups,
                        uint8_t* const* planeTable) {
    if (bits == 8) return splitThirtyTwoPixelsAtATime<1>(source, planeTable, groups);
    if (bits == TRUECOLOR_BITS)
        return splitThirtyTwoPixelsAtATime<TRUECOLOR_BYTES>(source, planeTable, groups);
    return 0;
}
