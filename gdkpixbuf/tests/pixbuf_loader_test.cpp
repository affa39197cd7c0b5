// The loader inside gdk-pixbuf: pictures read through gdk_pixbuf_new_from_file and through a
// GdkPixbufLoader fed a byte at a time are compared with what the ilbm tool decodes; then
// multi-page files, transparency, headers that ask for more than a file can hold, loads side
// by side, and the thumbnailer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gdkpixbuf/tests/allocation_watch.h"
#include "tests/support/iff_builder.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Picture {
    bool ok = false;
    bool cleanError = false;  // failed with a GError of gdk-pixbuf's domain and a message
    std::string message;
    int code = -1;  // the GError's code
    int width = 0, height = 0;
    bool alpha = false;
    Bytes rgb;         // 3 bytes a pixel, rows without padding
    Bytes opacity;     // 1 byte a pixel, when alpha
    int prepared = 0;  // area-prepared signals seen (incremental loads)
};

void takePixels(GdkPixbuf* pixbuf, Picture* picture) {
    picture->width = gdk_pixbuf_get_width(pixbuf);
    picture->height = gdk_pixbuf_get_height(pixbuf);
    picture->alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    picture->rgb.clear();
    picture->opacity.clear();
    for (int y = 0; y < picture->height; ++y) {
        for (int x = 0; x < picture->width; ++x) {
            const guchar* p = pixels + size_t(y) * size_t(stride) + size_t(x) * size_t(channels);
            picture->rgb.insert(picture->rgb.end(), p, p + 3);
            if (picture->alpha) picture->opacity.push_back(p[3]);
        }
    }
}

void takeError(GError* error, Picture* picture) {
    picture->cleanError = error != nullptr && error->domain == GDK_PIXBUF_ERROR &&
                          error->message != nullptr && error->message[0] != '\0';
    if (error == nullptr) return;
    picture->message = error->message;
    picture->code = error->code;
}

Picture fromFile(const std::string& path) {
    Picture picture;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (pixbuf != nullptr) {
        picture.ok = true;
        takePixels(pixbuf, &picture);
        g_object_unref(pixbuf);
    }
    takeError(error, &picture);
    g_clear_error(&error);
    return picture;
}

void countPrepared(GdkPixbufLoader*, gpointer counter) { ++*static_cast<int*>(counter); }

// An incremental load through the loader of the "ilbm" type, `step` bytes per write.
struct IncrementalLoad {
    GdkPixbufLoader* loader = nullptr;
    Picture picture;
    bool failed = false;

    IncrementalLoad() {
        loader = gdk_pixbuf_loader_new_with_type("ilbm", nullptr);
        if (loader != nullptr)
            g_signal_connect(loader, "area-prepared", G_CALLBACK(countPrepared), &picture.prepared);
    }
    ~IncrementalLoad() {
        if (loader != nullptr) g_object_unref(loader);
    }
    void write(const uint8_t* bytes, size_t count) {
        if (failed) return;
        GError* error = nullptr;
        if (!gdk_pixbuf_loader_write(loader, bytes, count, &error)) {
            failed = true;
            takeError(error, &picture);
        }
        g_clear_error(&error);
    }
    Picture finish() {
        GError* error = nullptr;
        const gboolean closed = gdk_pixbuf_loader_close(loader, &error);
        if (!failed) {
            if (closed) {
                picture.ok = true;
                takePixels(gdk_pixbuf_loader_get_pixbuf(loader), &picture);
            } else {
                takeError(error, &picture);
            }
        }
        g_clear_error(&error);
        return picture;
    }
};

Picture byteByByte(const Bytes& file) {
    IncrementalLoad load;
    EXPECT_NE(load.loader, nullptr) << "the ilbm loader is not in the test's loaders cache";
    if (load.loader == nullptr) return {};
    for (const uint8_t byte : file) load.write(&byte, 1);
    return load.finish();
}

std::string toolDecodes(const std::string& input, uint32_t page, Picture* picture) {
    const std::string output = testfiles::tempPath("tool.ppm");
    const int status =
        peers::run(peers::quote(ILBM_TOOL_PATH) + " convert " + peers::quote(input) + " " +
                   peers::quote(output) + " --page " + std::to_string(page) + " 2>/dev/null");
    if (status != 0) return "the tool fails";
    peers::Pnm pnm;
    if (!peers::parsePnm(testfiles::readFile(output), &pnm) || pnm.channels != 3)
        return "the tool wrote no readable PPM";
    testfiles::removeFile(output);
    picture->ok = true;
    picture->width = pnm.width;
    picture->height = pnm.height;
    picture->rgb = pnm.samples;
    return "";
}

