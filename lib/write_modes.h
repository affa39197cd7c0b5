// The one place where the library's write modes become what the tool's writer is asked for:
// palette pages and 24-bit pages as the tool writes them without options, and the colour
// engine's pages (EHB, HAM6, HAM8, SHAM, N colours) as `ilbm convert --mode` makes them, its
// options read by the tool's own parser (host/colour_mode.h).
#pragma once
#include "host/page_extras.h"
#include "host/colour_mode.h"
#include "host/page_import.h"
#include "lib/call_guard.h"

namespace ilbmlib {

// The caller's options, those it does not know (an older struct_size) at their defaults.
ilbm_write_options optionsOf(const ilbm_write_options* given);

// Checks the options by themselves, before any file is touched: ILBM_ERROR_ARGUMENT with a
// sentence for a value out of its list or a combination that makes no page.
ilbm_status checkOptions(const ilbm_write_options& options, Failure* failure);

// What one page is written as. Not copied: import.colourMode points at colour.
struct PagePlan {
    host::ImportOptions import;
    host::ColourModeOptions colour;  // for the colour engine's pages
    PagePlan() = default;
    PagePlan(const PagePlan&) = delete;
    PagePlan& operator=(const PagePlan&) = delete;
    bool colourEngine() const { return import.colourMode != nullptr; }
};

// What the tool's writer is asked to make of `image` under `options` (checked already).
ilbm_status planPage(const ilbm_write_options& options, const ilbm_image& image, PagePlan* plan,
                     Failure* failure);

// What `options` give every page beside its pixels: the aspect and text chunks, checked.
ilbm_status extrasOf(const ilbm_write_options& options, host::PageExtras* extras, Failure* failure);

bool modeAvailable(ilbm_write_mode mode);

}  // namespace ilbmlib
