// ByteRun1 packing of one stream into the fewest bytes.
//
// A literal group of k bytes costs k + 1 bytes, a replicate run 2 bytes whatever its length.
// So three or more equal bytes always pack as a run, and what lies between two such runs (or
// the ends of the stream) consists of single bytes and pairs. Such a stretch costs its own
// length plus one byte per literal group, whichever pairs are taken into a group and whichever
// are packed as runs of 2: packing it well means covering its single bytes with the fewest
// groups of at most 128 bytes. Taking each group from the first single byte not yet covered
// as far as it may reach, and ending it at the last single byte inside that reach, does so;
// the pairs before, between and after the groups are runs of 2.
//
// A run whose length leaves one byte over after its blocks of 128 (129, 257, ...) gives that
// byte to the literal group in front of it when the group has room for it (and for the pairs
// between), and otherwise to what follows the run.
#include "ilbm/byterun1_pack.h"

#include <cstring>

#include "ilbm/ilbm_layout.h"
#include "ilbm/vector_kernels.h"

namespace {

constexpr uint32_t SHORT_COPY = 16;
constexpr uint32_t MAX_GROUP = BYTERUN1_MAX_GROUP;  // bytes of one literal group or run

struct Output {
    const uint8_t* source;
    uint32_t length;
    uint8_t* at;

    // source[from .. from + count - 1] as one literal group (1 to 128 bytes).
    void literal(uint32_t from, uint32_t count) {
        *at++ = uint8_t(count - 1);
        // A short group is copied as one 16-byte block where the source reaches that far; the
        // bytes beyond the group are overwritten by what follows. The output so far is at most
        // 2 * from + 1 bytes (no group costs more than twice its length), so the block stays
        // inside the pack buffer of 2 * length + 5 bytes.
        if (count <= SHORT_COPY && from + SHORT_COPY <= length)
            std::memcpy(at, source + from, SHORT_COPY);
        else
            std::memcpy(at, source + from, count);
        at += count;
    }

    // A replicate run of `count` (2 to 128) bytes of `value`.
    void run(uint8_t value, uint32_t count) {
        *at++ = uint8_t(1 - int32_t(count));
        *at++ = value;
    }

    // The pairs source[from .. to - 1], each as a run of 2.
    void pairs(uint32_t from, uint32_t to) {
        for (; from < to; from += 2) run(source[from], 2);
    }
};

}  // namespace

uint32_t packByteRun1(const uint8_t* source, uint32_t length, uint8_t* out, VectorLevel level) {
    const VectorKernels& kernels = vectorKernelsFor(level);
    Output output{source, length, out};
    const auto pairAt = [source](uint32_t i) { return source[i] == source[i + 1]; };
    uint32_t p = 0;
    while (p < length) {
        // The stretch [p, m) holds single bytes and pairs only; a run of 3 or more starts at m.
        const uint32_t m = kernels.findThreeEqual(source, p, length);
        uint32_t j = p;
        while (j + 1 < m && pairAt(j)) j += 2;
        output.pairs(p, j);
        // The last literal group of the stretch, [groupStart, groupEnd], and the pairs after it
        // up to m are held back until the run at m has had its say.
        bool held = false;
        uint32_t groupStart = 0, groupEnd = 0;
        while (j < m) {  // source[j] is a single byte: a group starts here
            uint32_t e = (m - j > MAX_GROUP ? j + MAX_GROUP : m) - 1;
            if (e + 1 < m && pairAt(e)) --e;  // a pair across the group's reach stays out
            while (e > j && source[e] == source[e - 1]) e -= 2;  // end at a single byte
            uint32_t k = e + 1;
            while (k + 1 < m && pairAt(k)) k += 2;
            if (k >= m) {
                held = true;
                groupStart = j;
                groupEnd = e;
                break;
            }
            output.literal(j, e - j + 1);
            output.pairs(e + 1, k);
            j = k;
        }
        if (m == length) {
            if (held) {
                output.literal(groupStart, groupEnd - groupStart + 1);
                output.pairs(groupEnd + 1, m);
            }
            break;
        }
        uint32_t runStart = m;
        uint32_t runBytes = kernels.runLength(source + m, length - m);
        if (held && runBytes % MAX_GROUP == 1 && m - groupStart < MAX_GROUP) {
            output.literal(groupStart, m - groupStart + 1);  // the pairs and the odd byte join
            ++runStart;
            --runBytes;
        } else if (held) {
            output.literal(groupStart, groupEnd - groupStart + 1);
            output.pairs(groupEnd + 1, m);
        }
        p = runStart + runBytes;
        for (; runBytes >= MAX_GROUP; runBytes -= MAX_GROUP) output.run(source[m], MAX_GROUP);
        if (runBytes >= 2)
            output.run(source[m], runBytes);
        else if (runBytes == 1)
            --p;  // the odd byte opens the next stretch
    }
    return uint32_t(output.at - out);
}
