#include "iff/chunk_sequence.h"

#include "iff/byte_order.h"
#include "iff/iff_layout.h"

bool validIdentifier(uint32_t identifier) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint32_t c = (identifier >> shift) & 0xFFu;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return (identifier >> 24) != uint32_t(' ');
}

bool walkChunks(const uint8_t* bytes, uint32_t length, const ChunkWalkRules& rules,
                bool (*visit)(const ChunkView& chunk, void* context), void* context) {
    uint64_t at = 0;
    while (at < length) {
        if (length - at < uint64_t(CHUNK_HEADER_LENGTH)) return false;
        const uint8_t* header = bytes + at;
        const ChunkView chunk{readBE32(header + HEADER_ID_OFFSET),
                              uint32_t(at + CHUNK_HEADER_LENGTH),
                              readBE32(header + HEADER_SIZE_OFFSET)};
        if (!validIdentifier(chunk.identifier)) return false;
        const uint64_t dataEnd = uint64_t(chunk.dataOffset) + chunk.size;
        if (dataEnd > length) return false;
        uint64_t next = dataEnd;
        if (chunk.size & 1u) {
            if (dataEnd == length) {
                if (!rules.lastMayLackPad) return false;
            } else {
                if (rules.padMustBeZero && bytes[dataEnd] != 0) return false;
                next = dataEnd + 1;
            }
        }
        if (visit != nullptr && !visit(chunk, context)) return false;
        at = next;
    }
    return true;
}
