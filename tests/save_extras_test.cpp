// fltSaveExtended: the bytes each extra writes, pages written with them read back by our reader
// and by ilbmtoppm, whole pages copied byte for byte into every place a page can go, and
// malformed extras refused with a code of the table before any callback or file access.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi/row_geometry.h"
#include "tests/support/host_harness.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/page_fixtures.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using iff::operator+;

// The caller makes sure that four bytes lie at `at`; no range is checked here.
uint32_t be32At(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The extras a test sets, with the buffers their pointers reach.
struct Extras {
    // The record points into the vectors below, so an Extras has to outlive the save, and its
    // vectors must not grow after get().
    FltSaveExtras record{};
    std::vector<KernelColor> colours;
    Bytes chunks, page;

    Extras() { record.recordSize = sizeof record; }
    const FltSaveExtras* get() {
        // A pointer and its count are filled in just for a vector that holds something. A test can
        // thus leave the vector empty and set a count by hand to pair it with a null pointer, as
        // the case of a colour map without entries does.
        if (!colours.empty()) {
            record.colorMap = reinterpret_cast<const uint8_t*>(colours.data());
            record.colorCount = int32_t(colours.size());
        }
        if (!chunks.empty()) {
            record.chunks = chunks.data();
            record.chunksLength = int32_t(chunks.size());
        }
        if (!page.empty()) {
            record.page = page.data();
            record.pageLength = int32_t(page.size());
        }
        return &record;
    }
};

// A job of `width` x `height` pixels of 8 bits whose values are f(x, y), over a palette of 256
// entries of which entry k is {k, 2k, 3k} (blue, green, red).
harness::SaveJob job8(int32_t width, int32_t height, uint32_t (*value)(int32_t x, int32_t y)) {
    harness::SaveJob job;
    job.width = width;
    job.height = height;
    job.bitmapBitsPerPixel = 8;
    for (int k = 0; k < 256; ++k)
        job.palette.push_back({uint8_t(k), uint8_t(2 * k), uint8_t(3 * k), 0});
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint32_t> pixels;
        for (int32_t x = 0; x < width; ++x) pixels.push_back(value(x, y));
        job.rows.push_back(harness::packRow(pixels, 8));
    }
    return job;
}

// The chunks of a single-page file from its first chunk up to, not including, BODY.
struct Chunk {
    std::string id;
    Bytes data;
    bool operator==(const Chunk& other) const { return id == other.id && data == other.data; }
};
std::vector<Chunk> chunksBeforeBody(const Bytes& file) {
    std::vector<Chunk> chunks;
    // Skips the group's identifier, size and type, 4 bytes apiece.
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::string id(file.begin() + long(at), file.begin() + long(at + 4));
        if (id == "BODY") break;
        const uint32_t size = be32At(file, at + 4);
        // A size that reaches past the end is cut to the bytes at hand, so a damaged file gives a
        // short chunk instead of a read out of bounds.
        chunks.push_back(
            {id,
             Bytes(file.begin() + long(at + 8),
                   file.begin() + long(at + 8 + std::min<size_t>(size, file.size() - at - 8)))});
        // The size leaves out the pad byte of an odd chunk: ANNO with 3 bytes takes 8 + 3 + 1 = 12
        // in the file.
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// gtest prints a failed comparison with this; the identifier and length show which chunk differs
// without a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const Chunk& chunk) {
    return out << chunk.id << "(" << chunk.data.size() << " bytes)";
}

// The 20 bytes of a BMHD, big-endian: size, a position of 0, then plane count, masking 0 and
// compression 1 for ByteRun1. The page size at the end repeats the picture's.
Bytes bmhdBytes(uint16_t width, uint16_t height, uint8_t planes, uint8_t xAspect, uint8_t yAspect) {
    return iff::cat({iff::be16(width), iff::be16(height), Bytes(4, 0), Bytes{planes, 0, 1, 0x80},
                     Bytes{0, 0, xAspect, yAspect}, iff::be16(width), iff::be16(height)});
}

