// The text chunks of a PNG file (tEXt, zTXt, iTXt), for the page made of it: read straight
// from the file, wherever they lie (before the image data or after it, where libpng would
// give them only once every row is read), in bounded memory.
#pragma once
#include <cstdio>

#include "host/formats/image_source.h"

namespace host {

// Reads the text chunks of the PNG stream, from its signature (where the stream stands) to
// IEND, into shape->notes.texts: those of the keys a page has chunks for (chunkIdForKey), in
// file order, each up to TEXT_CHUNK_LIMIT bytes and PAGE_TEXT_LIMIT in all, a compressed one
// inflated no further than that; zTXt and tEXt text by decodeChunkText, iTXt text by
// decodeUtf8Text. A chunk that fails its check is dropped, as libpng drops it. What is not
// kept as it was (text cut, dropped, repaired or of other keys) is said in shape->notices.
// The stream is put back where it stood; one that cannot be put back is not read.
void readPngTexts(std::FILE* stream, SourceShape* shape);

}  // namespace host
