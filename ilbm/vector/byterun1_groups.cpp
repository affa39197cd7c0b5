// The portable version of the ByteRun1 unpacker's loop over whole groups: a group is written
// as 32 bytes, then 32 more and then 64 more where it is longer, so that the groups of up to
// 32 bytes (nineteen in twenty in photographs) take no branch on their length.
#include <cstring>

#include "ilbm/vector/byterun1_groups.h"
#include "ilbm/vector/vector_kernels.h"

namespace {

// `Bytes` bytes of the repeated byte of `pattern`, as 8-byte words.
template <int32_t Bytes>
inline void fillWords(uint8_t* to, uint64_t pattern) {
    for (int32_t i = 0; i < Bytes; i += int32_t(sizeof pattern))
        std::memcpy(to + i, &pattern, sizeof pattern);
}

struct WordBlocks {
    static void copy(uint8_t* to, const uint8_t* from, int32_t length) {
        std::memcpy(to, from, 32);
        if (length <= 32) return;
        std::memcpy(to + 32, from + 32, 32);
        if (length > 64) std::memcpy(to + 64, from + 64, 64);
    }
    static void fill(uint8_t* to, uint8_t value, int32_t length) {
        const uint64_t pattern = 0x0101010101010101ull * value;
        fillWords<32>(to, pattern);
        if (length <= 32) return;
        fillWords<32>(to + 32, pattern);
        if (length > 64) fillWords<64>(to + 64, pattern);
    }
};

}  // namespace

int32_t unpackGroupsPortable(const uint8_t* packed, int32_t available, uint8_t* out, int32_t count,
                             int32_t* produced) {
    return unpackWholeGroups<WordBlocks>(packed, available, out, count, produced);
}
