// The palette command: colour maps, default palettes, hold-and-modify base colours, and what
// remains after each failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/codec_state.h"
#include "ilbm/reader/header_reader.h"
#include "ilbm/reader/palette_builder.h"
#include "ilbm/reader/read_workspace.h"
#include "kernel/kernel_api.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

using iff::Bytes;
using iff::operator+;

// A page of one row, 8 pixels wide, so the cases differ only in the plane count they pass in.
iff::BitmapHeader header(uint8_t planes) {
    iff::BitmapHeader h;
    h.width = 8;
    h.height = 1;
    h.planes = planes;
    h.compression = 1;  // ByteRun1: two bytes of image data hold the row
    return h;
}

// The mode flag goes in a CAMG chunk after the colour map, so a hold-and-modify case differs from
// a plain one only by that extra chunk.
Bytes pageWithMap(uint8_t planes, const Bytes& mapData, bool ham = false) {
    Bytes contents = iff::bmhdChunk(header(planes)) + iff::chunk("CMAP", mapData);
    if (ham) contents = contents + iff::camgChunk(0x800);
    return iff::group("FORM", "ILBM", contents + iff::chunk("BODY", Bytes(2)));
}

// Gives entry i the channels i, 0x40 + i and 0x80 + i, so swapped channels or shifted entries show
// up as wrong values. The sums wrap at 8 bits: entry 128 has blue 0, and entry 299 has red 43.
Bytes triples(uint32_t count) {
    Bytes data;
    for (uint32_t i = 0; i < count; ++i)
        data = data + Bytes{uint8_t(i), uint8_t(0x40 + i), uint8_t(0x80 + i)};
    return data;
}