// KernelColor lists blue first and a CMAP stores red first, so the entry {1, 2, 3, 0} becomes the
// bytes 3, 2, 1. `count` must not exceed the entries given.
Bytes cmapBytes(const std::vector<KernelColor>& entries, size_t count) {
    Bytes out;
    for (size_t k = 0; k < count; ++k)
        out.insert(out.end(), {entries[k].red, entries[k].green, entries[k].blue});
    return out;
}

class ExtendedSave : public KernelGuardedTest {
protected:
    std::string path_ = testfiles::tempPath("extended.iff");
    void TearDown() override {
        testfiles::removeFile(path_);
        KernelGuardedTest::TearDown();
    }
};

// The mask keeps the values below 64, so the same picture can also be written with six planes,
// where a higher bit would fail the save.
uint32_t ramp(int32_t x, int32_t y) { return uint32_t(x + 3 * y) & 0x3F; }

// A host that asks for no extra gets exactly fltSave's file.
TEST_F(ExtendedSave, WithoutExtrasTheFileIsFltSaves) {
    for (const int32_t bits : {1, 5, 8, 24}) {
        harness::SaveJob plain = job8(37, 5, ramp);
        plain.bitmapBitsPerPixel = bits;
        // Cuts or extends the packed rows to the length that `bits` calls for. The pixels change
        // meaning by that, which does no harm here since both saves get the same rows.
        for (auto& row : plain.rows) row.resize(size_t(packedRowLengthFor(37, bits)));
        testfiles::removeFile(path_);
        ASSERT_EQ(harness::save(path_, plain, FORMAT_ILBM, bits), SUCCESS);
        const Bytes expected = testfiles::readFile(path_);
        harness::SaveJob job = plain;
        // A record is passed with `fields` at 0: the save has to treat it as no request at all.
        Extras none;
        job.extras = none.get();
        testfiles::removeFile(path_);
        ASSERT_EQ(harness::save(path_, job, FORMAT_ILBM, bits), SUCCESS);
        EXPECT_EQ(testfiles::readFile(path_), expected) << bits << " bits";
    }
}

