// Hostile files: from valid files, every truncation, every bit of every header byte flipped,
// and every group and chunk size set to the values that break careless readers. Each variant is
// read (fltInfo, fltLoad) and, for multi-page files, edited (delete, insert, replace) through
// the fuzz targets' bodies, which hold the module to its invariants: codes of the table, no leak,
// reads and seeks bounded by the file's size, a failed edit leaving the file as it was, a
// successful one leaving a file whose outer size is its length minus 8.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "tests/support/host_harness.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

using iff::header;

using iff::Bytes;
using iff::operator+;

// ByteRun1 data: literal groups of up to 128 bytes, and a run of 2 for every pair of 0 bytes.
Bytes packed(const Bytes& scanline) {
    Bytes out;
    for (size_t i = 0; i < scanline.size();) {
        if (i + 1 < scanline.size() && scanline[i] == 0 && scanline[i + 1] == 0) {
            out.insert(out.end(), {0xFF, 0});  // a run of 2
            i += 2;
            continue;
        }
        size_t n = 0;
        while (i + n < scanline.size() && n < 128 &&
               !(i + n + 1 < scanline.size() && scanline[i + n] == 0 && scanline[i + n + 1] == 0))
            ++n;
        out.push_back(uint8_t(n - 1));
        out.insert(out.end(), scanline.begin() + long(i), scanline.begin() + long(i + n));
        i += n;
    }
    return out;
}

Bytes bodyOf(const iff::BitmapHeader& h, bool compressed) {
    const size_t planes = size_t(h.planes) + (h.masking == 1 ? 1 : 0);
    const size_t length = size_t(2 * ((h.width + 15) / 16)) * planes;
    Bytes data;
    for (size_t y = 0; y < h.height; ++y) {
        Bytes row(length);
        for (size_t i = 0; i < length; ++i) row[i] = i % 3 == 0 ? 0 : uint8_t(0x5A ^ (y * 7 + i));
        const Bytes coded = compressed ? packed(row) : row;
        data.insert(data.end(), coded.begin(), coded.end());
    }
    return data;
}

Bytes mappedPage() {
    const iff::BitmapHeader h = header(20, 3, 3, 1);
    const std::vector<uint32_t> rgb = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                       0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
    return iff::ilbmPage(h, bodyOf(h, true), &rgb);
}

Bytes hamPage() {
    const iff::BitmapHeader h = header(9, 2, 6, 0, 1);
    const std::vector<uint32_t> rgb(16, 0x336699);
    const uint32_t ham = 0x800;
    return iff::ilbmPage(h, bodyOf(h, false), &rgb, &ham);
}

Bytes truecolourPage() {
    const iff::BitmapHeader h = header(3, 2, 24, 1);
    return iff::ilbmPage(h, bodyOf(h, true));
}

// A FORM DEEP page of red, green, blue and alpha: run-length groups (a literal pair, then a
// run of 12 across scanlines), or nibble-delta lines through a delta table (zero deltas with
// counts among them).
Bytes deepPage(uint16_t compression) {
    Bytes elements = iff::be32(4);
    for (uint32_t type : {1u, 2u, 3u, 4u}) elements = elements + iff::be16(type) + iff::be16(8);
    Bytes body, extra;
    if (compression == 1) {
        body = Bytes{1, 9, 8, 7, 6, 5, 4, 3, 2, 0xF5, 0x40, 0x80, 0xC0, 0xFF};
    } else {
        Bytes table;
        for (int32_t delta : {0, 1, 2, 3, 5, 8, 13, 21, -1, -2, -3, -5, 0, 40, -40, 255})
            table = table + iff::be16(uint32_t(delta) & 0xFFFF);
        extra = iff::chunk("TVDC", table);
        for (int32_t line = 0; line < 2 * 4; ++line)
            body = body + Bytes{uint8_t(0x12 + line), 0x03, uint8_t(0x4C + line)};  // 7 values
    }
    return iff::group(
        "FORM", "DEEP",
        iff::chunk("DGBL", iff::be16(7) + iff::be16(2) + iff::be16(compression) + Bytes{1, 1}) +
            iff::chunk("DPEL", elements) +
            iff::chunk("DLOC", iff::be16(7) + iff::be16(2) + Bytes(4, 0)) + extra +
            iff::chunk("DBOD", body));
}

