// Unpacks one ByteRun1-packed scanline: one read ahead into a temporary buffer, an
// output-driven decode loop, and one relative seek back over the bytes not used.
#include <algorithm>
#include <cstring>

#include "ilbm/read_workspace.h"
#include "ilbm/row_decoder.h"
#include "kernel/kernel_api.h"

namespace {

constexpr int32_t SHORT_COPY = 16;

// Bytes to read ahead for a scanline of `count` unpacked bytes: twice the unpacked pixels plus
// 5, and never less than the longest legal packing of the scanline (a literal group of at most
// 128 bytes needs one control byte).
int32_t readAheadLength(const CodecState* state, int32_t count) {
    const int64_t twiceTheRow = int64_t(state->bitsPerPixel) * state->planeRowLength * 2 + 5;
    const int64_t longestPacking =
        int64_t(count) + (int64_t(count) + BYTERUN1_MAX_GROUP - 1) / BYTERUN1_MAX_GROUP;
    return int32_t(std::min<int64_t>(std::max(twiceTheRow, longestPacking), INT32_MAX));
}

// Decodes packed bytes `in[0..available)` until `count` bytes are produced; *consumed is the
// index of the next unused byte, or of the control byte that failed.
[[nodiscard]] Result decodeByteRun1(const uint8_t* in, int32_t available, uint8_t* out,
                                    int32_t count, int32_t* consumed) {
    int32_t p = 0;
    int32_t produced = 0;
    Result result = SUCCESS;
    // While a whole group of the longest kind fits both in the scanline and in the bytes read
    // (a control byte and 128 data bytes), no limit test can fail, and short groups may be
    // copied as 16-byte blocks without further looking.
    constexpr int32_t LONGEST_GROUP = BYTERUN1_MAX_GROUP + 1;
    while (count - produced >= BYTERUN1_MAX_GROUP && available - p > LONGEST_GROUP) {
        const int32_t control = int8_t(in[p]);
        uint8_t* to = out + produced;
        if (control < 0) {
            if (control == BYTERUN1_NOOP) {
                ++p;
                continue;
            }
            const int32_t length = 1 - control;
            const uint64_t pattern = 0x0101010101010101ull * in[p + 1];
            if (length <= SHORT_COPY) {
                std::memcpy(to, &pattern, sizeof pattern);
                std::memcpy(to + sizeof pattern, &pattern, sizeof pattern);
            } else {
                std::memset(to, in[p + 1], size_t(length));
            }
            produced += length;
            p += 2;
        } else {
            const int32_t length = control + 1;
            if (length <= SHORT_COPY)
                std::memcpy(to, in + p + 1, SHORT_COPY);
            else
                std::memcpy(to, in + p + 1, size_t(length));
            produced += length;
            p += 1 + length;
        }
    }
    while (produced < count) {
        if (p >= available) {
            result = ERR_PACKED_DATA_SHORT;
            break;
        }
        const int32_t control = int8_t(in[p]);
        if (control == BYTERUN1_NOOP) {
            ++p;
            continue;
        }
        const bool run = control < 0;
        const int32_t length = run ? 1 - control : control + 1;
        const int32_t dataBytes = run ? 1 : length;
        // The only limit tests: the group must end inside the scanline, and its data must have
        // been read.
        if (length > count - produced) {
            result = ERR_BAD_FORMAT;
            break;
        }
        if (dataBytes >= available - p) {
            result = ERR_PACKED_DATA_SHORT;
            break;
        }
        // Short groups, the most frequent in photographs, are copied as one 16-byte block where
        // the scanline (and, for literals, the bytes read) reach that far; the bytes beyond the
        // group are overwritten by the groups that follow.
        uint8_t* to = out + produced;
        const bool shortCopy = length <= SHORT_COPY && count - produced >= SHORT_COPY;
        if (run) {
            if (shortCopy) {
                const uint64_t pattern = 0x0101010101010101ull * in[p + 1];
                std::memcpy(to, &pattern, sizeof pattern);
                std::memcpy(to + sizeof pattern, &pattern, sizeof pattern);
            } else {
                std::memset(to, in[p + 1], size_t(length));
            }
        } else if (shortCopy && available - (p + 1) >= SHORT_COPY) {
            std::memcpy(to, in + p + 1, SHORT_COPY);
        } else {
            std::memcpy(to, in + p + 1, size_t(length));
        }
        produced += length;
        p += 1 + dataBytes;
    }
    *consumed = p;
    return result;
}

}  // namespace

Result unpackByteRun1Row(CodecState* state, int32_t file, uint8_t* destination, int32_t count) {
    if (count <= 0) return SUCCESS;  // nothing to produce, nothing to read
    const int32_t length = readAheadLength(state, count);
    auto* buffer = static_cast<uint8_t*>(kernelAlloc(uint32_t(length)));
    if (buffer == nullptr) return ERR_BUFFER_MEMORY;

    const int32_t got = kernelRead(file, buffer, length);
    Result result;
    if (got < 0) {
        result = ERR_READ;
    } else if (got == 0) {
        result = ERR_UNEXPECTED_EOF;
    } else {
        int32_t consumed = 0;
        result = decodeByteRun1(buffer, got, destination, count, &consumed);
        // Hand back what was read ahead but not used: the next scanline starts there.
        if (kernelSeek(file, consumed - got, KERNEL_SEEK_CUR) < 0 && result == SUCCESS)
            result = ERR_SEEK;
    }
    kernelFree(buffer);
    return result;
}