// Pixel x of a row packed at `bits` (1 to 8) per pixel.
uint32_t valueAt(const Bytes& row, int32_t x, int32_t bits) {
    uint32_t value = 0;
    for (int32_t i = 0; i < bits; ++i) {
        // Bits are numbered from the top of the first byte on, so a value may span two bytes: at 3
        // bits, pixel 2 takes bits 6, 7 and 8.
        const size_t bit = size_t(x) * size_t(bits) + size_t(i);
        value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// What each extra puts before the image data, one case each and all of them together.
TEST_F(ExtendedSave, EachExtraWritesItsChunkOrField) {
    const harness::SaveJob base = job8(16, 2, ramp);
    const auto& palette = base.palette;
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas can't capture, so the colour map case writes out
        // its three entries again instead of using `three`.
        void (*set)(Extras&);
        std::vector<Chunk> expected;
    };
    const std::vector<KernelColor> three = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    // The expected lists hold the chunks in file order up to BODY. In the cases without
    // EXTRA_DISPLAY_MODE a CAMG of 0 is still written, and in those without EXTRA_ASPECT the
    // aspect is 1 to 1.
    const Case cases[] = {
        {"display mode",
         [](Extras& e) {
             e.record.fields = EXTRA_DISPLAY_MODE;
             e.record.displayMode = 0x8004;  // hires, interlace
         },
         {{"BMHD", bmhdBytes(16, 2, 8, 1, 1)},
          {"CAMG", iff::be32(0x8004)},
          {"CMAP", cmapBytes(palette, 256)}}},
        {"aspect",
         [](Extras& e) {
             e.record.fields = EXTRA_ASPECT;
             e.record.xAspect = 10;
             e.record.yAspect = 11;
         },
         {{"BMHD", bmhdBytes(16, 2, 8, 10, 11)},
          {"CAMG", iff::be32(0)},
          {"CMAP", cmapBytes(palette, 256)}}},
        {"six planes of 8-bit values: 64 entries of the palette block",
         [](Extras& e) {
             e.record.fields = EXTRA_PLANES;
             // Six planes can address 2 to the power of 6 colours, so the CMAP is cut from the
             // palette's 256 entries to the first 64.
             e.record.planeCount = 6;
         },
         {{"BMHD", bmhdBytes(16, 2, 6, 1, 1)},
          {"CAMG", iff::be32(0)},
          {"CMAP", cmapBytes(palette, 64)}}},
        {"a colour map of three entries, odd, with its pad byte",
         [](Extras& e) {
             // Three entries make 9 bytes, so a pad byte follows in the file; chunksBeforeBody()
             // steps over it and the expected data leaves it out. The map given replaces the
             // palette and isn't filled up to 256.
             e.record.fields = EXTRA_COLOR_MAP;
             e.colours = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
         },
         {{"BMHD", bmhdBytes(16, 2, 8, 1, 1)},
          {"CAMG", iff::be32(0)},
          {"CMAP", cmapBytes(three, 3)}}},
        {"extra chunks, in their order, after the colour map",
         [](Extras& e) {
             e.record.fields = EXTRA_CHUNKS;
             // ANNO is odd: its pad byte follows.
             e.chunks = iff::chunk("ANNO", {'h', 'i', '!'}) +
                        iff::chunk("GRAB", iff::be16(3) + iff::be16(4));
         },
         {{"BMHD", bmhdBytes(16, 2, 8, 1, 1)},
          {"CAMG", iff::be32(0)},
          {"CMAP", cmapBytes(palette, 256)},
          {"ANNO", {'h', 'i', '!'}},
          {"GRAB", iff::be16(3) + iff::be16(4)}}},
        {"extra half-brite: 6 planes, mode 0x80, 32 colours",
         [](Extras& e) {
             // The map's own length wins over the plane count here: six planes would call for 64
             // entries, but 32 are given and 32 are written.
             e.record.fields = EXTRA_PLANES | EXTRA_DISPLAY_MODE | EXTRA_COLOR_MAP;
             e.record.planeCount = 6;
             e.record.displayMode = 0x80;
             for (int k = 0; k < 32; ++k)
                 e.colours.push_back({uint8_t(k), uint8_t(2 * k), uint8_t(3 * k), 0});
         },
         {{"BMHD", bmhdBytes(16, 2, 6, 1, 1)},
          {"CAMG", iff::be32(0x80)},
          {"CMAP", cmapBytes(palette, 32)}}},
    };
    for (const Case& c : cases) {
        harness::SaveJob job = base;
        Extras extras;
        c.set(extras);
        job.extras = extras.get();
        testfiles::removeFile(path_);
        ASSERT_EQ(harness::save(path_, job, FORMAT_ILBM, 8), SUCCESS) << c.name;
        const Bytes file = testfiles::readFile(path_);
        EXPECT_EQ(chunksBeforeBody(file), c.expected) << c.name;
        // The group's size counts what follows its 8-byte header, pad bytes included.
        EXPECT_EQ(be32At(file, 4), file.size() - 8) << c.name;
        // The pixels come back as they went in, at the planes written.
        const harness::Loaded loaded = harness::load(path_);
        ASSERT_EQ(loaded.result, SUCCESS) << c.name;
        // Byte 28 of the file: 12 bytes of group header, 8 of chunk header, then offset 8 within
        // BMHD, where the plane count is.
        const int32_t planes = int32_t(file[12 + 8 + 8]);
        // Holds for the half-brite page too, which the reader hands out as 6-bit values and not as
        // expanded colours.
        ASSERT_EQ(loaded.info.bitsPerPixel, planes) << c.name;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 16; ++x)
                EXPECT_EQ(valueAt(loaded.rows[size_t(y)], x, planes), ramp(x, y))
                    << c.name << " at " << x << ", " << y;
    }
}

