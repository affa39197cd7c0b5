// What a picture carries beside its pixels, on the way into ILBM: PNG's pHYs as the bitmap
// header's aspect (and a DPI chunk in pixels per metre), PNG text chunks, netpbm comment lines
// and GIF comments as ANNO, NAME, AUTH and "(c) ", through the tool. Every real sample's aspect
// and text survive ILBM -> PNG -> ILBM, and ILBM -> PNG -> ILBM -> PNG gives the same pHYs and
// text chunks; an image that carries nothing gives the very file the tool wrote before.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/iff_builder.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"
#include "host/tests/file_chunks.h"
#include "host/tests/tool_run.h"

namespace {

using tooltest::Chunk;
using tooltest::formChunks;
using tooltest::ilbm;
using tooltest::pngChunks;
using tooltest::text;
using tooltest::ToolRun;
using Bytes = std::vector<uint8_t>;
using iff::operator+;
using namespace std::string_literals;
using peers::quote;

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Converts `from` to `to` (removed first), which must succeed.
ToolRun convert(const std::string& from, const std::string& to) {
    testfiles::removeFile(to);
    const ToolRun run = ilbm("convert " + quote(from) + " " + quote(to));
    EXPECT_EQ(run.status, 0) << from << " -> " << to << ": " << run.err;
    return run;
}

// The chunks of `chunks` whose identifier is one of `ids`, in order.
std::vector<Chunk> only(const std::vector<Chunk>& chunks, const std::vector<std::string>& ids) {
    std::vector<Chunk> kept;
    for (const Chunk& chunk : chunks)
        for (const std::string& id : ids)
            if (chunk.id == id) kept.push_back(chunk);
    return kept;
}

const std::vector<std::string> TEXT_IDS = {"ANNO", "NAME", "AUTH", "(c) "};
const std::vector<std::string> PNG_NOTES = {"pHYs", "tEXt", "zTXt", "iTXt"};

// The bitmap header's aspect of a FORM's chunks; 0:0 without one.
std::pair<int, int> aspectOf(const std::vector<Chunk>& chunks) {
    for (const Chunk& chunk : chunks)
        if (chunk.id == "BMHD" && chunk.data.size() >= 20) return {chunk.data[14], chunk.data[15]};
    return {0, 0};
}

// --- PNG files -------------------------------------------------------------------------------

Bytes pngChunk(const std::string& type, const Bytes& data) {
    Bytes out = iff::be32(uint32_t(data.size())) + bytes(type) + data;
    const uLong crc = crc32(crc32(0, nullptr, 0), out.data() + 4, uInt(out.size() - 4));
    return out + iff::be32(uint32_t(crc));
}

Bytes deflated(const Bytes& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    packed.resize(size);
    return packed;
}

const Bytes PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A PNG of 8-bit RGB rows (or indices of `depth` bits with `palette`), with `before` chunks
// ahead of its image data and `after` chunks behind it.
struct PngPicture {
    uint32_t width = 0, height = 0;
    uint8_t depth = 8, colourType = 2;
    Bytes rows;  // each with its filter byte
    Bytes palette;

    Bytes file(const Bytes& before = {}, const Bytes& after = {}) const {
        Bytes header = iff::be32(width) + iff::be32(height);
        for (uint8_t b : {depth, colourType, uint8_t(0), uint8_t(0), uint8_t(0)})
            header.push_back(b);
        return PNG_SIGNATURE + pngChunk("IHDR", header) +
               (palette.empty() ? Bytes() : pngChunk("PLTE", palette)) + before +
               pngChunk("IDAT", deflated(rows)) + after + pngChunk("IEND", Bytes());
    }
};

// The three pictures the golden files below were written from: 16 x 4 indices of 4 bits of a
// five-colour palette; 8 x 2 RGB pixels of 16 colours; 20 x 15 RGB pixels of 300 colours.
PngPicture palettePicture() {
    PngPicture picture{16, 4, 4, 3, {}, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 240, 230}};
    for (int y = 0; y < 4; ++y) {
        picture.rows.push_back(0);
        for (int x = 0; x < 16; x += 2)
            picture.rows.push_back(uint8_t(((x + y) % 5) << 4 | ((x + 1 + y) % 5)));
    }
    return picture;
}