// A page written by our own writer, when it is there.
Bytes savedPage() {
    harness::SaveJob job;
    job.width = 13;
    job.height = 3;
    job.bitmapBitsPerPixel = 4;
    for (uint32_t i = 0; i < 16; ++i)
        job.palette.push_back({uint8_t(i), uint8_t(3 * i), uint8_t(7 * i), 0});
    for (uint32_t y = 0; y < 3; ++y) {
        std::vector<uint32_t> pixels;
        for (uint32_t x = 0; x < 13; ++x) pixels.push_back((x * 5 + y) % 16);
        job.rows.push_back(harness::packRow(pixels, 4));
    }
    const std::string path = testfiles::tempPath("saved.iff");
    const int32_t result = harness::save(path, job, FORMAT_ILBM, 4);
    const Bytes bytes = result == SUCCESS ? testfiles::readFile(path) : Bytes();
    testfiles::removeFile(path);
    return bytes;
}

// Where the headers of a well-formed file are: group headers (12 bytes) and chunk headers (8),
// and the data of the bitmap header and display mode chunks, which the reader also parses.
struct Layout {
    std::vector<size_t> groups, chunks;
    std::vector<std::pair<size_t, size_t>> parsedData;  // offset, length
};

uint32_t be32At(const Bytes& b, size_t at) { return fuzzing::bigEndian32(b, at); }

void walkChunks(const Bytes& file, size_t from, size_t to, Layout& layout) {
    while (from + 8 <= to) {
        layout.chunks.push_back(from);
        const uint32_t size = be32At(file, from + 4);
        const std::string id(file.begin() + long(from), file.begin() + long(from + 4));
        if (id == "BMHD") layout.parsedData.push_back({from + 8, 20});
        if (id == "CAMG") layout.parsedData.push_back({from + 8, 4});
        if (id == "DGBL" || id == "DLOC") layout.parsedData.push_back({from + 8, 8});
        if (id == "DPEL") layout.parsedData.push_back({from + 8, size});
        from += 8 + size + (size & 1);
    }
}

Layout layoutOf(const Bytes& file) {
    Layout layout;
    layout.groups.push_back(0);
    const std::string outer(file.begin(), file.begin() + 4);
    if (outer == "FORM") {
        walkChunks(file, 12, file.size(), layout);
        return layout;
    }
    for (size_t at = 12; at + 12 <= file.size();) {
        const uint32_t size = be32At(file, at + 4);
        const std::string id(file.begin() + long(at), file.begin() + long(at + 4));
        if (id == "FORM") {
            layout.groups.push_back(at);
            walkChunks(file, at + 12, at + 8 + size, layout);
        } else {
            layout.chunks.push_back(at);
        }
        at += 8 + size + (size & 1);
    }
    return layout;
}

struct Variant {
    std::string what;
    Bytes bytes;
};

