// The C library as an application calls it, in the build tree: descriptions as `ilbm info
// --json` gives them, pixels whole and in strips, memory buffers, metadata from crafted
// chunks, the write modes (the colour engine's giving the tool's files byte for byte) and their
// refusals, the progress callback and its stop, options of an earlier header, the edits and their
// safety, and separate readers on separate threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/include/ilbm.h"
#include "tests/support/iff_builder.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::Bytes;

// The shell that std::system starts would split a path at spaces, so each path goes in single
// quotes. A quote inside the path is not escaped, so paths given here must hold none.
std::string quote(const std::string& text) { return "'" + text + "'"; }

// Runs the tool; its standard output, and the exit status through *status.
std::string runTool(const std::string& arguments, int* status) {
    // std::system hands back a status and no output, so the tool's standard output goes through a
    // temporary file, which is removed again once read. Its error output is discarded, which keeps
    // expected failures out of the test log.
    const std::string out = testfiles::tempPath("tool-out");
    // The raw value is a wait status, not an exit code, and has to be taken apart with the W
    // macros. A tool that a signal ended gives -1, so callers that compare with 0 count it as a
    // failure.
    const int raw = std::system(
        (quote(ILBM_TOOL) + " " + arguments + " >" + quote(out) + " 2>/dev/null").c_str());
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const Bytes bytes = testfiles::readFile(out);
    testfiles::removeFile(out);
    return std::string(bytes.begin(), bytes.end());
}

// Several tests rely on this sample's shape: three pages, the first 64 x 48 and readable as
// palette indices. Changing the file means changing their expected strips, sizes and page numbers.
std::string samplePages() { return std::string(ILBM_SOURCE_DIR) + "/host/samples/pages.iff"; }

// Every sample the tool describes, and the repository's own.
std::vector<std::string> describedFiles() {
    std::vector<std::string> files = testfiles::realSampleFiles();
    files.push_back(samplePages());
    files.push_back(std::string(ILBM_SOURCE_DIR) + "/host/samples/rainbow.iff");
    return files;
}

// Owns one library reader for a scope. A failed open does not throw or fail the test: it leaves
// its code in `status` and its sentence in `error`, so that tests can look at refusals too, and a
// test that goes on to read should check `status` first.
struct Reader {
    ilbm_reader* reader = nullptr;
    ilbm_error error{};
    ilbm_status status = ILBM_OK;
    explicit Reader(const std::string& path) {
        status = ilbm_open_file(path.c_str(), &reader, &error);
    }
    // Some tests pass a temporary vector, which is gone once the declaration ends, and read pages
    // afterwards. They therefore rely on the reader needing nothing from the caller's bytes after
    // ilbm_open_memory returns.
    Reader(const Bytes& bytes) {
        status = ilbm_open_memory(bytes.data(), bytes.size(), &reader, &error);
    }
    // Runs after a failed open as well, when `reader` is still the null it began with.
    ~Reader() { ilbm_close(reader); }
    // Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns one. After a failure the caller gets what is left in the zeroed
    // struct, and the test goes on.
    ilbm_page_info page(uint32_t number) const {
        ilbm_page_info info{};
        EXPECT_EQ(ilbm_describe_page(reader, number, &info), ILBM_OK) << ilbm_last_error(reader);
        return info;
    }
    // Rows are packed with no padding, so results from different sources can be compared as whole
    // vectors. For a 64 x 48 page in RGB the stride is 192 and the buffer 9216 bytes.
    std::vector<uint8_t> pixels(uint32_t number, ilbm_pixel_format format,
                                ilbm_palette* palette = nullptr) const {
        const ilbm_page_info info = page(number);
        const size_t stride = size_t(info.width) * ilbm_pixel_bytes(format);
        std::vector<uint8_t> out(stride * size_t(info.height));
        EXPECT_EQ(ilbm_read_page(reader, number, format, out.data(), stride, out.size(), palette),
                  ILBM_OK)
            << ilbm_last_error(reader);
        return out;
    }
};

