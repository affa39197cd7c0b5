// Moves a page just appended to a multi-page file to the place the save request asks for.
#pragma once
#include <cstdint>

#include "filter/host_records.h"
#include "filter/result_codes.h"

// Acts only when resultSoFar is SUCCESS, SAVE_FLAG_NO_PLACEMENT is clear, pageFlags ask for an
// insert or replace and the format is FORMAT_ILBM_CAT; returns the save result.
[[nodiscard]] Result placeSavedPage(int32_t file, const FltSaveRequest* request,
                                    Result resultSoFar);
