// The mask plane of a page, row by row, which the exported interface does not deliver: the
// module's reader is driven here directly, through its command procedure, beside the load
// that delivers the pixels, and the mask row of each scanline it unpacks is read out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec_state.h"

namespace host {

class MaskPlaneReader {
public:
    MaskPlaneReader() = default;
    ~MaskPlaneReader();
    MaskPlaneReader(const MaskPlaneReader&) = delete;
    MaskPlaneReader& operator=(const MaskPlaneReader&) = delete;

    // Opens page `page` (1 and up) of `path`, which has a mask plane. False when the reader
    // refuses it.
    bool open(const std::string& path, uint32_t page);
    // The next row's mask: 255 for each pixel the mask covers, 0 for the others.
    bool nextRow(std::vector<uint8_t>* alpha);

private:
    CodecState state_{};
    int32_t file_ = -1;
    uint8_t* strip_ = nullptr;
    uint8_t* rawRow_ = nullptr;
    bool reading_ = false;
    int32_t row_ = 0;
};

}  // namespace host
