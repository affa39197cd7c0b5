// Multi-page fixtures: distinct, loadable pages (two of them several KiB, sizes not a multiple
// of the 1 KiB block), items that are not pages, and the steps a save driver takes around the
// page placement.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/iff_builder.h"

namespace pagefix {

using Bytes = std::vector<uint8_t>;

// A FORM ILBM page with 8 uncompressed planes, a 256-entry colour map and pixels drawn from
// `seed`.
Bytes page(uint32_t seed, uint16_t width, uint16_t height);

// The cast, by letter: '1', '2', '3' old pages (2 is 5 KiB), 'X' the new page (5 KiB),
// 'a' a FORM of another type and 'b' a plain chunk (neither is a page).
const Bytes& item(char name);
// A CAT of the named items, outer size equal to the file length minus 8; `newPage` (when
// given) stands for 'X'.
Bytes catOf(const std::string& names, const Bytes* newPage = nullptr);
// The same items with `appended` added at the end, the outer size left as it was: a
// multi-page file just after a save appended its new page.
Bytes afterAppend(const std::string& oldNames, const Bytes& appended);

// Sets the outer size of a multi-page file to its length minus 8, padding it to even first.
void setOuterSize(Bytes& file);

// Opens a file for update as the save driver and the page deletion do.
int32_t openForUpdate(const std::string& path);

}  // namespace pagefix
