// The row encoder: ByteRun1 packing, packed pixels to bit planes, and whole rows as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "abi/row_geometry.h"
#include "ilbm/writer/byterun1_pack.h"
#include "ilbm/writer/row_encoder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/scratch_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes repeat(size_t count, uint8_t value) { return Bytes(count, value); }
Bytes ascending(size_t count) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t(i);
    return out;
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Decodes one ByteRun1 stream of exactly `length` bytes from `packed` at *at; false when a
// group would run past that length or the data end early.
bool unpackStream(const Bytes& packed, size_t* at, size_t length, Bytes* out) {
    size_t produced = 0;
    while (produced < length) {
        if (*at >= packed.size()) return false;
        const int control = int8_t(packed[(*at)++]);
        if (control == -128) continue;
        if (control >= 0) {
            const size_t count = size_t(control) + 1;
            if (produced + count > length || *at + count > packed.size()) return false;
            out->insert(out->end(), packed.begin() + long(*at), packed.begin() + long(*at + count));
            *at += count;
            produced += count;
        } else {
            const size_t count = size_t(1 - control);
            if (produced + count > length || *at >= packed.size()) return false;
            out->insert(out->end(), count, packed[(*at)++]);
            produced += count;
        }
    }
    return true;
}

class PackByteRun1 : public KernelGuardedTest {
protected:
    Bytes packRow(const Bytes& scanline) {
        ScratchFile file("pack.bin");
        EXPECT_EQ(packByteRun1Row(file.open(), scanline.data(), uint32_t(scanline.size())),
                  SUCCESS);
        return file.bytes();
    }
};

struct PackCase {
    const char* name;
    Bytes input, packed;
};

TEST_F(PackByteRun1, ProducesTheExactBytesOfEachPackingDecision) {
    const PackCase cases[] = {
        {"final pair is a run after the literal", {1, 2, 3, 3}, {0x01, 1, 2, 0xFF, 3}},
        {"run of three after a literal", {1, 2, 3, 3, 3}, {0x01, 1, 2, 0xFE, 3}},
        {"pair inside a literal stays literal", {1, 2, 2, 3}, {0x03, 1, 2, 2, 3}},
        {"pairs side by side are runs", {1, 1, 2, 2}, {0xFF, 1, 0xFF, 2}},
        {"pairs at both edges of a literal", {1, 1, 2, 3, 3}, {0xFF, 1, 0x00, 2, 0xFF, 3}},
        {"run of three inside a literal", {1, 2, 2, 2, 3}, {0x00, 1, 0xFE, 2, 0x00, 3}},
        {"lone pair", {5, 5}, {0xFF, 5}},
        {"two different bytes", {1, 2}, {0x01, 1, 2}},
        {"run then lone last byte", {1, 1, 2}, {0xFF, 1, 0x00, 2}},
        {"129 equal bytes", repeat(129, 7), {0x81, 7, 0x00, 7}},
        {"130 equal bytes", repeat(130, 7), {0x81, 7, 0xFF, 7}},
        {"200 equal bytes", repeat(200, 9), {0x81, 9, 0xB9, 9}},
        {"128 equal bytes then another", repeat(128, 7) + Bytes{8}, {0x81, 7, 0x00, 8}},
        {"odd byte of 129 joins the literal before",
         Bytes{1, 2} + repeat(129, 7),
         {0x02, 1, 2, 7, 0x81, 7}},
        {"odd byte of 129 joins the literal before, over a pair",
         Bytes{1, 2, 2} + repeat(129, 7),
         {0x03, 1, 2, 2, 7, 0x81, 7}},
        {"odd byte of 129 after a full literal", ascending(128) + repeat(129, 0xC8),
         Bytes{0x7F} + ascending(128) + Bytes{0x81, 0xC8, 0x00, 0xC8}},
        {"129 distinct bytes", ascending(129), Bytes{0x7F} + ascending(128) + Bytes{0x00, 0x80}},
        {"130 distinct bytes", ascending(130),
         Bytes{0x7F} + ascending(128) + Bytes{0x01, 0x80, 0x81}},
        {"pair at the very end after 128", ascending(128) + Bytes{0xC8, 0xC8},
         Bytes{0x7F} + ascending(128) + Bytes{0xFF, 0xC8}},
        {"pair across the reach of a literal", ascending(127) + Bytes{0xC8, 0xC8, 0x90, 0x91},
         Bytes{0x7E} + ascending(127) + Bytes{0xFF, 0xC8, 0x01, 0x90, 0x91}},
        {"single byte", {0x42}, {0x00, 0x42}},
    };
    for (const PackCase& c : cases) EXPECT_EQ(packRow(c.input), c.packed) << c.name;
}

