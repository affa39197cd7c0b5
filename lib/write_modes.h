// The one place where the library's write modes become what the tool's writer is asked for.
// This build writes palette pages and 24-bit pages as the tool does; the colour engine's modes
// (EHB, HAM6, HAM8, SHAM) and options (colours, palette, dither, effort) are refused with
// ILBM_ERROR_NOT_AVAILABLE until the engine is wired in here.
#pragma once
#include "host/page_extras.h"
#include "host/page_import.h"
#include "lib/call_guard.h"

namespace ilbmlib {

// The caller's options, those it does not know (an older struct_size) at their defaults.
ilbm_write_options optionsOf(const ilbm_write_options* given);

// What the tool's writer is asked to make of `image` under `options`.
ilbm_status planPage(const ilbm_write_options& options, const ilbm_image& image,
                     host::ImportOptions* import, Failure* failure);

// What `options` give every page beside its pixels: the aspect and text chunks, checked.
ilbm_status extrasOf(const ilbm_write_options& options, host::PageExtras* extras, Failure* failure);

bool modeAvailable(ilbm_write_mode mode);

}  // namespace ilbmlib
