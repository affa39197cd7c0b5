// Moves a page just appended to a multi-page file to the place the save request asks for.
#pragma once
#include <cstdint>

#include "abi/host_records.h"
#include "abi/result_codes.h"

// Acts only when resultSoFar is SUCCESS, SAVE_FLAG_NO_PLACEMENT is clear, pageFlags ask for an
// insert or replace and the format is not FORMAT_ILBM; returns the save result. The new page
// is the file's last item, and the outer size already counts it. On success the pages are in
// their new order and the outer size is the file length minus 8.
//
// Every page look-up and the copy buffer are obtained before the first byte moves, and every
// move can be undone: on a failure the steps done are undone in reverse order and the appended
// page is cut off again, so the file holds exactly its items from before the save (the new page
// is not in it, and a replaced page is back in its place); *restored (when given) is then true.
// Only when putting things back fails as well is *restored false: the file is left as the
// failed step left it, for the caller not to touch.
[[nodiscard]] Result placeSavedPage(int32_t file, const FltSaveRequest* request, Result resultSoFar,
                                    bool* restored = nullptr);