// A page of solid colour `rgb`, w x h.
std::vector<uint8_t> solid(int32_t width, int32_t height, uint32_t rgb) {
    // Three bytes a pixel in the order red, green, blue: 0x336699 gives 0x33, 0x66, 0x99. As all
    // pixels are alike, the page can later be recognised by its first one.
    std::vector<uint8_t> pixels;
    for (int32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    return pixels;
}

// The image only points at the vector's storage, so the vector must outlive it and must not grow
// in the meantime. RGB pixels need no palette, hence the null at the end.
ilbm_image rgbImage(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
    return ilbm_image{width, height, ILBM_PIXELS_RGB, pixels.data(), size_t(width) * 3, nullptr};
}

// The first pixel's colour of every page of a file, which tells the pages apart.
std::vector<uint32_t> pageColours(const std::string& path) {
    // Suits pages made with solid(), where one pixel stands for the page. The three bytes are
    // joined back into the form solid() takes: 0xff, 0, 0 becomes 0xff0000.
    Reader file(path);
    EXPECT_EQ(file.status, ILBM_OK) << file.error.message;
    std::vector<uint32_t> colours;
    uint32_t count = 0;
    ilbm_page_count(file.reader, &count);
    for (uint32_t page = 1; page <= count; ++page) {
        const std::vector<uint8_t> rgb = file.pixels(page, ILBM_PIXELS_RGB);
        colours.push_back(uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
    }
    return colours;
}

TEST(LibraryDescription, EveryPageAsTheToolsJsonTellsIt) {
    size_t described = 0;
    for (const std::string& path : describedFiles()) {
        int status = 0;
        const std::string json = runTool("info --json " + quote(path), &status);
        Reader file(path);
        // The tool and the library must agree on failure as well: where the tool refuses a file
        // the library must refuse it too, and there is then no JSON to compare.
        if (status != 0) {
            EXPECT_NE(file.status, ILBM_OK) << path << " opens, where the tool fails";
            continue;
        }
        // Has to stop the test here, since the calls below need an open reader.
        ASSERT_EQ(file.status, ILBM_OK) << file.error.message;
        const nlohmann::json tool = nlohmann::json::parse(json);
        uint32_t count = 0;
        int multi = 0;
        ilbm_page_count(file.reader, &count);
        ilbm_is_multi_page(file.reader, &multi);
        EXPECT_EQ(count, tool["pageCount"].get<uint32_t>()) << path;
        EXPECT_EQ(multi != 0, tool["format"] == "multi-page") << path;
        for (const nlohmann::json& page : tool["pages"]) {
            // The page number comes from the JSON itself, so the pages are matched by number and
            // not by their place in the array.
            const ilbm_page_info info = file.page(page["page"].get<uint32_t>());
            SCOPED_TRACE(path + " page " + std::to_string(info.page));
            EXPECT_EQ(info.width, page["width"]);
            EXPECT_EQ(info.height, page["height"]);
            EXPECT_EQ(info.bits_per_pixel, page["bitsPerPixel"]);
            EXPECT_EQ(info.colour_name, page["colour"].get<std::string>());
            EXPECT_EQ(info.compression, page["compression"].get<std::string>());
            EXPECT_EQ(info.image_size, page["imageSize"].get<uint64_t>());
            EXPECT_EQ(info.delivered_as_rgb != 0, page["delivered"] == "rgb");
            // Both sides must agree on whether the page has chunk details before they are
            // compared. A page without them has only the general fields above, and is not counted
            // in `described`.
            ASSERT_EQ(info.has_chunks != 0, page.contains("planes"));
            if (!page.contains("planes")) continue;
            EXPECT_EQ(info.planes, page["planes"]);
            EXPECT_EQ(info.pixel_elements, page.value("pixelElements", std::string()));
            // The C struct has no null, so a missing transparent colour is -1 there and null in
            // the JSON. The map colours further down follow the same rule.
            EXPECT_EQ(info.transparent_colour, page["transparentColour"].is_null()
                                                   ? -1
                                                   : page["transparentColour"].get<int>());
            // `display_modes` means something only when its flag is set, as 0 could be a real
            // value; the flag is therefore compared with the JSON's null first.
            EXPECT_EQ(info.has_display_modes != 0, !page["displayModes"].is_null());
            if (info.has_display_modes) {
                EXPECT_EQ(info.display_modes, page["displayModes"]);
            }
            // The JSON lists the modes as an array and the library gives one string, so the array
            // is joined with single spaces. An empty array gives an empty string.
            std::string modes;
            for (const auto& mode : page["modes"])
                modes += (modes.empty() ? "" : " ") + mode.get<std::string>();
            EXPECT_EQ(info.modes, modes);
            EXPECT_EQ(info.x_aspect, page["aspect"][0]);
            EXPECT_EQ(info.y_aspect, page["aspect"][1]);
            EXPECT_EQ(info.map_colours,
                      page["mapColours"].is_null() ? -1 : page["mapColours"].get<int>());
            ++described;
        }
    }
    // Guards against a run that compared nothing, for instance because the tool failed on all
    // files. The three pages of pages.iff and the one of rainbow.iff already make four.
    EXPECT_GE(described, size_t(4));
}

TEST(LibraryReading, MemoryBufferReadsAsTheFileAndIsNamedSo) {
    const Bytes bytes = testfiles::readFile(samplePages());
    Reader file(samplePages());
    // `bytes` stays alive for the whole test, so this compares the two ways of opening and nothing
    // else.
    Reader memory(bytes);
    ASSERT_EQ(memory.status, ILBM_OK) << memory.error.message;
    for (uint32_t page = 1; page <= 3; ++page)
        EXPECT_EQ(memory.pixels(page, ILBM_PIXELS_RGBA), file.pixels(page, ILBM_PIXELS_RGBA));
    // A damaged buffer is refused with a sentence that names it, not the file behind it.
    const Bytes cut(bytes.begin(), bytes.begin() + 40);
    Reader damaged(cut);
    EXPECT_EQ(damaged.status, ILBM_ERROR_FORMAT);
    EXPECT_EQ(damaged.reader, nullptr);
    EXPECT_NE(std::string(damaged.error.message).find("memory buffer"), std::string::npos)
        << damaged.error.message;
    EXPECT_EQ(std::string(damaged.error.message).find("/proc"), std::string::npos);
}

// Collects what ilbm_read_strips delivers: the pixels joined in order of arrival, and the first
// row and row count of each strip, from which a gap, an overlap or a wrong order would show.
struct Strips {
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> starts, counts;
    uint32_t stopAfter = 0;  // strips; 0 never
};

// The callback for ilbm_read_strips; `user` is the Strips to fill. It copies stride * count bytes,
// so the result equals a page read whole only if the strips come without row padding. The pixels
// are copied during the call, so nothing depends on the pointer staying valid after it.
int gather(void* user, uint32_t first, uint32_t count, const uint8_t* pixels, size_t stride) {
    auto* strips = static_cast<Strips*>(user);
    strips->starts.push_back(first);
    strips->counts.push_back(count);
    strips->pixels.insert(strips->pixels.end(), pixels, pixels + stride * count);
    // The strip is stored before the answer is given, so the one that stops the reading is
    // counted: with stopAfter 2 exactly two strips are kept. A non-zero result asks the library to
    // stop.
    return strips->stopAfter != 0 && strips->starts.size() == strips->stopAfter;
}

TEST(LibraryReading, StripsMakeTheWholePageAndACallbackStopsThem) {
    Reader file(samplePages());
    // Both start zeroed, so entries that a read leaves alone are equal in the two and the whole
    // colour table can be compared, not just the first `count` entries.
    ilbm_palette whole{}, stripped{};
    const std::vector<uint8_t> expected = file.pixels(1, ILBM_PIXELS_INDICES, &whole);
    Strips strips;
    ASSERT_EQ(ilbm_read_strips(file.reader, 1, ILBM_PIXELS_INDICES, 10, gather, &strips, &stripped),
              ILBM_OK)
        << ilbm_last_error(file.reader);
    EXPECT_EQ(strips.pixels, expected);
    // The page has 48 rows: asked for ten at a time it comes as four strips of 10 and a last one
    // of the 8 rows left over.
    EXPECT_EQ(strips.starts, (std::vector<uint32_t>{0, 10, 20, 30, 40}));
    EXPECT_EQ(strips.counts, (std::vector<uint32_t>{10, 10, 10, 10, 8}));
    // Without this the comparisons below would pass on two empty palettes.
    ASSERT_GT(whole.count, 0u);
    EXPECT_EQ(stripped.count, whole.count);
    EXPECT_EQ(0, std::memcmp(stripped.colours, whole.colours, sizeof whole.colours));
    ilbm_palette alone{};
    ASSERT_EQ(ilbm_read_palette(file.reader, 1, &alone), ILBM_OK) << ilbm_last_error(file.reader);
    // Compares the whole struct, so the count and the transparent entry must agree too, not only
    // the colours.
    EXPECT_EQ(0, std::memcmp(&alone, &whole, sizeof whole));

    // A second read from the same reader, now in RGB and with no palette asked for, which a null
    // says.
    Strips stopped;
    stopped.stopAfter = 2;
    EXPECT_EQ(ilbm_read_strips(file.reader, 1, ILBM_PIXELS_RGB, 10, gather, &stopped, nullptr),
              ILBM_ERROR_STOPPED);
    // No further strip may arrive once the callback has asked to stop.
    EXPECT_EQ(stopped.starts.size(), 2u);
    EXPECT_NE(std::string(ilbm_last_error(file.reader)).find("stopped"), std::string::npos);
    // The reader goes on reading after a stop; a success clears the sentence.
    EXPECT_EQ(file.pixels(1, ILBM_PIXELS_RGB).size(), size_t(64 * 48 * 3));
    EXPECT_STREQ(ilbm_last_error(file.reader), "");
}

// A value of the enumeration that names no format, as a C caller can pass one.
ilbm_pixel_format unknownFormat() {
    ilbm_pixel_format format;
    const int value = 3;
    // Copying the bytes avoids a conversion from int, which C++ leaves undefined for a value
    // outside the enumeration's range. The copy takes sizeof format bytes from an int, so the
    // enumeration must be no wider than one.
    std::memcpy(&format, &value, sizeof format);
    return format;
}

TEST(LibraryReading, RefusalsWithTheirStatus) {
    Reader file(samplePages());
    // Sized for the widest format used here, four bytes a pixel or 12288 in all, so that a case
    // fails for the reason it names and not for want of room.
    std::vector<uint8_t> buffer(64 * 48 * 4);
    // Pages count from 1, so both 0 and 4 lie outside a file of three. The short row is 192 bytes
    // where RGBA needs 256, and the short buffer is 9215 bytes where RGB needs 9216.
    const struct {
        const char* what;
        uint32_t page;
        ilbm_pixel_format format;
        size_t stride, size;
        ilbm_status status;
    } cases[] = {
        {"page 0", 0, ILBM_PIXELS_RGB, 64 * 3, buffer.size(), ILBM_ERROR_PAGE},
        {"a page past the last", 4, ILBM_PIXELS_RGB, 64 * 3, buffer.size(), ILBM_ERROR_PAGE},
        {"rows shorter than the page's", 1, ILBM_PIXELS_RGBA, 64 * 3, buffer.size(),
         ILBM_ERROR_ARGUMENT},
        {"a buffer one byte short", 1, ILBM_PIXELS_RGB, 64 * 3, 64 * 48 * 3 - 1,
         ILBM_ERROR_ARGUMENT},
        {"an unknown format", 1, unknownFormat(), 64 * 4, buffer.size(), ILBM_ERROR_ARGUMENT},
    };
    // One reader serves all the cases, so a refusal must also leave it usable for the next. Each
    // must leave a sentence as well as a status.
    for (const auto& c : cases) {
        EXPECT_EQ(
            ilbm_read_page(file.reader, c.page, c.format, buffer.data(), c.stride, c.size, nullptr),
            c.status)
            << c.what;
        EXPECT_STRNE(ilbm_last_error(file.reader), "") << c.what;
    }
    Reader rainbow(std::string(ILBM_SOURCE_DIR) + "/host/samples/rainbow.iff");
    ASSERT_EQ(rainbow.status, ILBM_OK);
    // Indices can only be refused for a page that is delivered as RGB, since its colours do not
    // come down to one palette. The buffer is big enough, so the format is the sole thing wrong.
    if (rainbow.page(1).delivered_as_rgb) {
        std::vector<uint8_t> indices(size_t(rainbow.page(1).width) * rainbow.page(1).height);
        EXPECT_EQ(ilbm_read_page(rainbow.reader, 1, ILBM_PIXELS_INDICES, indices.data(),
                                 size_t(rainbow.page(1).width), indices.size(), nullptr),
                  ILBM_ERROR_ARGUMENT);
    }

    ilbm_reader* none = nullptr;
    ilbm_error error{};
    // A missing file is an input error, unlike a file that can be read but is no picture, which is
    // a format error below.
    EXPECT_EQ(ilbm_open_file("/nonexistent/picture.iff", &none, &error), ILBM_ERROR_IO);
    EXPECT_NE(std::string(error.message).find("no such file"), std::string::npos);
    const std::string text = testfiles::tempPath("text.iff");
    testfiles::writeFile(text, Bytes{'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(ilbm_open_file(text.c_str(), &none, &error), ILBM_ERROR_FORMAT);
    // A failed open must not leave a pointer behind, as callers close whatever they were given.
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ilbm_open_file(nullptr, &none, &error), ILBM_ERROR_ARGUMENT);
    // The error struct is optional: with null in its place the status still comes back.
    EXPECT_EQ(ilbm_open_memory(nullptr, 4, &none, nullptr), ILBM_ERROR_ARGUMENT);
    EXPECT_EQ(ilbm_describe_page(nullptr, 1, nullptr), ILBM_ERROR_ARGUMENT);
}

TEST(LibraryMetadata, TextAndCyclingFromThePagesChunks) {
    using namespace iff;
    BitmapHeader header = iff::header(8, 2, 2, 0);
    header.xAspect = 10;
    header.yAspect = 11;
    const std::vector<uint32_t> colours = {0x000000, 0xff0000, 0x00ff00, 0x0000ff};
    // Eight bytes of zero: two rows of two planes, each plane's row of 8 pixels padded from one
    // byte to a 16-bit word. All pixels are therefore colour 0; the test is about the chunks
    // around them.
    const Bytes body(8 * 2 * 2 / 8 * 2, 0);
    // The rate counts 16384 as 60 steps a second, so 8192 is 30. The word after it holds the
    // active flag, and the last two bytes are the range, 1 to 3.
    Bytes crng = cat({be16(0), be16(8192), be16(1), Bytes{1, 3}});  // 30 steps a second, on
    // The direction is -1, masked to the 16-bit 0xffff, and the range is given as 2 to 1. The time
    // for one step is 0 seconds and 500000 microseconds, which makes 2 steps a second.
    Bytes ccrt = cat({be16(uint32_t(-1) & 0xffff), Bytes{2, 1}, be32(0), be32(500000), be16(0)});
    // Range 0 to 2 at 16384, or 60 steps a second, with no flag set: the speed has to be reported
    // even though the cycle is not active.
    Bytes drng = cat({Bytes{0, 2}, be16(16384), be16(0), Bytes{0, 0}});
    // The texts are spread on purpose: ANNO comes after BODY, so a reader that stopped at the
    // image data would miss it.
    const Bytes page = group(
        "FORM", "ILBM",
        cat({bmhdChunk(header), cmapChunk(colours), chunk("NAME", {'P', 'i', 'c', 0}),
             chunk("AUTH", {'M', 'e'}), chunk("CRNG", crng), chunk("CCRT", ccrt),
             chunk("DRNG", drng), chunk("BODY", body), chunk("ANNO", {'a', 'f', 't', 'e', 'r'})}));
    Reader file(page);
    ASSERT_EQ(file.status, ILBM_OK) << file.error.message;
    ilbm_metadata* metadata = nullptr;
    // The library allocates the metadata and the caller frees it. The pointer is followed from
    // here on, so a failure must end the test.
    ASSERT_EQ(ilbm_read_metadata(file.reader, 1, &metadata), ILBM_OK)
        << ilbm_last_error(file.reader);
    EXPECT_EQ(metadata->x_aspect, 10);
    EXPECT_EQ(metadata->y_aspect, 11);
    ASSERT_EQ(metadata->text_count, 3u);
    EXPECT_STREQ(metadata->texts[0].id, "NAME");
    // Built without the length, so it also shows that the text ends in a zero a C caller can rely
    // on.
    EXPECT_EQ(std::string(metadata->texts[0].text), "Pic");  // its closing zero is not text
    EXPECT_STREQ(metadata->texts[1].id, "AUTH");
    EXPECT_STREQ(metadata->texts[2].id, "ANNO");  // after the image data
    EXPECT_EQ(std::string(metadata->texts[2].text, metadata->texts[2].length), "after");
    // The three kinds of cycling chunk come out in one list, in file order, with speeds brought to
    // the same unit.
    ASSERT_EQ(metadata->cycle_count, 3u);
    EXPECT_STREQ(metadata->cycles[0].id, "CRNG");
    EXPECT_EQ(metadata->cycles[0].low, 1);
    EXPECT_EQ(metadata->cycles[0].high, 3);
    EXPECT_EQ(metadata->cycles[0].flags, unsigned(ILBM_CYCLE_ACTIVE));
    EXPECT_DOUBLE_EQ(metadata->cycles[0].steps_per_second, 30.0);
    EXPECT_STREQ(metadata->cycles[1].id, "CCRT");
    EXPECT_EQ(metadata->cycles[1].low, 1);  // given high to low
    EXPECT_EQ(metadata->cycles[1].high, 2);
    EXPECT_EQ(metadata->cycles[1].flags, unsigned(ILBM_CYCLE_ACTIVE | ILBM_CYCLE_REVERSE));
    EXPECT_DOUBLE_EQ(metadata->cycles[1].steps_per_second, 2.0);
    EXPECT_STREQ(metadata->cycles[2].id, "DRNG");
    EXPECT_EQ(metadata->cycles[2].flags, 0u);
    EXPECT_DOUBLE_EQ(metadata->cycles[2].steps_per_second, 60.0);
    // The texts and cycles belong to `metadata`, so they may not be used after this.
    ilbm_free_metadata(metadata);
}

TEST(LibraryWriting, EveryModeIsNamedAndAvailable) {
    // Walks the enumeration by number, which needs its values to be contiguous, with AUTO first
    // and SHAM last. A mode added after SHAM would not be covered, and would break the check below
    // that the next number is no mode.
    for (int mode = ILBM_MODE_AUTO; mode <= ILBM_MODE_SHAM; ++mode) {
        EXPECT_EQ(ilbm_mode_from_name(ilbm_mode_name(ilbm_write_mode(mode))), mode);
        EXPECT_TRUE(ilbm_mode_available(ilbm_write_mode(mode))) << mode;
    }
    // An unknown name gives -1, which no mode has as its value, since AUTO is among the numbers
    // tried above and they are looked up by name alike.
    EXPECT_EQ(ilbm_mode_from_name("ham7"), -1);
    EXPECT_FALSE(ilbm_mode_available(ilbm_write_mode(ILBM_MODE_SHAM + 1)));
}

// The colour engine's modes, as the tool's words and as the library's options: the same
// pixels must give the tool's file byte for byte, and read back as the engine's result (the
// tool's preview).
struct ModeCase {
    // The words and the fields after them must say the same thing twice, once for the tool and
    // once for the library; a row where they differ fails as a difference in bytes. A 0 or a null
    // means that the words do not mention the option and its default applies.
    const char* words;
    ilbm_write_mode mode;
    int32_t colours;
    const char* palette;
    const char* dither;
    int32_t effort;
    const char* resolution;
    int interlace;
};

// Other tests pick rows by position: 0, 2, 3, 4, 5 and 6. New rows belong at the end, as one put
// in between would quietly change what those tests write. The row of 5 colours uses the auto mode:
// giving a colour count is enough to match the tool's `--mode colours=5`.
const ModeCase MODE_CASES[] = {
    {"--mode ham6", ILBM_MODE_HAM6, 0, nullptr, nullptr, 0, nullptr, 0},
    {"--mode ham8", ILBM_MODE_HAM8, 0, nullptr, nullptr, 0, nullptr, 0},
    {"--mode sham", ILBM_MODE_SHAM, 0, nullptr, nullptr, 0, nullptr, 0},
    {"--mode ehb", ILBM_MODE_EHB, 0, nullptr, nullptr, 0, nullptr, 0},
    {"--mode ehb --dither fs --resolution hires", ILBM_MODE_EHB, 0, nullptr, "fs", 0, "hires", 0},
    {"--mode colours=16", ILBM_MODE_INDEXED, 16, nullptr, nullptr, 0, nullptr, 0},
    {"--mode colours=5 --palette 24 --dither ordered", ILBM_MODE_AUTO, 5, "24", "ordered", 0,
     nullptr, 0},
    {"--mode colours=64 --effort fast", ILBM_MODE_INDEXED, 64, nullptr, nullptr, ILBM_EFFORT_FAST,
     nullptr, 0},
    {"--mode colours=200 --palette 12 --effort best --dither none", ILBM_MODE_INDEXED, 200, "12",
     "none", ILBM_EFFORT_BEST, nullptr, 0},
    {"--mode ham6 --palette 24 --effort best --resolution superhires --interlace", ILBM_MODE_HAM6,
     0, "24", nullptr, ILBM_EFFORT_BEST, "superhires", 1},
    {"--mode ham8 --palette 12 --effort fast --resolution lores --interlace", ILBM_MODE_HAM8, 0,
     "12", nullptr, ILBM_EFFORT_FAST, "lores", 1},
    {"--mode sham --dither none --resolution hires --palette 12", ILBM_MODE_SHAM, 0, "12", "none",
     0, "hires", 0},
    {"--mode sham --effort fast --interlace", ILBM_MODE_SHAM, 0, nullptr, nullptr, ILBM_EFFORT_FAST,
     nullptr, 1},
};

ilbm_write_options optionsOf(const ModeCase& c) {
    ilbm_write_options options;
    // Has to come before the fields are set, since it writes the whole struct, including
    // struct_size and the defaults of the fields a ModeCase does not have, such as the progress
    // callback and the texts.
    ilbm_write_options_init(&options);
    options.mode = c.mode;
    options.colours = c.colours;
    // Only the pointers are taken over. The strings are literals in MODE_CASES, so the options can
    // be returned and kept.
    options.palette = c.palette;
    options.dither = c.dither;
    options.effort = c.effort;
    options.resolution = c.resolution;
    options.interlace = c.interlace;
    return options;
}

// A picture of gradients, grain and a saturated spot, so that every mode has choices to make.
std::vector<uint8_t> photoLike(int32_t width, int32_t height, uint32_t seed = 12345) {
    // The result depends on nothing but the arguments, so the picture given to the tool and the
    // one given to the library are the same. Width and height must be at least 2, because the
    // gradients divide by width - 1 and height - 1.
    std::vector<uint8_t> rgb;
    uint32_t noise = seed;
    // Needed because the grain carries values past the ends: a red of 0 with a grain of -4 would
    // otherwise wrap round to 252.
    auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // A linear congruential generator in unsigned arithmetic, where overflow wraps by
            // definition. The grain is taken from the upper bits, as the low bits of such a
            // generator repeat after short periods. The remainder of 9 less 4 gives -4 to 4.
            noise = noise * 1103515245u + 12345u;
            const int grain = int((noise >> 16) % 9) - 4;
            // Red runs from 0 to 255 across, green from 0 to 255 down, and blue moves along the
            // diagonal. At 48 x 32 the top right corner has a blue of 128 + 47 * 2 = 222 before
            // the grain.
            int r = 255 * x / (width - 1), g = 255 * y / (height - 1), b = 128 + (x - y) * 2;
            const int dx = x - width / 2, dy = y - height / 3;
            // A disc covering a fixed share of the picture: at 48 x 32 its squared radius is 1536
            // / 12 = 128, so about 11 pixels round the point (24, 10).
            if (dx * dx + dy * dy < width * height / 12) {
                r = 240;
                g = 200 - int(y);
                b = 40;
            }
            // The grain is subtracted from blue and added to the other two, so it shifts the hue
            // as well as the brightness.
            rgb.insert(rgb.end(), {clamp(r + grain), clamp(g + grain), clamp(b - grain)});
        }
    return rgb;
}

std::string writePpm(const std::string& stem, const std::vector<uint8_t>& rgb, int32_t width,
                     int32_t height) {
    // The text header of a binary PPM: after the newline that follows 255 come the raw samples,
    // one byte each. That is the layout of `rgb` already, so it is appended as it is. The caller
    // removes the file.
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), rgb.begin(), rgb.end());
    const std::string path = testfiles::tempPath(stem);
    testfiles::writeFile(path, file);
    return path;
}

