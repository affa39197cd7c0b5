#include "gdkpixbuf/page_decoder.h"

#include <algorithm>
#include <cstring>

#include "abi/row_geometry.h"
#include "iff/byte_order.h"
#include "ilbm/reader/read_workspace.h"

namespace {

// Masking 2: one palette index stands for "no pixel here".
constexpr uint8_t MASKING_BY_TRANSPARENT_INDEX = 2;

}  // namespace

PageDecoder::PageDecoder(const ByteSpool* spool, uint32_t page) : page_(page) {
    file_.spool = spool;
}

PageDecoder::~PageDecoder() { release(); }

void PageDecoder::release() {
    if (state_.workspace != nullptr) {
        // The end command releases the row tables and what the palette command left for the
        // rows; on a workspace that began zeroed it is safe whatever step was reached.
        RowParams rows{&state_, &buffers_, 0};
        (void)ilbmLoadProc(CMD_END_READ_ROWS, handle_, &rows);
        (void)ilbmLoadProc(CMD_CLOSE, handle_, &state_);
        kernelFree(state_.workspace);
    }
    if (paletteHandle_ != 0) kernelReleasePalette(paletteHandle_);
    if (rawRow_ != nullptr) kernelFree(rawRow_);
    if (strip_ != nullptr) kernelFree(strip_);
    if (handle_ >= 0) kernelClose(handle_);
    state_ = CodecState{};
    paletteHandle_ = 0;
    paletteSize_ = 0;
    strip_ = rawRow_ = nullptr;
    buffers_ = BufferPair{};
    handle_ = -1;
    started_ = false;
}

DecodeStep PageDecoder::fail(Result result) {
    if (file_.starved) {
        // Not the stream's fault: too few bytes yet. Everything goes, to be done again.
        const int64_t need = file_.need;
        release();
        file_.need = need;
        return DecodeStep::NeedBytes;
    }
    failure_ = result;
    return DecodeStep::Failed;
}

DecodeStep PageDecoder::start() {
    if (started_) return DecodeStep::Done;
    if (file_.need > file_.spool->length() && !file_.spool->complete())
        return DecodeStep::NeedBytes;
    release();
    rewindSpoolFile(&file_, 0);
    handle_ = openSpoolFile(&file_);
    if (handle_ < 0) return fail(ERR_NO_MEMORY);

    if (ilbmLoadProc(CMD_GET_LOAD_WORKSPACE, 0, &state_.workspaceSize) != SUCCESS ||
        state_.workspaceSize <= 0)
        return fail(ERR_NO_MEMORY);
    state_.workspace = kernelAlloc(uint32_t(state_.workspaceSize));
    if (state_.workspace == nullptr) return fail(ERR_NO_MEMORY);
    std::memset(state_.workspace, 0, size_t(state_.workspaceSize));
    (void)ilbmLoadProc(CMD_INIT, 0, &state_);

    state_.pageNumber = page_;
    Result result = ilbmLoadProc(CMD_READ_HEADER, handle_, &state_);
    if (result != SUCCESS) return fail(result);
    if (state_.rowsPerStrip < 1) state_.rowsPerStrip = 1;
    state_.packedRowLength = packedRowLengthFor(state_.width, state_.bitsPerPixel);
    state_.imageSize = imageSizeFor(state_.packedRowLength, state_.height);

    PaletteParams palette{&state_, 0};
    result = ilbmLoadProc(CMD_GET_PALETTE, handle_, &palette);
    paletteHandle_ = KernelPalette(palette.slot);
    if (result != SUCCESS) return fail(result);
    if (paletteHandle_ != 0) {
        paletteSize_ = std::min<int32_t>(kernelPaletteSize(paletteHandle_), 256);
        if (paletteSize_ > 0)
            paletteSize_ = std::max(
                0, kernelGetPaletteEntries(paletteHandle_, 0, paletteSize_, paletteEntries_));
    }

    const uint64_t stripBytes =
        uint64_t(uint32_t(state_.packedRowLength)) * uint64_t(uint32_t(state_.rowsPerStrip));
    if (stripBytes > UINT32_MAX || state_.encodedRowLength < 0) return fail(ERR_TOO_LARGE);
    strip_ = static_cast<uint8_t*>(kernelAlloc(uint32_t(stripBytes)));
    rawRow_ = static_cast<uint8_t*>(kernelAlloc(uint32_t(state_.encodedRowLength)));
    if (strip_ == nullptr || rawRow_ == nullptr) return fail(ERR_NO_MEMORY);
    // Rows that fill fewer bytes than the strip holds never show what was there before.
    std::memset(strip_, 0, size_t(stripBytes));
    buffers_ = BufferPair{strip_, rawRow_};
    RowParams rows{&state_, &buffers_, 0};
    result = ilbmLoadProc(CMD_BEGIN_READ_ROWS, handle_, &rows);
    if (result != SUCCESS) return fail(result);
    if (kernelSeek(handle_, state_.bodyPosition, KERNEL_SEEK_SET) != state_.bodyPosition)
        return fail(ERR_BAD_FORMAT);
    nextRow_ = 0;
    firstNeeded_ = state_.bodyPosition;
    started_ = true;
    return DecodeStep::Done;
}

DecodeStep PageDecoder::readRows() {
    if (!started_ || finished()) return fail(ERR_BAD_FORMAT);
    if (file_.need > file_.spool->length() && !file_.spool->complete())
        return DecodeStep::NeedBytes;
    const int64_t scanlineStart = file_.position;
    file_.lowestRead = INT64_MAX;
    RowParams rows{&state_, &buffers_, nextRow_ + state_.rowsPerStrip};
    const Result result = ilbmLoadProc(CMD_READ_ROW, handle_, &rows);
    if (result != SUCCESS) {
        if (!file_.starved) return fail(result);
        // The tables stay; the strip is read again from its first byte.
        const int64_t need = file_.need;
        rewindSpoolFile(&file_, scanlineStart);
        file_.need = need;
        return DecodeStep::NeedBytes;
    }
    file_.need = 0;
    firstNeeded_ = std::min(file_.lowestRead, file_.position);
    firstRow_ = nextRow_;
    rowCount_ = std::min(state_.height - nextRow_, state_.rowsPerStrip);
    nextRow_ += rowCount_;
    return DecodeStep::Done;
}

PageMasking PageDecoder::masking() const {
    PageMasking masking;
    if (state_.workspace == nullptr) return masking;
    const uint8_t* bmhd = readWorkspace(&state_)->bitmapHeader;
    const int32_t planes = bmhd[BMHD_PLANES];
    switch (bmhd[BMHD_MASKING]) {
        case MASKING_HAS_MASK:
            // Only where the scanline is plane rows followed by the mask row.
            masking.maskPlane =
                int64_t(state_.encodedRowLength) == int64_t(planes + 1) * state_.planeRowLength;
            masking.maskRowOffset = planes * state_.planeRowLength;
            break;
        case MASKING_BY_TRANSPARENT_INDEX:
            masking.transparentColour = state_.bitsPerPixel >= 1 && state_.bitsPerPixel <= 8;
            masking.transparentIndex = readBE16(bmhd + BMHD_TRANSPARENT);
            break;
        default:
            break;
    }
    return masking;
}
