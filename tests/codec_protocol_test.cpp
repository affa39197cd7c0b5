// The command protocol: what each side answers itself and what falls to the default handler.
#include <gtest/gtest.h>

#include "codec/codec_state.h"
#include "iff/byte_order.h"

namespace {

TEST(DefaultCodecProc, AnswersEveryCommandAsTheProtocolSays) {
    struct Case {
        int32_t command;
        Result expected;
    };
    const Case cases[] = {{CMD_READ_HEADER, ERR_BAD_FORMAT},
                          {CMD_PREPARE_SAVE, ERR_BAD_FORMAT},
                          {CMD_WRITE_HEADER, ERR_BAD_FORMAT},
                          {CMD_READ_ROW, ERR_BAD_FORMAT},
                          {CMD_WRITE_ROW, ERR_BAD_FORMAT},
                          {CMD_WRITE_PALETTE, SUCCESS},
                          {CMD_CLOSE, SUCCESS},
                          {12, SUCCESS},
                          {CMD_INIT, SUCCESS},
                          {14, SUCCESS},
                          {CMD_BEGIN_READ_ROWS, SUCCESS},
                          {CMD_END_WRITE_ROWS, SUCCESS}};
    CodecState state{};
    for (const Case& c : cases)
        EXPECT_EQ(defaultCodecProc(c.command, 0, &state), c.expected) << "command " << c.command;
}

TEST(DefaultCodecProc, PaletteCommandGivesNoPaletteOnlyAboveEightBits) {
    CodecState state{};
    PaletteParams params{&state, 77};
    state.bitsPerPixel = 24;
    EXPECT_EQ(defaultCodecProc(CMD_GET_PALETTE, 0, &params), SUCCESS);
    EXPECT_EQ(params.slot, 0u);
    state.bitsPerPixel = 8;
    params.slot = 77;
    EXPECT_EQ(defaultCodecProc(CMD_GET_PALETTE, 0, &params), ERR_BAD_FORMAT);
    EXPECT_EQ(params.slot, 77u);
}

TEST(CommandProcedures, EachSideDefersWhatItDoesNotImplement) {
    CodecState state{};
    int32_t value = 123;
    EXPECT_EQ(ilbmSaveProc(CMD_READ_HEADER, 0, &state), ERR_BAD_FORMAT);
    EXPECT_EQ(ilbmSaveProc(CMD_GET_LOAD_WORKSPACE, 0, &value), SUCCESS);
    EXPECT_EQ(value, 123);
    EXPECT_EQ(ilbmLoadProc(CMD_GET_SAVE_WORKSPACE, 0, &value), SUCCESS);
    EXPECT_EQ(value, 123);
    EXPECT_EQ(ilbmLoadProc(CMD_GET_LOAD_WORKSPACE, 0, &value), SUCCESS);
    EXPECT_GE(value, 64);
    EXPECT_EQ(ilbmSaveProc(CMD_GET_SAVE_WORKSPACE, 0, &value), SUCCESS);
    EXPECT_EQ(value, 12);
    for (CodecProc proc : {ilbmLoadProc, ilbmSaveProc}) {
        value = 0;
        EXPECT_EQ(proc(CMD_QUERY_FLAG, 0, &value), SUCCESS);
        EXPECT_EQ(value, 1);
    }
    RowParams rows{&state, nullptr, 0};
    EXPECT_EQ(ilbmLoadProc(CMD_BEGIN_WRITE_ROWS, 0, &rows), SUCCESS);
}

TEST(SwapLongs, ReversesWholeGroupsOnly) {
    uint8_t header[12] = {'F', 'O', 'R', 'M', 0, 0, 0, 0x2A, 'I', 'L', 'B', 'M'};
    swapLongs(header, 12);
    EXPECT_EQ(hostWord(header, 0), 0x464F524Du);
    EXPECT_EQ(hostWord(header, 4), 42u);
    EXPECT_EQ(hostWord(header, 8), 0x494C424Du);
    swapLongs(header, 12);
    EXPECT_EQ(header[0], 'F');
    EXPECT_EQ(header[7], 0x2A);

    uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    swapLongs(ten, 10);
    const uint8_t expected[10] = {3, 2, 1, 0, 7, 6, 5, 4, 8, 9};
    EXPECT_EQ(0, memcmp(ten, expected, 10));
    uint8_t three[3] = {1, 2, 3};
    swapLongs(three, 3);
    EXPECT_EQ(three[0], 1);
    EXPECT_EQ(three[2], 3);
}

}  // namespace
