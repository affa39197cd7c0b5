// Pages written by fltSave, decoded by an independent program, give back exactly the pixels
// the host handed over, and take no more room than the same pixels written by netpbm.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <random>
#include <string>

#include "abi/row_geometry.h"
#include "tests/support/host_harness.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Picture {
    harness::SaveJob job;
    Bytes rgb;  // the pixels as the decoder should show them, red green blue
};

Picture makePicture(int32_t width, int32_t height, int32_t bits, uint32_t seed) {
    std::mt19937 random(seed);
    Picture picture;
    harness::SaveJob& job = picture.job;
    job.width = width;
    job.height = height;
    job.bitmapBitsPerPixel = bits;
    for (int i = 0; i < 256; ++i)
        job.palette.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random()), 0});
    const uint32_t mask = bits == 24 ? 0xFFFFFFu : (1u << bits) - 1u;
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint32_t> pixels(static_cast<size_t>(width));
        for (int32_t x = 0; x < width; ++x) {
            // Runs and noise, so both kinds of ByteRun1 group occur.
            const uint32_t value =
                (x / 5 + y) % 3 == 0 ? uint32_t(random()) : uint32_t(y * 7 + x / 9);
            pixels[size_t(x)] = value & mask;
        }
        job.rows.push_back(harness::packRow(pixels, bits));
        for (uint32_t p : pixels) {
            if (bits == 24) {
                picture.rgb.insert(picture.rgb.end(),
                                   {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
            } else {
                const KernelColor& c = job.palette[p];
                picture.rgb.insert(picture.rgb.end(), {c.red, c.green, c.blue});
            }
        }
    }
    return picture;
}

class PeerDecodesSavedPages : public KernelGuardedTest {};

TEST_F(PeerDecodesSavedPages, IlbmtoppmShowsTheSuppliedPixels) {
    SKIP_WITHOUT_PEER("ilbmtoppm");
    const int32_t widths[] = {1, 7, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 100};
    const int32_t heights[] = {1, 3, 5};
    uint32_t seed = 0;
    for (int32_t bits : {1, 2, 3, 4, 5, 6, 7, 8, 24})
        for (int32_t width : widths) {
            const int32_t height = heights[seed % 3];
            Picture picture = makePicture(width, height, bits, ++seed);
            const std::string path = testfiles::tempPath("peer.iff");
            ASSERT_EQ(harness::save(path, picture.job, FORMAT_ILBM, bits), SUCCESS);
            const std::string ppm = path + ".ppm";
            ASSERT_EQ(peers::run("ilbmtoppm " + peers::quote(path), ppm), 0)
                << bits << " bits, " << width << " x " << height;
            peers::Pnm decoded;
            ASSERT_TRUE(peers::parsePnm(testfiles::readFile(ppm), &decoded));
            EXPECT_EQ(decoded.width, width);
            EXPECT_EQ(decoded.height, height);
            EXPECT_EQ(decoded.maxval, 255);
            EXPECT_EQ(decoded.samples, picture.rgb)
                << bits << " bits, " << width << " x " << height;
            testfiles::removeFile(ppm);

            // And our own reader gives back the very rows the host handed over.
            const harness::Loaded loaded = harness::load(path);
            ASSERT_EQ(loaded.result, SUCCESS) << bits << " bits, " << width << " x " << height;
            EXPECT_EQ(loaded.info.bitsPerPixel, bits);
            EXPECT_EQ(loaded.rows, picture.job.rows)
                << bits << " bits, " << width << " x " << height;
        }
}

TEST_F(PeerDecodesSavedPages, FfmpegShowsTheSuppliedPixels) {
    SKIP_WITHOUT_PEER("ffmpeg");
    uint32_t seed = 100;
    for (int32_t bits : {1, 2, 4, 5, 8, 24})
        for (int32_t width : {9, 16, 33, 64}) {
            Picture picture = makePicture(width, 3, bits, ++seed);
            const std::string path = testfiles::tempPath("ffmpeg.iff");
            ASSERT_EQ(harness::save(path, picture.job, FORMAT_ILBM, bits), SUCCESS);
            const std::string raw = path + ".rgb";
            ASSERT_EQ(peers::run("ffmpeg -v error -i " + peers::quote(path) +
                                     " -frames:v 1 -f rawvideo -pix_fmt rgb24 -",
                                 raw),
                      0)
                << bits << " bits, width " << width;
            EXPECT_EQ(testfiles::readFile(raw), picture.rgb) << bits << " bits, width " << width;
            testfiles::removeFile(raw);
        }
}