// Runs one of gdk-pixbuf's programs with the test's loaders cache (and the sanitizer's runtime
// preloaded when the loader carries one). Returns its exit status.
int runGdkPixbufProgram(std::vector<std::string> argv, std::string* output = nullptr) {
    gchar** environment = g_get_environ();
    const std::string preload = ILBM_LOADER_PRELOAD;
    if (!preload.empty()) {
        environment = g_environ_setenv(environment, "LD_PRELOAD", preload.c_str(), TRUE);
        // Leaks of the program itself are not the loader's.
        environment = g_environ_setenv(environment, "ASAN_OPTIONS", "detect_leaks=0", TRUE);
    }
    std::vector<gchar*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    gchar* standardOutput = nullptr;
    gint status = -1;
    GError* error = nullptr;
    const gboolean ran = g_spawn_sync(nullptr, args.data(), environment, G_SPAWN_DEFAULT, nullptr,
                                      nullptr, &standardOutput, nullptr, &status, &error);
    g_strfreev(environment);
    if (!ran) {
        ADD_FAILURE() << argv[0] << " could not be run: " << error->message;
        g_clear_error(&error);
        return -1;
    }
    if (output != nullptr) *output = standardOutput != nullptr ? standardOutput : "";
    g_free(standardOutput);
    return g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
}

// The loaders cache that every test reads, ours (and gdk-pixbuf's GIF loader, for the tool's
// GIFs), made by gdk-pixbuf-query-loaders, and a
// MIME database of our MIME description ahead of the system's, made by update-mime-database:
// gdk-pixbuf picks a loader by the MIME type the database gives a file's first bytes, so this
// is what an installation registered as the README says looks like. Both are in place before
// gdk-pixbuf is first used.
class LoaderCache : public ::testing::Environment {
public:
    void SetUp() override {
        std::string cache;
        std::vector<std::string> query = {ILBM_QUERY_LOADERS, ILBM_LOADER_PATH};
        if (std::string(ILBM_SYSTEM_GIF_LOADER) != "") query.push_back(ILBM_SYSTEM_GIF_LOADER);
        ASSERT_EQ(runGdkPixbufProgram(query, &cache), 0);
        ASSERT_NE(cache.find("\"image/x-ilbm\""), std::string::npos) << cache;
        path_ = testfiles::tempPath("loaders.cache");
        testfiles::writeFile(path_, Bytes(cache.begin(), cache.end()));
        g_setenv("GDK_PIXBUF_MODULE_FILE", path_.c_str(), TRUE);

        const std::string share = testfiles::tempPath("share");
        for (const char* folder : {"", "/mime", "/mime/packages"})
            testfiles::makeDir(share + folder);
        ASSERT_TRUE(testfiles::writeFile(share + "/mime/packages/ilbm.xml",
                                         testfiles::readFile(ILBM_MIME_DESCRIPTION)));
        ASSERT_EQ(runGdkPixbufProgram({ILBM_UPDATE_MIME_DATABASE, share + "/mime"}), 0);
        const char* system = g_getenv("XDG_DATA_DIRS");
        const std::string dirs =
            share + ":" +
            (system != nullptr && system[0] != '\0' ? system : "/usr/local/share:/usr/share");
        g_setenv("XDG_DATA_DIRS", dirs.c_str(), TRUE);
    }
    static const std::string& path() { return path_; }

private:
    static std::string path_;
};
std::string LoaderCache::path_;

const ::testing::Environment* const loaderCache =
    ::testing::AddGlobalTestEnvironment(new LoaderCache);

std::string sample(const std::string& name) {
    return std::string(ILBM_SOURCE_DIR) + "/host/samples/" + name;
}

// What went wrong between `got` and the tool's `want`, or "" when the pixels are identical.
std::string difference(const Picture& got, const Picture& want) {
    if (!got.ok) return "not decoded: " + got.message;
    if (got.width != want.width || got.height != want.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) +
               ", the tool's " + std::to_string(want.width) + "x" + std::to_string(want.height);
    for (size_t i = 0; i < want.rgb.size(); ++i) {
        if (got.rgb[i] != want.rgb[i]) {
            const size_t pixel = i / 3;
            return "first differing pixel (" + std::to_string(pixel % size_t(want.width)) + ", " +
                   std::to_string(pixel / size_t(want.width)) + ")";
        }
    }
    return "";
}

