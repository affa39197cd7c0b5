// The chunks of the files the tool writes, read back by the tool's tests: an IFF FORM's and a
// PNG's, each chunk its identifier and data.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tooltest {

struct Chunk {
    std::string id;
    std::vector<uint8_t> data;
    bool operator==(const Chunk& other) const { return id == other.id && data == other.data; }
};

inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The chunks of a single FORM file, as far as the file holds them.
inline std::vector<Chunk> formChunks(const std::vector<uint8_t>& file) {
    std::vector<Chunk> chunks;
    if (file.size() < 12 || std::memcmp(file.data(), "FORM", 4) != 0) return chunks;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = be32(&file[at + 4]);
        const size_t end = std::min(file.size(), at + 8 + size_t(size));
        chunks.push_back(
            {std::string(file.begin() + long(at), file.begin() + long(at) + 4),
             std::vector<uint8_t>(file.begin() + long(at) + 8, file.begin() + long(end))});
        at += 8 + size_t(size) + (size & 1u);
    }
    return chunks;
}

// The chunks of a PNG file after its signature, up to the first that the file does not hold
// whole.
inline std::vector<Chunk> pngChunks(const std::vector<uint8_t>& png) {
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t size = be32(&png[at]);
        if (at + 12 + size > png.size()) break;
        chunks.push_back(
            {std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
             std::vector<uint8_t>(png.begin() + long(at) + 8, png.begin() + long(at) + 8 + size)});
        at += 12 + size;
    }
    return chunks;
}

}  // namespace tooltest
