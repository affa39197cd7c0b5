// The three stages of a scanline: ByteRun1 unpacking from the file, plane merging and
// hold-and-modify decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "abi/row_geometry.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_decoder.h"
#include "kernel/kernel_api.h"
#include "tests/support/host_harness.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file of `bytes`, opened and positioned at `start`.
class OpenFile {
public:
    explicit OpenFile(const Bytes& bytes, int32_t start = 0)
        : path_(testfiles::tempPath("rows.bin")) {
        testfiles::writeFile(path_, bytes);
        handle_ = kernelOpen(path_.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
        kernelSeek(handle_, start, KERNEL_SEEK_SET);
    }
    ~OpenFile() {
        kernelClose(handle_);
        testfiles::removeFile(path_);
    }
    int32_t handle() const { return handle_; }
    int32_t position() const { return kernelSeek(handle_, 0, KERNEL_SEEK_CUR); }

private:
    std::string path_;
    int32_t handle_;
};

// A state and workspace for a page of `planes` planes and `width` pixels.
struct Page {
    Page(int32_t planes, int32_t width, int32_t bitsPerPixel = 0) {
        ws.bitmapHeader[BMHD_PLANES] = uint8_t(planes);
        ws.bitmapHeader[BMHD_COMPRESSION] = COMPRESSION_BYTERUN1;
        state.workspace = &ws;
        state.width = width;
        state.bitsPerPixel = bitsPerPixel != 0 ? bitsPerPixel : planes;
        state.planeRowLength = planeRowLengthFor(width);
        state.packedRowLength = packedRowLengthFor(width, state.bitsPerPixel);
    }
    ReadWorkspace ws{};
    CodecState state{};
};

class RowDecoderTest : public KernelGuardedTest {};

TEST_F(RowDecoderTest, ByteRun1UnpacksOneScanlineAndHandsBackTheRest) {
    struct Case {
        const char* name;
        Bytes file;  // the packed bytes from the scanline's start to the end of the file
        int32_t count;
        Result result;
        Bytes output;     // when SUCCESS
        int32_t nextPos;  // file position afterwards, when a read took place
    };
    const Case cases[] = {
        {"literal and run, 2 bytes read ahead handed back",
         {0x02, 0x11, 0x22, 0x33, 0xFE, 0x44, 0xAA, 0xBB},
         6,
         SUCCESS,
         {0x11, 0x22, 0x33, 0x44, 0x44, 0x44},
         6},
        {"no-op control bytes change nothing",
         {0x80, 0x02, 0x11, 0x22, 0x33, 0x80, 0xFE, 0x44, 0x80},
         6,
         SUCCESS,
         {0x11, 0x22, 0x33, 0x44, 0x44, 0x44},
         8},
        {"a run crosses from one plane row into the next",
         {0xFD, 0x77, 0x00, 0x01},
         4,
         SUCCESS,
         {0x77, 0x77, 0x77, 0x77},
         2},
        // The page's only scanline: no group may go on past it.
        {"run of 6 into the last 4 bytes", {0xFB, 0x00, 0x00, 0x00}, 4, ERR_BAD_FORMAT, {}, 0},
        {"literal of 6 into the last 4 bytes", {0x05, 1, 2, 3, 4, 5, 6}, 4, ERR_BAD_FORMAT, {}, 0},
        {"output limit before input limit", {0x00, 0x01, 0xFB}, 4, ERR_BAD_FORMAT, {}, 2},
        {"data end inside a literal", {0x03, 0x11, 0x22}, 4, ERR_PACKED_DATA_SHORT, {}, 0},
        {"data end before a run's byte", {0x01, 0x11, 0x22, 0xFF}, 4, ERR_PACKED_DATA_SHORT, {}, 3},
        {"data end before the next control byte",
         {0x01, 0x11, 0x22},
         4,
         ERR_PACKED_DATA_SHORT,
         {},
         3},
        {"end of the file", {}, 4, ERR_UNEXPECTED_EOF, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(1, 16);
        OpenFile file(c.file);
        Bytes out(size_t(c.count), 0xEE);
        kernelFaultReset();
        EXPECT_EQ(unpackByteRun1Row(&page.state, file.handle(), out.data(), c.count), c.result);
        const KernelCounters calls = kernelCountersGet();
        if (c.result == SUCCESS) {
            EXPECT_EQ(out, c.output);
        }
        if (c.nextPos >= 0) {
            EXPECT_EQ(file.position(), c.nextPos);
        }
        // One read ahead per scanline, and one seek back.
        EXPECT_EQ(calls.calls[KERNEL_OP_READ], 1);
        EXPECT_EQ(calls.calls[KERNEL_OP_SEEK], c.nextPos >= 0 ? 1 : 0);
    }
}

// The packed data are one stream: a group that ends past a scanline goes on in the next one,
// but none goes on past the picture's last scanline.
TEST_F(RowDecoderTest, ByteRun1GroupsGoOnIntoTheNextScanline) {
    struct Case {
        const char* name;
        Bytes file;
        int32_t height;
        std::vector<Bytes> rows;  // the scanlines decoded, 2 bytes each
        Result last;              // the result of the scanline after them
    };
    const Case cases[] = {
        {"a run over three scanlines",
         {0xFB, 0x55},
         3,
         {{0x55, 0x55}, {0x55, 0x55}, {0x55, 0x55}},
         SUCCESS},
        {"a literal over two scanlines", {0x03, 1, 2, 3, 4}, 2, {{1, 2}, {3, 4}}, SUCCESS},
        {"a literal split, then another", {0x02, 1, 2, 3, 0x00, 9}, 2, {{1, 2}, {3, 9}}, SUCCESS},
        {"a run past the last scanline", {0xFB, 0x55}, 2, {{0x55, 0x55}}, ERR_BAD_FORMAT},
        {"a literal past the last scanline", {0x02, 1, 2, 3, 0x00, 4}, 1, {}, ERR_BAD_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(1, 16);
        page.state.height = c.height;
        OpenFile file(c.file);
        for (const Bytes& row : c.rows) {
            Bytes out(2, 0xEE);
            ASSERT_EQ(unpackByteRun1Row(&page.state, file.handle(), out.data(), 2), SUCCESS);
            EXPECT_EQ(out, row);
            ++page.ws.rowsDone;
        }
        if (c.last != SUCCESS) {
            Bytes out(2, 0xEE);
            EXPECT_EQ(unpackByteRun1Row(&page.state, file.handle(), out.data(), 2), c.last);
        }
    }
}

TEST_F(RowDecoderTest, ReadAheadCoversTheLongestPackingOfAMaskedOnePlaneScanline) {
    // Width 6400, one plane and a mask row: 1600 bytes, packed as literal groups of 128 into
    // 1613 bytes, more than twice the pixels plus 5 (1605).
    Page page(1, 6400);
    const int32_t count = 2 * page.state.planeRowLength;
    Bytes packed;
    Bytes expected;
    for (int32_t done = 0; done < count;) {
        const int32_t group = std::min(128, count - done);
        packed.push_back(uint8_t(group - 1));
        for (int32_t i = 0; i < group; ++i) {
            packed.push_back(uint8_t(done + i));
            expected.push_back(uint8_t(done + i));
        }
        done += group;
    }
    ASSERT_EQ(packed.size(), 1613u);
    Bytes file = packed;
    file.insert(file.end(), 3000, 0x42);  // the next scanlines
    OpenFile open(file);
    Bytes out(static_cast<size_t>(count));
    ASSERT_EQ(unpackByteRun1Row(&page.state, open.handle(), out.data(), count), SUCCESS);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(open.position(), 1613);
}

TEST_F(RowDecoderTest, ByteRun1KernelFailures) {
    Page page(1, 16);
    OpenFile file({0x01, 0x11, 0x22});
    uint8_t out[2];
    kernelFaultArm(KERNEL_OP_ALLOC, 1, KERNEL_FAULT_FAIL);
    EXPECT_EQ(unpackByteRun1Row(&page.state, file.handle(), out, 2), ERR_BUFFER_MEMORY);
    kernelFaultReset();
    kernelFaultArm(KERNEL_OP_READ, 1, KERNEL_FAULT_FAIL);
    EXPECT_EQ(unpackByteRun1Row(&page.state, file.handle(), out, 2), ERR_READ);
    kernelFaultReset();
    kernelFaultArm(KERNEL_OP_SEEK, 1, KERNEL_FAULT_FAIL);
    EXPECT_EQ(unpackByteRun1Row(&page.state, file.handle(), out, 2), ERR_SEEK);
}

// The merge rule written out bit by bit: pixel bits highest plane first, pixels without gaps,
// until the destination or the plane rows run out.
Bytes mergeBitByBit(const std::vector<Bytes>& planes, int32_t rowLength, int32_t length) {
    Bytes out(size_t(length), 0);
    size_t bit = 0;
    const size_t limit = size_t(length) * 8;
    for (int32_t position = 0; position < rowLength * 8 && bit < limit; ++position)
        for (size_t p = planes.size(); p-- > 0 && bit < limit; ++bit)
            if ((planes[p][size_t(position / 8)] >> (7 - position % 8)) & 1)
                out[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    return out;
}

TEST_F(RowDecoderTest, PlanarToChunkyMergesPlanesHighestFirst) {
    struct Case {
        const char* name;
        int32_t width;
        std::vector<Bytes> planes;
        Bytes expected;
    };
    std::vector<Bytes> deep(24, Bytes{0x00, 0x00});
    deep[23][0] = 0x80;
    deep[0][0] = 0x80;
    const Case cases[] = {
        {"1 plane", 16, {{0xA5, 0x0F}}, {0xA5, 0x0F, 0x00, 0x00}},
        {"2 planes", 4, {{0xA0, 0x00}, {0xC0, 0x00}}, {0xE4, 0x00, 0x00, 0x00}},
        {"24 planes", 1, deep, {0x80, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(int32_t(c.planes.size()), c.width);
        std::vector<uint8_t*> table;
        std::vector<Bytes> rows = c.planes;
        for (Bytes& row : rows) table.push_back(row.data());
        Bytes out(c.expected.size(), 0xEE);
        planarToChunky(&page.state, out.data(), int32_t(out.size()), table.data());
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(RowDecoderTest, PlanarToChunkyAgreesWithTheBitByBitRuleForEveryDepth) {
    std::mt19937 random(7);
    for (int32_t planes : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 24, 32, 255})
        for (int32_t width : {1, 7, 16, 17, 45, 100, 129, 300}) {  // 129 on: 16-column blocks
            const int32_t bits = planes;
            Page page(planes, width, bits);
            const int32_t rowLength = page.state.planeRowLength;
            std::vector<Bytes> rows(static_cast<size_t>(planes),
                                    Bytes(static_cast<size_t>(rowLength)));
            std::vector<uint8_t*> table;
            for (Bytes& row : rows) {
                for (uint8_t& byte : row) byte = uint8_t(random());
                table.push_back(row.data());
            }
            // The packed row, one shorter than the source (it ends inside a pixel group),
            // and one longer than the source (the tail stays zero).
            for (int32_t length :
                 {page.state.packedRowLength, rowLength * planes - 1, rowLength * planes + 5}) {
                if (length <= 0) continue;
                SCOPED_TRACE(testing::Message()
                             << planes << " planes, width " << width << ", length " << length);
                Bytes out(size_t(length), 0xEE);
                planarToChunky(&page.state, out.data(), length, table.data());
                ASSERT_EQ(out, mergeBitByBit(rows, rowLength, length));
            }
        }
}

TEST_F(RowDecoderTest, PlanarToValuesAgreesWithTheBitByBitRule) {
    std::mt19937 random(11);
    for (int32_t planes : {0, 1, 2, 5, 6, 7, 8})
        for (int32_t width : {1, 7, 16, 17, 45, 100, 129, 300}) {  // 129 on: 16-column blocks
            Page page(planes, width, 24);
            const int32_t rowLength = page.state.planeRowLength;
            std::vector<Bytes> rows(static_cast<size_t>(planes),
                                    Bytes(static_cast<size_t>(rowLength)));
            std::vector<uint8_t*> table;
            for (Bytes& row : rows) {
                for (uint8_t& byte : row) byte = uint8_t(random());
                table.push_back(row.data());
            }
            // The width rounded up to 4 (the reader's row), shorter than the planes' pixels,
            // and longer (the tail stays zero).
            for (int32_t length : {4 * ((width + 3) / 4), 3, 8 * rowLength + 5}) {
                SCOPED_TRACE(testing::Message()
                             << planes << " planes, width " << width << ", length " << length);
                Bytes expected(size_t(length), 0);
                for (int32_t x = 0; x < length && x < 8 * rowLength; ++x)
                    for (int32_t i = 0; i < planes; ++i)
                        expected[size_t(x)] |=
                            uint8_t(((rows[size_t(i)][size_t(x / 8)] >> (7 - x % 8)) & 1) << i);
                Bytes out(size_t(length), 0xEE);
                planarToValues(&page.state, out.data(), length, table.data());
                ASSERT_EQ(out, expected);
            }
        }
}

// Decodes one row of hold-and-modify pixel values; returns (red, green, blue) per pixel.
std::vector<uint32_t> hamRow(int32_t planes, const std::vector<uint32_t>& values,
                             const std::vector<KernelColor>* base) {
    Page page(planes, int32_t(values.size()), 24);
    page.ws.hamFlag = 1;
    std::vector<KernelColor> table = base ? *base : std::vector<KernelColor>();
    page.ws.baseColorTable = base ? table.data() : nullptr;
    page.ws.baseColorCount = int32_t(table.size());
    Bytes indexRow = harness::packRow(values, planes);
    Bytes strip(values.size() * 3 + 4, 0xEE);
    std::vector<uint8_t*> pointers;
    for (size_t x = 0; x < values.size(); ++x) pointers.push_back(strip.data() + 3 * x);
    EXPECT_EQ(hamDecodeRow(&page.state, indexRow.data(), pointers.data()), SUCCESS);
    EXPECT_EQ(strip[3 * values.size()], 0xEE) << "written beyond 3 bytes per pixel";
    // The same pixels from one byte per value.
    Bytes valueBytes(values.begin(), values.end());
    Bytes fromBytes(strip.size(), 0xEE);
    for (size_t x = 0; x < values.size(); ++x) pointers[x] = fromBytes.data() + 3 * x;
    EXPECT_EQ(hamDecodeValues(&page.state, valueBytes.data(), pointers.data()), SUCCESS);
    EXPECT_EQ(fromBytes, strip);
    std::vector<uint32_t> rgb;
    for (size_t x = 0; x < values.size(); ++x)  // byte 0 blue, byte 1 green, byte 2 red
        rgb.push_back(uint32_t(strip[3 * x + 2]) << 16 | uint32_t(strip[3 * x + 1]) << 8 |
                      strip[3 * x]);
    return rgb;
}

KernelColor color(uint32_t rgb) {
    return KernelColor{uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0};
}

TEST_F(RowDecoderTest, HoldAndModify) {
    std::vector<KernelColor> sixteen(16, color(0));
    sixteen[3] = color(0x123456);
    std::vector<KernelColor> wide(64, color(0));
    wide[1] = color(0x123456);
    wide[0x10] = color(0x123456);
    std::vector<KernelColor> ramp;
    for (uint32_t i = 0; i < 16; ++i) ramp.push_back(color(i * 0x010203));
    const std::vector<KernelColor> two = {color(0x111111), color(0x222222)};
    struct Case {
        const char* name;
        int32_t planes;
        std::vector<uint32_t> values;
        const std::vector<KernelColor>* base;
        std::vector<uint32_t> rgb;
    };
    const Case cases[] = {
        {"6 planes: base, modify red, blue, green",
         6,
         {0x03, 0x2F, 0x1A, 0x31},
         &sixteen,
         {0x123456, 0xF23456, 0xF234A6, 0xF214A6}},
        {"6 planes: modified from black at the left edge",
         6,
         {0x2F, 0x1A},
         &sixteen,
         {0xF00000, 0xF000A0}},
        {"8 planes: high 6 bits of red", 8, {0x10, 0x85}, &wide, {0x123456, 0x163456}},
        {"8 planes: modify green from black", 8, {0xFF}, &wide, {0x00FC00}},
        // 7 and 5 planes: the control code in the two highest planes, the others data.
        {"7 planes: base, modify blue, red, green",
         7,
         {0x01, 0x25, 0x45, 0x65},
         &wide,
         {0x123456, 0x12342E, 0x2A342E, 0x2A2C2E}},
        {"5 planes: base, modify blue, red, green",
         5,
         {0x05, 0x0F, 0x17, 0x1B},
         &ramp,
         {0x050A0F, 0x050AEF, 0xE50AEF, 0xE56AEF}},
        {"base colours beyond the map are black",
         6,
         {0x01, 0x05, 0x2F, 0x0F},
         &two,
         {0x222222, 0x000000, 0xF00000, 0x000000}},
        {"no base colours at all", 6, {0x00, 0x31}, nullptr, {0x000000, 0x001000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hamRow(c.planes, c.values, c.base), c.rgb);
    }
}

TEST_F(RowDecoderTest, HamGetPixelReadsValuesAcrossByteBoundaries) {
    const std::vector<uint32_t> values = {0x3F, 0x01, 0x2A, 0x15, 0x00, 0x3E};
    const Bytes row = harness::packRow(values, 6);
    for (size_t x = 0; x < values.size(); ++x)
        EXPECT_EQ(hamGetPixel(row.data(), int32_t(x), 6), values[x]) << "pixel " << x;
    EXPECT_EQ(hamGetPixel(row.data(), 3, 0), 0);
}

}  // namespace