TEST(RealSamples, EveryFileReadsAsTheToolReadsItWholeAndByteByByte) {
    SKIP_WITHOUT_REAL_SAMPLES();
    int decoded = 0, refused = 0;
    for (const std::string& path : testfiles::realSampleFiles()) {
        SCOPED_TRACE(path);
        Picture tool;
        const std::string toolFailure = toolDecodes(path, 1, &tool);
        const Picture whole = fromFile(path);
        const Picture incremental = byteByByte(testfiles::readFile(path));
        if (toolFailure.empty()) {
            ++decoded;
            EXPECT_EQ(difference(whole, tool), "") << "gdk_pixbuf_new_from_file";
            EXPECT_EQ(difference(incremental, tool), "") << "one byte at a time";
        } else {
            ++refused;
            EXPECT_FALSE(whole.ok) << "decoded, but " << toolFailure;
            EXPECT_TRUE(whole.cleanError) << whole.message;
            EXPECT_FALSE(incremental.ok) << "decoded one byte at a time, but " << toolFailure;
            EXPECT_TRUE(incremental.cleanError) << incremental.message;
        }
    }
    std::printf("real samples: %d decoded as the tool decodes them, %d refused by both\n", decoded,
                refused);
}

TEST(MultiPage, PageOneIsTheImageAndEveryPageAFrame) {
    const std::string path = sample("pages.iff");
    Picture page;
    ASSERT_EQ(toolDecodes(path, 1, &page), "");
    EXPECT_EQ(difference(fromFile(path), page), "");
    EXPECT_EQ(difference(byteByByte(testfiles::readFile(path)), page), "");
    // Known by its first bytes as well as by its name.
    const std::string unnamed = testfiles::tempPath("pages.picture");
    testfiles::writeFile(unnamed, testfiles::readFile(path));
    EXPECT_EQ(difference(fromFile(unnamed), page), "");

    GError* error = nullptr;
    GdkPixbufAnimation* animation = gdk_pixbuf_animation_new_from_file(path.c_str(), &error);
    ASSERT_NE(animation, nullptr) << error->message;
    EXPECT_FALSE(gdk_pixbuf_animation_is_static_image(animation));
    // The animation interface counts time in GTimeVal, which GLib has since deprecated.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal time{0, 0};
    GdkPixbufAnimationIter* frames = gdk_pixbuf_animation_get_iter(animation, &time);
    for (uint32_t number = 1; number <= 3; ++number) {
        SCOPED_TRACE("page " + std::to_string(number));
        Picture want, got;
        ASSERT_EQ(toolDecodes(path, number, &want), "");
        takePixels(gdk_pixbuf_animation_iter_get_pixbuf(frames), &got);
        got.ok = true;
        // Every frame has page 1's size; other pages sit at its top left, cut to it.
        EXPECT_EQ(got.width, 64);
        EXPECT_EQ(got.height, 48);
        Picture overlap[2];
        const Picture* sources[2] = {&got, &want};
        for (int i = 0; i < 2; ++i) {
            overlap[i].ok = true;
            overlap[i].width = std::min(got.width, want.width);
            overlap[i].height = std::min(got.height, want.height);
            for (int y = 0; y < overlap[i].height; ++y) {
                const auto row = sources[i]->rgb.begin() + 3 * y * sources[i]->width;
                overlap[i].rgb.insert(overlap[i].rgb.end(), row, row + 3 * overlap[i].width);
            }
        }
        EXPECT_EQ(difference(overlap[0], overlap[1]), "");
        const int delay = gdk_pixbuf_animation_iter_get_delay_time(frames);
        ASSERT_GT(delay, 0);
        g_time_val_add(&time, glong(delay) * 1000);
        gdk_pixbuf_animation_iter_advance(frames, &time);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(frames);
    g_object_unref(animation);
}

Bytes noise(size_t count, uint32_t seed) {
    Bytes bytes(count);
    for (uint8_t& byte : bytes) byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}

// Every scanline row of `rowLength` bytes packed on its own.
Bytes packRows(const Bytes& body, size_t rowLength) {
    Bytes packed;
    for (size_t at = 0; at < body.size(); at += rowLength) {
        const Bytes row(body.begin() + long(at), body.begin() + long(at + rowLength));
        const Bytes data = iff::byteRun1(row, 2);
        packed.insert(packed.end(), data.begin(), data.end());
    }
    return packed;
}

// A FORM DEEP page of elements of 8 bits (1 red, 2 green, 3 blue, 4 alpha), compression
// `method`, the chunks of `extra` and the image data.
Bytes deepPage(uint16_t width, uint16_t height, uint16_t method, const std::vector<uint32_t>& types,
               const Bytes& body, const Bytes& extra = {}) {
    Bytes elements = iff::be32(uint32_t(types.size()));
    for (uint32_t type : types) elements = iff::cat({elements, iff::be16(type), iff::be16(8)});
    return iff::group(
        "FORM", "DEEP",
        iff::cat(
            {iff::chunk("DGBL",
                        iff::cat({iff::be16(width), iff::be16(height), iff::be16(method), {1, 1}})),
             iff::chunk("DPEL", elements), extra, iff::chunk("DBOD", body)}));
}

// Small pages of every layout and kind of pixel the reader delivers: each reads as the tool
// reads it, whole and a byte at a time.
TEST(Layouts, EveryLayoutReadsAsTheToolReadsIt) {
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 32; ++i)
        colours.push_back((i * 8) << 16 | (i * 5) << 8 | (255 - i * 7));
    const std::vector<uint32_t> four(colours.begin(), colours.begin() + 4);
    const std::vector<uint32_t> sixteen(colours.begin(), colours.begin() + 16);
    const uint32_t halfBrite = 0x80, holdAndModify = 0x800;
    // One byte per pixel, 5 pixels padded to 6 bytes a row, values inside the colour map.
    Bytes chunky = noise(12, 7);
    for (uint8_t& value : chunky) value &= 31;
    const Bytes interleaved = noise(2 * 2 * 4, 3);  // 16 x 4, 2 planes: 2 bytes a plane row

    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"interleaved, 2 planes, packed",
         iff::ilbmPage(iff::header(16, 4, 2, 1), packRows(interleaved, 4), &four)},
        // Row 0 and the first byte of row 1 from one run, then a literal byte, then rows of
        // literals: the reader carries the run's rest from one scanline to the next.
        {"interleaved, a run across scanlines",
         iff::ilbmPage(iff::header(16, 8, 1, 1),
                       iff::cat({{0xFE, 0xAA, 0x00, 0x55}, packRows(noise(12, 10), 2)}), &four)},
        {"interleaved with a mask plane",
         iff::ilbmPage(iff::header(16, 2, 2, 0, 1), noise(2 * 3 * 2, 4), &four)},
        {"contiguous planes",
         iff::group("FORM", "ACBM",
                    iff::cat({iff::bmhdChunk(iff::header(16, 4, 2, 0)), iff::cmapChunk(four),
                              iff::chunk("ABIT", interleaved)}))},
        // 320 x 200, one plane of 4000 equal words: a single run packs them into 8 bytes.
        {"column runs, a blank page",
         iff::ilbmPage(
             iff::header(320, 200, 1, 2),
             iff::chunk("VDAT", iff::cat({iff::be16(4), {1, 2}, iff::be16(4000), iff::be16(0)})),
             &four)},
        {"one byte per pixel, stored",
         iff::group("FORM", "PBM ",
                    iff::cat({iff::bmhdChunk(iff::header(5, 2, 8, 0)), iff::cmapChunk(colours),
                              iff::chunk("BODY", chunky)}))},
        {"one byte per pixel, packed",
         iff::group("FORM", "PBM ",
                    iff::cat({iff::bmhdChunk(iff::header(5, 2, 8, 1)), iff::cmapChunk(colours),
                              iff::chunk("BODY", packRows(chunky, 6))}))},
        {"extra half-brite",
         iff::ilbmPage(iff::header(8, 2, 6, 0), noise(6 * 2 * 2, 5), &colours, &halfBrite)},
        {"hold-and-modify, 6 planes",
         iff::ilbmPage(iff::header(8, 2, 6, 0), noise(6 * 2 * 2, 6), &sixteen, &holdAndModify)},
        {"24 planes", iff::ilbmPage(iff::header(8, 2, 24, 1), packRows(noise(24 * 2 * 2, 8), 2))},
        {"32 planes", iff::ilbmPage(iff::header(8, 2, 32, 0), noise(32 * 2 * 2, 9))},
        {"colours changed line by line (SHAM)",
         iff::group("FORM", "ILBM",
                    iff::cat({iff::bmhdChunk(iff::header(16, 4, 2, 1)), iff::cmapChunk(four),
                              iff::chunk("SHAM", iff::cat({iff::be16(0), noise(4 * 32, 11)})),
                              iff::chunk("BODY", packRows(interleaved, 4))}))},
        // Colours of 4 bits with a count of 3 in the colour, 24-bit ones with counts of 9
        // and 7, in the next byte and in the next word: runs across scanlines.
        {"runs of 12-bit colours (RGBN)",
         iff::group("FORM", "RGBN",
                    iff::cat({iff::bmhdChunk(iff::header(5, 3, 13, 4)),
                              iff::chunk("BODY", iff::cat({iff::be16(0xF813), iff::be16(0x0A03),
                                                           iff::be16(0x3C53), iff::be16(0x7773),
                                                           iff::be16(0x1233)}))}))},
        {"runs of 24-bit colours (RGB8)",
         iff::group("FORM", "RGB8",
                    iff::cat({iff::bmhdChunk(iff::header(4, 4, 25, 4)),
                              iff::chunk("BODY", iff::cat({iff::be32(0xFF800009),
                                                           iff::be32(0x10204000),
                                                           {7}}))}))},
        {"deep pixels, stored", deepPage(5, 2, 0, {1, 2, 3}, noise(5 * 2 * 3, 12))},
        // 320 x 4 in runs of 129 pixels, 5 bytes each: tighter than any ByteRun1 packing.
        {"deep pixels in runs of 129",
         deepPage(320, 4, 1, {3, 2, 1, 4},
                  [] {
                      Bytes runs;
                      for (int32_t left = 320 * 4; left > 0; left -= 129) {
                          runs.push_back(uint8_t(1 - std::min(left, 129)));
                          const Bytes pixel = noise(4, uint32_t(left));
                          runs.insert(runs.end(), pixel.begin(), pixel.end());
                      }
                      return runs;
                  }())},
        {"deep pixels as nibble deltas",
         deepPage(5, 2, 5, {1, 2, 3, 4}, noise(2 * 4 * 3, 13),
                  iff::chunk("TVDC", iff::cat({iff::be16(0), iff::be16(7), iff::be16(0xFFF0),
                                               noise(26, 14)})))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No extension of ours: the first bytes alone must lead gdk-pixbuf to the loader.
        const std::string path = testfiles::tempPath("layout.picture");
        testfiles::writeFile(path, c.file);
        Picture want;
        ASSERT_EQ(toolDecodes(path, 1, &want), "");
        EXPECT_EQ(difference(fromFile(path), want), "") << "gdk_pixbuf_new_from_file";
        EXPECT_EQ(difference(byteByByte(c.file), want), "") << "one byte at a time";
    }
}