// Every reader we can reach takes the written pages as they are: no warning from any of them,
// square pixels for those that report a pixel shape, and the supplied pixels.
TEST_F(PeerDecodesSavedPages, EveryPeerReadsThemWithoutAWordAndWithSquarePixels) {
    struct Peer {
        const char* name;
        std::string program;  // empty: not built here
        // SDL_image shows the plane rows' padding to 16 pixels as columns of the picture, for
        // every writer's files (ppmtoilbm's as well).
        bool widthToSixteen;
        // ilbmtoppm names the kind of picture on every file it reads; that is no warning.
        const char* notice;
    };
    const Peer decoders[] = {
#if defined(ILBM_SDL_IMAGE_PEER)
        {"SDL_image", ILBM_SDL_IMAGE_PEER, true, nullptr},
#else
        {"SDL_image", "", true, nullptr},
#endif
#if defined(ILBM_IMLIB2_PEER)
        {"imlib2", ILBM_IMLIB2_PEER, false, nullptr},
#else
        {"imlib2", "", false, nullptr},
#endif
        {"ilbmtoppm", peers::available("ilbmtoppm") ? "ilbmtoppm" : "", false,
         "ilbmtoppm: input is a "},
    };
    for (const Peer& peer : decoders)
        if (peer.program.empty())
            std::cout << "[ SKIPPED  ] " << peer.name
                      << " is not available (Debian packages libsdl2-image-dev, libimlib2-dev, "
                         "netpbm)\n";
    const bool ffprobe = peers::available("ffprobe");
    if (!ffprobe) std::cout << "[ SKIPPED  ] ffprobe is not installed (Debian package ffmpeg)\n";

    uint32_t seed = 500;
    // 6 planes without a display mode would be taken for hold-and-modify by some readers;
    // 320 x 200 and 20000 x 3 are shapes whose reduced ratio is not 1:1; odd packed lengths
    // need the pad byte.
    const struct {
        int32_t width, height, bits;
    } pages[] = {{320, 200, 4}, {20000, 3, 1}, {33, 5, 6}, {17, 3, 8}, {9, 4, 2},
                 {64, 2, 24},   {7, 1, 5},     {31, 3, 3}, {15, 2, 7}};
    for (const auto& page : pages) {
        SCOPED_TRACE(std::to_string(page.bits) + " bits, " + std::to_string(page.width) + " x " +
                     std::to_string(page.height));
        Picture picture = makePicture(page.width, page.height, page.bits, ++seed);
        const std::string path = testfiles::tempPath("peers.iff");
        ASSERT_EQ(harness::save(path, picture.job, FORMAT_ILBM, page.bits), SUCCESS);
        for (const Peer& peer : decoders) {
            if (peer.program.empty()) continue;
            const std::string ppm = path + ".ppm";
            std::string errors;
            EXPECT_EQ(peers::runKeepingErrors(peers::quote(peer.program) + " " + peers::quote(path),
                                              ppm, &errors),
                      0)
                << peer.name;
            if (peer.notice != nullptr && errors.rfind(peer.notice, 0) == 0 &&
                errors.find('\n') == errors.size() - 1)
                errors.clear();
            EXPECT_EQ(errors, "") << peer.name;
            peers::Pnm decoded;
            EXPECT_TRUE(peers::parsePnm(testfiles::readFile(ppm), &decoded)) << peer.name;
            const int32_t shownWidth =
                peer.widthToSixteen ? (page.width + 15) / 16 * 16 : page.width;
            ASSERT_EQ(decoded.width, shownWidth) << peer.name;
            EXPECT_EQ(decoded.height, page.height) << peer.name;
            Bytes shown;
            for (int32_t y = 0; y < decoded.height; ++y) {
                const auto row = decoded.samples.begin() + long(3 * size_t(y) * size_t(shownWidth));
                shown.insert(shown.end(), row, row + 3 * page.width);
            }
            EXPECT_TRUE(shown == picture.rgb) << peer.name << " shows other pixels";
            testfiles::removeFile(ppm);
        }
        if (ffprobe) {
            const std::string out = path + ".txt";
            std::string errors;
            EXPECT_EQ(peers::runKeepingErrors("ffprobe -v warning -select_streams v:0 "
                                              "-show_entries stream=sample_aspect_ratio "
                                              "-of default=noprint_wrappers=1 " +
                                                  peers::quote(path),
                                              out, &errors),
                      0);
            EXPECT_EQ(errors, "") << "ffprobe";
            const Bytes text = testfiles::readFile(out);
            EXPECT_EQ(std::string(text.begin(), text.end()), "sample_aspect_ratio=1:1\n");
            testfiles::removeFile(out);
        }
    }
}

// The length of the first BODY chunk of an ILBM file, rounded up to even (0 when there is none).
uint32_t bodyLength(const Bytes& file) {
    const auto be32 = [&file](size_t at) {
        return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 |
               uint32_t(file[at + 2]) << 8 | file[at + 3];
    };
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t length = be32(at + 4);
        if (std::memcmp(&file[at], "BODY", 4) == 0) return length + (length & 1);
        at += 8 + size_t(length) + (length & 1);
    }
    return 0;
}

// At 24 bits the plane rows follow from the pixels alone, so both writers pack the same bytes.
TEST_F(PeerDecodesSavedPages, TrueColourBodiesAreNoLargerThanPpmtoilbms) {
    SKIP_WITHOUT_PEER("ppmtoilbm");
    uint32_t seed = 200;
    for (int32_t width : {16, 100, 333, 1000}) {
        Picture picture = makePicture(width, 6, 24, ++seed);
        const std::string ours = testfiles::tempPath("ours.iff");
        ASSERT_EQ(harness::save(ours, picture.job, FORMAT_ILBM, 24), SUCCESS);
        const std::string ppm = testfiles::tempPath("pixels.ppm");
        const std::string head = "P6\n" + std::to_string(width) + " 6\n255\n";
        Bytes file(head.begin(), head.end());
        file.insert(file.end(), picture.rgb.begin(), picture.rgb.end());
        testfiles::writeFile(ppm, file);
        const std::string theirs = testfiles::tempPath("theirs.iff");
        ASSERT_EQ(peers::run("ppmtoilbm -24force " + peers::quote(ppm) + " 2>/dev/null", theirs),
                  0);
        const uint32_t ourBody = bodyLength(testfiles::readFile(ours));
        const uint32_t theirBody = bodyLength(testfiles::readFile(theirs));
        ASSERT_GT(theirBody, 0u) << "width " << width;
        EXPECT_LE(ourBody, theirBody) << "width " << width;
    }
}

}  // namespace