Bytes smallRgb() {
    Bytes pixels;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            pixels = pixels + Bytes{uint8_t(x * 30), uint8_t(y * 100), uint8_t(255 - x * 30)};
    return pixels;
}

PngPicture rgbPicture() {
    PngPicture picture{8, 2, 8, 2, {}, {}};
    const Bytes pixels = smallRgb();
    for (int y = 0; y < 2; ++y)
        picture.rows =
            picture.rows + Bytes{0} + Bytes(pixels.begin() + y * 24, pixels.begin() + (y + 1) * 24);
    return picture;
}

PngPicture manyColourPicture() {
    PngPicture picture{20, 15, 8, 2, {}, {}};
    for (int y = 0; y < 15; ++y) {
        picture.rows.push_back(0);
        for (int x = 0; x < 20; ++x)
            picture.rows = picture.rows +
                           Bytes{uint8_t(x * 12), uint8_t(y * 17), uint8_t((x * 7 + y * 3) % 256)};
    }
    return picture;
}

Bytes phys(uint32_t across, uint32_t down, uint8_t unit) {
    return pngChunk("pHYs", iff::be32(across) + iff::be32(down) + Bytes{unit});
}

Bytes tEXt(const std::string& key, const std::string& value) {
    return pngChunk("tEXt", bytes(key) + Bytes{0} + bytes(value));
}

Bytes zTXt(const std::string& key, const std::string& value) {
    return pngChunk("zTXt", bytes(key) + Bytes{0, 0} + deflated(bytes(value)));
}

Bytes iTXt(const std::string& key, const std::string& value, bool compressed = false) {
    return pngChunk("iTXt", bytes(key) + Bytes{0, uint8_t(compressed), 0} + bytes("en") + Bytes{0} +
                                Bytes{0} + (compressed ? deflated(bytes(value)) : bytes(value)));
}

uint64_t fnv1a(const Bytes& data) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t b : data) hash = (hash ^ b) * 0x100000001b3u;
    return hash;
}

std::string writeTemp(const std::string& stem, const Bytes& data) {
    const std::string path = testfiles::tempPath(stem);
    testfiles::writeFile(path, data);
    return path;
}

// The page `plain` with aspect `x`:`y` in its bitmap header and `chunks` before its BODY.
Bytes withNotes(const Bytes& plain, int x, int y, const Bytes& chunks) {
    const std::string body = "BODY";
    const auto at = std::search(plain.begin(), plain.end(), body.begin(), body.end());
    Bytes page = Bytes(plain.begin(), at) + chunks + Bytes(at, plain.end());
    page[12 + 8 + 14] = uint8_t(x);
    page[12 + 8 + 15] = uint8_t(y);
    const uint32_t size = uint32_t(page.size() - 8);
    for (int i = 0; i < 4; ++i) page[size_t(4 + i)] = uint8_t(size >> (24 - 8 * i));
    return page;
}

// --- Real samples ----------------------------------------------------------------------------