// What `ilbm convert INPUT OUT.iff WORDS --preview P.ppm` writes: the file, and the engine's
// result as RGB.
struct ToolConversion {
    // Starts as a failure, so a result that was never filled in cannot pass for a conversion that
    // worked.
    int status = -1;
    Bytes file;
    Bytes preview;
};

ToolConversion toolConversion(const std::string& input, const std::string& words) {
    const std::string out = testfiles::tempPath("tool-mode.iff");
    // Derived from the output path, so the two files cannot collide.
    const std::string preview = out + ".ppm";
    ToolConversion result;
    runTool("convert " + quote(input) + " " + quote(out) + " " + words + " --force --preview " +
                quote(preview),
            &result.status);
    result.file = testfiles::readFile(out);
    peers::Pnm shown;
    // The preview stays empty if the tool failed or its file does not parse, and a later
    // comparison with a page's pixels then fails instead of passing on nothing.
    if (result.status == 0 && peers::parsePnm(testfiles::readFile(preview), &shown))
        result.preview = shown.samples;
    testfiles::removeFile(out);
    testfiles::removeFile(preview);
    return result;
}

Bytes writtenToMemory(const ilbm_image* pages, size_t count, const ilbm_write_options& options,
                      ilbm_status* status, std::string* message = nullptr) {
    // `status` must not be null, while `message` may be. The result is a copy, so the caller has
    // nothing to give back to the library.
    void* data = nullptr;
    size_t size = 0;
    ilbm_error error{};
    *status = ilbm_write_memory(pages, count, &options, &data, &size, &error);
    if (message != nullptr) *message = error.message;
    const Bytes bytes =
        data == nullptr ? Bytes()
                        : Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    // The buffer comes from the library and goes back through its own function, not free or
    // delete. After a failed write this passes null.
    ilbm_free(data);
    return bytes;
}