// The fewest bytes any ByteRun1 stream of `input` takes: best[i] is the cost of input[0, i).
size_t shortestPacking(const Bytes& input) {
    std::vector<size_t> best(input.size() + 1, SIZE_MAX);
    best[0] = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        for (size_t k = 1; k <= 128 && i + k <= input.size(); ++k)  // literal of k bytes
            best[i + k] = std::min(best[i + k], best[i] + k + 1);
        for (size_t k = 1; k < 128 && i + k < input.size() && input[i + k] == input[i]; ++k)
            best[i + k + 1] = std::min(best[i + k + 1], best[i] + 2);  // run of k + 1 bytes
    }
    return best.back();
}

// Packs `input` as one stream; it must decode back and be as short as any packing can be.
void expectShortest(const Bytes& input) {
    Bytes out(packBufferSizeFor(uint32_t(input.size())));
    const uint32_t used = packByteRun1(input.data(), uint32_t(input.size()), out.data());
    out.resize(used);
    size_t at = 0;
    Bytes decoded;
    ASSERT_TRUE(unpackStream(out, &at, input.size(), &decoded)) << testing::PrintToString(input);
    EXPECT_EQ(at, out.size());
    EXPECT_EQ(decoded, input);
    EXPECT_EQ(used, shortestPacking(input)) << testing::PrintToString(input);
}

TEST_F(PackByteRun1, EveryShortStreamOfThreeValuesPacksAsShortAsPossible) {
    for (size_t length = 1; length <= 9; ++length) {
        size_t count = 1;
        for (size_t i = 0; i < length; ++i) count *= 3;
        for (size_t code = 0; code < count; ++code) {
            uint8_t digits[9] = {};
            for (size_t i = 0, c = code; i < length; ++i, c /= 3) digits[i] = uint8_t(c % 3);
            expectShortest(Bytes(digits, digits + length));
            if (HasFailure()) return;
        }
    }
}

// Long streams of noise, pairs and runs of every length around the group limit of 128.
TEST_F(PackByteRun1, LongStreamsPackAsShortAsPossible) {
    std::mt19937 random(2024);
    for (int trial = 0; trial < 300; ++trial) {
        Bytes input;
        const size_t length = 1 + random() % 700;
        while (input.size() < length) {
            const uint32_t kind = random() % 8;
            const size_t span = kind == 0 ? 120 + random() % 150 : 1 + random() % 5;
            const uint8_t value = uint8_t(random() % 4);
            for (size_t j = 0; j < span && input.size() < length; ++j)
                input.push_back(kind < 3 ? value : uint8_t(random() % 3));
        }
        expectShortest(input);
        if (HasFailure()) return;
    }
}

TEST_F(PackByteRun1, EmptyScanlineWritesNothingAndLeavesTheFileAlone) {
    ScratchFile file("empty.bin");
    ASSERT_EQ(kernelWrite(file.open(), "abc", 3), 3);
    EXPECT_EQ(packByteRun1Row(file.handle(), nullptr, 0), SUCCESS);
    EXPECT_EQ(file.bytes(), (Bytes{'a', 'b', 'c'}));
}

// Random scanlines made of runs and noise: every plane row decodes back on its own, no group
// crosses into the next plane row, the no-op byte never appears and the output fits 2n + 5.
TEST_F(PackByteRun1, PlaneRowsPackEachOnTheirOwnAndDecodeBack) {
    std::mt19937 random(12345);
    const uint32_t rowLengths[] = {2, 4, 6, 126, 128, 130, 132, 258, 1000};
    for (uint32_t rowLength : rowLengths)
        for (uint32_t rows : {1u, 2u, 3u, 8u, 24u}) {
            Bytes scanline(size_t(rowLength) * rows);
            for (size_t i = 0; i < scanline.size();) {
                const size_t span = 1 + random() % 140;
                const bool run = random() % 2 == 0;
                const uint8_t value = uint8_t(random() % 4);
                for (size_t j = 0; j < span && i < scanline.size(); ++j, ++i)
                    scanline[i] = run ? value : uint8_t(random() % 3);
            }
            ScratchFile file("rows.bin");
            ASSERT_EQ(packByteRun1Rows(file.open(), scanline.data(), rowLength, rows), SUCCESS);
            const Bytes packed = file.bytes();
            EXPECT_LE(packed.size(), packedSizeLimitFor(uint32_t(scanline.size())));
            size_t at = 0;
            Bytes decoded;
            for (uint32_t row = 0; row < rows; ++row)
                ASSERT_TRUE(unpackStream(packed, &at, rowLength, &decoded))
                    << "plane row " << row << " of " << rows << " x " << rowLength;
            EXPECT_EQ(at, packed.size());
            EXPECT_EQ(decoded, scanline);
            for (size_t i = 0; i < packed.size();) {  // walk the controls: none is 0x80
                const int control = int8_t(packed[i]);
                ASSERT_NE(control, -128);
                i += control >= 0 ? size_t(control) + 2 : 2;
            }
        }
}

