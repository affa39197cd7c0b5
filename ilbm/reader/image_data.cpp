// Bounded reads of the page's image data (image_data.h).
#include "ilbm/reader/image_data.h"

#include <algorithm>

#include "codec/checked_io.h"
#include "codec/debug_assert.h"

// Moves the file position and ws->dataLeft together: reads lower the count, handing bytes back
// raises it, and each changes it only once the file call has succeeded.
Result readImageData(int32_t file, ReadWorkspace* ws, void* buffer, int32_t count) {
    ILBM_ASSERT(count >= 0 && ws->dataLeft >= 0);
    if (count > ws->dataLeft) return ERR_TRUNCATED;
    FLT_TRY(readExactly(file, buffer, count));
    ws->dataLeft -= count;
    return SUCCESS;
}

Result readImageDataAhead(int32_t file, ReadWorkspace* ws, uint8_t* buffer, int32_t count,
                          int32_t* got) {
    ILBM_ASSERT(count >= 0 && ws->dataLeft >= 0);
    *got = std::min(count, ws->dataLeft);
    // With 10 bytes asked for and 4 left, *got is 4 and dataLeft falls to 0, where readImageData
    // would give ERR_TRUNCATED.
    FLT_TRY(readExactly(file, buffer, *got));
    ws->dataLeft -= *got;
    return SUCCESS;
}

Result handBackImageData(int32_t file, ReadWorkspace* ws, int32_t count) {
    ILBM_ASSERT(count >= 0);
    if (count == 0) return SUCCESS;
    FLT_TRY(seekFile(file, -count, KERNEL_SEEK_CUR));
    ws->dataLeft += count;
    return SUCCESS;
}
