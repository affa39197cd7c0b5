// What fltInfo tells of the pages of an ILBM file, asked on a handle the tool opens itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/filter_module.h"

namespace host {

// Describes page `page` (1 and up). When the file has fewer pages, fails with
// "page K does not exist: the file has N pages". Errors are full sentences naming the file.
bool describePage(const FilterModule& module, const std::string& path, uint32_t page,
                  FltFileInfo* info, std::string* error);

// Describes every page, in one pass over the file: a list of one page for a single-page file.
// Fails as describePage does for the first page that cannot be described.
bool describeEveryPage(const FilterModule& module, const std::string& path,
                       std::vector<FltFileInfo>* pages, std::string* error);

// "true colour" (hold-and-modify pages among them), "colour-mapped" or "default palette".
const char* colourKindName(const FltFileInfo& info);

// Whether a page is delivered as 24-bit pixels (true colour and hold-and-modify pages).
inline bool deliveredAsRgb(const FltFileInfo& info) { return info.bitsPerPixel == 24; }

// The bytes of the page's packed pixel rows, in 64 bits: the module's 32-bit field wraps for
// the largest pages.
uint64_t imageBytesOf(const FltFileInfo& info);

// The page's compression name, without trailing blanks.
std::string compressionOf(const FltFileInfo& info);

// The sentence for a page number beyond the last page.
std::string missingPageSentence(uint32_t page, int32_t pageCount);

// Checks that `path` names a readable regular file; the sentence names the file.
bool checkInputFile(const std::string& path, std::string* error);

}  // namespace host
