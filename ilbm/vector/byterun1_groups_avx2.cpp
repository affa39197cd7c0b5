// The ByteRun1 unpacker's loop over whole groups with AVX2: a group is written as two 32-byte
// blocks, and two more where it is longer than 64 bytes. Compiled with -mavx2; called only
// through the AVX2 kernel table.
#include <immintrin.h>

#include "ilbm/vector/byterun1_groups.h"
#include "ilbm/vector/vector_kernels.h"

namespace {

constexpr int32_t HALF = 64;

inline void store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

inline __m256i load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

struct Avx2Blocks {
    static void copy(uint8_t* to, const uint8_t* from, int32_t length) {
        store(to, load(from));
        store(to + 32, load(from + 32));
        if (length <= HALF) return;
        store(to + HALF, load(from + HALF));
        store(to + HALF + 32, load(from + HALF + 32));
    }
    static void fill(uint8_t* to, uint8_t value, int32_t length) {
        const __m256i run = _mm256_set1_epi8(char(value));
        store(to, run);
        store(to + 32, run);
        if (length <= HALF) return;
        store(to + HALF, run);
        store(to + HALF + 32, run);
    }
};

}  // namespace

int32_t unpackGroupsAvx2(const uint8_t* packed, int32_t available, uint8_t* out, int32_t count,
                         int32_t* produced) {
    return unpackWholeGroups<Avx2Blocks>(packed, available, out, count, produced);
}
