// Every vector kernel the processor can run gives the same bytes as the portable code, on the
// same inputs: plane merge (pixels and hold-and-modify values), hold-and-modify colours, plane
// split and ByteRun1 packing, through the routines that pick the kernels, and the ByteRun1
// unpacker's loop over whole groups on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "abi/row_geometry.h"
#include "ilbm/vector/byterun1_groups.h"
#include "ilbm/writer/byterun1_pack.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_decoder.h"
#include "ilbm/writer/row_encoder.h"
#include "ilbm/vector/vector_kernels.h"
#include "ilbm/writer/write_workspace.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* nameOf(int32_t level) {
    switch (level) {
        case VECTOR_SSE2:
            return "SSE2";
        case VECTOR_SSSE3:
            return "SSSE3";
        case VECTOR_AVX2:
            return "AVX2";
        default:
            return "scalar";
    }
}

// The vector levels above scalar that this processor runs (and this build has kernels for);
// says once which levels it leaves out.
std::vector<int32_t> vectorLevels() {
    static bool told = false;
    std::vector<int32_t> levels;
    const int32_t detected = detectVectorLevel();
    for (int32_t level = VECTOR_SSE2; level <= VECTOR_HIGHEST; ++level) {
        if (level <= detected) levels.push_back(level);
        else if (!told)
            std::printf("[ SKIPPED  ] %s kernels: not run by this processor or build\n",
                        nameOf(level));
    }
    told = true;
    return levels;
}

#define FOR_EACH_VECTOR_LEVEL(level)                                                     \
    if (vectorLevels().empty())                                                          \
        GTEST_SKIP() << "no vector kernels for this processor or build (ILBM_SIMD=OFF)"; \
    for (int32_t level : vectorLevels())

