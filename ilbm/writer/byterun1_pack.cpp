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
#include "ilbm/writer/byterun1_pack.h"

#include <cstring>

#include "codec/debug_assert.h"
#include "ilbm/ilbm_layout.h"
#include "ilbm/vector/vector_kernels.h"

namespace {

constexpr uint32_t SHORT_COPY = 16;                 // bytes of a literal group copied at a time
constexpr uint32_t MAX_GROUP = BYTERUN1_MAX_GROUP;  // bytes of one literal group or run
constexpr uint32_t WORD_BITS = 32;

// The packer's view of the stream: bit i of `equal` says whether byte i equals byte i + 1
// (markEqualNeighbours), so the scans below read words of bits instead of the bytes.
struct Neighbours {
    const uint32_t* equal;

    bool pairAt(uint32_t i) const { return (equal[i / WORD_BITS] >> (i % WORD_BITS)) & 1u; }

    // The 32 bits from bit `from` on (from < length: both words are in the mask).
    // (No 64-bit shift: a 32-bit build would spend a branch on it.)
    uint32_t bitsFrom(uint32_t from) const {
        const uint32_t k = from / WORD_BITS, shift = from % WORD_BITS;
        return equal[k] >> shift | (equal[k + 1] << 1) << (WORD_BITS - 1 - shift);
    }

    // Bit p + 32 as bit 31: what bitsFrom(p + 1) has beyond bitsFrom(p) >> 1.
    uint32_t bitAfter(uint32_t p) const {
        return (equal[p / WORD_BITS + 1] >> (p % WORD_BITS)) << (WORD_BITS - 1);
    }

    // Bits of word k for the positions that begin three equal bytes.
    uint32_t threeEqual(uint32_t k) const {
        return equal[k] & (equal[k] >> 1 | equal[k + 1] << (WORD_BITS - 1));
    }

    // Whether no two bytes in [from, to) are equal (to - from <= 128: a few words).
    bool noPairIn(uint32_t from, uint32_t to) const {
        uint32_t k = from / WORD_BITS;
        const uint32_t last = (to - 1) / WORD_BITS;
        uint32_t bits = equal[k] & (~0u << (from % WORD_BITS));
        for (; k < last; bits = equal[++k])
            if (bits != 0) return false;
        return (bits & (~0u >> (WORD_BITS - 1 - (to - 1) % WORD_BITS))) == 0;
    }

    // The first i >= from where three equal bytes begin, or `length`.
    uint32_t findThreeEqual(uint32_t from, uint32_t length) const {
        uint32_t k = from / WORD_BITS;
        const uint32_t last = length / WORD_BITS;  // bits from length - 1 on are clear
        uint32_t bits = threeEqual(k) & (~0u << (from % WORD_BITS));
        while (bits == 0) {
            if (++k > last) return length;
            bits = threeEqual(k);
        }
        return k * WORD_BITS + uint32_t(__builtin_ctz(bits));
    }

    // The bytes equal to byte `from` from it on: the bit of the run's last byte is clear, and
    // so is that of the stream's last byte.
    uint32_t runLength(uint32_t from) const {
        const uint32_t near = ~bitsFrom(from);
        if (near != 0) return uint32_t(__builtin_ctz(near)) + 1;
        uint32_t k = (from + WORD_BITS) / WORD_BITS;
        uint32_t clear = ~equal[k] & (~0u << (from % WORD_BITS));
        while (clear == 0) clear = ~equal[++k];
        return k * WORD_BITS + uint32_t(__builtin_ctz(clear)) - from + 1;
    }
};

// Where the masks of a stream of `length` bytes packed into `out` go.
uint32_t* masksAfter(uint8_t* out, uint32_t length) {
    uint8_t* end = out + packedSizeLimitFor(length);
    const auto misalignment = reinterpret_cast<uintptr_t>(end) % alignof(uint32_t);
    return reinterpret_cast<uint32_t*>(end + (misalignment ? alignof(uint32_t) - misalignment : 0));
}

struct Output {
    const uint8_t* source;
    uint32_t length;
    uint8_t* at;

