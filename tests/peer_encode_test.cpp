// Pages written by fltSave, decoded by an independent program, give back exactly the pixels
// the host handed over.
#include <gtest/gtest.h>

#include <random>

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
            const uint32_t value = (x / 5 + y) % 3 == 0 ? uint32_t(random()) : uint32_t(y * 7 + x / 9);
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
            EXPECT_EQ(decoded.samples, picture.rgb) << bits << " bits, " << width << " x " << height;
            testfiles::removeFile(ppm);

            // And our own reader gives back the very rows the host handed over.
            const harness::Loaded loaded = harness::load(path);
            ASSERT_EQ(loaded.result, SUCCESS) << bits << " bits, " << width << " x " << height;
            EXPECT_EQ(loaded.info.bitsPerPixel, bits);
            EXPECT_EQ(loaded.rows, picture.job.rows) << bits << " bits, " << width << " x " << height;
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

}  // namespace
