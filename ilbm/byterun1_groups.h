// The ByteRun1 unpacker's loop over whole groups, shared by the portable and the vector
// versions of the unpackGroups kernel (vector_kernels.h): each gives the way it writes a
// group's bytes, in blocks that may reach past the group's end.
#pragma once
#include <cstdint>

#include "ilbm/ilbm_layout.h"

// In an unnamed namespace: each file that includes it has its own copy, compiled for that
// file's instruction set, which the linker never exchanges for another file's.
namespace {

// Whether a group of the longest kind (a control byte and 128 data bytes) fits both in the
// `count - produced` bytes left of the scanline and, with a byte to spare, in the
// `available - position` packed bytes from the control byte at `position` on. While it does, no
// limit test of the unpacker can fail, and a group's bytes may be written (and its literal
// bytes read) as blocks of up to 128 bytes from its start, whatever its length.
constexpr bool byteRun1GroupFits(int32_t produced, int32_t count, int32_t position,
                                 int32_t available) {
    return count - produced >= BYTERUN1_MAX_GROUP && available - position > BYTERUN1_MAX_GROUP + 1;
}

// Decodes the groups of packed[0 ..) into out from *producedSoFar on while byteRun1GroupFits,
// and returns the index of the next control byte. `Blocks` writes a group:
//   Blocks::copy(to, from, length): the literal bytes from[0 .. length) to to[0 .. length);
//   Blocks::fill(to, value, length): `length` copies of `value` (0 to 128 of them) to to[0 ..);
// either may write anything into to[length .. 128), which the next groups overwrite.
template <typename Blocks>
inline int32_t unpackWholeGroups(const uint8_t* packed, int32_t available, uint8_t* out,
                                 int32_t count, int32_t* producedSoFar) {
    if (!byteRun1GroupFits(*producedSoFar, count, 0, available)) return 0;
    // The loop keeps pointers, not indices: the next control byte's address is then the one
    // thing each step waits for (a load and an add), and the limits are two comparisons.
    const uint8_t* const lastControl = packed + (available - BYTERUN1_MAX_GROUP - 2);
    uint8_t* const lastStart = out + (count - BYTERUN1_MAX_GROUP);
    const uint8_t* in = packed;
    uint8_t* to = out + *producedSoFar;
    do {
        const int32_t control = int8_t(*in);
        if (control >= 0) {
            const int32_t length = control + 1;
            Blocks::copy(to, in + 1, length);
            to += length;
            in += 1 + length;
        } else {
            // A no-operation byte is taken as a run of none, without a branch of its own.
            const bool noop = control == BYTERUN1_NOOP;
            const int32_t length = noop ? 0 : 1 - control;
            Blocks::fill(to, in[1], length);
            to += length;
            in += noop ? 1 : 2;
        }
    } while (to <= lastStart && in <= lastControl);
    *producedSoFar = int32_t(to - out);
    return int32_t(in - packed);
}

}  // namespace
