// Writes the seed corpora: small files of every kind the reader knows, built by the test IFF
// builder and by our own writer, each followed by the option bytes its target reads.
//
//   fuzz_make_seeds <folder>   writes <folder>/fuzz_info, fuzz_load, fuzz_save, fuzz_page_edit
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "tests/support/iff_builder.h"
#include "tests/support/scratch_file.h"
#include "tests/support/test_files.h"

namespace {

using iff::header;

using fuzzing::Bytes;
using iff::operator+;

Bytes body(const iff::BitmapHeader& h, uint32_t seed) {
    const size_t rowBytes =
        size_t(2 * ((h.width + 15) / 16)) * size_t(h.planes + (h.masking == 1 ? 1 : 0));
    Bytes data;
    uint32_t state = seed;
    for (uint32_t y = 0; y < h.height; ++y) {
        Bytes row(rowBytes);
        for (size_t i = 0; i < row.size(); ++i) {
            state = state * 1103515245u + 12345u;
            row[i] = (i % 5 < 2) ? 0 : uint8_t(state >> 24);
        }
        const Bytes coded = h.compression ? iff::byteRun1(row, 3) : row;
        data.insert(data.end(), coded.begin(), coded.end());
    }
    return data;
}

std::vector<uint32_t> colours(size_t count) {
    std::vector<uint32_t> rgb;
    for (size_t i = 0; i < count; ++i)
        rgb.push_back(uint32_t(i * 0x010305u + 0x102030u) & 0xFFFFFFu);
    return rgb;
}

Bytes page(const iff::BitmapHeader& h, bool withMap, const uint32_t* camg = nullptr,
           uint32_t seed = 1) {
    const auto rgb = colours(size_t(1) << (h.planes <= 8 ? h.planes : 0));
    return iff::ilbmPage(h, body(h, seed), withMap && h.planes <= 8 ? &rgb : nullptr, camg);
}

// The pages every file-reading target starts from.
std::vector<Bytes> pages() {
    const uint32_t ham = 0x800;
    std::vector<Bytes> out = {
        page(header(16, 3, 1, 1), true),       page(header(7, 4, 2, 0), true),
        page(header(21, 3, 4, 1, 1), true),    page(header(9, 2, 8, 1), true),
        page(header(5, 2, 8, 0), false),       page(header(6, 3, 24, 1), false),
        page(header(11, 2, 6, 1), true, &ham), page(header(5, 2, 8, 0), true, &ham),
        page(header(3, 2, 12, 0), false),      page(header(4, 0, 3, 1), true),
    };
    // Lower-case chunk names, an odd-sized chunk with its pad byte, CAMG before BMHD.
    const auto rgb = colours(4);
    const iff::BitmapHeader h = header(8, 2, 2, 1);
    out.push_back(iff::group("FORM", "ILBM",
                             iff::camgChunk(ham) + iff::bmhdChunk(h) +
                                 iff::chunk("ANNO", {'a', 'b', 'c'}) +
                                 iff::chunk("cmap", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) +
                                 iff::chunk("body", body(h, 7))));
    return out;
}

std::vector<Bytes> multiPageFiles() {
    const std::vector<Bytes> p = pages();
    const Bytes other = iff::group("FORM", "8SVX", iff::chunk("VHDR", Bytes(20, 0)));
    return {
        iff::catFile({p[0]}),
        iff::catFile({p[0], p[3]}),
        iff::catFile({p[1], other, p[5], iff::chunk("JUNK", {9, 9, 9}), p[6]}),
        iff::catFile({p[2], p[4], p[7]}),
    };
}

void put(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(folder);
    testfiles::writeFile((folder / name).string(), bytes);
}

Bytes with(Bytes file, std::initializer_list<uint8_t> options) {
    file.insert(file.end(), options.begin(), options.end());
    return file;
}

// A page of a new file written by our own writer, as a seed for the readers.
Bytes savedPage(const Bytes& script, int32_t format) {
    Bytes bytes = script;
    ScratchFile file("seed.iff", ScratchFile::IN_MEMORY);
    fuzzing::SaveScript s = fuzzing::saveScriptFrom(bytes.data(), bytes.size());
    s.format = format;
    const fuzzing::SaveSeen seen = fuzzing::runSave(file.path(), s);
    return seen.result == SUCCESS ? file.read() : Bytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];

