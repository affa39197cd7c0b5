// What the first page carries beside its pixels, as the pixbuf options that viewers read: its
// resolution or pixel aspect as "x-dpi" and "y-dpi", its text as "tEXt::Comment",
// "tEXt::Title", "tEXt::Author" and "tEXt::Copyright" (UTF-8; several chunks of one kind one
// after another, a line each), as the PNG loader names them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gdkpixbuf/byte_spool.h"

// The options of page 1 of the stream, from the chunks the spool still holds (the header
// before the image data, and whatever follows it): key and value pairs.
//
// The dots per inch are the DPI chunk's when it agrees with the bitmap header's aspect (or
// there is no aspect); otherwise an aspect that is not square gives 72 dots per inch along the
// pixels' longer side and proportionally more along the other (10:11 pixels: x-dpi 79,
// y-dpi 72). A square aspect without a DPI chunk gives no resolution.
std::vector<std::pair<std::string, std::string>> pageNotes(const ByteSpool& spool);
