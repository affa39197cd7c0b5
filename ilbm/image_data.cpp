// Bounded reads of the page's image data (image_data.h).
#include "ilbm/image_data.h"

#include "codec/checked_io.h"
#include "codec/debug_assert.h"

Result readImageData(int32_t file, ReadWorkspace* ws, void* buffer, int32_t count) {
    ILBM_ASSERT(count >= 0 && ws->dataLeft >= 0);
    if (count > ws->dataLeft) return ERR_TRUNCATED;
    FLT_TRY(readExactly(file, buffer, count));
    ws->dataLeft -= count;
    return SUCCESS;
}