TEST(LibraryWriting, EachColourModeWritesTheToolsFileAndReadsBackAsTheEngineShowsIt) {
    const int32_t width = 48, height = 32;
    const std::vector<uint8_t> rgb = photoLike(width, height);
    const std::string input = writePpm("modes.ppm", rgb, width, height);
    const ilbm_image image = rgbImage(rgb, width, height);
    for (const ModeCase& c : MODE_CASES) {
        SCOPED_TRACE(c.words);
        const ToolConversion tool = toolConversion(input, c.words);
        // A failed tool run has no file worth comparing, so the test ends here with the words of
        // the case in the trace.
        ASSERT_EQ(tool.status, 0);
        ilbm_status status = ILBM_OK;
        std::string message;
        const Bytes written = writtenToMemory(&image, 1, optionsOf(c), &status, &message);
        ASSERT_EQ(status, ILBM_OK) << message;
        EXPECT_EQ(written, tool.file) << "the library's file is not the tool's";
        // Reads the library's own bytes back and compares them with the tool's preview. Equal
        // files alone would not show that the pixels can be read as the engine meant them.
        Reader back(written);
        ASSERT_EQ(back.status, ILBM_OK) << back.error.message;
        EXPECT_EQ(back.pixels(1, ILBM_PIXELS_RGB), tool.preview)
            << "the page does not read back as the engine's result";
        const ilbm_page_info info = back.page(1);
        // SHAM is a hold-and-modify mode too, so it must be marked HAM like the other two, while
        // the EHB and indexed pages must not be.
        EXPECT_EQ(std::string(info.modes).find("HAM") != std::string::npos,
                  c.mode == ILBM_MODE_HAM6 || c.mode == ILBM_MODE_HAM8 || c.mode == ILBM_MODE_SHAM)
            << info.modes;
        // A file on disk is the same bytes.
        const std::string path = testfiles::tempPath("mode.iff");
        // Without `force` ilbm_write_file refuses a path that exists, so a file left by an earlier
        // run would fail the case.
        testfiles::removeFile(path);
        const ilbm_write_options options = optionsOf(c);
        ilbm_error error{};
        ASSERT_EQ(ilbm_write_file(path.c_str(), &image, 1, &options, &error), ILBM_OK)
            << error.message;
        EXPECT_EQ(testfiles::readFile(path), tool.file);
        testfiles::removeFile(path);
    }
    testfiles::removeFile(input);
}

// Indices and RGBA pixels give the file of their colours: the engine's pages drop the
// transparent entry and the alpha, as the tool drops them.
TEST(LibraryWriting, IndicesAndAlphaGiveTheFileOfTheirColours) {
    const int32_t width = 24, height = 16;
    ilbm_palette palette{};
    // Seven entries with distinct colours whose components stay within a byte: entry 6 is 222, 75,
    // 180. Entry 2 is marked transparent and also occurs in the picture, so a mode that kept the
    // mark would give a different file.
    palette.count = 7;
    palette.transparent = 2;
    for (uint32_t i = 0; i < palette.count; ++i)
        palette.colours[i] = {uint8_t(i * 37), uint8_t(255 - i * 30), uint8_t(i * i * 5)};
    std::vector<uint8_t> indices, rgb, rgba;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Blocks of three by two pixels stepping through all seven entries; the remainder
            // keeps the index within the palette.
            const uint8_t index = uint8_t((x / 3 + y / 2) % 7);
            const ilbm_colour& c = palette.colours[index];
            indices.push_back(index);
            rgb.insert(rgb.end(), {c.red, c.green, c.blue});
            // Every fifth column is fully transparent but still holds its true colour, so dropping
            // the alpha gives exactly the `rgb` picture.
            rgba.insert(rgba.end(), {c.red, c.green, c.blue, uint8_t(x % 5 == 0 ? 0 : 255)});
        }
    // The tool sees the plain colours only, with neither palette nor alpha, and so sets what both
    // images must come to.
    const std::string input = writePpm("colours.ppm", rgb, width, height);
    const ilbm_image fromIndices{width,          height,        ILBM_PIXELS_INDICES,
                                 indices.data(), size_t(width), &palette};
    const ilbm_image fromAlpha{width,  height, ILBM_PIXELS_RGBA, rgba.data(), size_t(width) * 4,
                               nullptr};
    // HAM6, extra-half-brite and 16 colours: one case each of holding and modifying, half-bright
    // colours and a chosen palette.
    for (const ModeCase& c : {MODE_CASES[0], MODE_CASES[3], MODE_CASES[5]}) {
        SCOPED_TRACE(c.words);
        const ToolConversion tool = toolConversion(input, c.words);
        ASSERT_EQ(tool.status, 0);
        for (const ilbm_image* image : {&fromIndices, &fromAlpha}) {
            ilbm_status status = ILBM_OK;
            std::string message;
            EXPECT_EQ(writtenToMemory(image, 1, optionsOf(c), &status, &message), tool.file)
                << (image == &fromIndices ? "indices" : "RGBA") << ": " << message;
        }
    }
    testfiles::removeFile(input);
}

// The progress callback hears of every page's search, each from 0 towards 1; one that stops
// leaves the file as it was.
struct ProgressLog {
    std::vector<std::pair<uint32_t, double>> calls;
    // Unlike Strips::stopAfter, this does not count the call that stops: with 2 the third call
    // answers stop and three are logged, and with 0 the very first one does.
    int stopAfter = -1;  // calls before it answers stop; -1 never
    // Static, so that it can be passed as a plain C function pointer; the log to fill comes back
    // through `user`.
    static int note(void* user, uint32_t page, double fraction) {
        auto* log = static_cast<ProgressLog*>(user);
        log->calls.emplace_back(page, fraction);
        return log->stopAfter >= 0 && int(log->calls.size()) > log->stopAfter ? 1 : 0;
    }
};

