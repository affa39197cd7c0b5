// The ByteRun1 unpacker's loop over whole groups, shared by the portable and the vector
// versions of the unpackGroups kernel (vector_kernels.h): each gives the way it writes a
// group's bytes, in blocks that may reach past the group's end.
#pragma once
#include <cstdint>

#include "ilbm/ilbm_layout.h"

// In an unnamed namespace: each file that includes it has its own copy, compiled for that
// file's instruction set, which the linker never exchanges for another file's.
namespace {

// The groups the loop takes without a limit test of the unpacker: while `room` bytes are left
// of the scanline and more than room + 1 packed bytes from the next control byte on, any group
// of at most `room` bytes fits with its data, and its bytes may be written (and its literal
// bytes read) as blocks of up to `room` bytes from its start, whatever its length. Every
// group fits while 128 bytes are left; after that the groups of up to 64 bytes are taken
// while 64 bytes are left, up to the first longer one.
constexpr int32_t BYTERUN1_ANY_GROUP_ROOM = BYTERUN1_MAX_GROUP;
constexpr int32_t BYTERUN1_SHORT_GROUP_ROOM = 64;

constexpr bool byteRun1GroupsFit(int32_t room, int32_t produced, int32_t count, int32_t position,
                                 int32_t available) {
    return count - produced >= room && available - position > room + 1;
}

// The bytes the group of a control byte produces (none for a no-operation byte).
constexpr int32_t byteRun1GroupLength(int32_t control) {
    return control >= 0 ? control + 1 : control == BYTERUN1_NOOP ? 0 : 1 - control;
}

// Decodes the groups of packed[0 ..) into out from *producedSoFar on as far as
// byteRun1GroupsFit takes them, and returns the index of the next control byte. `Blocks`
// writes a group:
//   Blocks::copy(to, from, length): the literal bytes from[0 .. length) to to[0 .. length);
//   Blocks::fill(to, value, length): `length` copies of `value` (0 to 128 of them) to to[0 ..);
// either may write anything into to[length .. 128), and for a group of at most 64 bytes reads
// and writes no more than 64 bytes; the next groups overwrite what lies past the group's end.
template <typename Blocks>
inline int32_t unpackWholeGroups(const uint8_t* packed, int32_t available, uint8_t* out,
                                 int32_t count, int32_t* producedSoFar) {
    const uint8_t* in = packed;
    uint8_t* to = out + *producedSoFar;
    // One group: the next control byte's address is the one thing each step waits for (a
    // load and an add). A no-operation byte is taken as a run of none, without a branch of
    // its own.
    const auto unpackGroup = [&in, &to](int32_t control) {
        if (control >= 0) {
            const int32_t length = control + 1;
            Blocks::copy(to, in + 1, length);
            to += length;
            in += 1 + length;
        } else {
            const bool noop = control == BYTERUN1_NOOP;
            const int32_t length = noop ? 0 : 1 - control;
            Blocks::fill(to, in[1], length);
            to += length;
            in += noop ? 1 : 2;
        }
    };
    const auto fit = [&](int32_t room) {
        return byteRun1GroupsFit(room, int32_t(to - out), count, int32_t(in - packed), available);
    };
    if (fit(BYTERUN1_ANY_GROUP_ROOM)) {
        // The same limits as two comparisons of pointers, for the loop that takes most groups.
        const uint8_t* const lastControl = packed + available - (BYTERUN1_ANY_GROUP_ROOM + 2);
        uint8_t* const lastStart = out + count - BYTERUN1_ANY_GROUP_ROOM;
        do unpackGroup(int8_t(*in));
        while (to <= lastStart && in <= lastControl);
    }
    while (fit(BYTERUN1_SHORT_GROUP_ROOM)) {
        const int32_t control = int8_t(*in);
        if (byteRun1GroupLength(control) > BYTERUN1_SHORT_GROUP_ROOM) break;
        unpackGroup(control);
    }
    *producedSoFar = int32_t(to - out);
    return int32_t(in - packed);
}

}  // namespace
