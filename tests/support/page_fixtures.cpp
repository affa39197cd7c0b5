#include "tests/support/page_fixtures.h"

#include <map>

#include "kernel/kernel_api.h"

namespace pagefix {

Bytes page(uint32_t seed, uint16_t width, uint16_t height) {
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return uint8_t(state >> 16);
    };
    std::vector<uint32_t> palette(256);
    for (uint32_t& colour : palette)
        colour = uint32_t(next()) << 16 | uint32_t(next()) << 8 | next();
    const size_t rowBytes = 2 * ((width + 15u) / 16u);
    Bytes body(rowBytes * 8 * height);
    for (uint8_t& byte : body) byte = next();
    iff::BitmapHeader header;
    header.width = width;
    header.height = height;
    header.planes = 8;
    return iff::ilbmPage(header, body, &palette);
}

const Bytes& item(char name) {
    static const std::map<char, Bytes> cast = {
        {'1', page(1, 16, 3)},
        {'2', page(2, 100, 41)},
        {'3', page(3, 24, 2)},
        {'X', page(4, 120, 37)},
        {'a', iff::group("FORM", "8SVX", iff::chunk("VHDR", iff::Bytes(20, 7)))},
        {'b', iff::chunk("ANNO", {'n', 'o', 't', 'e', '!', '!'})},
    };
    return cast.at(name);
}

Bytes catOf(const std::string& names, const Bytes* newPage) {
    std::vector<Bytes> items;
    for (char name : names) items.push_back(name == 'X' && newPage ? *newPage : item(name));
    return iff::catFile(items);
}

Bytes afterAppend(const std::string& oldNames, const Bytes& appended) {
    return iff::cat({catOf(oldNames), appended});
}

void setOuterSize(Bytes& file) {
    if (file.size() % 2) file.push_back(0);
    const Bytes size = iff::be32(uint32_t(file.size() - 8));
    std::copy(size.begin(), size.end(), file.begin() + 4);
}

int32_t openForUpdate(const std::string& path) {
    return kernelOpen(path.c_str(), KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE,
                      KERNEL_PERMIT_WRITE);
}

}  // namespace pagefix