// Reads the header of `file`, then runs the palette command on it.
class PaletteBuilderTest : public KernelGuardedTest {
protected:
    void TearDown() override {
        // Must run before the comparison below, because a palette still held in params_.slot would
        // count as a leak.
        release();
        EXPECT_EQ(kernelCountersGet().livePalettes, before_.livePalettes) << "palette leaked";
        KernelGuardedTest::TearDown();
    }
    // Releases what one case made: the table, the palette and the file.
    void release() {
        // Each handle goes back to its empty value (nullptr, 0 or -1) once given back, so
        // release() can run at the start of a case and again in TearDown without freeing anything
        // twice.
        if (ws_.baseColorTable != nullptr) kernelFree(ws_.baseColorTable);
        ws_.baseColorTable = nullptr;
        if (params_.slot != 0) kernelReleasePalette(KernelPalette(params_.slot));
        params_.slot = 0;
        if (file_ >= 0) kernelClose(file_);
        file_ = -1;
        if (!path_.empty()) testfiles::removeFile(path_);
    }
    // Clears away the previous case, writes the bytes to a file, reads its header and returns what
    // getPalette reports. A test can therefore call it repeatedly in a loop, but must look at the
    // results before the next call.
    Result build(const Bytes& bytes) {
        release();
        path_ = testfiles::tempPath("palette.iff");
        testfiles::writeFile(path_, bytes);
        file_ = kernelOpen(path_.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
        // A fresh state drops the workspace pointer, so ws_ has to be attached again before
        // readHeader gets the state.
        state_ = CodecState{};
        state_.workspace = &ws_;
        state_.pageNumber = 1;
        EXPECT_EQ(readHeader(file_, &state_), SUCCESS);
        kernelFaultReset();
        // The slot starts at 0, so a nonzero slot afterwards was set by getPalette.
        params_ = PaletteParams{&state_, 0};
        return getPalette(file_, &params_);
    }
    std::vector<KernelColor> entries() const {
        const auto palette = KernelPalette(params_.slot);
        // Sized by what the kernel reports rather than by what a test expects, so a palette of the
        // wrong length is noticed.
        std::vector<KernelColor> out(size_t(kernelPaletteSize(palette)));
        kernelGetPaletteEntries(palette, 0, int32_t(out.size()), out.data());
        return out;
    }
    std::vector<KernelColor> baseColors() const {
        // The pointer decides, not the count: release() clears only the pointer, so baseColorCount
        // may still hold an earlier case's value.
        if (ws_.baseColorTable == nullptr) return {};
        return std::vector<KernelColor>(ws_.baseColorTable,
                                        ws_.baseColorTable + ws_.baseColorCount);
    }

    ReadWorkspace ws_{};
    CodecState state_{};
    PaletteParams params_{};
    std::string path_;
    int32_t file_ = -1;
};

TEST_F(PaletteBuilderTest, ColourMapEntriesBecomeThePalette) {
    struct Case {
        const char* name;
        uint8_t planes;
        Bytes map;
        size_t entries;
    };
    // Named because the cut maps below need both iterators from the same vector; two calls of
    // triples() would give iterators into different ones.
    const Bytes three = triples(3);
    const Bytes sixteen = triples(16);
    const Case cases[] = {
        {"16 entries for 4 planes", 4, triples(16), 16},
        {"3 entries and the pad byte: the rest black", 4, triples(3), 3},
        {"size 8: two whole entries", 4, Bytes(three.begin(), three.begin() + 8), 2},
        {"47 bytes: 15 entries, the pad byte makes no colour", 4,
         Bytes(sixteen.begin(), sixteen.begin() + 47), 15},
        {"more entries than the planes need", 4, triples(32), 32},
        {"empty map: all black", 4, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(build(pageWithMap(c.planes, c.map)), SUCCESS);
        const std::vector<KernelColor> got = entries();
        // The palette covers every pixel value and drops no stored entry: with 4 planes, 3 entries
        // give 16 colours and 32 entries give 32.
        ASSERT_EQ(got.size(), std::max(c.entries, size_t(1) << c.planes));
        for (size_t i = 0; i < got.size(); ++i) {
            // Also guards the indexing: past the stored entries c.map has no bytes for 3 * i.
            const bool stored = i < c.entries;
            EXPECT_EQ(got[i].red, stored ? c.map[3 * i] : 0) << i;
            EXPECT_EQ(got[i].green, stored ? c.map[3 * i + 1] : 0) << i;
            EXPECT_EQ(got[i].blue, stored ? c.map[3 * i + 2] : 0) << i;
            EXPECT_EQ(got[i].reserved, 0);
        }
        EXPECT_EQ(ws_.baseColorTable, nullptr);
    }
}

TEST_F(PaletteBuilderTest, HoldAndModifyKeepsItsBaseColoursAndTakesNoPalette) {
    // A table of every base colour the data bits can name (2 to the planes less 2), the map's
    // colours first; the ones a shorter map lacks are black.
    struct Case {
        uint8_t planes;
        uint32_t stored;
    };
    // Maps that fill the table exactly, fall short of it, or, with 300 colours for 10 planes,
    // exceed its 256.
    for (const Case& c : {Case{6, 16}, Case{6, 3}, Case{9, 128}, Case{9, 16}, Case{10, 256},
                          Case{10, 2}, Case{10, 300}}) {
        SCOPED_TRACE(testing::Message() << int(c.planes) << " planes, " << c.stored << " colours");
        ASSERT_EQ(build(pageWithMap(c.planes, triples(c.stored), true)), SUCCESS);
        EXPECT_EQ(state_.colorKind, COLOR_KIND_TRUECOLOR);
        EXPECT_EQ(params_.slot, 0u);  // its pixels are 24-bit
        const std::vector<KernelColor> base = baseColors();
        // Only a lower bound, so a larger table passes as long as the extra entries are black. For
        // 6 planes and 3 colours it is 16; for 10 planes and 300 colours it is 300.
        ASSERT_GE(base.size(), std::max(size_t(c.stored), size_t(1) << (c.planes - 2)));
        // The last stored colour shows that the map was copied to its end. With 300 colours, entry
        // 299 has red 43 and blue 171 after wrapping.
        EXPECT_EQ(base[c.stored - 1].red, uint8_t(c.stored - 1));
        EXPECT_EQ(base[c.stored - 1].blue, uint8_t(0x80 + c.stored - 1));
        for (size_t i = c.stored; i < base.size(); ++i)
            EXPECT_EQ(base[i].red + base[i].green + base[i].blue, 0) << i;
    }
}

TEST_F(PaletteBuilderTest, ExtraHalfBriteHalvesTheColoursItsMapLacks) {
    const uint32_t ehb = 0x80;
    // 32 colours leave the whole upper half to be derived, 40 supply its first eight, 64 supply
    // all of it, and 16 leave even some of the bright colours missing.
    for (uint32_t stored : {32u, 40u, 64u, 16u}) {
        SCOPED_TRACE(stored);
        Bytes contents = iff::bmhdChunk(header(6)) + iff::chunk("CMAP", triples(stored)) +
                         iff::camgChunk(ehb) + iff::chunk("BODY", Bytes(2));
        ASSERT_EQ(build(iff::group("FORM", "ILBM", contents)), SUCCESS);
        const std::vector<KernelColor> got = entries();
        ASSERT_EQ(got.size(), std::max<size_t>(stored, 64));
        for (uint32_t i = 32; i < 64; ++i) {
            const bool fromMap = i < stored;
            // With 16 stored, entry 40 halves entry 8 (blue 0x88 becomes 0x44), while entry 50
            // would halve the missing entry 18 and so is black.
            const KernelColor bright = i - 32 < stored ? got[i - 32] : KernelColor{0, 0, 0, 0};
            EXPECT_EQ(got[i].red, fromMap ? uint8_t(i) : uint8_t(bright.red >> 1)) << i;
            EXPECT_EQ(got[i].blue, fromMap ? uint8_t(0x80 + i) : uint8_t(bright.blue >> 1)) << i;
        }
    }
    // Without the flag the colours the map lacks are black.
    ASSERT_EQ(build(pageWithMap(6, triples(32))), SUCCESS);
    // With the flag this blue would be 0x44, half of entry 8's 0x88, so 0 shows that no halving
    // took place.
    EXPECT_EQ(entries()[40].blue, 0);
}

TEST_F(PaletteBuilderTest, DefaultPaletteForPagesWithoutColourMap) {
    struct Case {
        uint8_t planes;
        bool ham;
        size_t baseColors;
    };
    // Hold-and-modify base colours: a grey ramp over the data bits (16 for HAM6, 64 for HAM8,
    // 256 for HAM10), black to white, copied from the default palette, which goes to the caller
    // like any other (the module releases no palette).
    for (const Case& c : {Case{4, false, 0}, Case{3, true, 2}, Case{6, true, 16}, Case{8, true, 64},
                          Case{10, true, 256}}) {
        SCOPED_TRACE(testing::Message() << int(c.planes) << " planes, ham " << c.ham);
        const uint32_t camg = 0x800;
        ASSERT_EQ(
            build(iff::ilbmPage(header(c.planes), Bytes(2), nullptr, c.ham ? &camg : nullptr)),
            SUCCESS);
        ASSERT_EQ(state_.colorKind, c.ham ? COLOR_KIND_TRUECOLOR : COLOR_KIND_DEFAULT_PALETTE);
        EXPECT_EQ(baseColors().size(), c.baseColors);
        EXPECT_NE(params_.slot, 0u);
        if (c.ham) {
            // Stops here on an empty table, since front() and back() need at least one element.
            ASSERT_FALSE(baseColors().empty());
            const KernelColor first = baseColors().front(), last = baseColors().back();
            EXPECT_EQ(first.red + first.green + first.blue, 0);
            // Three 8-bit channels add up to 765 only when each is 255, so the sum alone proves
            // white.
            EXPECT_EQ(last.red + last.green + last.blue, 3 * 255);
            continue;
        }
        EXPECT_EQ(entries().size(), size_t(1) << c.planes);
    }
}

TEST_F(PaletteBuilderTest, DeepPagesGetNoPalette) {
    for (uint8_t planes : {uint8_t(24), uint8_t(32)}) {
        SCOPED_TRACE(int(planes));
        ASSERT_EQ(build(iff::ilbmPage(header(planes), Bytes(2))), SUCCESS);
        EXPECT_EQ(params_.slot, 0u);
        EXPECT_EQ(ws_.baseColorTable, nullptr);
    }
}

TEST_F(PaletteBuilderTest, FailuresLeaveOnlyWhatTheyReport) {
    struct Case {
        const char* name;
        Bytes file;
        KernelOp op;
        // Counts calls of op, so the allocation cases depend on the order in which getPalette
        // allocates. A new or moved allocation there means renumbering them.
        int64_t nth;
        KernelFault kind;
        Result result;
        bool paletteStored;
    };
    const uint32_t ham = 0x800;
    const Case cases[] = {
        {"colour table", pageWithMap(4, triples(16)), KERNEL_OP_ALLOC, 1, KERNEL_FAULT_FAIL,
         ERR_NO_MEMORY, false},
        {"colour map buffer", pageWithMap(4, triples(16)), KERNEL_OP_ALLOC, 2, KERNEL_FAULT_FAIL,
         ERR_NO_MEMORY, false},
        // A map that cannot be read whole is not turned into a palette of unread bytes.
        {"colour map read short", pageWithMap(4, triples(16)), KERNEL_OP_READ, 1,
         KERNEL_FAULT_SHORT, ERR_READ, false},
        {"colour map read failed", pageWithMap(4, triples(16)), KERNEL_OP_READ, 1,
         KERNEL_FAULT_FAIL, ERR_READ, false},
        {"seek to the colour map", pageWithMap(4, triples(16)), KERNEL_OP_SEEK, 1,
         KERNEL_FAULT_FAIL, ERR_READ, false},
        {"base colours of a default palette", iff::ilbmPage(header(6), Bytes(2), nullptr, &ham),
         KERNEL_OP_ALLOC, 1, KERNEL_FAULT_FAIL, ERR_BUFFER_MEMORY, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeats the steps of build(), because the counters must be taken and the fault armed
        // between readHeader and getPalette.
        release();
        path_ = testfiles::tempPath("palette.iff");
        testfiles::writeFile(path_, c.file);
        file_ = kernelOpen(path_.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
        state_ = CodecState{};
        state_.workspace = &ws_;
        state_.pageNumber = 1;
        ASSERT_EQ(readHeader(file_, &state_), SUCCESS);
        kernelFaultReset();
        // Taken after the header is read, so the comparison at the end covers getPalette alone.
        const KernelCounters before = kernelCountersGet();
        kernelFaultArm(c.op, c.nth, c.kind);
        params_ = PaletteParams{&state_, 0};
        EXPECT_EQ(getPalette(file_, &params_), c.result);
        // In the default palette case the slot stays filled although the call fails, so the caller
        // still has to release that palette; release() does so here.
        EXPECT_EQ(params_.slot != 0, c.paletteStored);
        EXPECT_EQ(ws_.baseColorTable, nullptr);
        EXPECT_EQ(kernelCountersGet().liveAllocations, before.liveAllocations);
    }
}

}  // namespace