std::vector<Variant> hostileVariants(const Bytes& valid) {
    std::vector<Variant> out;
    for (size_t length = 0; length < valid.size(); ++length)
        out.push_back({"cut to " + std::to_string(length) + " bytes",
                       Bytes(valid.begin(), valid.begin() + long(length))});

    const Layout layout = layoutOf(valid);
    std::vector<std::pair<size_t, size_t>> headerBytes = layout.parsedData;
    for (size_t at : layout.groups) headerBytes.push_back({at, 12});
    for (size_t at : layout.chunks) headerBytes.push_back({at, 8});
    for (const auto& range : headerBytes)
        for (size_t at = range.first; at < range.first + range.second; ++at)
            for (int bit = 0; bit < 8; ++bit) {
                Bytes flipped = valid;
                flipped[at] = uint8_t(flipped[at] ^ (1 << bit));
                out.push_back(
                    {"bit " + std::to_string(bit) + " of byte " + std::to_string(at) + " flipped",
                     flipped});
            }

    std::vector<size_t> sizeFields;
    for (size_t at : layout.groups) sizeFields.push_back(at + 4);
    for (size_t at : layout.chunks) sizeFields.push_back(at + 4);
    for (size_t field : sizeFields) {
        const uint32_t actual = be32At(valid, field);
        const uint32_t values[] = {0,          1,          3,          4,          5,
                                   7,          actual | 1, actual + 2, actual - 2, 0x7FFFFFFF,
                                   0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
        for (uint32_t value : values) {
            Bytes changed = valid;
            const Bytes be = iff::be32(value);
            std::copy(be.begin(), be.end(), changed.begin() + long(field));
            out.push_back(
                {"size at " + std::to_string(field) + " set to " + std::to_string(value), changed});
        }
    }
    return out;
}

struct Base {
    const char* name;
    Bytes (*make)();
};

Bytes singleMapped() { return mappedPage(); }
Bytes singleHam() { return hamPage(); }
Bytes multiPage() {
    const Bytes other = iff::group("FORM", "8SVX", iff::chunk("VHDR", Bytes(3, 1)));
    return iff::catFile(
        {mappedPage(), other, truecolourPage(), iff::chunk("JUNK", {1, 2, 3}), hamPage()});
}
Bytes singleSaved() { return savedPage(); }
Bytes deepRuns() { return deepPage(1); }
Bytes deepDeltas() { return deepPage(5); }
Bytes multiSaved() {
    const Bytes saved = savedPage();
    return saved.empty() ? saved : iff::catFile({saved, mappedPage()});
}

const Base bases[] = {
    {"single_mapped", singleMapped},    {"single_ham_masked", singleHam}, {"multi_page", multiPage},
    {"single_saved", singleSaved},      {"multi_saved", multiSaved},      {"deep_runs", deepRuns},
    {"deep_nibble_deltas", deepDeltas},
};

// Test names and messages show the case by its name.
void PrintTo(const Base& value, std::ostream* out) { *out << value.name; }

class HostileFiles : public KernelGuardedTest, public ::testing::WithParamInterface<Base> {};

TEST_P(HostileFiles, EveryVariantEndsWithACodeOfTheTable) {
    const Bytes valid = GetParam().make();
    if (valid.empty()) GTEST_SKIP() << "our writer cannot make this file yet";
    const bool multi = valid[0] == 'C';

    // The valid file itself reads in full, or the variants would prove nothing.
    {
        const Bytes input = valid + Bytes{1, 0};
        const fuzzing::Findings findings = fuzzing::fuzzLoad(input.data(), input.size());
        ASSERT_TRUE(findings.clean()) << findings.text();
    }

    // Options: for reading, the page (1, the last one, 0xFFFFFFFF); for editing, the edit, the
    // page and the new page's shape (see fuzz/fuzz_entry.h).
    const std::vector<Bytes> reads = multi ? std::vector<Bytes>{{1, 0}, {3, 0}, {14, 0x81}}
                                           : std::vector<Bytes>{{1, 0}, {14, 0x80}};
    const std::vector<Bytes> edits = {{0, 1, 0, 0}, {1, 2, 5, 0x12}, {2, 1, 9, 0x31}};
    int reported = 0;
    for (const Variant& variant : hostileVariants(valid)) {
        auto check = [&](const fuzzing::Findings& findings, const char* how) {
            if (findings.clean() || ++reported > 25) return;
            ADD_FAILURE() << variant.what << ", " << how << ": " << findings.text();
        };
        for (const Bytes& options : reads) {
            const Bytes input = variant.bytes + options;
            check(fuzzing::fuzzLoad(input.data(), input.size()), "read");
        }
        if (!multi) continue;
        for (const Bytes& options : edits) {
            const Bytes input = variant.bytes + options;
            check(fuzzing::fuzzPageEdit(input.data(), input.size()), "edited");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFiles, ::testing::ValuesIn(bases),
                         [](const ::testing::TestParamInfo<Base>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
