// Scanlines of contiguous planes (FORM ACBM): each plane is stored whole, one after another,
// so row y of plane p lies (p x height + y) plane rows into the image data.
#include "codec/checked_io.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_stages.h"
#include "abi/kernel_imports.h"

Result fillContiguous(int32_t file, CodecState* state, uint8_t* rawRow) {
    const ReadWorkspace* ws = readWorkspace(state);
    const int64_t rowLength = state->planeRowLength;
    for (int32_t p = 0; p < planesOf(ws); ++p) {
        const int64_t at = ws->bodyPos + (int64_t(p) * state->height + ws->rowsDone) * rowLength;
        FLT_TRY(seekTo(file, at));
        FLT_TRY(readExactly(file, rawRow + p * rowLength, int32_t(rowLength)));
    }
    return SUCCESS;
}