// Every sample with an aspect or text: ILBM -> PNG -> ILBM keeps the aspect (in lowest terms,
// as pHYs keeps it) and the four texts in their order, the chunks' bytes up to the first NUL
// where the text is printable ASCII or Latin-1; ILBM -> PNG -> ILBM -> PNG gives back the
// first PNG's pHYs and text chunks byte for byte.
TEST(PictureNotesImport, EverySamplesAspectAndTextComeBackFromPng) {
    SKIP_WITHOUT_REAL_SAMPLES();
    size_t aspects = 0, texts = 0;
    for (const std::string& path : testfiles::realSampleFiles()) {
        const std::vector<Chunk> original = formChunks(testfiles::readFile(path));
        const auto [x, y] = aspectOf(original);
        const std::vector<Chunk> originalTexts = only(original, TEXT_IDS);
        if ((x == 0 || y == 0) && originalTexts.empty()) continue;
        const std::string png = testfiles::tempPath("sample.png");
        testfiles::removeFile(png);
        if (ilbm("convert " + quote(path) + " " + quote(png)).status != 0) continue;
        SCOPED_TRACE(path);
        const std::string back = testfiles::tempPath("back.iff"),
                          again = testfiles::tempPath("again.png");
        convert(png, back);
        convert(back, again);
        const std::vector<Chunk> page = formChunks(testfiles::readFile(back));
        if (x != 0 && y != 0) {
            const auto [backX, backY] = aspectOf(page);
            EXPECT_EQ(x * backY, y * backX)
                << x << ":" << y << " came back " << backX << ":" << backY;
            ++aspects;
        }
        const std::vector<Chunk> pageTexts = only(page, TEXT_IDS);
        ASSERT_EQ(pageTexts.size(), originalTexts.size());
        for (size_t i = 0; i < pageTexts.size(); ++i) {
            EXPECT_EQ(pageTexts[i].id, originalTexts[i].id);
            const std::string given = text(originalTexts[i].data);
            const std::string kept = given.substr(0, given.find('\0'));
            bool plain = true;
            for (char c : kept) plain = plain && (uint8_t(c) >= 0x20 && uint8_t(c) != 0x7F);
            if (plain) {
                EXPECT_EQ(text(pageTexts[i].data), kept) << originalTexts[i].id;
            }
        }
        texts += originalTexts.empty() ? 0 : 1;
        EXPECT_EQ(only(pngChunks(testfiles::readFile(again)), PNG_NOTES),
                  only(pngChunks(testfiles::readFile(png)), PNG_NOTES));
    }
    EXPECT_GT(aspects, 40u);
    EXPECT_GE(texts, 9u);
}

// --- Images that carry nothing ---------------------------------------------------------------

