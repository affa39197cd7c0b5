// Three rows of 32 bytes (one per component of 32 pixels) to 96 bytes of pixels, 3 bytes each,
// for the AVX2 kernels. Each 128-bit half (16 pixels) goes to 48 bytes of its own: the lower to
// out[0 .. 47], the upper to out[48 .. 95]. Include only from files compiled with -mavx2.
#pragma once
#include <immintrin.h>

#include <cstdint>

#include "ilbm/vector/pixel_spread_table.h"

inline void spreadThreeComponents(const __m256i (&component)[3], uint8_t* out) {
    // The same patterns for both halves.
    for (int32_t k = 0; k < 3; ++k) {
        __m256i bytes = _mm256_setzero_si256();
        for (int32_t c = 0; c < 3; ++c)
            bytes = _mm256_or_si256(
                bytes,
                _mm256_shuffle_epi8(component[c],
                                    _mm256_broadcastsi128_si256(_mm_load_si128(
                                        reinterpret_cast<const __m128i*>(kPixelSpread[k][c])))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm256_castsi256_si128(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 + 16 * k),
                         _mm256_extracti128_si256(bytes, 1));
    }
}