// A HAM6 page from pixel values (6 planes of 8-bit values, 16 base colours, CAMG 0x800) as the
// colour engine writes it: the 24-bit pixels our reader decodes, ilbmtoppm decodes too.
TEST_F(ExtendedSave, HamSixPageFromValuesDecodesAlikeInOurReaderAndIlbmtoppm) {
    // Of the six bits the top two are the control code and the low four the data: (1, 0) gives 7,
    // which is base colour 7, and (2, 1) gives 27, which is code 1 with data 11 and changes blue.
    harness::SaveJob job = job8(67, 9, [](int32_t x, int32_t y) {
        // Every control code: base colours, then modifies of blue, red and green.
        return uint32_t((x * 7 + y * 13) % 64);
    });
    Extras extras;
    extras.record.fields = EXTRA_PLANES | EXTRA_DISPLAY_MODE | EXTRA_COLOR_MAP | EXTRA_ASPECT;
    extras.record.planeCount = 6;
    extras.record.displayMode = 0x800;
    extras.record.xAspect = 10;
    extras.record.yAspect = 11;
    // 12-bit base colours with their low nibbles 0, so both decoders expand modifies alike.
    for (int k = 0; k < 16; ++k)
        extras.colours.push_back(
            {uint8_t((k * 5 % 16) << 4), uint8_t((k * 3 % 16) << 4), uint8_t((15 - k) << 4), 0});
    extras.colours[0] = {0, 0, 0, 0};
    job.extras = extras.get();
    job.nullPaletteBlock = true;  // the palette block is not read when the map is given
    ASSERT_EQ(harness::save(path_, job, FORMAT_ILBM, 8), SUCCESS);
    const Bytes file = testfiles::readFile(path_);
    EXPECT_EQ(file[12 + 8 + 8], 6);
    // Offset 48: 12 bytes of group header, 28 of BMHD with its own header, 8 of the CAMG's header.
    EXPECT_EQ(be32At(file, 12 + 28 + 8), 0x800u);

    const harness::Loaded loaded = harness::load(path_);
    ASSERT_EQ(loaded.result, SUCCESS);
    EXPECT_EQ(loaded.info.bitsPerPixel, 24);
    EXPECT_STREQ(loaded.info.compressionName, "Run Length + HAM6 ");
    const Bytes ours = harness::toRgb(loaded);
    ASSERT_EQ(ours.size(), size_t(67 * 9 * 3));

    // From here on the outside tool is needed. The checks that do without it stand above, so they
    // have run even where ilbmtoppm isn't installed.
    SKIP_WITHOUT_PEER("ilbmtoppm");
    peers::Pnm theirs;
    ASSERT_TRUE(peers::ilbmToRgb(path_, &theirs));
    ASSERT_EQ(theirs.width, 67);
    ASSERT_EQ(theirs.height, 9);
    EXPECT_EQ(theirs.samples, ours);
}

// Pixels with a bit above the planes written fail the save, which leaves the file it was adding
// to as it was.
TEST_F(ExtendedSave, PixelBeyondThePlanesFailsTheSaveAndLeavesTheFile) {
    const Bytes start = pagefix::catOf("12");
    testfiles::writeFile(path_, start);
    // 0x3F fills all six planes and 0x40 is the first bit above them. The bad pixel is the last of
    // the last row, so the fault can come to light after the other rows have been handled, and the
    // file must still end up unchanged.
    harness::SaveJob job = job8(20, 3, [](int32_t x, int32_t y) {
        return uint32_t(x == 19 && y == 2 ? 0x40 : 0x3F);  // the last pixel has bit 6 set
    });
    Extras extras;
    extras.record.fields = EXTRA_PLANES;
    extras.record.planeCount = 6;
    job.extras = extras.get();
    EXPECT_EQ(harness::save(path_, job, FORMAT_ILBM_CAT, 8), ERR_BAD_BITS_PER_PIXEL);
    EXPECT_EQ(testfiles::readFile(path_), start);
    // The end callback still comes once after a failure in the pixels, unlike with malformed
    // extras, which are refused before either callback.
    EXPECT_EQ(job.endCalls, 1);
}

