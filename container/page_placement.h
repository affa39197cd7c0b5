// Moves a page just appended to a multi-page file to the place the save request asks for.
#pragma once
#include <cstdint>

#include "abi/host_records.h"
#include "abi/result_codes.h"

// Acts only when resultSoFar is SUCCESS, SAVE_FLAG_NO_PLACEMENT is clear, pageFlags ask for an
// insert or replace and the format is not FORMAT_ILBM; returns the save result. The new page
// is the file's last item; the outer size is left for the caller to fix.
//
// Every page look-up and the copy buffer are obtained before the first byte moves. When one of
// them fails, or a move fails in a way that can be undone, the appended page is cut off again,
// so the file is as it was before the save, and the failure is returned. The one step that
// cannot be undone is cutting out the replaced page once its first byte is overwritten; a
// failure there is returned all the same.
[[nodiscard]] Result placeSavedPage(int32_t file, const FltSaveRequest* request,
                                    Result resultSoFar);
