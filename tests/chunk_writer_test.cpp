// The chunk writer: the bytes of the headers, colour map and image data chunk of a page, and
// the sizes patched in at the end.
#include <gtest/gtest.h>

#include "abi/row_geometry.h"
#include "ilbm/writer/chunk_writer.h"
#include "ilbm/writer/write_workspace.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/scratch_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes slice(const Bytes& bytes, size_t at, size_t count) {
    return Bytes(bytes.begin() + long(at), bytes.begin() + long(at + count));
}
uint32_t be32At(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Drives the writer's commands the way the save driver does, over a file that may already
// hold `prefix`, with `bodyBytes` standing in for the packed rows.
class PageWriter : public KernelGuardedTest {
protected:
    struct Page {
        Bytes file;
        CodecState state{};
        WriteWorkspace workspace{};
    };

    Page write(int32_t width, int32_t height, int32_t requestBits, const Bytes& bodyBytes,
               const Bytes& prefix = {}, int32_t bitmapBits = -1, const Bytes& palette = {}) {
        Page page;
        KernelBitmap bitmap{};
        bitmap.width = width;
        bitmap.height = height;
        bitmap.bitsPerPixel = bitmapBits < 0 ? requestBits : bitmapBits;
        FltSaveRequest request{};
        request.bitmap = &bitmap;
        request.bitsPerPixel = requestBits;
        request.format = FORMAT_ILBM;
        request.flags = 0x20;
        CodecState& state = page.state;
        EXPECT_EQ(ilbmSaveProc(CMD_GET_SAVE_WORKSPACE, 0, &state.workspaceSize), SUCCESS);
        EXPECT_EQ(state.workspaceSize, 12);
        state.workspace = &page.workspace;
        PrepareParams prepare{&state, &request};
        EXPECT_EQ(ilbmSaveProc(CMD_PREPARE_SAVE, 0, &prepare), SUCCESS);

        Bytes block(8 + 4 * 256, 0);
        for (size_t i = 0; i < palette.size(); ++i) block[8 + i] = palette[i];
        ScratchFile file("page.bin");
        const KernelFile handle = file.open();
        if (!prefix.empty()) {
            EXPECT_EQ(kernelWrite(handle, prefix.data(), int32_t(prefix.size())),
                      int32_t(prefix.size()));
        }
        PaletteParams paletteParams{&state, reinterpret_cast<uintptr_t>(block.data())};
        BufferPair buffers{nullptr, nullptr};
        RowParams rows{&state, &buffers, 0};
        EXPECT_EQ(ilbmSaveProc(CMD_WRITE_HEADER, handle, &state), SUCCESS);
        EXPECT_EQ(ilbmSaveProc(CMD_WRITE_PALETTE, handle, &paletteParams), SUCCESS);
        EXPECT_EQ(ilbmSaveProc(CMD_BEGIN_WRITE_ROWS, handle, &rows), SUCCESS);
        if (!bodyBytes.empty()) {
            EXPECT_EQ(kernelWrite(handle, bodyBytes.data(), int32_t(bodyBytes.size())),
                      int32_t(bodyBytes.size()));
        }
        EXPECT_EQ(ilbmSaveProc(CMD_END_WRITE_ROWS, handle, &rows), SUCCESS);
        EXPECT_EQ(kernelSeek(handle, 0, KERNEL_SEEK_CUR), page.workspace.formStart + 8);
        page.file = file.bytes();
        return page;
    }
};

TEST_F(PageWriter, LaysOutFormBitmapHeaderColourMapAndBody) {
    const Page page = write(320, 200, 4, Bytes(10, 0x11));
    const Bytes expected = iff::cat({
        iff::id("FORM"),
        iff::be32(4 + 28 + 12 + 8 + 48 + 8 + 10),
        iff::id("ILBM"),
        iff::id("BMHD"),
        iff::be32(20),
        {0x01, 0x40, 0x00, 0xC8, 0,    0,    0,    0,    0x04, 0x00,
         0x01, 0x80, 0,    0,    0x01, 0x01, 0x01, 0x40, 0x00, 0xC8},
        iff::id("CAMG"),
        iff::be32(4),
        iff::be32(0),
        iff::id("CMAP"),
        iff::be32(48),
        Bytes(48, 0),
        iff::id("BODY"),
        iff::be32(10),
        Bytes(10, 0x11),
    });
    EXPECT_EQ(page.file, expected);
    EXPECT_EQ(be32At(page.file, 4), 108u + 10u);
}

TEST_F(PageWriter, PixelsAreSquareWhateverTheImageShape) {
    for (const auto& size :
         {std::pair<int32_t, int32_t>{320, 200}, {20000, 10}, {1000, 999}, {300, 0}, {0, 7}}) {
        const Page page = write(size.first, size.second, 1, {});
        EXPECT_EQ(page.file[12 + 8 + 14], 1) << size.first << " x " << size.second;
        EXPECT_EQ(page.file[12 + 8 + 15], 1) << size.first << " x " << size.second;
    }
}

TEST_F(PageWriter, ColourMapFlagOnlyOnPagesWithAColourMap) {
    EXPECT_EQ(write(16, 1, 8, {0x00, 0x00}).file[12 + 8 + 11], 0x80);
    EXPECT_EQ(write(16, 1, 24, {0x00, 0x00}).file[12 + 8 + 11], 0x00);
}

TEST_F(PageWriter, RefusesWhatTheReaderWouldRefuse) {
    for (const auto& size : {std::pair<int32_t, int32_t>{64001, 1}, {1, 64001}, {65535, 65535}}) {
        KernelBitmap bitmap{};
        bitmap.width = size.first;
        bitmap.height = size.second;
        bitmap.bitsPerPixel = 1;
        FltSaveRequest request{};
        request.bitmap = &bitmap;
        request.bitsPerPixel = 1;
        CodecState state{};
        PrepareParams prepare{&state, &request};
        EXPECT_EQ(prepareSave(&prepare), ERR_TOO_LARGE) << size.first << " x " << size.second;
    }
}

TEST_F(PageWriter, ColourMapHasTwoToTheBitsEntriesRedGreenBlue) {
    for (int32_t bits = 1; bits <= 8; ++bits) {
        const Page page = write(16, 1, bits, {0x00, 0x00}, {}, -1, {0x10, 0x20, 0x30, 0xFF});
        const size_t size = 3u << bits;
        ASSERT_EQ(slice(page.file, 52, 4), iff::id("CMAP")) << bits;
        EXPECT_EQ(be32At(page.file, 56), size) << bits;
        EXPECT_EQ(slice(page.file, 60, 3), (Bytes{0x30, 0x20, 0x10})) << bits;
        EXPECT_EQ(slice(page.file, 60 + size, 4), iff::id("BODY")) << bits;
        EXPECT_EQ(be32At(page.file, 4), 4 + 28 + 12 + 8 + size + 8 + 2) << bits;
    }
}

TEST_F(PageWriter, TrueColourPageHasNoColourMapAndCarriesTheFlag) {
    const Page page = write(2, 2, 24, Bytes(4, 0));
    EXPECT_EQ(page.file[12 + 8 + 8], 24);
    EXPECT_EQ(slice(page.file, 52, 4), iff::id("BODY"));
    EXPECT_EQ(be32At(page.file, 4), 52u + 4u);
    EXPECT_EQ(page.state.saveFlags, 0x20u | SAVE_FLAG_24BIT);
    EXPECT_EQ(page.state.colorKind, COLOR_KIND_TRUECOLOR);
    EXPECT_EQ(page.state.encodedRowLength, 2 * 24);
}

TEST_F(PageWriter, TrueColourBitmapWrittenWithEightPlanesGetsAFullColourMap) {
    const Page page = write(5, 1, 8, {0x00, 0x00}, {}, 24);
    EXPECT_EQ(page.state.colorKind, COLOR_KIND_TRUECOLOR);
    EXPECT_EQ(page.state.saveFlags, 0x20u);
    EXPECT_EQ(page.state.bitsPerPixel, 8);
    EXPECT_EQ(page.state.planeRowLength, 2);
    EXPECT_EQ(be32At(page.file, 56), 768u);
}

TEST_F(PageWriter, OddBodyIsFollowedByAPadByteItsSizeDoesNotCount) {
    const Page page = write(16, 1, 1, Bytes(37, 0x55));
    const size_t body = 12 + 28 + 12 + 14 + 8;  // where the image data begin
    EXPECT_EQ(be32At(page.file, body - 4), 37u);
    EXPECT_EQ(page.file.size(), body + 38);
    EXPECT_EQ(page.file.back(), 0);
    EXPECT_EQ(be32At(page.file, 4), page.file.size() - 8);
}

TEST_F(PageWriter, EmptyBodyOfAPageWithoutRows) {
    const Page page = write(20, 0, 2, {});
    EXPECT_EQ(slice(page.file, page.file.size() - 8, 8), iff::cat({iff::id("BODY"), iff::be32(0)}));
    EXPECT_EQ(be32At(page.file, 4), page.file.size() - 8);
}

TEST_F(PageWriter, PageAfterOtherBytesPatchesItsOwnSizes) {
    const Bytes prefix(4000, 0xAB);
    const Page page = write(16, 1, 1, Bytes(6, 0x01), prefix);
    EXPECT_EQ(page.workspace.formStart, 4000);
    EXPECT_EQ(page.workspace.bodyStart, 4000 + 12 + 28 + 12 + 14 + 8);
    EXPECT_EQ(slice(page.file, 0, 4000), prefix);
    EXPECT_EQ(be32At(page.file, 4004), page.file.size() - 4008);
    EXPECT_EQ(be32At(page.file, size_t(page.workspace.bodyStart) - 4), 6u);
}

// Every write and seek of the commands is checked: failing any one of them fails its command.
TEST_F(PageWriter, EveryFailedWriteOrSeekIsReported) {
    const struct {
        KernelOp op;
        KernelFault kind;
        Result expected;
    } faults[] = {
        {KERNEL_OP_WRITE, KERNEL_FAULT_FAIL, ERR_WRITE},
        {KERNEL_OP_WRITE, KERNEL_FAULT_SHORT, ERR_WRITE},
        {KERNEL_OP_SEEK, KERNEL_FAULT_FAIL, ERR_SEEK},
    };
    for (const auto& fault : faults)
        for (int64_t nth = 1;; ++nth) {
            KernelBitmap bitmap{};
            bitmap.width = 3;
            bitmap.height = 1;
            bitmap.bitsPerPixel = 2;
            FltSaveRequest request{};
            request.bitmap = &bitmap;
            request.bitsPerPixel = 2;
            CodecState state{};
            WriteWorkspace workspace{};
            state.workspace = &workspace;
            PrepareParams prepare{&state, &request};
            ASSERT_EQ(prepareSave(&prepare), SUCCESS);
            Bytes block(8 + 16, 0);
            PaletteParams palette{&state, reinterpret_cast<uintptr_t>(block.data())};
            BufferPair buffers{nullptr, nullptr};
            RowParams rows{&state, &buffers, 0};
            ScratchFile file("faults.bin");
            file.open();
            kernelFaultReset();
            kernelFaultArm(fault.op, nth, fault.kind);
            Result result = writeHeader(file.handle(), &state);
            if (result == SUCCESS) result = writePalette(file.handle(), &palette);
            if (result == SUCCESS) result = beginWriteRows(file.handle(), &rows);
            if (result == SUCCESS) result = endWriteRows(file.handle(), &rows);
            const bool fired = kernelFaultFired() != 0;
            kernelFaultReset();
            if (!fired) {  // past the last call: the page was written whole
                EXPECT_EQ(result, SUCCESS);
                EXPECT_GT(nth, 3);
                break;
            }
            EXPECT_EQ(result, fault.expected) << "call " << nth << " of op " << fault.op;
        }
}

}  // namespace
