// Unpacks one ByteRun1-packed scanline: one read ahead into a temporary buffer, an
// output-driven decode loop, and one relative seek back over the bytes not used.
//
// The packed data are one stream over the whole image, as other readers take them: a group
// that goes on past the end of a scanline finishes in the next one, and a scanline packed less
// tightly than its read-ahead allows (no-operation bytes, one-byte literals) reads on.
#include <algorithm>
#include <cstring>

#include "codec/checked_io.h"
#include "codec/debug_assert.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_decoder.h"
#include "ilbm/vector/vector_kernels.h"
#include "abi/kernel_imports.h"

namespace {

constexpr int32_t SHORT_COPY = 16;

// Bytes to read ahead for a scanline of `count` unpacked bytes, mask row included: twice the
// scanline plus 5, more than the longest packing of it without no-operation bytes (one-byte
// literals take two bytes a byte), whether packed per plane row or across the scanline.
int32_t readAheadLength(int32_t count) {
    return int32_t(std::min<int64_t>(2 * int64_t(count) + 5, INT32_MAX));
}

// Decodes packed bytes `in[0..available)` until `count` bytes are produced, from *produced
// on; *consumed is the index of the next unused byte, or of the control byte whose data were
// not read (ERR_PACKED_DATA_SHORT) or that runs past the last scanline (ERR_BAD_FORMAT). A
// group that ends past any other scanline fills it and leaves the rest in *pending.
[[nodiscard]] Result decodeByteRun1(const VectorKernels& kernels, const uint8_t* in,
                                    int32_t available, uint8_t* out, int32_t count,
                                    bool lastScanline, int32_t* producedSoFar, int32_t* consumed,
                                    PendingGroup* pending) {
    int32_t produced = *producedSoFar;
    Result result = SUCCESS;
    // While the groups fit both in the scanline and in the bytes read with room to spare, no
    // limit test can fail: the kernel of this load's vector level decodes those groups.
    int32_t p = kernels.unpackGroups(in, available, out, count, &produced);
    ILBM_ASSERT(p <= available && produced <= count);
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
        // The only limit tests: the group's data must have been read, and a group that ends
        // past the scanline leaves its rest to the next one.
        const int32_t room = count - produced;
        if (length > room) {
            // No group goes on past the picture's last scanline.
            if (lastScanline) {
                result = ERR_BAD_FORMAT;
                break;
            }
            if (run && available - p < 2) {
                result = ERR_PACKED_DATA_SHORT;
                break;
            }
            if (!run && available - p < 1 + room) {
                result = ERR_PACKED_DATA_SHORT;
                break;
            }
            if (run) {
                std::memset(out + produced, in[p + 1], size_t(room));
                *pending = PendingGroup{length - room, 1, in[p + 1]};
                p += 2;
            } else {
                std::memcpy(out + produced, in + p + 1, size_t(room));
                *pending = PendingGroup{length - room, 0, 0};
                p += 1 + room;
            }
            produced = count;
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
    *producedSoFar = produced;
    return result;
}

// Continues the group the previous scanline left unfinished.
[[nodiscard]] Result continuePending(int32_t file, PendingGroup* pending, uint8_t* out,
                                     int32_t count, int32_t* produced) {
    const int32_t n = std::min(pending->count, count);
    if (pending->run) {
        std::memset(out, pending->value, size_t(n));
    } else {
        int32_t got = 0;
        FLT_TRY(readUpTo(file, out, n, &got));
        if (got != n) return got == 0 ? ERR_UNEXPECTED_EOF : ERR_PACKED_DATA_SHORT;
    }
    pending->count -= n;
    *produced = n;
    return SUCCESS;
}

}  // namespace

Result unpackByteRun1Row(CodecState* state, int32_t file, uint8_t* destination, int32_t count) {
    if (count <= 0) return SUCCESS;  // nothing to produce, nothing to read
    ReadWorkspace* ws = readWorkspace(state);
    PendingGroup& pending = ws->pending;
    const bool lastScanline = ws->rowsDone + 1 >= state->height;
    int32_t produced = 0;
    if (pending.count > 0) {
        FLT_TRY(continuePending(file, &pending, destination, count, &produced));
        if (lastScanline && pending.count > 0) return ERR_BAD_FORMAT;
    }
    if (produced == count) return SUCCESS;

    const VectorKernels& kernels = vectorKernelsFor(ws->vectorLevel);
    const int32_t length = readAheadLength(count);
    auto* buffer = static_cast<uint8_t*>(kernelAlloc(uint32_t(length)));
    if (buffer == nullptr) return ERR_BUFFER_MEMORY;
    Result result = SUCCESS;
    for (bool first = true;; first = false) {
        int32_t got = 0;
        result = readUpTo(file, buffer, length, &got);
        if (result != SUCCESS) break;
        if (got == 0) {
            result = first ? ERR_UNEXPECTED_EOF : ERR_PACKED_DATA_SHORT;
            break;
        }
        int32_t consumed = 0;
        result = decodeByteRun1(kernels, buffer, got, destination, count, lastScanline, &produced,
                                &consumed, &pending);
        // Hand back what was read ahead but not used: the next scanline starts there.
        if (seekFile(file, consumed - got, KERNEL_SEEK_CUR) != SUCCESS && result == SUCCESS) {
            result = ERR_SEEK;
            break;
        }
        // A scanline packed longer than the read-ahead reads on while the file has more.
        if (result != ERR_PACKED_DATA_SHORT || got < length || consumed == 0) break;
    }
    kernelFree(buffer);
    return result;
}
