// The header command below fltInfo: the geometry and positions it leaves for the later reader
// commands, the item header reader, and page 0 of a multi-page file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/codec_state.h"
#include "ilbm/reader/header_reader.h"
#include "ilbm/reader/read_workspace.h"
#include "kernel/kernel_api.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

using iff::Bytes;
using iff::operator+;

// A file opened through the kernel for one test, closed and removed at the end.
class OpenFile {
public:
    explicit OpenFile(const Bytes& bytes) : path_(testfiles::tempPath("header.iff")) {
        testfiles::writeFile(path_, bytes);
        handle_ = kernelOpen(path_.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    }
    ~OpenFile() {
        if (handle_ >= 0) kernelClose(handle_);
        testfiles::removeFile(path_);
    }
    int32_t handle() const { return handle_; }

private:
    std::string path_;
    int32_t handle_ = -1;
};

iff::BitmapHeader header(uint16_t width, uint8_t planes, uint8_t masking = 0) {
    iff::BitmapHeader h;
    h.width = width;
    h.height = 3;
    h.planes = planes;
    h.masking = masking;
    h.compression = 1;  // ByteRun1: a few bytes of image data are enough for any test page
    return h;
}

class HeaderReaderTest : public KernelGuardedTest {
protected:
    Result read(const Bytes& bytes, uint32_t page = 1) {
        OpenFile file(bytes);
        std::memset(&ws, 0xCD, sizeof ws);
        state = CodecState{};
        state.workspace = &ws;
        state.pageNumber = page;
        state.pageCount = 1;
        return readHeader(file.handle(), &state);
    }
    ReadWorkspace ws{};
    CodecState state{};
};

TEST_F(HeaderReaderTest, WorkspaceHoldsTheReadWorkspace) {
    int32_t size = 0;
    ASSERT_EQ(ilbmLoadProc(CMD_GET_LOAD_WORKSPACE, 0, &size), SUCCESS);
    EXPECT_GE(size, int32_t(sizeof(ReadWorkspace)));
    EXPECT_GE(size, 64);
}

TEST_F(HeaderReaderTest, RowGeometryFollowsWidthPlanesAndMask) {
    struct Case {
        uint16_t width;
        uint8_t planes, masking;
        int32_t planeRowLength, encodedRowLength;
    };
    const Case cases[] = {
        {0, 4, 0, 0, 0},   {1, 4, 0, 2, 8},   {16, 4, 0, 2, 8},  {17, 4, 0, 4, 16},
        {17, 4, 1, 4, 20}, {17, 4, 2, 4, 16}, {17, 4, 3, 4, 16}, {33, 24, 1, 6, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " masking " << int(c.masking));
        ASSERT_EQ(read(iff::ilbmPage(header(c.width, c.planes, c.masking), Bytes(8))), SUCCESS);
        EXPECT_EQ(state.planeRowLength, c.planeRowLength);
        EXPECT_EQ(state.encodedRowLength, c.encodedRowLength);
        EXPECT_EQ(state.rowsPerStrip, 1);
    }
}

TEST_F(HeaderReaderTest, RecordsWhereTheColourMapAndImageDataAre) {
    // Two colour maps: the last one before the image data counts; its size is as stored.
    const Bytes contents = iff::bmhdChunk(header(8, 4)) + iff::chunk("CMAP", Bytes(6)) +
                           iff::chunk("ANNO", Bytes(3)) + iff::chunk("cmap", Bytes(15, 7)) +
                           iff::chunk("BODY", Bytes(4)) + iff::chunk("CMAP", Bytes(30));
    const Bytes file = iff::group("FORM", "ILBM", contents);
    ASSERT_EQ(read(file), SUCCESS);
    const int32_t secondMap = 12 + 28 + 14 + 12 + 8;
    EXPECT_EQ(ws.colorMapPos, secondMap);
    EXPECT_EQ(ws.colorMapSize, 15);
    EXPECT_EQ(ws.bodyPos, secondMap + 16 + 8);
    EXPECT_EQ(state.bodyPosition, ws.bodyPos);
    EXPECT_EQ(ws.hamFlag, 0);
    EXPECT_EQ(0, std::memcmp(ws.bitmapHeader, iff::bmhd(header(8, 4)).data(), 20));
    EXPECT_EQ(ws.planeTable, nullptr);
    EXPECT_EQ(ws.baseColorTable, nullptr);
}

TEST_F(HeaderReaderTest, LongerBitmapHeaderAndDisplayModeChunksAreSteppedOverBySize) {
    // A bitmap header chunk of 24 bytes and a mode chunk of 8: their known fields are read and
    // the next chunk header follows their stored size.
    const Bytes contents = iff::chunk("BMHD", iff::bmhd(header(8, 6)) + Bytes(4, 0xEE)) +
                           iff::chunk("CAMG", iff::be32(0x800) + Bytes(4, 0xEE)) +
                           iff::chunk("BODY", Bytes(2));
    ASSERT_EQ(read(iff::group("FORM", "ILBM", contents)), SUCCESS);
    EXPECT_EQ(ws.hamFlag, 1);
    EXPECT_EQ(state.bitsPerPixel, 24);
    EXPECT_EQ(state.colorKind, COLOR_KIND_TRUECOLOR);
    EXPECT_EQ(state.bodyPosition, 12 + 32 + 16 + 8);
}

TEST_F(HeaderReaderTest, PageZeroCountsPagesWithoutParsingAny) {
    const Bytes page = iff::ilbmPage(header(8, 1), Bytes(2));
    ASSERT_EQ(read(iff::catFile({page, page, page}), 0), SUCCESS);
    EXPECT_EQ(state.pageCount, 3);
    EXPECT_EQ(state.pageNumber, 0u);
    EXPECT_EQ(state.format, FORMAT_ILBM_CAT);
    EXPECT_EQ(state.width, 0);
}

TEST_F(HeaderReaderTest, FailedParseLeavesTheGeometryUntouched) {
    const Bytes file = iff::ilbmPage(header(8, 17), Bytes(2));
    OpenFile open(file);
    state.workspace = &ws;
    state.width = 77;
    state.bitsPerPixel = 5;
    ASSERT_EQ(readHeader(open.handle(), &state), planeCountRefusal(17));
    EXPECT_EQ(state.width, 77);
    EXPECT_EQ(state.bitsPerPixel, 5);
    EXPECT_EQ(state.format, FORMAT_ILBM);
    EXPECT_EQ(state.pageCount, 1);
}

TEST_F(HeaderReaderTest, GroupHeaderKinds) {
    struct Case {
        const char* name;
        Bytes item;
        Result kind;
        int32_t remaining;
    };
    const Case cases[] = {
        {"page", iff::group("FORM", "ILBM", Bytes(6)), GROUP_ILBM_PAGE, 6},
        {"odd page size rounded", iff::rawChunk("FORM", 7, iff::id("ILBM")), GROUP_ILBM_PAGE, 4},
        {"other form", iff::group("FORM", "PBM ", Bytes(2)), GROUP_OTHER_FORM, 2},
        {"plain chunk", iff::rawChunk("ANNO", 9, Bytes(4)), GROUP_NOT_FORM, 6},
        {"size of the type only", iff::rawChunk("ANNO", 4, Bytes(4)), GROUP_NOT_FORM, 0},
        {"end of file", {}, GROUP_END_OF_FILE, -1},
        {"partial header", Bytes(11), ERR_TRUNCATED, -1},
        {"size 3, rounded to 4", iff::rawChunk("ANNO", 3, Bytes(4)), GROUP_NOT_FORM, 0},
        {"size below 4", iff::rawChunk("ANNO", 2, Bytes(4)), ERR_DAMAGED, -1},
        {"size beyond the file range", iff::rawChunk("FORM", 0x80000004u, iff::id("ILBM")),
         ERR_DAMAGED, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFile file(c.item);
        int32_t remaining = -1;
        EXPECT_EQ(readGroupHeader(file.handle(), &remaining), c.kind);
        EXPECT_EQ(remaining, c.remaining);
    }
}

}  // namespace