TEST(LibraryWriting, ManyPagesAndEditsInAModeAreTheToolsAndTellTheirProgress) {
    const int32_t width = 32, height = 24;
    // Different seeds change the grain, so the three pages have different bytes and a mix-up of
    // pages would show in the comparison.
    const std::vector<uint8_t> a = photoLike(width, height, 1), b = photoLike(width, height, 2),
                               c = photoLike(width, height, 3);
    const std::string pa = writePpm("page-a.ppm", a, width, height),
                      pb = writePpm("page-b.ppm", b, width, height),
                      pc = writePpm("page-c.ppm", c, width, height);
    const ilbm_image pages[] = {rgbImage(a, width, height), rgbImage(b, width, height)};
    const ilbm_image C = rgbImage(c, width, height);
    const std::string ours = testfiles::tempPath("ours.iff"),
                      theirs = testfiles::tempPath("theirs.iff");
    // Both files must start out missing: the library refuses to replace one without `force`, and
    // the tool's runs with --append would add to an old one.
    testfiles::removeFile(ours);
    testfiles::removeFile(theirs);
    // Repeats on `theirs` with the tool what the library does to `ours`. The two must go through
    // the same steps in the same order, since only the finished files are compared after the
    // edits.
    auto tool = [&](const std::string& words) {
        int status = -1;
        runTool("convert " + words + " " + quote(theirs), &status);
        EXPECT_EQ(status, 0) << words;
    };

    ilbm_write_options ham6 = optionsOf(MODE_CASES[0]);
    ProgressLog log;
    ham6.progress = ProgressLog::note;
    // The options hold a pointer to `log`, which must stay alive for as long as they are used for
    // writing.
    ham6.progress_user = &log;
    ilbm_error error{};
    ASSERT_EQ(ilbm_write_file(ours.c_str(), pages, 2, &ham6, &error), ILBM_OK) << error.message;
    tool(quote(pa) + " " + quote(pb) + " --append --mode ham6");
    EXPECT_EQ(testfiles::readFile(ours), testfiles::readFile(theirs));
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls.front().first, 1u);
    EXPECT_EQ(log.calls.back().first, 2u);
    // Page numbers may not go back, and within one page the fraction may not either. At a change
    // of page it may drop, as the next search begins again from 0.
    for (size_t i = 1; i < log.calls.size(); ++i) {
        EXPECT_GE(log.calls[i].first, log.calls[i - 1].first);
        if (log.calls[i].first == log.calls[i - 1].first) {
            EXPECT_GE(log.calls[i].second, log.calls[i - 1].second);
        }
        EXPECT_GE(log.calls[i].second, 0.0);
        EXPECT_LE(log.calls[i].second, 1.0);
    }

    const ilbm_write_options ehb = optionsOf(MODE_CASES[4]), sham = optionsOf(MODE_CASES[2]),
                             colours = optionsOf(MODE_CASES[6]);
    // The file goes from a, b to a, b, c, then to c, a, b, c by the insertion at 1, and the
    // replacement of page 3 makes it c, a, a, c: four pages in four different settings.
    ASSERT_EQ(ilbm_append_page(ours.c_str(), &C, &ehb, &error), ILBM_OK) << error.message;
    tool(quote(pc) + " --append " + MODE_CASES[4].words);
    ASSERT_EQ(ilbm_insert_page(ours.c_str(), 1, &C, &colours, &error), ILBM_OK) << error.message;
    tool(quote(pc) + " --insert 1 " + MODE_CASES[6].words);
    ASSERT_EQ(ilbm_replace_page(ours.c_str(), 3, &pages[0], &sham, &error), ILBM_OK)
        << error.message;
    tool(quote(pa) + " --replace 3 " + MODE_CASES[2].words);
    EXPECT_EQ(testfiles::readFile(ours), testfiles::readFile(theirs));
    Reader back(ours);
    uint32_t count = 0;
    ilbm_page_count(back.reader, &count);
    EXPECT_EQ(count, 4u);

    // A callback that stops: nothing written, whether a new file or an edit.
    const Bytes kept = testfiles::readFile(ours);
    for (const bool edit : {false, true}) {
        ProgressLog stopping;
        stopping.stopAfter = 2;
        // Keeps the HAM6 mode and the callback from above and swaps the log. With `force` set, the
        // existing file is no reason to refuse, so only the callback can be what stops the write.
        ilbm_write_options stopped = ham6;
        stopped.progress_user = &stopping;
        stopped.force = 1;
        const ilbm_status status = edit ? ilbm_append_page(ours.c_str(), &C, &stopped, &error)
                                        : ilbm_write_file(ours.c_str(), &C, 1, &stopped, &error);
        EXPECT_EQ(status, ILBM_ERROR_STOPPED) << edit;
        EXPECT_NE(std::string(error.message).find("stopped by the progress callback"),
                  std::string::npos)
            << error.message;
        // Two calls are let through and the third stops; none may follow it.
        EXPECT_EQ(stopping.calls.size(), 3u);
        EXPECT_EQ(testfiles::readFile(ours), kept);
    }
    // Stops at the first call, this time writing to memory, where no bytes may be handed out.
    ProgressLog stopping;
    stopping.stopAfter = 0;
    ham6.progress_user = &stopping;
    ilbm_status status = ILBM_OK;
    EXPECT_TRUE(writtenToMemory(&C, 1, ham6, &status).empty());
    EXPECT_EQ(status, ILBM_ERROR_STOPPED);
    for (const std::string& path : {pa, pb, pc, ours, theirs}) testfiles::removeFile(path);
}

// Bad option values and combinations: ILBM_ERROR_ARGUMENT with a sentence, before anything is
// written, for a new file, an edit and memory alike.
TEST(LibraryWriting, BadOptionsAreRefusedBeforeAnythingIsWritten) {
    const std::vector<uint8_t> pixels = photoLike(16, 8);
    const ilbm_image image = rgbImage(pixels, 16, 8);
    const std::string path = testfiles::tempPath("kept.iff");
    ilbm_error error{};
    // Writes a good file first, whose bytes must come through all the refusals below unchanged.
    // Null options mean the defaults.
    ASSERT_EQ(ilbm_write_file(path.c_str(), &image, 1, nullptr, &error), ILBM_OK) << error.message;
    const Bytes kept = testfiles::readFile(path);
    // Each row changes freshly initialised options through `set`; lambdas without captures convert
    // to the plain function pointer. `said` is only a part of the expected sentence, so the rest
    // of the wording is free to change.
    const struct {
        const char* what;
        void (*set)(ilbm_write_options*);
        const char* said;
    } cases[] = {
        {"unknown mode", [](ilbm_write_options* o) { o->mode = ilbm_write_mode(7); },
         "unknown write mode 7"},
        {"1 colour", [](ilbm_write_options* o) { o->colours = 1; }, "colours takes 2 to 256"},
        {"257 colours", [](ilbm_write_options* o) { o->colours = 257; }, "colours takes 2 to 256"},
        {"colours with ham6",
         [](ilbm_write_options* o) {
             o->mode = ILBM_MODE_HAM6;
             o->colours = 16;
         },
         "colours goes with the indexed mode, not ham6"},
        {"bits with colours",
         [](ilbm_write_options* o) {
             // Four bits hold exactly 16 colours, so the two agree, and giving both is still
             // refused.
             o->mode = ILBM_MODE_INDEXED;
             o->bits = 4;
             o->colours = 16;
         },
         "only one of bits and colours"},
        {"bits with ehb",
         [](ilbm_write_options* o) {
             // Six planes are what an extra-half-brite page has, and yet `bits` is not taken
             // outside the indexed mode.
             o->mode = ILBM_MODE_EHB;
             o->bits = 6;
         },
         "bits goes with the indexed mode"},
        {"palette 16",
         [](ilbm_write_options* o) {
             o->mode = ILBM_MODE_HAM6;
             o->palette = "16";
         },
         "palette takes 12 or 24"},
        {"sham of 24 bits",
         [](ilbm_write_options* o) {
             o->mode = ILBM_MODE_SHAM;
             o->palette = "24";
         },
         "mode sham takes palette 12 only"},
        {"dither on ham8",
         [](ilbm_write_options* o) {
             o->mode = ILBM_MODE_HAM8;
             o->dither = "fs";
         },
         "a hold-and-modify page is not dithered"},
        {"unknown dither",
         [](ilbm_write_options* o) {
             o->mode = ILBM_MODE_EHB;
             o->dither = "floyd";
         },
         "dither takes none, fs or ordered"},
        {"effort 3",
         [](ilbm_write_options* o) {
             o->mode = ILBM_MODE_EHB;
             o->effort = 3;
         },
         "effort takes ILBM_EFFORT_DEFAULT"},
        {"unknown resolution",
         [](ilbm_write_options* o) {
             o->mode = ILBM_MODE_HAM6;
             o->resolution = "medres";
         },
         "resolution takes lores, hires or superhires"},
        {"dither without the engine", [](ilbm_write_options* o) { o->dither = "fs"; },
         "go with the colour engine's modes"},
        {"interlace with rgb24",
         [](ilbm_write_options* o) {
             o->mode = ILBM_MODE_RGB24;
             o->interlace = 1;
         },
         "go with the colour engine's modes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ilbm_write_options options;
        ilbm_write_options_init(&options);
        // The file exists already, so without this ilbm_write_file could refuse it for that reason
        // and hide the argument error looked for.
        options.force = 1;
        c.set(&options);
        EXPECT_EQ(ilbm_write_file(path.c_str(), &image, 1, &options, &error), ILBM_ERROR_ARGUMENT);
        EXPECT_NE(std::string(error.message).find(c.said), std::string::npos) << error.message;
        EXPECT_EQ(ilbm_append_page(path.c_str(), &image, &options, &error), ILBM_ERROR_ARGUMENT);
        EXPECT_NE(std::string(error.message).find(c.said), std::string::npos) << error.message;
        ilbm_status status = ILBM_OK;
        // The write to memory has no file to protect; here the sign that nothing was written is an
        // empty result.
        EXPECT_TRUE(writtenToMemory(&image, 1, options, &status).empty());
        EXPECT_EQ(status, ILBM_ERROR_ARGUMENT);
        EXPECT_EQ(testfiles::readFile(path), kept);
    }
    // A picture beyond what the engine takes is refused before its pixels are read (these
    // are one row's).
    const std::vector<uint8_t> row(8193 * 3, 0);
    const ilbm_image huge{8193, 8193, ILBM_PIXELS_RGB, row.data(), row.size(), nullptr};
    ilbm_write_options ham8;
    ilbm_write_options_init(&ham8);
    ham8.mode = ILBM_MODE_HAM8;
    EXPECT_EQ(ilbm_append_page(path.c_str(), &huge, &ham8, &error), ILBM_ERROR_ARGUMENT);
    EXPECT_NE(std::string(error.message).find("more than the colour engine takes"),
              std::string::npos)
        << error.message;
    EXPECT_EQ(testfiles::readFile(path), kept);
    testfiles::removeFile(path);
}

// A caller built against an earlier header: its options end at an earlier struct_size (before
// the aspect and texts, or before the colour engine's display and progress fields), and what
// lies past it is neither read nor written.
TEST(LibraryWriting, OptionsOfAnEarlierHeaderAreReadAndInitialisedWithinTheirSize) {
    const std::vector<uint8_t> pixels = photoLike(16, 8);
    const ilbm_image image = rgbImage(pixels, 16, 8);
    ilbm_status status = ILBM_OK;
    ilbm_write_options current;
    ilbm_write_options_init(&current);
    EXPECT_EQ(current.struct_size, sizeof current);
    current.mode = ILBM_MODE_HAM6;
    // What the current options give in HAM6 with all else at its default. Fields that an earlier
    // header lacks must act as those defaults, so both sizes below have to reach the same bytes.
    const Bytes expected = writtenToMemory(&image, 1, current, &status);
    ASSERT_EQ(status, ILBM_OK);
    for (const size_t earlier :
         {offsetof(ilbm_write_options, x_aspect), offsetof(ilbm_write_options, resolution)}) {
        SCOPED_TRACE(earlier);
        // Larger than today's struct and filled with a marker byte, so a write past the earlier
        // size shows as a changed byte, even beyond the end of the struct. Heap storage is aligned
        // well enough to be used as the struct.
        std::vector<uint8_t> block(sizeof(ilbm_write_options) + 16, 0xab);
        auto* options = reinterpret_cast<ilbm_write_options*>(block.data());
        ilbm_write_options_init_size(options, earlier);
        EXPECT_EQ(options->struct_size, earlier);
        EXPECT_EQ(options->mode, ILBM_MODE_AUTO);
        // The mode and the memory limit lie before both cut-off points, so they must be
        // initialised for either size.
        EXPECT_EQ(options->max_memory, 0u);
        // Stops at the first changed byte, which tells where the overrun begins; checking on would
        // only repeat the failure.
        for (size_t i = earlier; i < block.size(); ++i) ASSERT_EQ(block[i], 0xab) << i;
        // Past the caller's size: garbage, which a later library must not take for options.
        options->mode = ILBM_MODE_HAM6;
        std::string message;
        const Bytes written = writtenToMemory(&image, 1, *options, &status, &message);
        EXPECT_EQ(status, ILBM_OK) << message;
        EXPECT_EQ(written, expected);
    }
}

TEST(LibraryWriting, PagesAsWrittenReadBack) {
    // 300 colours: the auto mode gives 24 bits, the indexed mode refuses them.
    std::vector<uint8_t> many;
    // Red holds the low byte of i and green the high one, so no two of the 300 pixels are alike:
    // the last, 299, is 43, 1, 7.
    for (int i = 0; i < 300; ++i) many.insert(many.end(), {uint8_t(i), uint8_t(i >> 8), 7});
    const ilbm_image wide = rgbImage(many, 30, 10);
    void* data = nullptr;
    size_t size = 0;
    ilbm_error error{};
    ASSERT_EQ(ilbm_write_memory(&wide, 1, nullptr, &data, &size, &error), ILBM_OK) << error.message;
    {
        Reader back(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size));
        EXPECT_EQ(back.page(1).bits_per_pixel, 24);
        EXPECT_EQ(back.pixels(1, ILBM_PIXELS_RGB), many);
    }
    ilbm_free(data);
    ilbm_write_options indexed;
    ilbm_write_options_init(&indexed);
    indexed.mode = ILBM_MODE_INDEXED;
    // 300 colours do not fit the 256 that a palette can hold, and the indexed mode, asked for by
    // name, must say so and not fall back to 24 bits.
    EXPECT_EQ(ilbm_write_memory(&wide, 1, &indexed, &data, &size, &error), ILBM_ERROR_ARGUMENT);

    // Indices with a transparent entry: the page keeps the palette and the transparency.
    ilbm_palette palette{};
    // Three colours need two bits, since one bit tells only two apart; the page is expected to
    // report 2 bits a pixel.
    palette.count = 3;
    palette.transparent = 2;
    palette.colours[0] = {10, 20, 30};
    palette.colours[1] = {200, 100, 0};
    palette.colours[2] = {0, 255, 0};
    const std::vector<uint8_t> indices = {0, 1, 2, 1, 0, 2};
    // The stride is 3, the width itself, as an index takes one byte. The palette is only pointed
    // at and must stay alive while the image is in use.
    ilbm_image image{3, 2, ILBM_PIXELS_INDICES, indices.data(), 3, &palette};
    ASSERT_EQ(ilbm_write_memory(&image, 1, &indexed, &data, &size, &error), ILBM_OK)
        << error.message;
    {
        Reader back(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size));
        ilbm_palette read{};
        EXPECT_EQ(back.pixels(1, ILBM_PIXELS_INDICES, &read), indices);
        EXPECT_EQ(back.page(1).bits_per_pixel, 2);
        EXPECT_EQ(back.page(1).transparent_colour, 2);
        EXPECT_EQ(read.transparent, 2);
        // Only the three entries that were given are compared. Two bits have room for a fourth,
        // about which the test says nothing.
        EXPECT_EQ(0, std::memcmp(read.colours, palette.colours, 3 * sizeof(ilbm_colour)));
    }
    ilbm_free(data);
    // An index beyond the palette is the caller's error, said before anything is written.
    const std::vector<uint8_t> beyond = {0, 1, 3, 1, 0, 2};
    image.pixels = beyond.data();
    EXPECT_EQ(ilbm_write_memory(&image, 1, nullptr, &data, &size, &error), ILBM_ERROR_ARGUMENT);
    EXPECT_NE(std::string(error.message).find("beyond the palette"), std::string::npos);
}