TEST_F(PackByteRun1, WorstCaseInputFitsThePackBuffer) {
    // Alternating pairs and single bytes cost the most: 3 bytes in, 4 out.
    Bytes scanline;
    for (int i = 0; i < 300; ++i) scanline.insert(scanline.end(), {1, 1, uint8_t(2 + i % 2)});
    Bytes out(packBufferSizeFor(uint32_t(scanline.size())));
    const uint32_t used = packByteRun1(scanline.data(), uint32_t(scanline.size()), out.data());
    EXPECT_LE(used, packedSizeLimitFor(uint32_t(scanline.size())));
    size_t at = 0;
    Bytes decoded;
    ASSERT_TRUE(
        unpackStream(Bytes(out.begin(), out.begin() + used), &at, scanline.size(), &decoded));
    EXPECT_EQ(decoded, scanline);
}

// Bit by bit, as the format describes the conversion.
void referencePlanes(int32_t bits, int32_t planeRowLength, const Bytes& source, Bytes* planar) {
    const int64_t sourceBits = int64_t(source.size()) * 8;
    for (int64_t j = 0; j < int64_t(planeRowLength) * 8; ++j)
        for (int32_t i = 0; i < bits; ++i) {
            const int64_t at = j * bits + i;
            if (at >= sourceBits) return;
            if ((source[size_t(at / 8)] >> (7 - at % 8)) & 1)
                (*planar)[size_t((bits - 1 - i) * planeRowLength + j / 8)] |=
                    uint8_t(0x80 >> (j % 8));
        }
}

TEST(ChunkyToPlanar, MatchesTheBitByBitConversionForEveryDepthAndWidth) {
    std::mt19937 random(777);
    for (int32_t bits : {1, 2, 3, 4, 5, 6, 7, 8, 24})
        for (int32_t width = 1; width <= 80; ++width) {
            CodecState state{};
            state.bitsPerPixel = bits;
            state.width = width;
            state.planeRowLength = planeRowLengthFor(width);
            Bytes source(size_t(packedRowLengthFor(width, bits)));
            for (uint8_t& b : source) b = uint8_t(random());
            Bytes planar(size_t(state.planeRowLength * bits), 0), expected = planar;
            std::vector<uint8_t*> planes;
            for (int32_t p = 0; p < bits; ++p)
                planes.push_back(planar.data() + p * state.planeRowLength);
            chunkyToPlanar(&state, source.data(), int32_t(source.size()), planes.data());
            referencePlanes(bits, state.planeRowLength, source, &expected);
            ASSERT_EQ(planar, expected) << bits << " bits, width " << width;
        }
}

TEST(ChunkyToPlanar, PixelCutShortByTheSourceKeepsItsLowPlanesClear) {
    // 3 bits per pixel, one source byte: pixels 0 and 1 whole, pixel 2 gets two bits (planes
    // 2 and 1) and the stream ends there.
    CodecState state{};
    state.bitsPerPixel = 3;
    state.planeRowLength = 2;
    const uint8_t source[] = {0xFF};
    uint8_t planar[6] = {};
    uint8_t* planes[] = {planar, planar + 2, planar + 4};
    chunkyToPlanar(&state, source, 1, planes);
    EXPECT_EQ(Bytes(planar, planar + 6), (Bytes{0xC0, 0, 0xE0, 0, 0xE0, 0}));
    chunkyToPlanar(&state, source, 0, planes);  // nothing to read: nothing changes
    EXPECT_EQ(Bytes(planar, planar + 6), (Bytes{0xC0, 0, 0xE0, 0, 0xE0, 0}));
}