    // Save scripts: kind, bits, width (2 bytes), height, behaviour, stop row, flags, then pixels.
    const std::vector<Bytes> scripts = {
        {0, 0, 0, 16, 3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0xF0, 0x0F, 0x55, 0xAA},
        {0, 1, 0, 9, 2, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0x81, 0x42, 0x24, 0x18},
        {0, 3, 0, 21, 3, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
        {3, 7, 0, 5, 4, 0, 0, 0, 0xFF, 0x00, 0xFF, 0x00, 0x10, 0x20, 0x30},
        {0, 8, 0, 6, 3, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF},
        {8, 8, 0, 2, 2, 0, 0, 0, 1, 2, 3, 4, 5, 6},
        {3, 5, 0, 33, 2, 0, 0, 2, 7, 7, 7, 7, 7, 7, 7, 7},
        {0, 2, 0, 0, 3, 0, 0, 0},
        {0, 3, 0, 12, 0, 0, 0, 0},
        {0, 0, 0xFF, 0x05, 1, 0, 0, 0, 0xAA},
        {0, 3, 0, 10, 5, 8, 2, 0, 1, 2, 3},
        {6, 3, 0, 4, 2, 0, 0, 0},
        {0, 3, 0, 4, 2, 3, 0, 0},
        {0, 0x0C, 0, 4, 2, 0, 0, 0},
        {0, 0xD3, 0, 4, 2, 0, 0, 0},
    };
    for (size_t i = 0; i < scripts.size(); ++i)
        put(root / "fuzz_save", "script-" + std::to_string(i), scripts[i]);

    std::vector<Bytes> files = pages();
    for (size_t i = 0; i < 7; ++i) {
        const Bytes saved = savedPage(scripts[i], FORMAT_ILBM);
        if (!saved.empty()) files.push_back(saved);
    }
    files.push_back(iff::group("LIST", "ILBM", pages()[0]));
    files.push_back(page(header(4, 2, 16, 0), false));
    for (const Bytes& cat : multiPageFiles()) files.push_back(cat);

    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name = "file-" + std::to_string(i);
        put(root / "fuzz_info", name, with(files[i], {1}));
        put(root / "fuzz_load", name, with(files[i], {1, 0}));
    }
    const std::vector<Bytes> cats = multiPageFiles();
    put(root / "fuzz_info", "cat-last", with(cats[2], {14}));
    put(root / "fuzz_load", "cat-page-2-stop", with(cats[2], {2, 0x81}));
    put(root / "fuzz_load", "cat-page-0", with(cats[3], {0, 0}));

    // Edits: the edit (0 delete, 1 insert, 2 replace, 3 append), page, new page width, shape.
    const uint8_t edits[][4] = {{0, 1, 0, 0},      {0, 2, 0, 0},    {1, 1, 9, 0x32},
                                {1, 2, 17, 0x13},  {2, 2, 5, 0x42}, {2, 3, 8, 0x02},
                                {3, 0, 30, 0x24},  {5, 0, 3, 0x11}, {1, 14, 16, 0x32},
                                {2, 14, 16, 0x72}, {9, 1, 4, 0x01}};
    size_t n = 0;
    for (const Bytes& cat : cats)
        for (const auto& e : edits)
            if ((n++ % 3) == 0 || cat.size() < 200)
                put(root / "fuzz_page_edit", "edit-" + std::to_string(n),
                    with(cat, {e[0], e[1], e[2], e[3]}));
    const Bytes savedCat = savedPage(scripts[3], FORMAT_ILBM_CAT);
    if (!savedCat.empty())
        put(root / "fuzz_page_edit", "saved-insert", with(savedCat, {1, 1, 12, 0x33}));
    std::printf("seeds written to %s\n", root.string().c_str());
    return 0;
}