// The bytes written into memory under `options`; empty when the write fails.
Bytes writtenBytes(const ilbm_image& image, const ilbm_write_options* options,
                   ilbm_status* status = nullptr) {
    // Takes the options by pointer, unlike writtenToMemory, so a test can pass null for the
    // defaults. It also checks that a failed write leaves no buffer behind.
    void* data = nullptr;
    size_t size = 0;
    ilbm_error error{};
    const ilbm_status result = ilbm_write_memory(&image, 1, options, &data, &size, &error);
    if (status != nullptr) *status = result;
    Bytes bytes;
    if (result == ILBM_OK)
        bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    else EXPECT_EQ(data, nullptr);
    // Frees the library's buffer once copied; after a failure it is given the null checked above.
    ilbm_free(data);
    return bytes;
}

// The aspect and the texts (id and bytes) of page `page`.
std::pair<std::pair<int32_t, int32_t>, std::vector<std::pair<std::string, std::string>>> notesOf(
    const Reader& file, uint32_t page) {
    ilbm_metadata* metadata = nullptr;
    EXPECT_EQ(ilbm_read_metadata(file.reader, page, &metadata), ILBM_OK)
        << ilbm_last_error(file.reader);
    std::vector<std::pair<std::string, std::string>> texts;
    // The failure has already been recorded, so this only avoids following a null pointer; the
    // caller compares with a zero aspect and no texts.
    if (metadata == nullptr) return {};
    // Built with the stored length, so the bytes are taken exactly as they are, whatever their
    // encoding.
    for (size_t i = 0; i < metadata->text_count; ++i)
        texts.emplace_back(metadata->texts[i].id,
                           std::string(metadata->texts[i].text, metadata->texts[i].length));
    // Copied out before the metadata is freed, as the texts are above.
    const auto aspect = std::make_pair(metadata->x_aspect, metadata->y_aspect);
    ilbm_free_metadata(metadata);
    return {aspect, texts};
}