// Files the reader refuses fail with the kind of error gdk-pixbuf callers tell apart, and a
// message that says what is wrong.
TEST(Refusals, ErrorsSayWhatIsWrong) {
    Bytes cut = testfiles::readFile(sample("rainbow.iff"));
    cut.resize(cut.size() / 2);
    struct Case {
        const char* name;
        Bytes file;
        GdkPixbufError code;
        const char* says;
    };
    const Case cases[] = {
        {"17 planes", iff::ilbmPage(iff::header(8, 1, 17, 0), Bytes(34, 0)),
         GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "17 planes"},
        {"compression method 3", iff::ilbmPage(iff::header(8, 1, 1, 3), Bytes(2, 0)),
         GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "compression method 3"},
        {"cut short", cut, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testfiles::tempPath("refused.iff");
        testfiles::writeFile(path, c.file);
        for (const Picture& got : {fromFile(path), byteByByte(c.file)}) {
            EXPECT_FALSE(got.ok);
            EXPECT_TRUE(got.cleanError);
            EXPECT_EQ(got.code, int(c.code)) << got.message;
            EXPECT_NE(got.message.find(c.says), std::string::npos) << got.message;
        }
    }
}

// A 8 x 1 page of one plane, stored uncompressed, with the given masking and body.
Bytes onePlanePage(uint8_t masking, uint16_t transparentIndex, const Bytes& body) {
    iff::BitmapHeader header = iff::header(8, 1, 1, 0, masking);
    const std::vector<uint32_t> colours = {0x102030, 0xC0B0A0};
    Bytes file = iff::ilbmPage(header, body, &colours);
    // BMHD data start at byte 20 of the file; the transparent colour is its 12th byte.
    file[20 + 12] = uint8_t(transparentIndex >> 8);
    file[20 + 13] = uint8_t(transparentIndex);
    return file;
}

TEST(Transparency, MaskPlaneAndTransparentColourBecomeAlpha) {
    struct Case {
        const char* name;
        Bytes file;
        Bytes opacity;  // per pixel; empty: no alpha channel
    };
    const Bytes rgbOf0xF0 = {0xC0, 0xB0, 0xA0, 0x10, 0x20, 0x30};  // colour 1 then colour 0
    const Case cases[] = {
        {"mask plane",
         onePlanePage(1, 0, {0xF0, 0x00, 0x3C, 0x00}),
         {0, 0, 255, 255, 255, 255, 0, 0}},
        {"transparent colour 1",
         onePlanePage(2, 1, {0xF0, 0x00}),
         {0, 0, 0, 0, 255, 255, 255, 255}},
        {"transparent colour past the palette",
         onePlanePage(2, 7, {0xF0, 0x00}),
         {255, 255, 255, 255, 255, 255, 255, 255}},
        {"no masking", onePlanePage(0, 1, {0xF0, 0x00}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testfiles::tempPath("transparency.iff");
        testfiles::writeFile(path, c.file);
        for (const Picture& got : {fromFile(path), byteByByte(c.file)}) {
            ASSERT_TRUE(got.ok) << got.message;
            EXPECT_EQ(got.alpha, !c.opacity.empty());
            EXPECT_EQ(got.opacity, c.opacity);
            EXPECT_EQ(Bytes(got.rgb.begin(), got.rgb.begin() + 3),
                      Bytes(rgbOf0xF0.begin(), rgbOf0xF0.begin() + 3));
            EXPECT_EQ(Bytes(got.rgb.end() - 3, got.rgb.end()),
                      Bytes(rgbOf0xF0.begin() + 3, rgbOf0xF0.end()));
        }
    }
}

TEST(HostileHeaders, RefusedBeforeThePictureIsAllocated) {
    // Headers that promise large pictures over a few bytes of image data, some with chunk sizes
    // that promise the bytes too (the stream ends before they come).
    struct Case {
        const char* name;
        iff::BitmapHeader header;
        Bytes body;
        uint32_t declaredBody;  // 0: the body's own size
    };
    const Case cases[] = {
        {"64000 x 64000, 8 planes, packed", iff::header(64000, 64000, 8, 1), {0x81, 0x00}, 0},
        {"64000 x 64000, 24 planes, stored", iff::header(64000, 64000, 24, 0), Bytes(500, 0), 0},
        {"8000 x 8000, 1 plane, packed",
         iff::header(8000, 8000, 1, 1),
         {0x81, 0x00, 0x81, 0x00},
         0},
        {"8000 x 8000, 1 plane, packed, sizes promising 125000 bytes",
         iff::header(8000, 8000, 1, 1),
         {0x81, 0x00, 0x81, 0x00},
         125000},
        {"4000 x 4000, 1 plane, stored", iff::header(4000, 4000, 1, 0), Bytes(500, 0), 0},
        {"4000 x 4000, 1 plane, stored, sizes promising the rows", iff::header(4000, 4000, 1, 0),
         Bytes(500, 0), 2000000},
    };
    // What such a load may allocate: a few rows' buffers, never the picture.
    constexpr int64_t MOST_BYTES = int64_t(4) << 20;
    if (!AllocationWatch::available())
        std::printf("allocation sizes are watched in AddressSanitizer builds only\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = iff::ilbmPage(c.header, c.body);
        if (c.declaredBody != 0) {
            // The body is the last chunk: its size field and the outer group's grow alike.
            const uint32_t growth = c.declaredBody - uint32_t(c.body.size());
            const size_t bodySize = file.size() - c.body.size() - 4;
            const uint32_t outer = uint32_t(file.size() - 8) + growth;
            for (int i = 0; i < 4; ++i) {
                file[4 + size_t(i)] = uint8_t(outer >> (24 - 8 * i));
                file[bodySize + size_t(i)] = uint8_t(c.declaredBody >> (24 - 8 * i));
            }
        }
        const std::string path = testfiles::tempPath("hostile.iff");
        testfiles::writeFile(path, file);
        const AllocationWatch watch;
        const Picture whole = fromFile(path);
        const Picture incremental = byteByByte(file);
        for (const Picture* got : {&whole, &incremental}) {
            EXPECT_FALSE(got->ok);
            EXPECT_TRUE(got->cleanError) << got->message;
        }
        EXPECT_EQ(incremental.prepared, 0) << "the picture was allocated";
        if (AllocationWatch::available()) {
            EXPECT_LE(watch.largest(), MOST_BYTES) << "largest allocation";
            EXPECT_LE(watch.peakAbove(), MOST_BYTES) << "most bytes live at once";
        }
    }
}

// A large single-page picture fed in pieces: the loader keeps the picture and what it has not
// decoded yet, not the whole stream.
TEST(IncrementalLoad, SinglePageKeepsOnlyTheBytesNotYetDecoded) {
    if (!AllocationWatch::available())
        GTEST_SKIP() << "allocations are watched in AddressSanitizer builds only";
    // 24 planes stored: 6 MiB of image data for a 6 MiB picture.
    constexpr uint16_t WIDTH = 2048, HEIGHT = 1024;
    Bytes body(size_t(WIDTH) / 8 * 24 * HEIGHT);
    uint32_t noise = 12345;
    for (uint8_t& byte : body) byte = uint8_t((noise = noise * 1103515245u + 12345u) >> 24);
    const Bytes file = iff::ilbmPage(iff::header(WIDTH, HEIGHT, 24, 0), body);
    const std::string path = testfiles::tempPath("large.iff");
    testfiles::writeFile(path, file);
    Picture want;
    ASSERT_EQ(toolDecodes(path, 1, &want), "");

    const int64_t pictureBytes = int64_t(WIDTH) * 3 * HEIGHT;
    Picture got;
    int64_t peak = 0;
    {
        const AllocationWatch watch;
        IncrementalLoad load;
        ASSERT_NE(load.loader, nullptr);
        constexpr size_t STEP = 16 << 10;
        for (size_t at = 0; at < file.size(); at += STEP)
            load.write(file.data() + at, std::min(STEP, file.size() - at));
        peak = watch.peakAbove();
        got = load.finish();
    }
    EXPECT_EQ(difference(got, want), "");
    std::printf("most bytes live while loading: %lld, for a picture of %lld and a file of %zu\n",
                static_cast<long long>(peak), static_cast<long long>(pictureBytes), file.size());
    // The picture, one spool block and some rows' buffers; the whole stream would be 6 MiB more.
    EXPECT_LE(peak, pictureBytes + (int64_t(1) << 20)) << "picture of " << pictureBytes << " bytes";
}

TEST(ConcurrentLoads, InterleavedLoadsEachGiveTheirOwnPicture) {
    const std::string paths[] = {sample("rainbow.iff"), sample("pages.iff")};
    Picture want[2];
    Bytes files[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(toolDecodes(paths[i], 1, &want[i]), "");
        files[i] = testfiles::readFile(paths[i]);
    }
    IncrementalLoad loads[2];
    size_t at[2] = {0, 0};
    while (at[0] < files[0].size() || at[1] < files[1].size()) {
        for (int i = 0; i < 2; ++i) {
            // Steps of 1 to 7 bytes, so the two loads meet every stage at different times.
            const size_t step = std::min(files[i].size() - at[i], size_t(1 + (at[i] + 3 * i) % 7));
            if (step > 0) loads[i].write(files[i].data() + at[i], step);
            at[i] += step;
        }
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(difference(loads[i].finish(), want[i]), "") << paths[i];
}

TEST(Thumbnailer, MakesAPngThumbnail) {
    if (std::string(ILBM_THUMBNAILER).empty())
        GTEST_SKIP()
            << "gdk-pixbuf-thumbnailer is not installed (Debian package libgdk-pixbuf2.0-bin)";
    std::vector<std::string> inputs = {sample("rainbow.iff")};
    const std::vector<std::string> real = testfiles::realSampleFiles();
    if (!real.empty()) inputs.push_back(testfiles::realSamplesDir() + "/iffshow-amiga_lagoon.iff");
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const std::string output = testfiles::tempPath("thumbnail.png");
        ASSERT_EQ(runGdkPixbufProgram({ILBM_THUMBNAILER, "-s", "64", input, output}), 0);
        const Bytes png = testfiles::readFile(output);
        ASSERT_GE(png.size(), 8u);
        EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
                  (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
        const Picture thumbnail = fromFile(output);  // gdk-pixbuf's own PNG reader
        ASSERT_TRUE(thumbnail.ok) << thumbnail.message;
        EXPECT_EQ(std::max(thumbnail.width, thumbnail.height), 64);
    }
}

// --- What a page carries beside its pixels ----------------------------------------------------

using iff::operator+;

// The options of a picture loaded whole and a byte at a time (they must agree).
std::map<std::string, std::string> optionsOf(const Bytes& file) {
    std::map<std::string, std::string> options[2];
    for (int way = 0; way < 2; ++way) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("ilbm", nullptr);
        if (loader == nullptr) return {};
        bool ok = true;
        if (way == 0) ok = gdk_pixbuf_loader_write(loader, file.data(), file.size(), nullptr);
        for (size_t i = 0; way == 1 && ok && i < file.size(); ++i)
            ok = gdk_pixbuf_loader_write(loader, &file[i], 1, nullptr);
        ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
        GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        if (pixbuf != nullptr) {
            GHashTable* table = gdk_pixbuf_get_options(pixbuf);
            GHashTableIter iter;
            gpointer key, value;
            g_hash_table_iter_init(&iter, table);
            while (g_hash_table_iter_next(&iter, &key, &value))
                options[way][static_cast<const char*>(key)] = static_cast<const char*>(value);
            g_hash_table_destroy(table);
        }
        g_object_unref(loader);
    }
    EXPECT_EQ(options[0], options[1]) << "whole and a byte at a time";
    return options[0];
}

// A 16 x 1 one-plane page with the given aspect and extra chunks, and chunks after its image.
Bytes notedPage(uint8_t xAspect, uint8_t yAspect, const Bytes& extras, const Bytes& after) {
    iff::BitmapHeader header = iff::header(16, 1, 1, 0);
    header.xAspect = xAspect;
    header.yAspect = yAspect;
    return iff::group("FORM", "ILBM",
                      iff::bmhdChunk(header) + iff::cmapChunk({0, 0xFFFFFF}) + extras +
                          iff::chunk("BODY", Bytes{0x0F, 0xF0}) + after);
}

TEST(PictureNotes, AspectAndTextBecomeOptions) {
    const Bytes text = iff::chunk("NAME", Bytes{'B', 'a', 'l', 'l', 0}) +
                       iff::chunk("ANNO", Bytes{'c', 'a', 'f', 0xE9});
    const Bytes after = iff::chunk("ANNO", Bytes{0xE2, 0x82, 0xAC}) +
                        iff::chunk("(c) ", Bytes{'m', 'e'}) + iff::chunk("AUTH", Bytes{'A', 0x01});
    std::map<std::string, std::string> options = optionsOf(notedPage(10, 11, text, after));
    EXPECT_EQ(options["x-dpi"], "79");
    EXPECT_EQ(options["y-dpi"], "72");
    EXPECT_EQ(options["tEXt::Title"], "Ball");
    EXPECT_EQ(options["tEXt::Comment"], "caf\xC3\xA9\n\xE2\x82\xAC");
    EXPECT_EQ(options["tEXt::Copyright"], "me");
    EXPECT_EQ(options["tEXt::Author"], "A?");
    // Wide pixels, a DPI chunk that agrees, one that does not, and square pixels.
    options = optionsOf(notedPage(20, 11, {}, {}));
    EXPECT_EQ(options["x-dpi"], "72");
    EXPECT_EQ(options["y-dpi"], "131");
    const Bytes dpi = iff::chunk("DPI ", iff::be16(100) + iff::be16(50));
    options = optionsOf(notedPage(1, 2, dpi, {}));
    EXPECT_EQ(options["x-dpi"], "100");
    EXPECT_EQ(options["y-dpi"], "50");
    options = optionsOf(notedPage(1, 1, dpi, {}));
    EXPECT_EQ(options.count("x-dpi"), 0u);
    options = optionsOf(notedPage(0, 0, dpi, {}));
    EXPECT_EQ(options["x-dpi"], "100");
    EXPECT_EQ(optionsOf(notedPage(44, 44, {}, {})).count("x-dpi"), 0u);
}

// The real samples: every one's text as options, in UTF-8.
TEST(PictureNotes, SampleTextAndAspect) {
    SKIP_WITHOUT_REAL_SAMPLES();
    const std::string dir = testfiles::realSamplesDir();
    std::map<std::string, std::string> options =
        optionsOf(testfiles::readFile(dir + "/iffshow-worldmap.iff"));
    EXPECT_EQ(options["tEXt::Title"], "World Map");
    EXPECT_EQ(options["tEXt::Copyright"], "Electronic Arts");
    EXPECT_EQ(options["x-dpi"], "85");  // 44:52 pixels
    EXPECT_EQ(options["y-dpi"], "72");
    options = optionsOf(testfiles::readFile(dir + "/halfbyte-cyclone.iff"));
    EXPECT_EQ(options["tEXt::Comment"], "Written by Brilliance Release 2.0 ");
}

// The tool's animated GIFs of the cycling samples, read by gdk-pixbuf's GIF loader: as many
// frames as the GIF holds image descriptors, each shown for the GIF's delay (gdk-pixbuf gives
// delays under 20 ms 20 ms).
TEST(PictureNotes, CyclingGifsReadInGdkPixbuf) {
    SKIP_WITHOUT_REAL_SAMPLES();
    if (std::string(ILBM_SYSTEM_GIF_LOADER).empty()) GTEST_SKIP() << "no gdk-pixbuf GIF loader";
    const std::string dir = testfiles::realSamplesDir();
    for (const char* name : {"pydpainter-Amiga-ball.iff", "pydpainter-RaytracedHiRes.iff",
                             "gloom-wall.iff", "iffshow-worldmap.iff"}) {
        const std::string gif = testfiles::tempPath("cycle.gif");
        ASSERT_EQ(std::system((std::string(ILBM_TOOL_PATH) + " convert " + dir + "/" + name + " " +
                               gif + " 2>/dev/null")
                                  .c_str()),
                  0);
        // The delays the GIF holds, from its graphic control extensions.
        const Bytes bytes = testfiles::readFile(gif);
        std::vector<int> delays;
        for (size_t i = 0; i + 5 < bytes.size(); ++i)
            if (bytes[i] == 0x21 && bytes[i + 1] == 0xF9 && bytes[i + 2] == 4)
                delays.push_back(10 * (bytes[i + 4] | bytes[i + 5] << 8));
        GError* error = nullptr;
        GdkPixbufAnimation* animation = gdk_pixbuf_animation_new_from_file(gif.c_str(), &error);
        ASSERT_NE(animation, nullptr) << name << ": " << (error != nullptr ? error->message : "");
        if (delays.empty()) {
            EXPECT_TRUE(gdk_pixbuf_animation_is_static_image(animation)) << name;
        } else {
            // gdk-pixbuf's animation iterators take the deprecated GTimeVal.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            GTimeVal time = {0, 0};
            GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(animation, &time);
            for (size_t k = 0; k < delays.size(); ++k) {
                const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
                EXPECT_EQ(delay, std::max(delays[k], 20)) << name << " frame " << k;
                g_time_val_add(&time, glong(delay) * 1000);
                gdk_pixbuf_animation_iter_advance(iter, &time);
            }
            // After the last frame the animation starts again.
            EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter), std::max(delays[0], 20));
            g_object_unref(iter);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        g_object_unref(animation);
        g_clear_error(&error);
    }
}

}  // namespace