// The files the tool wrote from the three pictures before it took anything beside the pixels
// (their size and FNV-1a hash): a PNG without pHYs and text, one whose pHYs is 1:1 and whose
// text is of keys a page has no chunk for, and a PPM and PAM without comments give them byte
// for byte. With a 10:11 pHYs and a Comment, the page is that file with the aspect and ANNO.
TEST(PictureNotesImport, AnImageThatCarriesNothingGivesTheFileOfBefore) {
    const struct {
        const char* name;
        PngPicture picture;
        size_t size;
        uint64_t hash;
    } golden[] = {
        {"palette", palettePicture(), 128, 0xe0ed6e075788729cu},
        {"rgb", rgbPicture(), 140, 0x4304b563e6c38974u},
        {"many colours", manyColourPicture(), 1574, 0x049511e5e2b6711cu},
    };
    for (const auto& g : golden) {
        SCOPED_TRACE(g.name);
        const std::string iff = testfiles::tempPath("golden.iff");
        convert(writeTemp("plain.png", g.picture.file()), iff);
        const Bytes plain = testfiles::readFile(iff);
        EXPECT_EQ(plain.size(), g.size);
        EXPECT_EQ(fnv1a(plain), g.hash);

        const ToolRun square = convert(
            writeTemp("square.png", g.picture.file(phys(1, 1, 0) + tEXt("Software", "a tool"),
                                                   iTXt("Creation Time", "today"))),
            iff);
        EXPECT_EQ(testfiles::readFile(iff), plain);
        EXPECT_NE(square.err.find("the text of the keys Software, Creation Time is not kept"),
                  std::string::npos)
            << square.err;

        convert(writeTemp("noted.png", g.picture.file(phys(11, 10, 0) + tEXt("Comment", "hi!"))),
                iff);
        EXPECT_EQ(testfiles::readFile(iff),
                  withNotes(plain, 10, 11, iff::chunk("ANNO", bytes("hi!"))));
    }
    const Bytes rgbPlain = [] {
        const std::string iff = testfiles::tempPath("rgb.iff");
        convert(writeTemp("rgb.png", rgbPicture().file()), iff);
        return testfiles::readFile(iff);
    }();
    const std::string netpbm[] = {
        "P6\n8 2\n255\n" + text(smallRgb()),
        "P7\nWIDTH 8\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + text(smallRgb())};
    for (const std::string& file : netpbm) {
        const std::string iff = testfiles::tempPath("netpbm.iff");
        convert(writeTemp("plain.pnm", bytes(file)), iff);
        EXPECT_EQ(testfiles::readFile(iff), rgbPlain) << file.substr(0, 2);
    }
}

// --- Text encodings --------------------------------------------------------------------------

// Each PNG text goes into its chunk in the bytes the tool reads back as the same text (Latin-1
// where it can be, UTF-8 else, behind a byte-order mark where its bytes would pass for
// Latin-1), and comes out of the page as the PNG chunk the tool writes for that text.
TEST(PictureNotesImport, PngTextsBecomeChunksThatReadBackAsTheSameText) {
    const std::string longText(3000, 'z');
    const struct {
        const char* name;
        Bytes before, after;
        std::vector<Chunk> chunks;  // the page's text chunks
        std::vector<Chunk> again;   // the PNG text chunks written from the page
        const char* err;            // on the error stream, "" for nothing
    } cases[] = {
        {"tEXt in Latin-1",
         tEXt("Title", "Caf\xE9"),
         {},
         {{"NAME", bytes("Caf\xE9")}},
         {{"tEXt", bytes("Title\0Caf\xE9"s)}},
         ""},
        {"iTXt of Latin-1 characters",
         iTXt("Author", "Jo\xC3\xABl"),
         {},
         {{"AUTH", bytes("Jo\xEBl")}},
         {{"tEXt", bytes("Author\0Jo\xEBl"s)}},
         ""},
        {"iTXt beyond Latin-1",
         iTXt("Copyright", "\xE2\x82\xAC 5"),
         {},
         {{"(c) ", bytes("\xE2\x82\xAC 5")}},
         {{"iTXt", bytes("Copyright\0\0\0\0\0\xE2\x82\xAC 5"s)}},
         ""},
        {"UTF-8 whose bytes pass for Latin-1",
         iTXt("Comment", "\xC4\xA0!"),
         {},
         {{"ANNO", bytes("\xEF\xBB\xBF\xC4\xA0!")}},
         {{"iTXt", bytes("Comment\0\0\0\0\0\xC4\xA0!"s)}},
         ""},
        {"compressed iTXt and zTXt, after the image data",
         {},
         iTXt("Comment", longText, true) + zTXt("title", "Zed"),
         {{"ANNO", bytes(longText)}, {"NAME", bytes("Zed")}},
         {{"zTXt", {}}, {"tEXt", bytes("Title\0Zed"s)}},
         ""},
        {"CR LF, tabs and a control character",
         tEXt("Comment", "a\r\nb\tc\x01"),
         {},
         {{"ANNO", bytes("a\nb c?")}},
         {{"tEXt", bytes("Comment\0a\nb c?"s)}},
         "the Comment text is neither Latin-1 nor UTF-8 throughout"},
        {"invalid UTF-8 in iTXt",
         iTXt("Title", "ok\xC3\x28\xFF"),
         {},
         {{"NAME", bytes("ok?(?")}},
         {{"tEXt", bytes("Title\0ok?(?"s)}},
         "the Title text is not well-formed UTF-8 throughout"},
        {"a NUL inside",
         pngChunk("tEXt", bytes("Author\0before\0after"s)),
         {},
         {{"AUTH", bytes("before")}},
         {{"tEXt", bytes("Author\0before"s)}},
         "the Author text holds a NUL: what follows it is dropped"},
        {"an empty text and a key of none",
         tEXt("Comment", "") + tEXt("Description", "d"),
         {},
         {},
         {},
         "the text of the key Description is not kept"},
        {"a text that fails its check",
         [] {
             Bytes chunk = tEXt("Comment", "damaged");
             chunk.back() ^= 1;
             return chunk;
         }(),
         {},
         {},
         {},
         "the Comment text chunk fails its check and is dropped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = writeTemp("texts.png", palettePicture().file(c.before, c.after));
        const std::string iff = testfiles::tempPath("texts.iff"),
                          again = testfiles::tempPath("again.png");
        const ToolRun run = convert(png, iff);
        if (*c.err != '\0') EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        else EXPECT_EQ(run.err, "");
        EXPECT_EQ(only(formChunks(testfiles::readFile(iff)), TEXT_IDS), c.chunks);
        convert(iff, again);
        std::vector<Chunk> written = only(pngChunks(testfiles::readFile(again)), PNG_NOTES);
        // Compressed text is compared by its kind alone.
        for (Chunk& chunk : written)
            if (chunk.id == "zTXt") chunk.data.clear();
        std::vector<Chunk> expected = c.again;
        expected.insert(expected.begin(), {"pHYs", iff::be32(1) + iff::be32(1) + Bytes{0}});
        EXPECT_EQ(written, expected);
    }
}

// pHYs: a ratio in lowest terms that fits the header's bytes is the aspect itself; one that
// does not is the nearest that does; in pixels per metre it is also a DPI chunk, and the PNG
// written from the page has the same pHYs.
TEST(PictureNotesImport, PhysGivesTheAspectAndInMetresTheResolution) {
    const struct {
        uint32_t across, down;
        uint8_t unit;
        int x, y;    // the page's aspect
        int dpi[2];  // its DPI chunk, 0 0 for none
        bool same;   // the PNG written from the page has the same pHYs
    } cases[] = {
        {11, 10, 0, 10, 11, {0, 0}, true},
        {20, 22, 0, 11, 10, {0, 0}, false},
        {300, 299, 0, 254, 255, {0, 0}, false},
        {1, 1000, 0, 255, 1, {0, 0}, false},
        {1000, 999, 0, 1, 1, {0, 0}, false},  // nearest in bytes: square, which is not written
        {2835, 2835, 1, 1, 1, {72, 72}, true},
        {3780, 3150, 1, 5, 6, {96, 80}, true},
        {2047, 1732, 1, 44 / 4, 52 / 4, {52, 44}, true},
        {10, 10, 1, 1, 1, {0, 0}, false},  // a fraction of a dot per inch: no resolution
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.across) + " x " + std::to_string(c.down));
        const Bytes given = phys(c.across, c.down, c.unit);
        const std::string iff = testfiles::tempPath("phys.iff"),
                          again = testfiles::tempPath("phys.png");
        convert(writeTemp("phys.png", palettePicture().file(given)), iff);
        const std::vector<Chunk> page = formChunks(testfiles::readFile(iff));
        EXPECT_EQ(aspectOf(page), std::make_pair(c.x, c.y));
        const std::vector<Chunk> dpi = only(page, {"DPI "});
        if (c.dpi[0] == 0) {
            EXPECT_TRUE(dpi.empty());
        } else {
            ASSERT_EQ(dpi.size(), 1u);
            EXPECT_EQ(dpi[0].data, iff::be16(uint32_t(c.dpi[0])) + iff::be16(uint32_t(c.dpi[1])));
        }
        convert(iff, again);
        const std::vector<Chunk> written = only(pngChunks(testfiles::readFile(again)), {"pHYs"});
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].data == Bytes(given.begin() + 8, given.end() - 4), c.same);
    }
}

