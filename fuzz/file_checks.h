// Whole-file checks shared by the fuzz targets and the tests: the outer group's size against the
// file length, every page of a file read back, and a saved page compared with what the host
// handed over.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/findings.h"
#include "fuzz/page_probe.h"
#include "fuzz/save_script.h"

namespace fuzzing {

inline uint32_t bigEndian32(const Bytes& bytes, size_t at) {
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
           (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
}

// The file starts with `identifier` and its outer size is its length minus 8 (so even).
inline bool outerSizeMatches(const Bytes& file, const char (&identifier)[5]) {
    if (file.size() < 12 || file.size() % 2 != 0) return false;
    for (size_t i = 0; i < 4; ++i)
        if (file[i] != uint8_t(identifier[i])) return false;
    return bigEndian32(file, 4) == uint32_t(file.size() - 8);
}

// Whether the file is a "CAT " group that ends exactly where the file ends (its pad byte
// included), as the page editors require.
inline bool catSpansBytes(const Bytes& file) {
    if (file.size() < 12 || std::memcmp(file.data(), "CAT ", 4) != 0) return false;
    const uint64_t size = bigEndian32(file, 4);
    return size + (size & 1u) + 8 == file.size();
}

// The items of a multi-page file follow one another from offset 12 to the very end, each at
// least a type long: the shape in which every reader and editor must agree on the pages.
inline bool itemsTileFile(const Bytes& file) {
    if (file.size() < 12) return false;
    uint64_t at = 12;
    while (at < file.size()) {
        if (file.size() - at < 12) return false;
        const uint32_t size = bigEndian32(file, size_t(at) + 4);
        if (size < 4) return false;
        at += 8 + uint64_t(size) + (size & 1u);
    }
    return at == file.size();
}

// The bytes of every page item ("FORM" of type "ILBM") of a file whose items tile it.
inline std::vector<Bytes> pageItems(const Bytes& file) {
    std::vector<Bytes> pages;
    for (size_t at = 12; at + 12 <= file.size();) {
        const uint32_t size = bigEndian32(file, at + 4);
        const size_t end = at + 8 + size_t(size) + (size & 1u);
        if (end > file.size()) break;
        if (bigEndian32(file, at) == 0x464F524Du && bigEndian32(file, at + 8) == 0x494C424Du)
            pages.emplace_back(file.begin() + long(at), file.begin() + long(end));
        at = end;
    }
    return pages;
}

struct FileView {
    bool readable = false;  // page 1 described and every page loaded in full
    int32_t format = 0;
    std::vector<PageProbe> pages;
};

// Reads every page of a file (at most `maxPages`) through fltInfo and fltLoad.
inline FileView viewFile(const std::string& path, Findings& findings, int32_t maxPages = 64) {
    FileView view;
    ProbeOptions options;
    PageProbe first = probePage(path, options, findings);
    auto loaded = [](const PageProbe& probe) {
        return probe.infoResult == SUCCESS &&
               (probe.loadResult == SUCCESS || (probe.capped && probe.loadResult == ENOUGH_ROWS));
    };
    if (!loaded(first)) return view;
    view.format = first.info.format;
    const int32_t count = first.info.pageCount;
    if (count > maxPages) return view;
    view.pages.push_back(std::move(first));
    for (int32_t page = 2; page <= count; ++page) {
        options.page = uint32_t(page);
        PageProbe probe = probePage(path, options, findings);
        if (!loaded(probe)) return view;
        view.pages.push_back(std::move(probe));
    }
    view.readable = true;
    return view;
}

inline bool samePixels(const PageProbe& a, const PageProbe& b) {
    return a.info.width == b.info.width && a.info.height == b.info.height &&
           a.info.bitsPerPixel == b.info.bitsPerPixel && a.info.colorKind == b.info.colorKind &&
           a.delivered == b.delivered && a.rows == b.rows && a.palette.size() == b.palette.size() &&
           std::equal(a.palette.begin(), a.palette.end(), b.palette.begin(),
                      [](const KernelColor& x, const KernelColor& y) {
                          return x.red == y.red && x.green == y.green && x.blue == y.blue;
                      });
}

// A page that fltSave wrote from `script`, read back: the geometry, every pixel bit the host
// handed over, and for mapped pages the host's palette.
inline void compareWithScript(const PageProbe& page, const SaveScript& script, Findings& findings,
                              const std::string& what) {
    const FltFileInfo& info = page.info;
    if (info.width != script.width || info.height != script.height ||
        info.bitsPerPixel != script.bitsPerPixel) {
        findings.add(what + ": read back as " + std::to_string(info.width) + "x" +
                     std::to_string(info.height) + "x" + std::to_string(info.bitsPerPixel));
        return;
    }
    const int32_t expectedKind =
        script.bitsPerPixel == 24 ? COLOR_KIND_TRUECOLOR : COLOR_KIND_MAPPED;
    findings.expect(info.colorKind == expectedKind,
                    what + ": colour kind " + std::to_string(info.colorKind));
    if (page.rows.size() != size_t(script.height)) {
        findings.add(what + ": " + std::to_string(page.rows.size()) + " rows read back");
        return;
    }
    const size_t bits = size_t(script.width) * size_t(script.bitsPerPixel);
    for (size_t y = 0; y < page.rows.size(); ++y) {
        const Row& got = page.rows[y];
        const Row& sent = script.rows[y];
        for (size_t bit = 0; bit < bits; ++bit) {
            const int mask = 0x80 >> (bit % 8);
            if ((got[bit / 8] & mask) != (sent[bit / 8] & mask)) {
                findings.add(what + ": row " + std::to_string(y) + " differs at bit " +
                             std::to_string(bit));
                return;
            }
        }
    }
    if (script.bitsPerPixel <= 8) {
        const size_t entries = size_t(1) << script.bitsPerPixel;
        if (page.palette.size() < entries) {
            findings.add(what + ": palette of " + std::to_string(page.palette.size()) + " entries");
            return;
        }
        for (size_t i = 0; i < entries; ++i) {
            const KernelColor& got = page.palette[i];
            const KernelColor& sent = script.palette[i];
            if (got.red != sent.red || got.green != sent.green || got.blue != sent.blue) {
                findings.add(what + ": palette entry " + std::to_string(i) + " differs");
                return;
            }
        }
    }
}

}  // namespace fuzzing
