#include "host/mask_plane_reader.h"

#include <cstring>

#include "abi/row_geometry.h"
#include "ilbm/reader/row_decoder.h"
#include "kernel/kernel_api.h"

namespace host {

MaskPlaneReader::~MaskPlaneReader() {
    if (reading_) {
        BufferPair buffers{strip_, rawRow_};
        RowParams rows{&state_, &buffers, 0};
        (void)ilbmLoadProc(CMD_END_READ_ROWS, file_, &rows);
    }
    (void)ilbmLoadProc(CMD_CLOSE, file_ >= 0 ? file_ : 0, &state_);
    if (file_ >= 0) kernelClose(file_);
    if (rawRow_ != nullptr) kernelFree(rawRow_);
    if (strip_ != nullptr) kernelFree(strip_);
    if (state_.workspace != nullptr) kernelFree(state_.workspace);
}

bool MaskPlaneReader::open(const std::string& path, uint32_t page) {
    if (ilbmLoadProc(CMD_GET_LOAD_WORKSPACE, 0, &state_.workspaceSize) != SUCCESS) return false;
    if (state_.workspaceSize > 0) {
        state_.workspace = kernelAlloc(uint32_t(state_.workspaceSize));
        if (state_.workspace == nullptr) return false;
    }
    (void)ilbmLoadProc(CMD_INIT, 0, &state_);
    file_ = kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    if (file_ < 0) return false;
    state_.pageNumber = page != 0 ? page : 1;
    if (ilbmLoadProc(CMD_READ_HEADER, file_, &state_) != SUCCESS) return false;
    state_.rowsPerStrip = 1;
    state_.packedRowLength = packedRowLengthFor(state_.width, state_.bitsPerPixel);
    // The mask row closes each scanline of plane rows.
    if (state_.planeRowLength < 1 || state_.encodedRowLength < 2 * state_.planeRowLength)
        return false;
    strip_ = static_cast<uint8_t*>(kernelAlloc(uint32_t(state_.packedRowLength)));
    rawRow_ = static_cast<uint8_t*>(kernelAlloc(uint32_t(state_.encodedRowLength)));
    if (strip_ == nullptr || rawRow_ == nullptr) return false;
    BufferPair buffers{strip_, rawRow_};
    RowParams rows{&state_, &buffers, 0};
    if (ilbmLoadProc(CMD_BEGIN_READ_ROWS, file_, &rows) != SUCCESS) return false;
    reading_ = true;
    return kernelSeek(file_, state_.bodyPosition, KERNEL_SEEK_SET) == state_.bodyPosition;
}

bool MaskPlaneReader::nextRow(std::vector<uint8_t>* alpha) {
    if (!reading_ || row_ >= state_.height) return false;
    ++row_;
    if (readRow(file_, &state_, strip_, rawRow_, row_) != SUCCESS) return false;
    const uint8_t* mask = rawRow_ + (state_.encodedRowLength - state_.planeRowLength);
    alpha->resize(size_t(state_.width));
    for (int32_t x = 0; x < state_.width; ++x)
        (*alpha)[size_t(x)] = (mask[x / 8] >> (7 - x % 8)) & 1u ? 255 : 0;
    return true;
}

}  // namespace host