    // source[from .. from + count - 1] as one literal group (1 to 128 bytes).
    void literal(uint32_t from, uint32_t count) {
        *at++ = uint8_t(count - 1);
        // The group is copied in 16-byte blocks where the source reaches that far; the bytes
        // beyond the group are overwritten by what follows. The output so far is at most
        // 2 * from + 1 bytes (no group costs more than twice its length), so the blocks stay
        // inside the first 2 * length + 5 bytes of the pack buffer.
        const uint32_t blocks = (count + SHORT_COPY - 1) / SHORT_COPY;
        if (from + blocks * SHORT_COPY <= length) {
            for (uint32_t b = 0; b < blocks; ++b)
                std::memcpy(at + b * SHORT_COPY, source + from + b * SHORT_COPY, SHORT_COPY);
        } else {
            std::memcpy(at, source + from, count);
        }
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
    uint32_t* masks = masksAfter(out, length);
    vectorKernelsFor(level).markEqualNeighbours(source, length, masks);
    const Neighbours neighbours{masks};
    const auto pairAt = [&neighbours](uint32_t i) { return neighbours.pairAt(i); };
    Output output{source, length, out};
    uint32_t p = 0;
    while (p < length) {
        // The stretch [p, m) holds single bytes and pairs only; a run of 3 or more starts at m.
        // The next 32 bytes usually hold it.
        const uint32_t near = neighbours.bitsFrom(p);                         // pairs from p on
        const uint32_t threes = near & (near >> 1 | neighbours.bitAfter(p));  // three equal
        const uint32_t m = threes != 0 ? p + uint32_t(__builtin_ctz(threes))
                                       : neighbours.findThreeEqual(p, length);
        // The last literal group of the stretch, [groupStart, groupEnd], and the pairs after it
        // up to m are held back until the run at m has had its say.
        bool held = false;
        uint32_t groupStart = 0, groupEnd = 0;
        if (m - p < WORD_BITS) {
            // The usual case, all in the window. Every pair covers its bit and the next (no two
            // pairs overlap: that would be three equal bytes); the single bytes are the rest.
            // The group runs from the first single byte to the last, the pairs in front of it
            // are runs of 2, and those after it wait with it.
            const uint32_t singles = ~(near | near << 1) & ((1u << (m - p)) - 1u);
            if (singles != 0) {
                groupStart = p + uint32_t(__builtin_ctz(singles));
                groupEnd = p + (WORD_BITS - 1 - uint32_t(__builtin_clz(singles)));
                held = true;
                output.pairs(p, groupStart);
            } else {
                output.pairs(p, m);
            }
        } else if (m - p <= MAX_GROUP && neighbours.noPairIn(p, m)) {
            // Single bytes alone: one group.
            held = true;
            groupStart = p;
            groupEnd = m - 1;
        } else {
            uint32_t j = p;
            while (j + 1 < m && pairAt(j)) j += 2;
            output.pairs(p, j);
            while (j < m) {  // source[j] is a single byte: a group starts here
                uint32_t e = (m - j > MAX_GROUP ? j + MAX_GROUP : m) - 1;
                if (e + 1 < m && pairAt(e)) --e;        // a pair across the group's reach stays out
                while (e > j && pairAt(e - 1)) e -= 2;  // end at a single byte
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
        }
        if (m == length) {
            if (held) {
                output.literal(groupStart, groupEnd - groupStart + 1);
                output.pairs(groupEnd + 1, m);
            }
            break;
        }
        uint32_t runStart = m;
        // The run's end is usually inside the window too.
        const uint32_t ends = m - p < WORD_BITS ? ~near >> (m - p) : 0;
        uint32_t runBytes = ends != 0 ? uint32_t(__builtin_ctz(ends)) + 1 : neighbours.runLength(m);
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
        if (runBytes >= 2) output.run(source[m], runBytes);
        else if (runBytes == 1) --p;  // the odd byte opens the next stretch
    }
    ILBM_ASSERT(output.at <= out + packedSizeLimitFor(length));
    return uint32_t(output.at - out);
}