// The options' aspect and texts go into every page written, new or added, byte for byte; a
// caller built with the header before them (a shorter struct_size) writes what it always
// wrote, whatever lies past its struct; malformed ones are refused before anything is written.
TEST(LibraryWriting, AspectAndTextsOfTheOptionsGoIntoEveryPage) {
    const std::vector<uint8_t> pixels = solid(6, 3, 0x336699);
    const ilbm_image image = rgbImage(pixels, 6, 3);
    // One text in Latin-1 and one in UTF-8. They must come back as the same bytes, which a
    // conversion either way would change.
    const std::string latin1 = "Caf\xE9", utf8 = "Jo\xC3\xABl \xE2\x82\xAC";
    // The fourth has no bytes and is left out of the file without an error, so the five given
    // become the four expected. The two ANNO texts show that an id may occur twice and that the
    // order is kept.
    const ilbm_text texts[] = {{"NAME", latin1.data(), latin1.size()},
                               {"ANNO", "first", 5},
                               {"AUTH", utf8.data(), utf8.size()},
                               {"(c) ", "", 0},
                               {"ANNO", "second", 6}};
    ilbm_write_options options;
    ilbm_write_options_init(&options);
    options.x_aspect = 10;
    options.y_aspect = 11;
    options.text_count = 5;
    options.texts = texts;
    const Bytes noted = writtenBytes(image, &options);
    ASSERT_FALSE(noted.empty());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"NAME", latin1}, {"ANNO", "first"}, {"AUTH", utf8}, {"ANNO", "second"}};
    {
        const Reader back(noted);
        EXPECT_EQ(notesOf(back, 1).first, std::make_pair(10, 11));
        EXPECT_EQ(notesOf(back, 1).second, expected);
    }

    // The options of an older caller end before the new fields: they are not read.
    const Bytes plain = writtenBytes(image, nullptr);
    // A full copy, with the aspect and texts still in place and only the size cut down. That the
    // result is the plain page shows the size alone decides what is read.
    ilbm_write_options older = options;
    older.struct_size = uint32_t(offsetof(ilbm_write_options, x_aspect));
    EXPECT_EQ(writtenBytes(image, &older), plain);
    ilbm_write_options none;
    ilbm_write_options_init(&none);
    EXPECT_EQ(writtenBytes(image, &none), plain);
    // The noted page is the plain one with its aspect and the chunks before its image data.
    const auto bytesOf = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    const std::string body = "BODY";
    // Finds the first place where the four letters occur, which works because nothing in front of
    // the image data of this small page spells them.
    const auto bodyAt = std::search(plain.begin(), plain.end(), body.begin(), body.end());
    ASSERT_NE(bodyAt, plain.end());
    using iff::operator+;
    Bytes rebuilt = Bytes(plain.begin(), bodyAt) + iff::chunk("NAME", bytesOf(latin1)) +
                    iff::chunk("ANNO", bytesOf("first")) + iff::chunk("AUTH", bytesOf(utf8)) +
                    iff::chunk("ANNO", bytesOf("second")) + Bytes(bodyAt, plain.end());
    // The form's id, size and type take 12 bytes and the chunk's id and size 8; within the bitmap
    // header the aspect is at offsets 14 and 15. That makes bytes 34 and 35 of the file.
    rebuilt[12 + 8 + 14] = 10;  // the bitmap header's aspect
    rebuilt[12 + 8 + 15] = 11;
    // The size in the form's header leaves out its own first 8 bytes. It grew with the added
    // chunks, so it is written again at bytes 4 to 7, highest byte first.
    const uint32_t formSize = uint32_t(rebuilt.size() - 8);
    for (int i = 0; i < 4; ++i) rebuilt[size_t(4 + i)] = uint8_t(formSize >> (24 - 8 * i));
    EXPECT_EQ(noted, rebuilt);

    // A page appended, inserted or replacing one gets them too.
    const std::string path = testfiles::tempPath("noted.iff");
    // Starts with the plain page. Appending and inserting at 1 give noted, plain, noted, and the
    // replacement then puts new notes in place of the plain page in the middle.
    testfiles::writeFile(path, plain);
    ilbm_error error{};
    ASSERT_EQ(ilbm_append_page(path.c_str(), &image, &options, &error), ILBM_OK) << error.message;
    ASSERT_EQ(ilbm_insert_page(path.c_str(), 1, &image, &options, &error), ILBM_OK)
        << error.message;
    options.x_aspect = 44;
    options.y_aspect = 52;
    // `texts` still points at all five, so only the count keeps the other four out of the replaced
    // page.
    options.text_count = 1;
    ASSERT_EQ(ilbm_replace_page(path.c_str(), 2, &image, &options, &error), ILBM_OK)
        << error.message;
    {
        const Reader back(path);
        EXPECT_EQ(notesOf(back, 1).first, std::make_pair(10, 11));
        EXPECT_EQ(notesOf(back, 1).second, expected);
        EXPECT_EQ(notesOf(back, 2).first, std::make_pair(44, 52));
        EXPECT_EQ(notesOf(back, 2).second,
                  (std::vector<std::pair<std::string, std::string>>{{"NAME", latin1}}));
        EXPECT_EQ(notesOf(back, 3).second, expected);
    }

    // Exactly the 1048576 bytes one text may have. `tooBig` claims one more, which is still
    // readable, because a std::string keeps a closing zero after its characters.
    const std::string megabyte(size_t(1) << 20, 'x');
    const ilbm_text big = {"ANNO", megabyte.data(), megabyte.size()};
    const ilbm_text tooBig = {"ANNO", megabyte.data(), megabyte.size() + 1};
    // Each list breaks a single limit. Five texts of 1 MiB are within the limit for one text but
    // make 5242880 bytes, over the 4194304 allowed together; 4097 texts of one byte are small but
    // one too many.
    std::vector<ilbm_text> five(5, big), many(4097, ilbm_text{"ANNO", "x", 1});
    const ilbm_text other = {"TXT?", "x", 1}, noBytes = {"NAME", nullptr, 3};
    // Each row starts from default options and sets the aspect and texts only. 256 is the first
    // value that one byte of the bitmap header cannot hold.
    const struct {
        const char* what;
        int32_t x, y;
        size_t count;
        const ilbm_text* texts;
        const char* says;
    } refusals[] = {
        {"aspect 0:5", 0, 5, 0, nullptr, "1 to 255 each"},
        {"aspect 256:1", 256, 1, 0, nullptr, "1 to 255 each"},
        {"aspect -1:-1", -1, -1, 0, nullptr, "1 to 255 each"},
        {"a count without texts", 0, 0, 2, nullptr, "without texts"},
        {"4097 texts", 0, 0, many.size(), many.data(), "more than the 4096"},
        {"a text over 1 MiB", 0, 0, 1, &tooBig, "more than the 1048576 a text takes"},
        {"5 MiB of text", 0, 0, five.size(), five.data(), "more than the 4194304 bytes"},
        {"an id of no text chunk", 0, 0, 1, &other, "none of ANNO"},
        {"a length without bytes", 0, 0, 1, &noBytes, "a length without bytes"},
    };
    // Fresh options for each row, so nothing of one refusal carries over into the next.
    for (const auto& refusal : refusals) {
        ilbm_write_options bad;
        ilbm_write_options_init(&bad);
        bad.x_aspect = refusal.x;
        bad.y_aspect = refusal.y;
        bad.text_count = refusal.count;
        bad.texts = refusal.texts;
        void* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(ilbm_write_memory(&image, 1, &bad, &data, &size, &error), ILBM_ERROR_ARGUMENT)
            << refusal.what;
        EXPECT_EQ(data, nullptr) << refusal.what;
        EXPECT_NE(std::string(error.message).find(refusal.says), std::string::npos)
            << refusal.what << ": " << error.message;
    }
}

// A page in a colour engine's mode with an aspect and texts is what the tool writes from a PNG
// of the same pixels carrying them (a pHYs and text chunks): the mode's display aspect, the
// texts kept, byte for byte.
TEST(LibraryWriting, AColourModesPageKeepsTheTextsAndTheModesAspectAsTheTool) {
    const int32_t width = 32, height = 16;
    const std::vector<uint8_t> rgb = photoLike(width, height, 777);
    const ilbm_image image = rgbImage(rgb, width, height);
    const ilbm_text texts[] = {
        {"NAME", "A title", 7}, {"ANNO", "a comment", 9}, {"AUTH", "Someone", 7}};
    ilbm_write_options noted;
    ilbm_write_options_init(&noted);
    // An aspect the page must not end up with: a colour engine's mode brings its own, and the
    // checks at the end tell the two apart.
    noted.x_aspect = 10;
    noted.y_aspect = 11;
    noted.text_count = 3;
    noted.texts = texts;
    // The PNG, made by the tool from a 24-bit page with them: its pHYs and text chunks.
    const std::string page = testfiles::tempPath("noted-rgb.iff");
    const std::string png = testfiles::tempPath("noted-rgb.png");
    testfiles::removeFile(page);
    // 24 bits first, so that the PNG carries the exact pixels and the tool's later HAM6 search
    // starts from the same picture as the library's.
    noted.mode = ILBM_MODE_RGB24;
    ilbm_error error{};
    ASSERT_EQ(ilbm_write_file(page.c_str(), &image, 1, &noted, &error), ILBM_OK) << error.message;
    int status = -1;
    runTool("convert " + quote(page) + " " + quote(png) + " --force", &status);
    ASSERT_EQ(status, 0);
    const Bytes pngBytes = testfiles::readFile(png);
    // Checks the premise: had the tool left these chunks out of the PNG, the comparison below
    // would no longer test that it carries them over.
    for (const char* chunk : {"pHYs", "tEXt"})
        ASSERT_NE(std::search(pngBytes.begin(), pngBytes.end(), chunk, chunk + 4), pngBytes.end())
            << "the PNG has no " << chunk;

    const ToolConversion tool = toolConversion(png, "--mode ham6 --effort fast");
    ASSERT_EQ(tool.status, 0);
    // The aspect and texts stay set from above; only the mode and effort change, to match the
    // words given to the tool.
    noted.mode = ILBM_MODE_HAM6;
    noted.effort = ILBM_EFFORT_FAST;
    ilbm_status written = ILBM_OK;
    std::string message;
    const Bytes library = writtenToMemory(&image, 1, noted, &written, &message);
    ASSERT_EQ(written, ILBM_OK) << message;
    EXPECT_EQ(library, tool.file) << "the library's file is not the tool's";

    // The same mode and effort without notes, to learn from the library itself which aspect the
    // mode gives, with no number written into the test.
    ilbm_write_options plain;
    ilbm_write_options_init(&plain);
    plain.mode = ILBM_MODE_HAM6;
    plain.effort = ILBM_EFFORT_FAST;
    const Bytes modeOnly = writtenToMemory(&image, 1, plain, &written);
    const Reader back(library), bare(modeOnly);
    ASSERT_EQ(back.status, ILBM_OK) << back.error.message;
    EXPECT_EQ(notesOf(back, 1).first, notesOf(bare, 1).first) << "not the mode's aspect";
    // Needed beside the check above, which would also pass if the mode's own aspect happened to be
    // the 10:11 asked for.
    EXPECT_NE(notesOf(back, 1).first, std::make_pair(10, 11));
    EXPECT_EQ(notesOf(back, 1).second,
              (std::vector<std::pair<std::string, std::string>>{
                  {"NAME", "A title"}, {"ANNO", "a comment"}, {"AUTH", "Someone"}}));
    // The notes may not influence the colour search.
    EXPECT_EQ(back.pixels(1, ILBM_PIXELS_RGB), bare.pixels(1, ILBM_PIXELS_RGB));
    testfiles::removeFile(page);
    testfiles::removeFile(png);
}

