// Three rows of 32 bytes (one per component of 32 pixels) to 96 bytes of pixels, 3 bytes each,
// for the AVX2 kernels. Each 128-bit half (16 pixels) goes to 48 bytes of its own: the lower to
// out[0 .. 47], the upper to out[48 .. 95]. Include only from files compiled with -mavx2.
#pragma once
#include <immintrin.h>

#include <cstdint>

inline void spreadThreeComponents(const __m256i (&component)[3], uint8_t* out) {
    // Output vector k takes byte j from pixel (16k + j) / 3, component (16k + j) % 3, in each
    // half.
    alignas(32) static constexpr int8_t kSpread[3][3][32] = {
        {{0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5,
          0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5},
         {-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1,
          -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1},
         {-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1,
          -1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1}},
        {{-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1,
          -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1},
         {5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10,
          5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10},
         {-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1,
          -1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1}},
        {{-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1,
          -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1},
         {-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1,
          -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1},
         {10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15,
          10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15}},
    };
    for (int32_t k = 0; k < 3; ++k) {
        __m256i bytes = _mm256_setzero_si256();
        for (int32_t c = 0; c < 3; ++c)
            bytes = _mm256_or_si256(
                bytes, _mm256_shuffle_epi8(component[c], _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread[k][c]))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm256_castsi256_si128(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 + 16 * k),
                         _mm256_extracti128_si256(bytes, 1));
    }
}