// Plane rows of random bytes, with runs of equal bytes here and there.
std::vector<Bytes> randomPlanes(std::mt19937& random, int32_t planes, int32_t rowLength) {
    std::vector<Bytes> rows(static_cast<size_t>(planes), Bytes(static_cast<size_t>(rowLength)));
    for (Bytes& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = random() % 4 == 0 && i > 0 ? row[i - 1] : uint8_t(random());
    return rows;
}

std::vector<uint8_t*> tableOf(std::vector<Bytes>& rows) {
    std::vector<uint8_t*> table;
    for (Bytes& row : rows) table.push_back(row.data());
    return table;
}

// Widths on both sides of the kernels' blocks (16 and 32 columns of 8 pixels).
const int32_t kWidths[] = {1, 15, 16, 127, 128, 129, 255, 256, 257, 383, 512, 640, 1000};

using MergeRoutine = void (*)(const CodecState*, uint8_t*, int32_t, uint8_t* const*);

// Merges random plane rows of every count in `planeCounts` and every width with the portable
// code and with each vector level into buffers of the lengths `lengthsFor` gives, and requires
// the same bytes (those past what the routine writes included).
template <typename Lengths>
void expectSameMerge(MergeRoutine merge, uint32_t seed, std::initializer_list<int32_t> planeCounts,
                     Lengths lengthsFor) {
    std::mt19937 random(seed);
    FOR_EACH_VECTOR_LEVEL(level) {
        for (int32_t planes : planeCounts)
            for (int32_t width : kWidths) {
                ReadWorkspace ws{};
                ws.bitmapHeader[BMHD_PLANES] = uint8_t(planes);
                CodecState state{};
                state.workspace = &ws;
                state.width = width;
                state.planeRowLength = planeRowLengthFor(width);
                std::vector<Bytes> rows = randomPlanes(random, planes, state.planeRowLength);
                const std::vector<uint8_t*> table = tableOf(rows);
                for (int32_t length : lengthsFor(width, planes, state.planeRowLength)) {
                    SCOPED_TRACE(testing::Message()
                                 << nameOf(level) << ", " << planes << " planes, width " << width
                                 << ", length " << length);
                    Bytes portable(size_t(length), 0xEE), vector(size_t(length), 0xEE);
                    ws.vectorLevel = VECTOR_SCALAR;
                    merge(&state, portable.data(), length, table.data());
                    ws.vectorLevel = level;
                    merge(&state, vector.data(), length, table.data());
                    ASSERT_EQ(vector, portable);
                }
            }
    }
}

TEST(VectorKernels, PlaneMergeGivesThePortableBytes) {
    // The packed row, one that ends inside a column, one beyond the planes.
    expectSameMerge(
        planarToChunky, 31, {1, 4, 8, 12, 24},
        [](int32_t width, int32_t planes, int32_t planeRowLength) {
            const int32_t whole = planeRowLength * planes;
            return std::vector<int32_t>{packedRowLengthFor(width, planes), whole - 1, whole + 7};
        });
}

TEST(VectorKernels, ValueMergeGivesThePortableBytes) {
    // Hold-and-modify rows: one byte per pixel, rounded up to 4, and a length beyond the planes.
    expectSameMerge(planarToValues, 37, {1, 5, 6, 7, 8},
                    [](int32_t width, int32_t, int32_t planeRowLength) {
                        return std::vector<int32_t>{4 * ((width + 3) / 4), 8 * planeRowLength + 5};
                    });
}

// Hold-and-modify rows of every plane count the reader decodes, with rows of random codes,
// rows where base colours are rare (or absent, so the colour runs on across the kernels'
// blocks from the left edge) or frequent, rows that modify red alone (blue and green then run
// on across many blocks), and colour maps that are missing, short (the missing base colours
// show black, in the first or a later group of 16) or full.
TEST(VectorKernels, HoldAndModifyGivesThePortableBytes) {
    std::mt19937 random(47);
    struct Codes {
        const char* name;
        uint32_t baseOneIn;  // a base colour for about one pixel in this many; 0: never
        bool redOnly;        // every modification is of red
    };
    const Codes kinds[] = {{"random", 4, false},
                           {"rare base", 97, false},
                           {"no base", 0, false},
                           {"frequent base", 2, false},
                           {"rare base, red only", 97, true}};
    FOR_EACH_VECTOR_LEVEL(level) {
        for (int32_t planes : {5, 6, 7, 8})
            for (int32_t baseCount : {0, 5, 16, 40, 64})
                for (const Codes& kind : kinds)
                    for (int32_t width : kWidths) {
                        const uint32_t dataBits = uint32_t(planes) - 2;
                        std::vector<KernelColor> base(static_cast<size_t>(baseCount));
                        for (KernelColor& color : base)
                            color = KernelColor{uint8_t(random()), uint8_t(random()),
                                                uint8_t(random()), 0};
                        ReadWorkspace ws{};
                        ws.bitmapHeader[BMHD_PLANES] = uint8_t(planes);
                        ws.hamFlag = 1;
                        ws.baseColorTable = baseCount > 0 ? base.data() : nullptr;
                        ws.baseColorCount = baseCount;
                        CodecState state{};
                        state.workspace = &ws;
                        state.width = width;
                        Bytes values(static_cast<size_t>(width));
                        for (uint8_t& value : values) {
                            const bool isBase =
                                kind.baseOneIn != 0 && random() % kind.baseOneIn == 0;
                            const uint32_t control = isBase         ? 0
                                                     : kind.redOnly ? 2
                                                                    : 1 + uint32_t(random() % 3);
                            value =
                                uint8_t(control << dataBits | (random() & ((1u << dataBits) - 1)));
                        }
                        SCOPED_TRACE(testing::Message()
                                     << nameOf(level) << ", " << planes << " planes, " << baseCount
                                     << " base colours, " << kind.name << ", width " << width);
                        Bytes portable(static_cast<size_t>(3 * width + 4), 0xEE), vector = portable;
                        std::vector<uint8_t*> pointers(static_cast<size_t>(width));
                        for (size_t x = 0; x < pointers.size(); ++x)
                            pointers[x] = portable.data() + 3 * x;
                        ws.vectorLevel = VECTOR_SCALAR;
                        ASSERT_EQ(hamDecodeValues(&state, values.data(), pointers.data()), SUCCESS);
                        for (size_t x = 0; x < pointers.size(); ++x)
                            pointers[x] = vector.data() + 3 * x;
                        ws.vectorLevel = level;
                        ASSERT_EQ(hamDecodeValues(&state, values.data(), pointers.data()), SUCCESS);
                        ASSERT_EQ(vector, portable);
                    }
    }
}

TEST(VectorKernels, PlaneSplitGivesThePortableBytes) {
    std::mt19937 random(41);
    FOR_EACH_VECTOR_LEVEL(level) {
        for (int32_t bits : {1, 4, 8, 24})
            for (int32_t width : kWidths) {
                WriteWorkspace ws{};
                CodecState state{};
                state.workspace = &ws;
                state.bitsPerPixel = bits;
                state.planeRowLength = planeRowLengthFor(width);
                const int32_t packed = packedRowLengthFor(width, bits);
                Bytes source(size_t(packed) + 3);
                for (uint8_t& byte : source) byte = uint8_t(random());
                // The whole row, and rows that end inside a pixel or far short of the planes.
                for (int32_t length : {packed, packed / 2 + 1, packed + 3}) {
                    SCOPED_TRACE(testing::Message()
                                 << nameOf(level) << ", " << bits << " bits, width " << width
                                 << ", length " << length);
                    std::vector<Bytes> portable(static_cast<size_t>(bits),
                                                Bytes(static_cast<size_t>(state.planeRowLength)));
                    std::vector<Bytes> vector = portable;
                    ws.vectorLevel = VECTOR_SCALAR;
                    chunkyToPlanar(&state, source.data(), length, tableOf(portable).data());
                    ws.vectorLevel = level;
                    chunkyToPlanar(&state, source.data(), length, tableOf(vector).data());
                    ASSERT_EQ(vector, portable);
                }
            }
    }
}

// Streams of every kind the scans meet: noise, pairs, runs of every length around the scans'
// 16- and 32-byte steps and the group limit, and runs or three equal bytes at the very end.
std::vector<Bytes> packingStreams() {
    std::mt19937 random(43);
    std::vector<Bytes> streams{Bytes{}};
    for (uint32_t length = 1; length <= 40; ++length) {
        streams.push_back(Bytes(length, 7));             // one run of every length
        for (uint32_t at = 0; at + 3 <= length; ++at) {  // three equal bytes at each position
            Bytes stream(length);
            for (uint32_t i = 0; i < length; ++i) stream[i] = uint8_t(i);
            stream[at] = stream[at + 1] = stream[at + 2] = 0xAA;
            streams.push_back(stream);
        }
    }
    // Runs across the group limit and the ends of the masks' words: at the start, in the
    // middle and at the end of noise.
    for (uint32_t run : {31u, 32u, 33u, 127u, 128u, 129u, 130u, 255u, 256u, 257u, 385u})
        for (uint32_t before : {0u, 1u, 5u, 126u})
            for (uint32_t after : {0u, 1u, 2u, 40u}) {
                Bytes stream;
                for (uint32_t i = 0; i < before; ++i) stream.push_back(uint8_t(random()));
                stream.insert(stream.end(), run, uint8_t(0x55));
                for (uint32_t i = 0; i < after; ++i) stream.push_back(uint8_t(random()));
                streams.push_back(stream);
            }
    for (int trial = 0; trial < 400; ++trial) {
        Bytes stream;
        const size_t length = 1 + random() % 900;
        while (stream.size() < length) {
            const uint32_t kind = uint32_t(random() % 6);
            const size_t span = kind == 0 ? 1 + random() % 300 : 1 + random() % 20;
            const uint8_t value = uint8_t(random());
            for (size_t j = 0; j < span && stream.size() < length; ++j)
                stream.push_back(kind < 2 ? value : uint8_t(random() % (kind == 2 ? 2 : 256)));
        }
        streams.push_back(stream);
    }
    return streams;
}

// The mask of equal neighbours, word by word, and nothing written past its words.
TEST(VectorKernels, ByteRun1ScanGivesThePortableMask) {
    constexpr uint32_t GUARD = 0xDEADBEEF;
    const std::vector<Bytes> streams = packingStreams();
    for (const Bytes& stream : streams) {
        const uint32_t length = uint32_t(stream.size());
        const uint32_t words = byteRun1MaskWordsFor(length);
        std::vector<uint32_t> expected(words + 1, 0);
        expected[words] = GUARD;
        for (uint32_t i = 0; i + 1 < length; ++i)
            if (stream[i] == stream[i + 1]) expected[i / 32] |= 1u << (i % 32);
        std::vector<uint32_t> portable(words + 1, GUARD);
        markEqualNeighboursPortable(stream.data(), length, portable.data());
        ASSERT_EQ(portable, expected) << "scalar: " << testing::PrintToString(stream);
    }
    FOR_EACH_VECTOR_LEVEL(level) {
        for (const Bytes& stream : streams) {
            const uint32_t length = uint32_t(stream.size());
            const uint32_t words = byteRun1MaskWordsFor(length);
            std::vector<uint32_t> portable(words + 1, GUARD), vector(words + 1, GUARD);
            markEqualNeighboursPortable(stream.data(), length, portable.data());
            vectorKernelsFor(level).markEqualNeighbours(stream.data(), length, vector.data());
            ASSERT_EQ(vector, portable) << nameOf(level) << ": " << testing::PrintToString(stream);
        }
    }
}

TEST(VectorKernels, ByteRun1PackingGivesThePortableBytes) {
    const std::vector<Bytes> streams = packingStreams();
    FOR_EACH_VECTOR_LEVEL(level) {
        for (const Bytes& stream : streams) {
            const uint32_t length = uint32_t(stream.size());
            Bytes portable(packBufferSizeFor(length)), vector(packBufferSizeFor(length));
            const uint32_t portableLength = packByteRun1(stream.data(), length, portable.data());
            const uint32_t vectorLength =
                packByteRun1(stream.data(), length, vector.data(), VectorLevel(level));
            ASSERT_EQ(Bytes(vector.begin(), vector.begin() + vectorLength),
                      Bytes(portable.begin(), portable.begin() + portableLength))
                << nameOf(level) << ": " << testing::PrintToString(stream);
        }
    }
}

// A ByteRun1 stream made of known groups, and what it unpacks to.
struct PackedGroups {
    const char* name;
    Bytes packed;
    Bytes unpacked;
};

void addLiteral(PackedGroups& groups, std::mt19937& random, int32_t length) {
    groups.packed.push_back(uint8_t(length - 1));
    for (int32_t i = 0; i < length; ++i) {
        const auto byte = uint8_t(random());
        groups.packed.push_back(byte);
        groups.unpacked.push_back(byte);
    }
}

void addRun(PackedGroups& groups, uint8_t value, int32_t length) {
    groups.packed.push_back(uint8_t(1 - length));
    groups.packed.push_back(value);
    groups.unpacked.insert(groups.unpacked.end(), size_t(length), value);
}

// Groups of every length of both kinds (runs of one byte and no-operation bytes included),
// one after the other or after a group of the same kind; and photographs' mixture: mostly
// short groups in turn, now and then a long one, two of a kind or a no-operation byte.
std::vector<PackedGroups> unpackingStreams() {
    std::mt19937 random(53);
    std::vector<PackedGroups> streams;
    PackedGroups inTurn{"every length, literals and runs in turn", {}, {}};
    PackedGroups runsOnly{"every length, runs after runs and no-operation bytes", {}, {}};
    PackedGroups literalsOnly{"every length, literals after literals", {}, {}};
    for (int32_t length = 1; length <= BYTERUN1_MAX_GROUP; ++length) {
        addLiteral(inTurn, random, length);
        addRun(inTurn, uint8_t(length), BYTERUN1_MAX_GROUP + 1 - length);
        addRun(runsOnly, uint8_t(0x80 + length), length);
        runsOnly.packed.push_back(uint8_t(BYTERUN1_NOOP));
        addLiteral(literalsOnly, random, BYTERUN1_MAX_GROUP + 1 - length);
    }
    // Cut 128 or 256 bytes short, the scanline ends with one of the longest groups.
    PackedGroups longest{"the longest groups last", {}, {}};
    for (int32_t length = 1; length <= 20; ++length) addLiteral(longest, random, length);
    for (int i = 0; i < 2; ++i) {
        addRun(longest, 0x3C, BYTERUN1_MAX_GROUP);
        addLiteral(longest, random, BYTERUN1_MAX_GROUP);
    }
    // The same with groups of 64 bytes, the longest that the loop takes near the end.
    PackedGroups halves{"groups of 64 last", {}, {}};
    for (int32_t length = 1; length <= 20; ++length) addLiteral(halves, random, length);
    for (int i = 0; i < 2; ++i) {
        addRun(halves, 0x3C, BYTERUN1_SHORT_GROUP_ROOM);
        addLiteral(halves, random, BYTERUN1_SHORT_GROUP_ROOM);
    }
    streams = {inTurn, runsOnly, literalsOnly, longest, halves};
    for (int trial = 0; trial < 40; ++trial) {
        PackedGroups mixed{"photograph-like", {}, {}};
        bool run = random() % 2 == 0;
        while (mixed.unpacked.size() < 3000) {
            const uint32_t kind = uint32_t(random() % 100);
            const int32_t length = kind < 4 ? 1 + int32_t(random() % 128)
                                            : 1 + int32_t(random() % (kind < 20 ? 32 : 8));
            if (kind == 99) mixed.packed.push_back(uint8_t(BYTERUN1_NOOP));
            if (kind < 95) run = !run;
            if (run) addRun(mixed, uint8_t(random()), length);
            else addLiteral(mixed, random, length);
        }
        streams.push_back(mixed);
    }
    return streams;
}

// One run of the loop over whole groups: a stream, where its read-ahead and its scanline end,
// and where the groups that fit end (walked group by group).
struct GroupsCase {
    const PackedGroups* stream;
    int32_t start;      // bytes of the scanline already produced
    int32_t count;      // the scanline's length
    int32_t available;  // bytes read ahead
    int32_t next;       // the control byte after the groups that fit
    int32_t produced;   // the scanline's bytes after them

    Bytes expected() const {
        return Bytes(stream->unpacked.begin(), stream->unpacked.begin() + (produced - start));
    }
};

// Scanlines and read-ahead buffers that end on either side of the limit of the groups that
// are sure to fit, and scanlines partly filled already.
std::vector<GroupsCase> unpackingCases(const std::vector<PackedGroups>& streams) {
    struct Limits {
        int32_t start;
        int32_t countShort;      // the scanline ends this many bytes before the stream's
        int32_t availableShort;  // the read-ahead ends this many bytes before the stream's
    };
    const Limits limits[] = {{0, 0, 0},   {0, 63, 0},   {0, 64, 0},    {0, 127, 0}, {0, 128, 0},
                             {0, 256, 0}, {0, 0, 65},   {0, 0, 66},    {0, 0, 129}, {0, 0, 130},
                             {5, 0, 0},   {0, 200, 70}, {131, 57, 300}};
    std::vector<GroupsCase> cases;
    for (const PackedGroups& stream : streams)
        for (const Limits& limit : limits) {
            GroupsCase c{&stream,
                         limit.start,
                         int32_t(stream.unpacked.size()) + limit.start - limit.countShort,
                         int32_t(stream.packed.size()) - limit.availableShort,
                         0,
                         limit.start};
            // Every group while 128 bytes are left, then those of up to 64 while 64 are.
            for (const int32_t room : {BYTERUN1_ANY_GROUP_ROOM, BYTERUN1_SHORT_GROUP_ROOM})
                while (byteRun1GroupsFit(room, c.produced, c.count, c.next, c.available)) {
                    const int32_t control = int8_t(stream.packed[size_t(c.next)]);
                    if (byteRun1GroupLength(control) > room) break;
                    c.produced += byteRun1GroupLength(control);
                    c.next += control >= 0 ? control + 2 : control == BYTERUN1_NOOP ? 1 : 2;
                }
            cases.push_back(c);
        }
    return cases;
}

struct GroupsDecoded {
    int32_t next;
    int32_t produced;
    Bytes bytes;  // those of the groups decoded
};

// Runs `kernel` on the case (the bytes read ahead in a buffer of their own, so that a memory
// checker sees a read past them), and requires that it leaves the bytes before the start and
// past the scanline as they were.
GroupsDecoded decodeGroups(UnpackGroupsKernel kernel, const GroupsCase& c) {
    constexpr uint8_t UNTOUCHED = 0xEE;
    constexpr size_t GUARD = 64;
    const Bytes packed(c.stream->packed.begin(), c.stream->packed.begin() + c.available);
    Bytes out(size_t(c.count) + GUARD, UNTOUCHED);
    int32_t produced = c.start;
    const int32_t next = kernel(packed.data(), c.available, out.data(), c.count, &produced);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + c.start), Bytes(size_t(c.start), UNTOUCHED));
    EXPECT_EQ(Bytes(out.begin() + c.count, out.end()), Bytes(GUARD, UNTOUCHED));
    return GroupsDecoded{next, produced,
                         Bytes(out.begin() + c.start, out.begin() + std::max(produced, c.start))};
}

