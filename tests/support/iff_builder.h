// A tiny IFF writer for test fixtures: chunks, groups and bitmap headers as byte vectors.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace iff {

using Bytes = std::vector<uint8_t>;

Bytes be16(uint32_t value);
Bytes be32(uint32_t value);
Bytes id(const char (&fourCharacters)[5]);
Bytes cat(std::initializer_list<Bytes> parts);  // concatenation
Bytes operator+(const Bytes& a, const Bytes& b);

// A chunk: identifier, size of `data`, data, and a pad byte when the size is odd.
Bytes chunk(const char (&identifier)[5], const Bytes& data);
// A chunk header with any declared size, followed by `data` as it is (no pad).
Bytes rawChunk(const char (&identifier)[5], uint32_t declaredSize, const Bytes& data);
// A group: identifier, size (4 + contents), type, contents, pad byte when odd.
Bytes group(const char (&identifier)[5], const char (&type)[5], const Bytes& contents);

struct BitmapHeader {
    uint16_t width = 0, height = 0;
    uint8_t planes = 1, masking = 0, compression = 0;
    uint8_t xAspect = 1, yAspect = 1;
};
// A bitmap header of the given geometry (compressed with ByteRun1 unless told otherwise).
BitmapHeader header(uint16_t width, uint16_t height, uint8_t planes, uint8_t compression = 1,
                    uint8_t masking = 0);
Bytes bmhd(const BitmapHeader& header);  // the 20 data bytes
Bytes bmhdChunk(const BitmapHeader& header);
Bytes cmapChunk(const std::vector<uint32_t>& rgb);  // 0xRRGGBB per entry
Bytes camgChunk(uint32_t mode);
// ByteRun1 data of one scanline: a run wherever `shortestRun` (at least 2) or more bytes
// repeat, literal groups of up to 128 bytes between them.
Bytes byteRun1(const Bytes& scanline, size_t shortestRun);

// A FORM ILBM page from a header, optional colour map and display mode, and body bytes.
Bytes ilbmPage(const BitmapHeader& header, const Bytes& body,
               const std::vector<uint32_t>* rgb = nullptr, const uint32_t* camg = nullptr);
// A CAT of items (pages or anything else).
Bytes catFile(const std::vector<Bytes>& items);

}  // namespace iff

namespace iff {

// A copy of a single-page file without its top-level chunks of that identifier, the outer
// size set to match.
Bytes withoutChunks(const Bytes& file, const char (&identifier)[5]);

}  // namespace iff