// Malformed extras: a code of the table, no callback, no file created or changed.
TEST_F(ExtendedSave, MalformedExtrasAreRefusedBeforeAnythingHappens) {
    struct Case {
        const char* name;
        int32_t bits;
        void (*set)(Extras&);
        Result expected;
    };
    const Case cases[] = {
        {"record too small", 8, [](Extras& e) { e.record.recordSize = 8; }, ERR_UNSUPPORTED},
        {"unknown field", 8, [](Extras& e) { e.record.fields = 0x40; }, ERR_UNSUPPORTED},
        {"whole page with another field", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_WHOLE_PAGE | EXTRA_ASPECT;
             e.page = pagefix::item('1');
             e.record.xAspect = e.record.yAspect = 1;
         },
         ERR_UNSUPPORTED},
        {"0 planes", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_PLANES;
             e.record.planeCount = 0;
         },
         ERR_BAD_BITS_PER_PIXEL},
        {"more planes than the pixels' bits", 4,
         [](Extras& e) {
             e.record.fields = EXTRA_PLANES;
             e.record.planeCount = 5;
         },
         ERR_BAD_BITS_PER_PIXEL},
        {"fewer planes than 24-bit pixels", 24,
         [](Extras& e) {
             e.record.fields = EXTRA_PLANES;
             e.record.planeCount = 8;
         },
         ERR_BAD_BITS_PER_PIXEL},
        {"colour map of 0 entries", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_COLOR_MAP;
             e.record.colorCount = 0;
         },
         ERR_BAD_FORMAT},
        {"colour map of 257 entries", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_COLOR_MAP;
             // One entry above the 256 that 8 planes can address. The pointer is valid, so the
             // count alone is at fault.
             e.colours.assign(257, KernelColor{});
         },
         ERR_BAD_FORMAT},
        {"colour map without entries", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_COLOR_MAP;
             // `colours` stays empty, so get() leaves the count of 16 beside a null pointer.
             e.record.colorCount = 16;
         },
         ERR_BAD_FORMAT},
        {"colour map beside 24 planes", 24,
         [](Extras& e) {
             e.record.fields = EXTRA_COLOR_MAP;
             e.colours.assign(16, KernelColor{});
         },
         ERR_UNSUPPORTED},
        {"aspect 0", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_ASPECT;
             e.record.xAspect = 0;
             e.record.yAspect = 1;
         },
         ERR_BAD_FORMAT},
        {"aspect 256", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_ASPECT;
             e.record.xAspect = 1;
             // The header stores an aspect in one byte, where 256 would turn into 0.
             e.record.yAspect = 256;
         },
         ERR_BAD_FORMAT},
        {"chunks of negative length", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_CHUNKS;
             e.record.chunksLength = -1;
         },
         ERR_BAD_FORMAT},
        {"chunks without bytes", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_CHUNKS;
             // A length with a null pointer: it has to be refused before a walk reads the first
             // header.
             e.record.chunksLength = 12;
         },
         ERR_BAD_FORMAT},
        {"chunk header cut short", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_CHUNKS;
             // The first chunk is valid, so the walk has to get past it and then find four bytes
             // where a header needs eight.
             e.chunks = iff::chunk("ANNO", {'a', 'b'}) + iff::id("NAME");
         },
         ERR_BAD_FORMAT},
        {"chunk reaching past the bytes", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_CHUNKS;
             e.chunks = iff::rawChunk("ANNO", 9, {'a', 'b'});
         },
         ERR_BAD_FORMAT},
        {"odd chunk without its pad byte", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_CHUNKS;
             // The size of 3 is right, but the bytes end where the pad belongs. Extra chunks go in
             // front of BODY as they are, so a missing pad would shift what follows by one byte.
             e.chunks = iff::rawChunk("ANNO", 3, {'a', 'b', 'c'});
         },
         ERR_BAD_FORMAT},
        {"pad byte not 0", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_CHUNKS;
             // One byte of data, 'a'; the 'z' stands in the pad's place.
             e.chunks = iff::rawChunk("ANNO", 1, {'a', 'z'});
         },
         ERR_BAD_FORMAT},
        {"identifier starting with a space", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_CHUNKS;
             e.chunks = iff::chunk(" ANN", {'a', 'b'});
         },
         ERR_BAD_FORMAT},
        {"identifier with a control character", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_CHUNKS;
             e.chunks = iff::chunk("AN\tO", {'a', 'b'});
         },
         ERR_BAD_FORMAT},
        {"a BODY among the chunks", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_CHUNKS;
             // BODY, like CAMG below, is a chunk the save writes itself, and a second one could
             // mislead a reader.
             e.chunks = iff::chunk("ANNO", {'a', 'b'}) + iff::chunk("BODY", {0, 0});
         },
         ERR_BAD_FORMAT},
        {"a second CAMG among the chunks", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_CHUNKS;
             e.chunks = iff::camgChunk(0x800);
         },
         ERR_BAD_FORMAT},
        {"a group among the chunks", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_CHUNKS;
             e.chunks = iff::group("FORM", "ILBM", {});
         },
         ERR_BAD_FORMAT},
        {"whole page: null", 8, [](Extras& e) { e.record.fields = EXTRA_WHOLE_PAGE; },
         ERR_BAD_FORMAT},
        {"whole page: not a FORM", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_WHOLE_PAGE;
             // Well formed, but it starts with CAT: a whole page is one FORM, not a list of them.
             e.page = pagefix::catOf("1");
         },
         ERR_BAD_FORMAT},
        {"whole page: fewer bytes than its size", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_WHOLE_PAGE;
             e.page = pagefix::item('1');
             e.page.pop_back();
         },
         ERR_BAD_FORMAT},
        {"whole page: more bytes than its size", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_WHOLE_PAGE;
             // Two bytes are too many even for a pad, of which there can be one.
             e.page = pagefix::item('1') + Bytes{0, 0};
         },
         ERR_BAD_FORMAT},
        {"whole page: a chunk reaching past the group", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_WHOLE_PAGE;
             // BMHD and BODY are in order, so the fault is found only if the walk goes on past the
             // image data to the last chunk.
             e.page = iff::group("FORM", "ILBM",
                                 iff::bmhdChunk(iff::header(1, 1, 1)) + iff::chunk("BODY", {0, 0}) +
                                     iff::rawChunk("ANNO", 40, {'x', 'y'}));
         },
         ERR_BAD_FORMAT},
        {"whole page: an ILBM without image data", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_WHOLE_PAGE;
             e.page = iff::group("FORM", "ILBM", iff::bmhdChunk(iff::header(1, 1, 1)));
         },
         ERR_BAD_FORMAT},
        {"whole page: an ILBM with a short bitmap header", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_WHOLE_PAGE;
             e.page = iff::group("FORM", "ILBM",
                                 iff::chunk("BMHD", Bytes(10, 1)) + iff::chunk("BODY", {0, 0}));
         },
         ERR_BAD_FORMAT},
        {"whole page: a type of control characters", 8,
         [](Extras& e) {
             e.record.fields = EXTRA_WHOLE_PAGE;
             e.page = iff::group("FORM", "\1\2\3\4", {});
         },
         ERR_BAD_FORMAT},
    };
    for (const int32_t format : {FORMAT_ILBM, FORMAT_ILBM_CAT}) {
        const Bytes start = pagefix::catOf("12");
        for (const Case& c : cases) {
            // A single page goes to a file that does not exist; a page added to a multi-page
            // file finds it as it was.
            testfiles::removeFile(path_);
            if (format == FORMAT_ILBM_CAT) testfiles::writeFile(path_, start);
            harness::SaveJob job = job8(16, 2, ramp);
            job.bitmapBitsPerPixel = c.bits;
            // Fits the rows to the pixel depth so that the row data doesn't add a fault of its
            // own.
            for (auto& row : job.rows) row.resize(size_t(packedRowLengthFor(16, c.bits)));
            Extras extras;
            c.set(extras);
            job.extras = extras.get();
            EXPECT_EQ(harness::save(path_, job, format, c.bits), c.expected)
                << c.name << ", format " << format;
            // Counts of calls can't cancel out, so a sum of 0 means neither callback came.
            EXPECT_EQ(job.beginCalls + job.endCalls, 0) << c.name << ", format " << format;
            if (format == FORMAT_ILBM_CAT) EXPECT_EQ(testfiles::readFile(path_), start) << c.name;
            else EXPECT_FALSE(testfiles::fileExists(path_)) << c.name;
        }
    }
}