TEST(LibraryWriting, NewFilesOfManyPagesAndTheFileTheyWouldReplace) {
    const std::vector<uint8_t> red = solid(5, 3, 0xff0000), green = solid(5, 3, 0x00ff00),
                               blue = solid(5, 3, 0x0000ff);
    const ilbm_image pages[] = {rgbImage(red, 5, 3), rgbImage(green, 5, 3), rgbImage(blue, 5, 3)};
    const std::string path = testfiles::tempPath("three.iff");
    ilbm_error error{};
    ASSERT_EQ(ilbm_write_file(path.c_str(), pages, 3, nullptr, &error), ILBM_OK) << error.message;
    EXPECT_EQ(pageColours(path), (std::vector<uint32_t>{0xff0000, 0x00ff00, 0x0000ff}));
    const Bytes before = testfiles::readFile(path);
    // A refusal because the file exists has its own status, so a caller can ask the user and try
    // again with `force`.
    EXPECT_EQ(ilbm_write_file(path.c_str(), pages, 1, nullptr, &error), ILBM_ERROR_EXISTS);
    EXPECT_EQ(testfiles::readFile(path), before);
    ilbm_write_options force;
    ilbm_write_options_init(&force);
    force.force = 1;
    // Writes the blue page alone. Only that page may be left: `force` replaces the file and does
    // not merge into it.
    ASSERT_EQ(ilbm_write_file(path.c_str(), pages + 2, 1, &force, &error), ILBM_OK)
        << error.message;
    EXPECT_EQ(pageColours(path), (std::vector<uint32_t>{0x0000ff}));
}

TEST(LibraryEditing, AppendInsertReplaceDeleteAndTheirRefusals) {
    const std::vector<uint8_t> a = solid(4, 4, 0x100000), b = solid(4, 4, 0x200000),
                               c = solid(4, 4, 0x300000), d = solid(4, 4, 0x400000);
    const ilbm_image A = rgbImage(a, 4, 4), B = rgbImage(b, 4, 4), C = rgbImage(c, 4, 4),
                     D = rgbImage(d, 4, 4);
    const std::string path = testfiles::tempPath("edited.iff");
    ilbm_error error{};
    ASSERT_EQ(ilbm_write_file(path.c_str(), &A, 1, nullptr, &error), ILBM_OK) << error.message;
    // Kept to check that turning the file into one of many pages does not rewrite the page it has.
    const Bytes single = testfiles::readFile(path);
    ASSERT_EQ(ilbm_append_page(path.c_str(), &C, nullptr, &error), ILBM_OK) << error.message;
    // The single page became the first of a multi-page file, byte for byte.
    const Bytes multi = testfiles::readFile(path);
    // The new file puts a 12-byte header in front of the old one and the added page after it, so
    // it must be longer than those two together.
    ASSERT_GT(multi.size(), single.size() + 12);
    EXPECT_TRUE(std::equal(single.begin(), single.end(), multi.begin() + 12));
    ASSERT_EQ(ilbm_insert_page(path.c_str(), 2, &B, nullptr, &error), ILBM_OK) << error.message;
    // The file has three pages here, and 4, one past the last, is a valid place to insert: it acts
    // as an append. A 5 in a file of four would not be.
    ASSERT_EQ(ilbm_insert_page(path.c_str(), 4, &D, nullptr, &error), ILBM_OK) << error.message;
    EXPECT_EQ(pageColours(path), (std::vector<uint32_t>{0x100000, 0x200000, 0x300000, 0x400000}));
    // From A, B, C, D this makes D, B, C, D, and deleting page 3 leaves D, B, D.
    ASSERT_EQ(ilbm_replace_page(path.c_str(), 1, &D, nullptr, &error), ILBM_OK) << error.message;
    ASSERT_EQ(ilbm_delete_page(path.c_str(), 3, nullptr, &error), ILBM_OK) << error.message;
    EXPECT_EQ(pageColours(path), (std::vector<uint32_t>{0x400000, 0x200000, 0x400000}));

    const Bytes kept = testfiles::readFile(path);
    ilbm_write_options ham;
    ilbm_write_options_init(&ham);
    ham.mode = ILBM_MODE_HAM6;
    // Hold-and-modify pages take no dithering, so these options are refused for any picture.
    ham.dither = "ordered";
    // The calls run while the array is being initialised, in the order listed, so all of them are
    // done before the first check. They share `error`, which is why only the statuses are
    // compared. With three pages in the file, an insertion is past the end from 5 on and the
    // others from 4.
    const struct {
        const char* what;
        ilbm_status status, expected;
    } refusals[] = {
        {"insert past the end", ilbm_insert_page(path.c_str(), 5, &A, nullptr, &error),
         ILBM_ERROR_PAGE},
        {"replace page 0", ilbm_replace_page(path.c_str(), 0, &A, nullptr, &error),
         ILBM_ERROR_PAGE},
        {"replace past the end", ilbm_replace_page(path.c_str(), 4, &A, nullptr, &error),
         ILBM_ERROR_PAGE},
        {"delete past the end", ilbm_delete_page(path.c_str(), 4, nullptr, &error),
         ILBM_ERROR_PAGE},
        {"append with a bad option", ilbm_append_page(path.c_str(), &A, &ham, &error),
         ILBM_ERROR_ARGUMENT},
        {"append to no file", ilbm_append_page((path + ".none").c_str(), &A, nullptr, &error),
         ILBM_ERROR_IO},
    };
    for (const auto& refusal : refusals)
        EXPECT_EQ(refusal.status, refusal.expected) << refusal.what;
    // One comparison covers all six refusals, as none of them may have touched the file.
    EXPECT_EQ(testfiles::readFile(path), kept);
}

// Edits of one file from many threads at once wait for each other's lock: every page lands.
TEST(LibraryEditing, ConcurrentAppendsToOneFileAllLand) {
    const std::string path = testfiles::tempPath("together.iff");
    const std::vector<uint8_t> first = solid(3, 3, 0x000001);
    const ilbm_image image = rgbImage(first, 3, 3);
    // Both optional pointers are null here: default options, and no interest in the error's
    // sentence.
    ASSERT_EQ(ilbm_write_file(path.c_str(), &image, 1, nullptr, nullptr), ILBM_OK);
    constexpr int THREADS = 6;
    std::vector<std::thread> threads;
    // Several threads may count at once, so this must be atomic.
    std::atomic<int> failures{0};
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            // Each thread has pixels of its own, in a colour that names it: 0x000100 for the first
            // up to 0x000600 for the sixth. `t` is captured by value, because the loop goes on
            // changing it.
            const std::vector<uint8_t> pixels = solid(3, 3, 0x000100u * uint32_t(t + 1));
            const ilbm_image page = rgbImage(pixels, 3, 3);
            ilbm_error error{};
            if (ilbm_append_page(path.c_str(), &page, nullptr, &error) != ILBM_OK) {
                // An ASSERT here would only return from this lambda, not end the test, so the
                // failure is recorded and counted instead.
                ADD_FAILURE() << error.message;
                ++failures;
            }
        });
    // The file may be read only after all the appends are done. Joining also has to come before
    // `threads` goes, since destroying a running std::thread ends the program.
    for (std::thread& thread : threads) thread.join();
    std::vector<uint32_t> colours = pageColours(path);
    ASSERT_EQ(colours.size(), size_t(THREADS + 1));
    // The threads finish in no fixed order, so only the set of added pages is known. The first
    // page was there before and must still lead, so the sorting leaves it out.
    std::sort(colours.begin() + 1, colours.end());
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(colours[size_t(t) + 1], 0x000100u * uint32_t(t + 1));
    EXPECT_EQ(failures.load(), 0);
}

// Separate readers on separate threads read what one thread reads.
TEST(LibraryThreads, SeparateReadersReadAlike) {
    std::vector<std::string> files = describedFiles();
    // Filled by this thread alone before the others start and only read by them afterwards, so it
    // needs no lock. An empty entry means that page 1 of that file cannot be read.
    std::vector<std::vector<uint8_t>> expected(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        Reader file(files[i]);
        if (file.status != ILBM_OK) continue;
        ilbm_page_info info{};
        if (ilbm_describe_page(file.reader, 1, &info) != ILBM_OK) continue;
        expected[i].resize(size_t(info.width) * info.height * 4);
        if (ilbm_read_page(file.reader, 1, ILBM_PIXELS_RGBA, expected[i].data(),
                           size_t(info.width) * 4, expected[i].size(), nullptr) != ILBM_OK)
            expected[i].clear();
    }
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < files.size(); ++k) {
                // Each thread starts seven files further on, so the threads tend to be busy with
                // different files at the same moment. The remainder wraps round, so each still
                // goes through the whole list once.
                const size_t i = (k + size_t(t) * 7) % files.size();
                // Opened and closed within the round and seen by this thread only; sharing one
                // reader between threads is not what this test covers.
                ilbm_reader* reader = nullptr;
                if (ilbm_open_file(files[i].c_str(), &reader, nullptr) != ILBM_OK) {
                    if (!expected[i].empty()) ++mismatches;
                    continue;
                }
                ilbm_page_info info{};
                ilbm_describe_page(reader, 1, &info);
                std::vector<uint8_t> pixels(size_t(info.width) * info.height * 4);
                const bool read =
                    ilbm_read_page(reader, 1, ILBM_PIXELS_RGBA, pixels.data(),
                                   size_t(info.width) * 4, pixels.size(), nullptr) == ILBM_OK;
                // A page that can be read must match, and one that cannot must have failed in the
                // first pass too.
                if (read ? pixels != expected[i] : !expected[i].empty()) ++mismatches;
                ilbm_close(reader);
            }
        });
    // Waits for all threads, so the count is final when it is checked and `files` and `expected`
    // outlive their use.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
