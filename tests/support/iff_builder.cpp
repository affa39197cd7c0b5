#include "tests/support/iff_builder.h"

#include <algorithm>

namespace iff {

Bytes be16(uint32_t value) { return {uint8_t(value >> 8), uint8_t(value)}; }

Bytes be32(uint32_t value) {
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

Bytes id(const char (&fourCharacters)[5]) { return Bytes(fourCharacters, fourCharacters + 4); }

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes operator+(const Bytes& a, const Bytes& b) { return cat({a, b}); }

Bytes chunk(const char (&identifier)[5], const Bytes& data) {
    Bytes out = cat({id(identifier), be32(uint32_t(data.size())), data});
    if (data.size() % 2) out.push_back(0);
    return out;
}

Bytes rawChunk(const char (&identifier)[5], uint32_t declaredSize, const Bytes& data) {
    return cat({id(identifier), be32(declaredSize), data});
}

Bytes group(const char (&identifier)[5], const char (&type)[5], const Bytes& contents) {
    Bytes out = cat({id(identifier), be32(uint32_t(contents.size() + 4)), id(type), contents});
    if (contents.size() % 2) out.push_back(0);
    return out;
}

BitmapHeader header(uint16_t width, uint16_t height, uint8_t planes, uint8_t compression,
                    uint8_t masking) {
    BitmapHeader h;
    h.width = width;
    h.height = height;
    h.planes = planes;
    h.compression = compression;
    h.masking = masking;
    return h;
}

Bytes bmhd(const BitmapHeader& h) {
    return cat({be16(h.width),
                be16(h.height),
                be16(0),
                be16(0),
                {h.planes, h.masking, h.compression, 0},
                be16(0),
                {h.xAspect, h.yAspect},
                be16(h.width),
                be16(h.height)});
}

Bytes bmhdChunk(const BitmapHeader& header) { return chunk("BMHD", bmhd(header)); }

Bytes cmapChunk(const std::vector<uint32_t>& rgb) {
    Bytes data;
    for (uint32_t c : rgb) {
        data.push_back(uint8_t(c >> 16));
        data.push_back(uint8_t(c >> 8));
        data.push_back(uint8_t(c));
    }
    return chunk("CMAP", data);
}

Bytes camgChunk(uint32_t mode) { return chunk("CAMG", be32(mode)); }

Bytes byteRun1(const Bytes& scanline, size_t shortestRun) {
    const size_t n = scanline.size();
    const auto repeatsAt = [&](size_t at) {
        if (at + shortestRun > n) return false;
        for (size_t k = 1; k < shortestRun; ++k)
            if (scanline[at + k] != scanline[at]) return false;
        return true;
    };
    Bytes out;
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && scanline[i + run] == scanline[i]) ++run;
        if (run >= shortestRun) {
            out.push_back(uint8_t(257 - run));
            out.push_back(scanline[i]);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < n && literal < 128 && !repeatsAt(i + literal)) ++literal;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), scanline.begin() + long(i), scanline.begin() + long(i + literal));
        i += literal;
    }
    return out;
}

Bytes ilbmPage(const BitmapHeader& header, const Bytes& body, const std::vector<uint32_t>* rgb,
               const uint32_t* camg) {
    Bytes contents = bmhdChunk(header);
    if (rgb) contents = contents + cmapChunk(*rgb);
    if (camg) contents = contents + camgChunk(*camg);
    contents = contents + chunk("BODY", body);
    return group("FORM", "ILBM", contents);
}

Bytes catFile(const std::vector<Bytes>& items) {
    Bytes contents;
    for (const Bytes& item : items) contents = contents + item;
    return group("CAT ", "ILBM", contents);
}

}  // namespace iff

namespace iff {

namespace {
uint32_t bigEndianAt(const Bytes& bytes, size_t at) {
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
           (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
}
}  // namespace

Bytes withoutChunks(const Bytes& file, const char (&identifier)[5]) {
    if (file.size() < 12) return file;
    const Bytes unwanted = id(identifier);
    Bytes out(file.begin(), file.begin() + 12);
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint32_t size = bigEndianAt(file, at + 4);
        const size_t next = std::min(file.size(), at + 8 + size_t(size) + (size & 1u));
        if (!std::equal(unwanted.begin(), unwanted.end(), file.begin() + long(at)))
            out.insert(out.end(), file.begin() + long(at), file.begin() + long(next));
        at = next;
    }
    out.insert(out.end(), file.begin() + long(at), file.end());
    const Bytes size = be32(uint32_t(out.size() - 8));
    std::copy(size.begin(), size.end(), out.begin() + 4);
    return out;
}

}  // namespace iff