// Whole pages of any type into a file of their own; only ILBM pages into a multi-page file.
TEST_F(ExtendedSave, WholePageOfAnyTypeBecomesASinglePageFileAsItIs) {
    const Bytes unknown = iff::chunk("XYZW", {1, 2, 3});  // odd, kept with its pad byte
    const struct {
        const char* name;
        Bytes page;
    } pages[] = {
        {"HAM6 with a line table and unknown chunks",
         iff::group("FORM", "ILBM",
                    iff::bmhdChunk(iff::header(16, 2, 6, 0)) + iff::camgChunk(0x800) +
                        iff::cmapChunk(std::vector<uint32_t>(16, 0x102030)) +
                        iff::chunk("SHAM", Bytes(2 + 32 * 2, 0x11)) + unknown +
                        iff::chunk("BODY", Bytes(2 * 6 * 2, 0x5A)))},
        {"PBM",
         iff::group("FORM", "PBM ",
                    iff::bmhdChunk(iff::header(3, 1, 8, 0)) + iff::cmapChunk({0xFF0000, 0x00FF00}) +
                        iff::chunk("BODY", {0, 1, 0, 0}))},
        {"ACBM", iff::group("FORM", "ACBM",
                            iff::bmhdChunk(iff::header(16, 1, 1, 0)) + iff::chunk("ABIT", {9, 9}))},
        {"RGBN", iff::group("FORM", "RGBN",
                            iff::bmhdChunk(iff::header(2, 1, 13, 4)) + iff::chunk("BODY", {1, 2}))},
        {"an unknown type", iff::group("FORM", "ZZZZ", unknown)},
    };
    for (const auto& page : pages) {
        Extras extras;
        extras.record.fields = EXTRA_WHOLE_PAGE;
        extras.page = page.page;
        harness::SaveJob job;  // no bitmap, rows or palette: none is read
        job.extras = extras.get();
        // 5000 bytes is longer than the pages in the table, so a file that was overwritten but not
        // cut would keep a tail of 0xEE.
        testfiles::writeFile(path_, Bytes(5000, 0xEE));  // an old file, replaced
        EXPECT_EQ(harness::save(path_, job, FORMAT_ILBM, 8), SUCCESS) << page.name;
        EXPECT_EQ(testfiles::readFile(path_), page.page) << page.name;
        EXPECT_EQ(job.beginCalls + job.endCalls, 0) << page.name;

        const Bytes start = pagefix::catOf("12");
        testfiles::writeFile(path_, start);
        const Result intoCat = harness::save(path_, job, FORMAT_ILBM_CAT, 8);
        // Byte 8 is the first letter of the group type; in this table 'I' picks out ILBM alone.
        if (page.page[8] == 'I') {
            EXPECT_EQ(intoCat, SUCCESS) << page.name;
            // No placement was asked for, so the page goes after the two already there.
            EXPECT_EQ(testfiles::readFile(path_),
                      iff::catFile({pagefix::item('1'), pagefix::item('2'), page.page}))
                << page.name;
        } else {
            // Not a page of a multi-page file, which would then number its pages otherwise.
            EXPECT_EQ(intoCat, ERR_UNSUPPORTED) << page.name;
            EXPECT_EQ(testfiles::readFile(path_), start) << page.name;
        }
    }
}