// A PPM's and a PAM's comment lines are the page's ANNO, one line each (CR LF ends a line as
// LF does), and the comments written from it are the ones it came from; a GIF's comment
// extensions before the frame read are its ANNO chunks.
TEST(PictureNotesImport, NetpbmAndGifCommentsBecomeAnno) {
    const std::string pixels = text(smallRgb());
    const struct {
        const char* name;
        std::string file;
        std::string anno;
    } cases[] = {
        {"PPM", "P6\n# first line\r\n#second\n#\n#  indented\n8 2\n255\n" + pixels,
         "first line\nsecond\n\n indented"},
        {"PPM, a comment between the numbers", "P6\n8 # across\n2\n255\n" + pixels, "across"},
        {"PAM of a long comment",
         "P7\n# " + std::string(1000, 'c') +
             "\nWIDTH 8\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + pixels,
         std::string(1000, 'c')},
        {"plain PBM", "P1\n# bits\n2 1\n0 1\n", "bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string iff = testfiles::tempPath("comment.iff");
        convert(writeTemp("comment.pnm", bytes(c.file)), iff);
        const std::vector<Chunk> texts = only(formChunks(testfiles::readFile(iff)), TEXT_IDS);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], (Chunk{"ANNO", bytes(c.anno)}));
        // ILBM -> PPM -> ILBM -> PPM: the same comment lines.
        const std::string ppm = testfiles::tempPath("comment.ppm"),
                          back = testfiles::tempPath("back.iff"),
                          again = testfiles::tempPath("again.ppm");
        convert(iff, ppm);
        convert(ppm, back);
        convert(back, again);
        EXPECT_EQ(testfiles::readFile(again), testfiles::readFile(ppm));
        EXPECT_EQ(only(formChunks(testfiles::readFile(back)), TEXT_IDS), texts);
    }

    // 1 x 1 GIF of two colours: a comment in two blocks and one of its own before the frame.
    const Bytes gif = bytes("GIF89a") + Bytes{1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255} +
                      Bytes{0x21, 0xFE, 5} + bytes("made ") + Bytes{4} + bytes("by a") + Bytes{0} +
                      Bytes{0x21, 0xFE, 4} + bytes("test") + Bytes{0} +
                      Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    const std::string iff = testfiles::tempPath("gif.iff");
    convert(writeTemp("comment.gif", gif), iff);
    EXPECT_EQ(only(formChunks(testfiles::readFile(iff)), TEXT_IDS),
              (std::vector<Chunk>{{"ANNO", bytes("made by a")}, {"ANNO", bytes("test")}}));

    // And the way out: each ANNO a comment extension before the first frame, in blocks of at
    // most 255 bytes, read back as the same ANNO chunks (UTF-8 that would pass for Latin-1
    // keeps its byte-order mark, in the chunk and in the comment).
    const std::string longText(600, 'x'), markedUtf8 = "\xEF\xBB\xBF\xE0\xA4\xA0";
    const Bytes page = bytes("GIF89a") + Bytes{1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255} +
                       Bytes{0x21, 0xFE, 255} + bytes(longText.substr(0, 255)) + Bytes{255} +
                       bytes(longText.substr(255, 255)) + Bytes{90} + bytes(longText.substr(510)) +
                       Bytes{0} + Bytes{0x21, 0xFE, 6} + bytes(markedUtf8) + Bytes{0} +
                       Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    const std::string fromGif = testfiles::tempPath("from.iff"),
                      out = testfiles::tempPath("out.gif"), back = testfiles::tempPath("back.iff");
    convert(writeTemp("long.gif", page), fromGif);
    const std::vector<Chunk> annos = only(formChunks(testfiles::readFile(fromGif)), TEXT_IDS);
    ASSERT_EQ(annos, (std::vector<Chunk>{{"ANNO", bytes(longText)}, {"ANNO", bytes(markedUtf8)}}));
    convert(fromGif, out);
    const std::string written = text(testfiles::readFile(out));
    const size_t first = written.find("\x21\xFE\xFF" + longText.substr(0, 255) + "\xFF");
    EXPECT_NE(first, std::string::npos);
    EXPECT_LT(first, written.find('\x2C'));  // before the image
    EXPECT_NE(written.find("\x21\xFE\x06" + markedUtf8 + std::string(1, '\0')), std::string::npos);
    convert(out, back);
    EXPECT_EQ(only(formChunks(testfiles::readFile(back)), TEXT_IDS), annos);
}

}  // namespace