std::string describe(const GroupsCase& c) {
    return testing::PrintToString(c.stream->name) + ", start " + std::to_string(c.start) +
           ", count " + std::to_string(c.count) + ", available " + std::to_string(c.available);
}

// The portable loop decodes every group that fits and stops at the first that may not; every
// vector kernel decodes the same groups to the same bytes.
TEST(VectorKernels, ByteRun1UnpackingGivesThePortableBytes) {
    const std::vector<PackedGroups> streams = unpackingStreams();
    const std::vector<GroupsCase> cases = unpackingCases(streams);
    std::vector<GroupsDecoded> portable;
    for (const GroupsCase& c : cases) {
        SCOPED_TRACE(describe(c));
        portable.push_back(decodeGroups(unpackGroupsPortable, c));
        ASSERT_EQ(portable.back().next, c.next);
        ASSERT_EQ(portable.back().produced, c.produced);
        ASSERT_EQ(portable.back().bytes, c.expected());
    }
    FOR_EACH_VECTOR_LEVEL(level) {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(std::string(nameOf(level)) + ": " + describe(cases[i]));
            const GroupsDecoded vector =
                decodeGroups(vectorKernelsFor(level).unpackGroups, cases[i]);
            ASSERT_EQ(vector.next, portable[i].next);
            ASSERT_EQ(vector.produced, portable[i].produced);
            ASSERT_EQ(vector.bytes, portable[i].bytes);
        }
    }
}

}  // namespace