// A whole page goes where an encoded page would, byte for byte, in every placement.
TEST_F(ExtendedSave, WholePageIsPlacedAsAnEncodedPageWould) {
    // Pages count from 1, and X is the new page. Insert puts it in front of the page with that
    // number, or at the end when the number is too high, as 9 is for three pages. Replace keeps
    // the count at three, and with 0xFFFFFFFF and both flags the last page is the one replaced.
    const struct {
        uint32_t pageFlags, pageNumber;
        const char* order;
    } placements[] = {
        {0, 0, "123X"},           {PAGE_INSERT, 1, "X123"},
        {PAGE_INSERT, 3, "12X3"}, {PAGE_INSERT, 9, "123X"},
        {PAGE_REPLACE, 1, "X23"}, {PAGE_REPLACE, 2, "1X3"},
        {PAGE_REPLACE, 3, "12X"}, {PAGE_REPLACE | PAGE_INSERT, 0xFFFFFFFFu, "12X"},
    };
    // The new page has an odd size and comes without its pad byte: the file gets one.
    const Bytes odd =
        iff::group("FORM", "ILBM",
                   iff::bmhdChunk(iff::header(16, 1, 1, 0)) + iff::chunk("BODY", {0xAA, 0x55}) +
                       iff::rawChunk("ANNO", 3, {'o', 'd', 'd'}));
    // The group's size is 4 + 28 + 10 + 11 = 53, odd, so `odd` ends in the group's own pad byte
    // and this drops it. ANNO brings no pad itself: being the last chunk, it shares that byte.
    const Bytes withoutPad(odd.begin(), odd.end() - 1);
    ASSERT_EQ(be32At(odd, 4) % 2, 1u);
    for (const Bytes* page : {&pagefix::item('X'), &withoutPad}) {
        // The pointer tells the two pages apart; the page without its pad is expected back with
        // it, so that the next page starts at an even offset.
        const Bytes expectedPage = page == &withoutPad ? odd : *page;
        for (const auto& placement : placements) {
            testfiles::writeFile(path_, pagefix::catOf("123"));
            Extras extras;
            extras.record.fields = EXTRA_WHOLE_PAGE;
            extras.page = *page;
            harness::SaveJob job;
            job.extras = extras.get();
            ASSERT_EQ(harness::save(path_, job, FORMAT_ILBM_CAT, 8, 0, placement.pageFlags,
                                    placement.pageNumber),
                      SUCCESS)
                << placement.order;
            EXPECT_EQ(testfiles::readFile(path_), pagefix::catOf(placement.order, &expectedPage))
                << placement.order << (page == &withoutPad ? ", odd page without pad" : "");
        }
    }
    // A new multi-page file, and a single page without its pad byte.
    testfiles::removeFile(path_);
    Extras extras;
    extras.record.fields = EXTRA_WHOLE_PAGE;
    extras.page = withoutPad;
    harness::SaveJob job;
    job.extras = extras.get();
    // With no file there, inserting before page 1 makes a file of one page, pad byte included.
    ASSERT_EQ(harness::save(path_, job, FORMAT_ILBM_CAT, 8, 0, PAGE_INSERT, 1), SUCCESS);
    EXPECT_EQ(testfiles::readFile(path_), iff::catFile({odd}));
    // `path_` now holds the multi-page file; saving as a single page replaces it rather than
    // adding to it.
    ASSERT_EQ(harness::save(path_, job, FORMAT_ILBM, 8), SUCCESS);
    EXPECT_EQ(testfiles::readFile(path_), odd);
}

}  // namespace