class WriteRow : public KernelGuardedTest {
protected:
    // Sends CMD_WRITE_ROW for one row and returns the bytes written.
    Bytes written(int32_t bits, int32_t width, const Bytes& row, Result* result = nullptr) {
        CodecState state{};
        state.bitsPerPixel = bits;
        state.width = width;
        state.planeRowLength = planeRowLengthFor(width);
        state.encodedRowLength = state.planeRowLength * bits;
        state.packedRowLength = packedRowLengthFor(width, bits);
        Bytes hostRow = row;
        hostRow.resize(size_t(state.packedRowLength));
        Bytes planar(size_t(state.encodedRowLength) + 1, 0xEE);  // stale bytes of a previous row
        BufferPair buffers{hostRow.data(), planar.data()};
        RowParams params{&state, &buffers, 1};
        ScratchFile file("row.bin");
        const Result got = ilbmSaveProc(CMD_WRITE_ROW, file.open(), &params);
        if (result != nullptr) {
            *result = got;
        } else {
            EXPECT_EQ(got, SUCCESS);
        }
        return file.bytes();
    }
};

struct RowCase {
    const char* name;
    int32_t bits, width;
    Bytes row, packed;
};

Bytes times(int count, const Bytes& part) {
    Bytes out;
    for (int i = 0; i < count; ++i) out = out + part;
    return out;
}

TEST_F(WriteRow, PacksEveryPlaneRowOnItsOwnInOneWrite) {
    const RowCase cases[] = {
        {"1 bit, width 16", 1, 16, {0xA5, 0x0F, 0, 0}, {0x01, 0xA5, 0x0F}},
        {"2 bits, values 3 2 1 0", 2, 4, {0xE4, 0, 0, 0}, {0x01, 0xA0, 0x00, 0x01, 0xC0, 0x00}},
        {"24 bits, width 1",
         24,
         1,
         {0x80, 0x00, 0x01, 0x00},
         Bytes{0x01, 0x80, 0x00} + times(22, {0xFF, 0x00}) + Bytes{0x01, 0x80, 0x00}},
        {"8 bits, values 5 5 5",
         8,
         3,
         {5, 5, 5, 0},
         Bytes{0x01, 0xE0, 0x00, 0xFF, 0x00, 0x01, 0xE0, 0x00} + times(5, {0xFF, 0x00})},
        {"4 bits, width 17 crosses a word",
         4,
         17,
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xF0, 0, 0, 0},
         // pixels 1 to 15, 0, 15: the seventeenth pixel opens the second word of each plane row
         {0xFF, 0xAA, 0x01, 0x80, 0x00, 0xFF, 0x66, 0x01, 0x80, 0x00,
          0xFF, 0x1E, 0x01, 0x80, 0x00, 0x03, 0x01, 0xFE, 0x80, 0x00}},
        {"width 0 writes nothing", 8, 0, {}, {}},
    };
    for (const RowCase& c : cases) EXPECT_EQ(written(c.bits, c.width, c.row), c.packed) << c.name;
}

TEST_F(WriteRow, FailuresWriteNothingOrReportTheShortWrite) {
    const Bytes row = {0xE4, 0, 0, 0};
    struct {
        const char* name;
        KernelOp op;
        int64_t nth;
        KernelFault kind;
        Result expected;
        bool nothingWritten;
    } cases[] = {
        {"plane table", KERNEL_OP_ALLOC, 1, KERNEL_FAULT_FAIL, ERR_BUFFER_MEMORY, true},
        {"pack buffer", KERNEL_OP_ALLOC, 2, KERNEL_FAULT_FAIL, ERR_BUFFER_MEMORY, true},
        {"failed write", KERNEL_OP_WRITE, 1, KERNEL_FAULT_FAIL, ERR_WRITE, true},
        {"short write", KERNEL_OP_WRITE, 1, KERNEL_FAULT_SHORT, ERR_WRITE, false},
    };
    for (const auto& c : cases) {
        kernelFaultReset();
        kernelFaultArm(c.op, c.nth, c.kind);
        Result result = SUCCESS;
        const Bytes bytes = written(2, 4, row, &result);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_TRUE(kernelFaultFired()) << c.name;
        if (c.nothingWritten) {
            EXPECT_TRUE(bytes.empty()) << c.name;
        }
    }
}

}  // namespace
