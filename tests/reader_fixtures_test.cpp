// Hand-built pages of the layouts and irregularities found in files in circulation, in one
// table. Each decodes to the pixels of the peer named for it (netpbm's ilbmtoppm, ffmpeg, or
// both), run as black boxes on the same bytes; a peer that is not installed is left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <queue>
#include <iostream>
#include <string>
#include <vector>

#include "abi/row_geometry.h"
#include "codec/codec_state.h"
#include "iff/byte_order.h"
#include "kernel/kernel_api.h"
#include "tests/support/host_harness.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using iff::operator+;

// A picture of pixel values, row by row.
struct Picture {
    int32_t width, height, planes;
    std::vector<uint32_t> values;
};

Picture pattern(int32_t width, int32_t height, int32_t planes) {
    Picture p{width, height, planes, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            p.values.push_back(uint32_t(x * 5 + y * 3 + x * y) % (1u << planes));
    return p;
}

int32_t planeRowLength(int32_t width) { return 2 * ((width + 15) / 16); }

// Row y of plane p.
Bytes planeRow(const Picture& picture, int32_t p, int32_t y) {
    Bytes row(size_t(planeRowLength(picture.width)), 0);
    for (int32_t x = 0; x < picture.width; ++x)
        if ((picture.values[size_t(y * picture.width + x)] >> p) & 1)
            row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return row;
}

// Interleaved scanlines, each plane row packed on its own with ByteRun1 when `packed` (as
// ilbmtoppm requires).
Bytes interleavedBody(const Picture& picture, bool packed) {
    Bytes body;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t p = 0; p < picture.planes; ++p) {
            const Bytes row = planeRow(picture, p, y);
            body = body + (packed ? iff::byteRun1(row, 3) : row);
        }
    return body;
}

// Whole planes one after another.
Bytes contiguousBody(const Picture& picture) {
    Bytes body;
    for (int32_t p = 0; p < picture.planes; ++p)
        for (int32_t y = 0; y < picture.height; ++y) body = body + planeRow(picture, p, y);
    return body;
}

// One byte per pixel, rows padded to even.
Bytes chunkyBody(const Picture& picture, bool packed) {
    Bytes body;
    for (int32_t y = 0; y < picture.height; ++y) {
        Bytes row(size_t((picture.width + 1) / 2 * 2), 0);
        for (int32_t x = 0; x < picture.width; ++x)
            row[size_t(x)] = uint8_t(picture.values[size_t(y * picture.width + x)]);
        body = body + (packed ? iff::byteRun1(row, 3) : row);
    }
    return body;
}

// One VDAT chunk per plane: the plane's words column by column, as runs (a command of 2 to
// 127, or 1 with a count word) and literal groups (a command of -1 to -128, or 0 with a count
// word).
Bytes verticalBody(const Picture& picture) {
    Bytes body;
    const int32_t rowLength = planeRowLength(picture.width);
    for (int32_t p = 0; p < picture.planes; ++p) {
        std::vector<Bytes> rows;
        for (int32_t y = 0; y < picture.height; ++y) rows.push_back(planeRow(picture, p, y));
        std::vector<uint16_t> words;
        for (int32_t column = 0; column < rowLength / 2; ++column)
            for (int32_t y = 0; y < picture.height; ++y)
                words.push_back(uint16_t(rows[size_t(y)][size_t(2 * column)] << 8 |
                                         rows[size_t(y)][size_t(2 * column + 1)]));
        Bytes commands, data;
        auto word = [&](uint32_t w) { data = data + iff::be16(w); };
        for (size_t i = 0; i < words.size();) {
            size_t run = 1;
            while (i + run < words.size() && words[i + run] == words[i]) ++run;
            if (run >= 2) {
                if (run <= 127) {
                    commands.push_back(uint8_t(run));
                } else {
                    commands.push_back(1);
                    word(uint32_t(run));
                }
                word(words[i]);
                i += run;
                continue;
            }
            size_t literal = 1;
            while (i + literal < words.size() && (i + literal + 1 >= words.size() ||
                                                  words[i + literal] != words[i + literal + 1]))
                ++literal;
            if (literal <= 128) {
                commands.push_back(uint8_t(-int32_t(literal)));
            } else {
                commands.push_back(0);
                word(uint32_t(literal));
            }
            for (size_t k = 0; k < literal; ++k) word(words[i + k]);
            i += literal;
        }
        // An even number of command bytes, as the writers of such files store them: the
        // spare command after the plane is full is not read.
        if (commands.size() % 2 != 0) commands.push_back(2);
        body =
            body + iff::chunk("VDAT", iff::be16(uint32_t(commands.size() + 2)) + commands + data);
    }
    return body;
}

// A VDAT chunk from its command bytes and data words, the count word computed.
Bytes columnRuns(const Bytes& commands, const std::vector<uint16_t>& words) {
    Bytes data;
    for (uint16_t w : words) data = data + iff::be16(w);
    return iff::chunk("VDAT", iff::be16(uint32_t(commands.size() + 2)) + commands + data);
}

std::vector<uint32_t> ramp(uint32_t count) {
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < count; ++i)
        colours.push_back(((i * 37) & 0xFF) << 16 | ((i * 91 + 20) & 0xFF) << 8 |
                          ((i * 13 + 200) & 0xFF));
    return colours;
}

iff::BitmapHeader bitmapHeader(const Picture& picture, uint8_t compression, uint8_t masking = 0) {
    iff::BitmapHeader h = iff::header(uint16_t(picture.width), uint16_t(picture.height),
                                      uint8_t(picture.planes), compression);
    h.masking = masking;
    return h;
}

// `count` tables of 16 colours of 4 bits per component, as SHAM and CTBL chunks hold them.
Bytes lineTables(uint32_t count) {
    Bytes tables;
    for (uint32_t t = 0; t < count; ++t)
        for (uint32_t i = 0; i < 16; ++i)
            tables = tables + iff::be16((t * 0x2F1 + i * 0x137) & 0xFFF);
    return tables;
}

// A PCHG chunk of stored changes from line `first` on, for `lines` lines of which every other
// one (from the first) changes colours: in the small form a few 12-bit registers below 16 and
// one of 16-31, in the big form a few of 8-bit components (stored alpha, red, blue, green).
Bytes paletteChanges(bool small, int32_t first, uint32_t lines) {
    Bytes mask(size_t(4 * ((lines + 31) / 32)), 0), changes;
    uint32_t changed = 0, total = 0;
    for (uint32_t line = 0; line < lines; line += 2, ++changed) {
        mask[line / 8] |= uint8_t(0x80u >> (line % 8));
        if (small) {
            changes = changes + Bytes{2, 1} +
                      iff::be16(((line % 16) << 12) | (line * 0x151 & 0xFFF)) +
                      iff::be16((((line + 5) % 16) << 12) | 0x0F0) + iff::be16((3u << 12) | 0xF0F);
            total += 3;
        } else {
            changes = changes + iff::be16(2) + iff::be16(line % 16) +
                      Bytes{0, uint8_t(line * 40), uint8_t(200 - line), uint8_t(line * 7)} +
                      iff::be16(31) + Bytes{0, 1, 2, 3};
            total += 2;
        }
    }
    const Bytes header = iff::be16(0) + iff::be16(small ? 1 : 2) +
                         iff::be16(uint32_t(first) & 0xFFFF) + iff::be16(lines) +
                         iff::be16(changed) + iff::be16(0) + iff::be16(31) + iff::be16(3) +
                         iff::be32(total);
    return iff::chunk("PCHG", header + mask + changes);
}

// A PCHG chunk as `stored` (a chunk of stored changes) holds it, its line mask and changes
// Huffman-packed: a compression header, the tree as words (its root last; a node's word is its
// 1 branch, a leaf value or a negative byte distance back to that node, and its 0 branch is the
// word before, a leaf when it has bit 8 set) and the bits, most significant first, padded to
// a whole long. Built from byte counts, two leaves at least.
Bytes huffmanPacked(const Bytes& stored) {
    const Bytes header(stored.begin() + 8, stored.begin() + 28);
    const Bytes data(stored.begin() + 28, stored.begin() + 8 + readBE32(&stored[4]));
    struct Node {
        int leaf;  // the byte, or -1
        int zero, one;
    };
    std::vector<Node> nodes;
    std::map<uint8_t, size_t> counts;
    for (uint8_t b : data) ++counts[b];
    if (counts.size() == 1) counts[uint8_t(data[0] + 1)] = 0;
    using Weighted = std::pair<size_t, int>;
    std::priority_queue<Weighted, std::vector<Weighted>, std::greater<Weighted>> queue;
    for (const auto& [value, count] : counts) {
        nodes.push_back({value, -1, -1});
        queue.push({count, int(nodes.size()) - 1});
    }
    while (queue.size() > 1) {
        const Weighted a = queue.top();
        queue.pop();
        const Weighted b = queue.top();
        queue.pop();
        nodes.push_back({-1, a.second, b.second});
        queue.push({a.first + b.first, int(nodes.size()) - 1});
    }
    std::vector<uint16_t> words;
    std::map<uint8_t, std::string> codes;
    // Lays out the subtree of internal node `n` and gives the index of its word.
    std::function<size_t(int, const std::string&)> layOut = [&](int n, const std::string& code) {
        const Node node = nodes[size_t(n)];
        size_t oneAt = 0;
        if (nodes[size_t(node.one)].leaf < 0) oneAt = layOut(node.one, code + "1");
        else codes[uint8_t(nodes[size_t(node.one)].leaf)] = code + "1";
        if (nodes[size_t(node.zero)].leaf < 0) {
            layOut(node.zero, code + "0");
        } else {
            words.push_back(uint16_t(0x100 | nodes[size_t(node.zero)].leaf));
            codes[uint8_t(nodes[size_t(node.zero)].leaf)] = code + "0";
        }
        const size_t at = words.size();
        words.push_back(nodes[size_t(node.one)].leaf >= 0 ? uint16_t(nodes[size_t(node.one)].leaf)
                                                          : uint16_t(-2 * int(at - oneAt)));
        return at;
    };
    layOut(queue.top().second, "");
    std::string bits;
    for (uint8_t b : data) bits += codes[b];
    bits.append((32 - bits.size() % 32) % 32, '0');
    Bytes tree, packed;
    for (uint16_t w : words) tree = tree + iff::be16(w);
    for (size_t i = 0; i < bits.size(); i += 8)
        packed.push_back(uint8_t(std::stoi(bits.substr(i, 8), nullptr, 2)));
    Bytes packedHeader = header;
    packedHeader[1] = 1;  // compression 1
    return iff::chunk("PCHG", packedHeader + iff::be32(uint32_t(tree.size())) +
                                  iff::be32(uint32_t(data.size())) + tree + packed);
}

// Runs of colours over a picture of 5 x 4, crossing scanlines: counts in the colour itself, in
// the next byte and in the next word. RGB8 colours are longs of 8-bit components, RGBN ones
// words of 4-bit components.
Bytes colorRuns(bool wide) {
    const uint32_t counts[] = {3, 4, 9, 4};
    Bytes body;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t count = i == 2 ? 0 : i == 3 ? 0 : counts[i];
        const uint32_t r = i * 70 + 15, g = 255 - i * 50, b = i * 33;
        body = body + (wide ? iff::be32(r << 24 | g << 16 | b << 8 | (i & 1) << 7 | count)
                            : iff::be16((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 |
                                        (i & 1) << 3 | count));
        if (i == 2) body.push_back(uint8_t(counts[i]));
        if (i == 3) body = body + Bytes{0} + iff::be16(counts[i]);
    }
    return body;
}

Bytes page(const char (&type)[5], const Bytes& chunks) { return iff::group("FORM", type, chunks); }

// FORM DEEP: a global header (display size, compression), a pixel description of element types
// of 8 bits, a location when `located` (the picture's own size), the chunks of `extra`, and the
// image data.
enum DeepElement : uint16_t { RED = 1, GREEN = 2, BLUE = 3, ALPHA = 4, Z_VALUE = 10 };

Bytes deepPage(uint16_t width, uint16_t height, uint16_t compression,
               const std::vector<uint16_t>& elements, const Bytes& body, bool located = true,
               const Bytes& extra = {}, uint32_t displayWidth = 640, uint32_t displayHeight = 512) {
    Bytes description = iff::be32(uint32_t(elements.size()));
    for (uint16_t type : elements) description = description + iff::be16(type) + iff::be16(8);
    const uint32_t globalWidth = located ? displayWidth : width,
                   globalHeight = located ? displayHeight : height;
    return page("DEEP", iff::chunk("DGBL", iff::be16(globalWidth) + iff::be16(globalHeight) +
                                               iff::be16(compression) + Bytes{1, 1}) +
                            iff::chunk("DPEL", description) +
                            (located ? iff::chunk("DLOC", iff::be16(width) + iff::be16(height) +
                                                              Bytes(4, 0))
                                     : Bytes()) +
                            extra + iff::chunk("DBOD", body));
}

// `count` pixels of `elements` bytes each, every byte different from its neighbours.
Bytes deepPixels(size_t count, size_t elements) {
    Bytes pixels;
    for (size_t i = 0; i < count * elements; ++i)
        pixels.push_back(uint8_t(i * 37 + (i / elements) * 11 + 5));
    return pixels;
}

// Run-length groups of whole pixels over `width` x `height` pixels of 4 bytes: each row a
// literal group of its first pixels, then a run that goes on into the next row.
Bytes deepRuns(int32_t width, int32_t height) {
    const Bytes pixels = deepPixels(size_t(width * height), 4);
    Bytes body;
    int32_t x = 0, y = 0;  // the next pixel due
    while (y < height) {
        const int32_t literal = std::min(2, width - x);
        body.push_back(uint8_t(literal - 1));
        const size_t at = size_t(y * width + x) * 4;
        body.insert(body.end(), pixels.begin() + long(at),
                    pixels.begin() + long(at + 4 * size_t(literal)));
        // A run of 3 + width pixels: the rest of this row and the start of the next.
        const int32_t run = std::min(width - x - literal + 3, (height - y) * width - x - literal);
        if (run > 0) {
            body.push_back(uint8_t(1 - run));
            body.insert(body.end(), pixels.begin() + long(at), pixels.begin() + long(at + 4));
        }
        const int32_t next = y * width + x + literal + std::max(run, 0);
        y = next / width;
        x = next % width;
    }
    return body;
}

// The 16 deltas of nibble-delta compression: 0 (a run) twice, small and large steps both ways.
const std::vector<int16_t> kDeltas = {0, 1, 2, 3, 5, 8, 13, 21, -1, -2, -3, -5, 0, 40, -40, 255};

Bytes deltaTable() {
    Bytes table;
    for (int16_t delta : kDeltas) table = table + iff::be16(uint16_t(delta));
    return iff::chunk("TVDC", table);
}

// Nibble-delta lines of `width` values, one per element and row, from a stream of indices in
// which every seventh index is a zero delta with a count (some running past the line's end).
Bytes deltaLines(int32_t width, int32_t height, int32_t elements) {
    Bytes body;
    uint32_t seed = 11;
    for (int32_t line = 0; line < height * elements; ++line) {
        std::vector<uint8_t> nibbles;
        for (int32_t x = 0; x < width;) {
            seed = seed * 1103515245u + 12345u;
            uint8_t index = uint8_t((seed >> 16) % 16);
            if ((seed >> 8) % 7 == 0) index = (seed >> 4) % 2 == 0 ? 0 : 12;
            nibbles.push_back(index);
            if (kDeltas[index] == 0) {
                const uint8_t count = uint8_t((seed >> 20) % 16);
                nibbles.push_back(count);
                x += count + 1;
            } else {
                ++x;
            }
        }
        if (nibbles.size() % 2 != 0) nibbles.push_back(9);  // not read: the line ends a byte
        for (size_t i = 0; i < nibbles.size(); i += 2)
            body.push_back(uint8_t(nibbles[i] << 4 | nibbles[i + 1]));
    }
    return body;
}

Bytes firstBytes(const Bytes& bytes, size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + long(count));
}

// The bytes of the first `lines` nibble-delta lines of `width` values in `body`.
Bytes firstLines(const Bytes& body, int32_t width, int32_t lines) {
    size_t at = 0;
    for (int32_t line = 0; line < lines; ++line) {
        size_t nibble = 2 * at;
        for (int32_t x = 0; x < width;) {
            const uint8_t index = uint8_t((body[nibble / 2] >> (nibble % 2 == 0 ? 4 : 0)) & 0x0F);
            ++nibble;
            if (kDeltas[index] != 0) {
                ++x;
                continue;
            }
            x += ((body[nibble / 2] >> (nibble % 2 == 0 ? 4 : 0)) & 0x0F) + 1;
            ++nibble;
        }
        at = (nibble + 1) / 2;
    }
    return firstBytes(body, at);
}

constexpr uint32_t EXTRA_HALF_BRITE = 0x80;
constexpr uint32_t HOLD_AND_MODIFY = 0x800;
constexpr uint32_t INTERLACE = 0x4;

enum Peer { ILBMTOPPM = 1, FFMPEG = 2, BOTH = 3 };

struct Fixture {
    std::string name;
    std::function<Bytes()> file;  // empty: the tools that make it are missing
    int peers;
};

// ppmtoilbm's masked page: 1 plane and a mask plane, width 3200, ByteRun1.
Bytes maskedWidePage() {
    for (const char* tool : {"ppmtoilbm", "pbmmake", "pnmcat"})
        if (!peers::available(tool)) return {};
    const std::string image = testfiles::tempPath("wide.pbm"),
                      mask = testfiles::tempPath("mask.pbm"),
                      out = testfiles::tempPath("masked.iff");
    // A checkerboard beside a black half (runs and literals), and an all-white mask.
    const bool made =
        peers::run("pbmmake -g 1600 4 > " + peers::quote(image) + ".a && pbmmake -b 1600 4 > " +
                       peers::quote(image) + ".b && pnmcat -lr " + peers::quote(image) + ".a " +
                       peers::quote(image) + ".b",
                   image) == 0 &&
        peers::run("pbmmake -w 3200 4", mask) == 0 &&
        peers::run(
            "ppmtoilbm -maskfile " + peers::quote(mask) + " -compress " + peers::quote(image),
            out) == 0;
    Bytes file = made ? testfiles::readFile(out) : Bytes();
    for (const std::string& path : {image, image + ".a", image + ".b", mask, out})
        testfiles::removeFile(path);
    return file;
}

// ppmtoilbm's page of an 11 x 5 image of varied colours, written with `options`.
Bytes ppmtoilbmPage(const std::string& options) {
    if (!peers::available("ppmtoilbm")) return {};
    const std::string image = testfiles::tempPath("varied.ppm"),
                      out = testfiles::tempPath("varied.iff");
    const std::string head = "P6\n11 5\n255\n";
    Bytes ppm(head.begin(), head.end());
    for (int32_t i = 0; i < 11 * 5 * 3; ++i) ppm.push_back(uint8_t(i * 71 + i / 3 * 29));
    testfiles::writeFile(image, ppm);
    const bool made = peers::run("ppmtoilbm " + options + " " + peers::quote(image), out) == 0;
    Bytes file = made ? testfiles::readFile(out) : Bytes();
    testfiles::removeFile(image);
    testfiles::removeFile(out);
    return file;
}

// ppmtoilbm's deep picture of `planes` planes (a multiple of 3); from 27 planes on it widens
// the samples to the planes' range.
Bytes ppmtoilbmDeep(int32_t planes) {
    return ppmtoilbmPage("-deepforce -deepplanes " + std::to_string(planes));
}

// ppmtoilbm's hold-and-modify page of `dataBits` + 2 planes, with its colour map.
Bytes ppmtoilbmHam(int32_t dataBits) {
    return ppmtoilbmPage("-hamforce -hambits " + std::to_string(dataBits));
}

// The mode flag of hold-and-modify on a page of `planes` planes, with the colour map a page of
// its kind holds (16 base colours for HAM6) or none. ilbmtoppm reads such pages of 3 to 10
// planes as hold-and-modify (the control code in the two highest planes, 1 to 8 data bits); 1
// and 2 planes leave no data bits, and such pages are colour-mapped. Without a map the base
// colours are a grey ramp over the data bits, but for 9 planes: a deep picture of 3 bits a
// component. Values of more than 8 planes are scattered so that every control code occurs.
Fixture holdAndModifyFlagOn(int32_t planes, bool colorMap) {
    const std::string name = "hold-and-modify flag on " + std::to_string(planes) + " plane" +
                             (planes > 1 ? "s" : "") + (colorMap ? "" : ", no colour map");
    return {name,
            [planes, colorMap] {
                Picture p = pattern(27, 4, planes);
                if (planes > 8)
                    for (uint32_t& value : p.values) value = value * 757u % (1u << planes);
                const uint32_t colors = 1u << (planes >= 3 ? planes - 2 : planes);
                return page("ILBM", iff::bmhdChunk(bitmapHeader(p, uint8_t(planes % 2))) +
                                        (colorMap ? iff::cmapChunk(ramp(colors)) : Bytes()) +
                                        iff::camgChunk(HOLD_AND_MODIFY) +
                                        iff::chunk("BODY", interleavedBody(p, planes % 2 != 0)));
            },
            ILBMTOPPM};
}

// A copy of a single-page file whose outer size field is `delta` bytes off.
Bytes withOuterSizeOff(Bytes file, int32_t delta) {
    const uint32_t size =
        uint32_t(file[4]) << 24 | uint32_t(file[5]) << 16 | uint32_t(file[6]) << 8 | file[7];
    const Bytes field = iff::be32(uint32_t(int64_t(size) + delta));
    std::copy(field.begin(), field.end(), file.begin() + 4);
    return file;
}

const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> table = [] {
        std::vector<Fixture> cases = {
            {"extra half-brite with its mode flag: colours 32-63 are 0-31 halved",
             [] {
                 const Picture p = pattern(37, 5, 6);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(32)) +
                                         iff::camgChunk(EXTRA_HALF_BRITE) +
                                         iff::chunk("BODY", interleavedBody(p, true)));
             },
             BOTH},
            {"6 planes without the mode flag: colours the map lacks are black",
             [] {
                 const Picture p = pattern(37, 5, 6);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 0)) + iff::cmapChunk(ramp(32)) +
                                         iff::chunk("BODY", interleavedBody(p, false)));
             },
             FFMPEG},
            {"one byte per pixel, 8 bits, width 7, packed",
             [] {
                 const Picture p = pattern(7, 6, 8);
                 return page("PBM ", iff::bmhdChunk(bitmapHeader(p, 1)) +
                                         iff::cmapChunk(ramp(256)) +
                                         iff::chunk("BODY", chunkyBody(p, true)));
             },
             FFMPEG},  // ilbmtoppm takes the rows of an odd width unpadded
            {"one byte per pixel, 4 bits, width 5, stored",
             [] {
                 const Picture p = pattern(5, 4, 4);
                 return page("PBM ", iff::bmhdChunk(bitmapHeader(p, 0)) + iff::cmapChunk(ramp(16)) +
                                         iff::chunk("BODY", chunkyBody(p, false)));
             },
             FFMPEG},  // ilbmtoppm reads 8-bit ones only
            {"contiguous planes, 3 planes, width 21",
             [] {
                 const Picture p = pattern(21, 5, 3);
                 return page("ACBM", iff::bmhdChunk(bitmapHeader(p, 0)) + iff::cmapChunk(ramp(8)) +
                                         iff::chunk("ABIT", contiguousBody(p)));
             },
             FFMPEG},  // ilbmtoppm does not read them
            {"column runs (compression 2), 4 planes, width 40",
             [] {
                 Picture p = pattern(40, 9, 4);
                 for (int32_t x = 16; x < 40; ++x) p.values[size_t(2 * 40 + x)] = 5;  // long runs
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 2)) + iff::cmapChunk(ramp(16)) +
                                         iff::chunk("BODY", verticalBody(p)));
             },
             FFMPEG},
            // 32 x 3, 2 planes of 6 words: a run across the foot of the first column, and
            // three commands followed by the zero spare byte that makes them even, as the
            // real files store it.
            {"column runs (compression 2) across columns, a spare command byte",
             [] {
                 return page(
                     "ILBM",
                     iff::bmhdChunk(iff::header(32, 3, 2, 2)) + iff::cmapChunk(ramp(4)) +
                         iff::chunk("BODY",
                                    columnRuns({4, 0xFE}, {0x8001, 0x1234, 0xF00F}) +
                                        columnRuns({2, 0xFF, 3, 0}, {0x00FF, 0x5AA5, 0xC3C3})));
             },
             FFMPEG},
            {"bytes after the outer group, as transfers pad files",
             [] {
                 const Picture p = pattern(19, 3, 2);
                 Bytes file =
                     page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(4)) +
                                      iff::chunk("BODY", interleavedBody(p, true)));
                 file.resize((file.size() + 127) / 128 * 128 + 128, 0x1A);
                 return file;
             },
             BOTH},
            {"the last pad byte missing",
             [] {
                 const Picture p = pattern(16, 3, 1);
                 Bytes body = interleavedBody(p, true);
                 if (body.size() % 2 == 0) body.push_back(0x80);  // a no-op: the chunk is odd
                 Bytes file = page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) +
                                               iff::cmapChunk(ramp(2)) + iff::chunk("BODY", body));
                 file.pop_back();
                 return file;
             },
             FFMPEG},  // ilbmtoppm reads the pad byte and stops at the end of the file
            {"bitmap header and mode chunks longer than their fields",
             [] {
                 const Picture p = pattern(23, 4, 6);
                 return page("ILBM",
                             iff::chunk("BMHD", iff::bmhd(bitmapHeader(p, 1)) + Bytes(4, 0x77)) +
                                 iff::cmapChunk(ramp(32)) +
                                 iff::chunk("CAMG", iff::be32(EXTRA_HALF_BRITE) + Bytes(4, 0x77)) +
                                 iff::chunk("BODY", interleavedBody(p, true)));
             },
             FFMPEG},  // ilbmtoppm skips a bitmap header of another size
            {"SHAM, 4 planes, packed: a table of 16 colours per line",
             [] {
                 const Picture p = pattern(13, 5, 4);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(16)) +
                                         iff::chunk("SHAM", iff::be16(0) + lineTables(5)) +
                                         iff::chunk("BODY", interleavedBody(p, true)));
             },
             ILBMTOPPM},
            {"SHAM, HAM6, interlaced: a table per pair of lines, the last one kept",
             [] {
                 const Picture p = pattern(21, 9, 6);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 0)) + iff::cmapChunk(ramp(16)) +
                                         iff::camgChunk(HOLD_AND_MODIFY | INTERLACE) +
                                         iff::chunk("SHAM", iff::be16(0) + lineTables(3)) +
                                         iff::chunk("BODY", interleavedBody(p, false)));
             },
             ILBMTOPPM},
            {"CTBL, 2 planes, interlaced: a table per line, before the colour map",
             [] {
                 const Picture p = pattern(17, 4, 2);
                 return page("ILBM",
                             iff::bmhdChunk(bitmapHeader(p, 1)) + iff::camgChunk(INTERLACE) +
                                 iff::chunk("CTBL", lineTables(4)) + iff::cmapChunk(ramp(4)) +
                                 iff::chunk("BODY", interleavedBody(p, true)));
             },
             ILBMTOPPM},
            {"PCHG, the small form, 5 planes: changes that add up, from line 2",
             [] {
                 const Picture p = pattern(19, 9, 5);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(32)) +
                                         paletteChanges(true, 2, 6) +
                                         iff::chunk("BODY", interleavedBody(p, true)));
             },
             ILBMTOPPM},
            {"PCHG, the big form, HAM6",
             [] {
                 const Picture p = pattern(15, 7, 6);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 0)) + iff::cmapChunk(ramp(16)) +
                                         iff::camgChunk(HOLD_AND_MODIFY) +
                                         paletteChanges(false, 0, 7) +
                                         iff::chunk("BODY", interleavedBody(p, false)));
             },
             ILBMTOPPM},
            {"PCHG, the small form, Huffman-packed",
             [] {
                 const Picture p = pattern(19, 9, 5);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(32)) +
                                         huffmanPacked(paletteChanges(true, 2, 6)) +
                                         iff::chunk("BODY", interleavedBody(p, true)));
             },
             ILBMTOPPM},
            {"PCHG, the big form, Huffman-packed, HAM6",
             [] {
                 const Picture p = pattern(15, 7, 6);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 0)) + iff::cmapChunk(ramp(16)) +
                                         iff::camgChunk(HOLD_AND_MODIFY) +
                                         huffmanPacked(paletteChanges(false, 0, 7)) +
                                         iff::chunk("BODY", interleavedBody(p, false)));
             },
             ILBMTOPPM},
            {"PCHG on extra half-brite: colours 32-63 stay the halves of the map's colours 0-31",
             [] {
                 const Picture p = pattern(37, 6, 6);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(32)) +
                                         iff::camgChunk(EXTRA_HALF_BRITE) +
                                         paletteChanges(true, 1, 5) +
                                         iff::chunk("BODY", interleavedBody(p, true)));
             },
             ILBMTOPPM},
            {"SHAM on extra half-brite",
             [] {
                 const Picture p = pattern(21, 4, 6);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 0)) + iff::cmapChunk(ramp(32)) +
                                         iff::camgChunk(EXTRA_HALF_BRITE) +
                                         iff::chunk("SHAM", iff::be16(0) + lineTables(4)) +
                                         iff::chunk("BODY", interleavedBody(p, false)));
             },
             ILBMTOPPM},
            {"PCHG, the small form, on one byte per pixel",
             [] {
                 const Picture p = pattern(8, 7, 8);
                 return page("PBM ", iff::bmhdChunk(bitmapHeader(p, 1)) +
                                         iff::cmapChunk(ramp(256)) + paletteChanges(true, 0, 7) +
                                         iff::chunk("BODY", chunkyBody(p, true)));
             },
             ILBMTOPPM},
            {"CTBL on one byte per pixel",
             [] {
                 const Picture p = pattern(10, 4, 8);
                 return page("PBM ", iff::bmhdChunk(bitmapHeader(p, 0)) +
                                         iff::cmapChunk(ramp(256)) +
                                         iff::chunk("CTBL", lineTables(4)) +
                                         iff::chunk("BODY", chunkyBody(p, false)));
             },
             ILBMTOPPM},
            {"PCHG, the big form, HAM8",
             [] {
                 const Picture p = pattern(23, 6, 8);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(64)) +
                                         iff::camgChunk(HOLD_AND_MODIFY) +
                                         paletteChanges(false, 1, 5) +
                                         iff::chunk("BODY", interleavedBody(p, true)));
             },
             ILBMTOPPM},
            // True colour has no colour registers: the changes are not applied.
            {"PCHG and SHAM on 24 planes: left unapplied",
             [] {
                 const Picture p = pattern(9, 5, 24);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) +
                                         paletteChanges(true, 0, 5) +
                                         iff::chunk("SHAM", iff::be16(0) + lineTables(5)) +
                                         iff::chunk("BODY", interleavedBody(p, true)));
             },
             ILBMTOPPM},
            {"24 planes with a colour map, which describes no pixel and is left unused",
             [] {
                 const Picture p = pattern(11, 3, 24);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(16)) +
                                         iff::chunk("BODY", interleavedBody(p, true)));
             },
             BOTH},
            // Deep pictures: a multiple of three planes and no colour map, each component as
            // many bits, red in the lowest planes.
            {"deep picture of 9 planes, stored",
             [] {
                 const Picture p = pattern(13, 3, 9);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 0)) +
                                         iff::chunk("BODY", interleavedBody(p, false)));
             },
             ILBMTOPPM},
            {"deep picture of 12 planes, ByteRun1, width 17",
             [] {
                 const Picture p = pattern(17, 4, 12);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) +
                                         iff::chunk("BODY", interleavedBody(p, true)));
             },
             ILBMTOPPM},
            {"deep picture of 30 planes, 10 bits a component",
             [] {
                 const Picture p = pattern(9, 3, 30);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) +
                                         iff::chunk("BODY", interleavedBody(p, true)));
             },
             ILBMTOPPM},
            {"deep picture of 15 planes from ppmtoilbm -deepplanes 15: 5-bit components rounded",
             [] { return ppmtoilbmDeep(15); }, ILBMTOPPM},
            {"direct colour 5:5:5 from ppmtoilbm -dcforce: 5-bit components rounded",
             [] { return ppmtoilbmPage("-dcforce -dcbits 5 5 5"); },
             ILBMTOPPM},  // ffmpeg reads no DCOL chunk
            {"16 planes without a colour map: grey values of 16 bits",
             [] {
                 const Picture p = pattern(23, 3, 16);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) +
                                         iff::chunk("BODY", interleavedBody(p, true)));
             },
             ILBMTOPPM},
            {"10 planes without a colour map: grey values of 10 bits",
             [] {
                 const Picture p = pattern(9, 4, 10);
                 return page("ILBM", iff::bmhdChunk(bitmapHeader(p, 0)) +
                                         iff::chunk("BODY", interleavedBody(p, false)));
             },
             ILBMTOPPM},
            // Outer sizes a few bytes off, with every chunk whole inside the file.
            {"an outer size 4 bytes short of the chunks",
             [] {
                 const Picture p = pattern(21, 3, 3);
                 return withOuterSizeOff(
                     page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(8)) +
                                      iff::chunk("BODY", interleavedBody(p, true))),
                     -4);
             },
             BOTH},
            {"RGBN whose outer size counts 4 bytes the file does not hold",
             [] {
                 return withOuterSizeOff(
                     page("RGBN", iff::bmhdChunk(bitmapHeader(Picture{5, 4, 13, {}}, 4)) +
                                      iff::chunk("BODY", colorRuns(false))),
                     4);
             },
             ILBMTOPPM},
            {"ACBM whose image data run 68 bytes past its outer size to the end of the file",
             [] {
                 const Picture p = pattern(32, 17, 2);  // 136 bytes of planes
                 return withOuterSizeOff(
                     page("ACBM", iff::bmhdChunk(bitmapHeader(p, 0)) + iff::cmapChunk(ramp(4)) +
                                      iff::chunk("ABIT", contiguousBody(p))),
                     -68);
             },
             FFMPEG},  // ilbmtoppm reads no ACBM
            {"ACBM marked ByteRun1 whose image data are exactly the planes' size: stored",
             [] {
                 const Picture p = pattern(19, 5, 3);
                 return page("ACBM", iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(8)) +
                                         iff::chunk("ABIT", contiguousBody(p)));
             },
             FFMPEG},
            {"a last chunk of odd size without its pad byte, and an odd outer size",
             [] {
                 const Picture p = pattern(16, 2, 1);
                 Bytes body = interleavedBody(p, true);
                 body.push_back(0x80);  // a no-op group: the image data of odd size
                 Bytes chunks = iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(2)) +
                                iff::chunk("BODY", body);
                 chunks.pop_back();  // its pad byte
                 return iff::id("FORM") + iff::be32(uint32_t(4 + chunks.size())) + iff::id("ILBM") +
                        chunks;
             },
             FFMPEG},  // ilbmtoppm wants the pad byte
            {"deep picture of 48 planes from ppmtoilbm -deepplanes 48",
             [] { return ppmtoilbmDeep(48); }, ILBMTOPPM},
            {"HAM9 from ppmtoilbm -hamforce -hambits 7", [] { return ppmtoilbmHam(7); }, ILBMTOPPM},
            {"HAM10 from ppmtoilbm -hamforce -hambits 8", [] { return ppmtoilbmHam(8); },
             ILBMTOPPM},
            {"1 plane and a mask plane, width 3200, from ppmtoilbm -maskfile -compress",
             maskedWidePage, ILBMTOPPM},
            {"RGBN: runs of 12-bit colours across the scanlines",
             [] {
                 return page("RGBN", iff::bmhdChunk(bitmapHeader(Picture{5, 4, 13, {}}, 4)) +
                                         iff::chunk("BODY", colorRuns(false)));
             },
             ILBMTOPPM},  // ffmpeg widens 4-bit components by shifting
            {"RGB8: runs of 24-bit colours across the scanlines",
             [] {
                 return page("RGB8", iff::bmhdChunk(bitmapHeader(Picture{5, 4, 25, {}}, 4)) +
                                         iff::chunk("BODY", colorRuns(true)));
             },
             BOTH},
            {"DEEP: red, green and blue stored, width 7, the display's size without a location",
             [] {
                 return deepPage(7, 3, 0, {RED, GREEN, BLUE}, deepPixels(21, 3), false);
             },
             FFMPEG},
            {"DEEP: red, green, blue and alpha stored, the location's size, a colour map ignored",
             [] {
                 return deepPage(5, 4, 0, {RED, GREEN, BLUE, ALPHA}, deepPixels(20, 4), true,
                                 iff::cmapChunk(ramp(4)));
             },
             FFMPEG},
            {"DEEP: blue, green, red and alpha in run-length groups, runs across scanlines",
             [] {
                 return deepPage(6, 5, 1, {BLUE, GREEN, RED, ALPHA}, deepRuns(6, 5));
             },
             FFMPEG},
            {"DEEP: red, green, blue and a Z value as nibble deltas, width 9",
             [] {
                 return deepPage(9, 4, 5, {RED, GREEN, BLUE, Z_VALUE}, deltaLines(9, 4, 4), true,
                                 deltaTable());
             },
             FFMPEG},
        };
        for (int32_t planes = 1; planes <= 10; ++planes)
            for (bool colorMap : {true, false})
                cases.push_back(holdAndModifyFlagOn(planes, colorMap));
        // Beyond 10 planes the flag is left unread: 12 planes without a map are a deep picture.
        cases.push_back(holdAndModifyFlagOn(12, false));
        return cases;
    }();
    return table;
}

class ReaderFixtureTest : public KernelGuardedTest {};

TEST_F(ReaderFixtureTest, EachDecodesAsItsPeers) {
    int compared = 0;
    for (const Fixture& fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        const Bytes bytes = fixture.file();
        if (bytes.empty()) {
            std::cout << "skipped (netpbm missing): " << fixture.name << "\n";
            continue;
        }
        const std::string path = testfiles::tempPath("fixture.iff");
        ASSERT_TRUE(testfiles::writeFile(path, bytes));
        const harness::Loaded image = harness::load(path);
        EXPECT_EQ(image.infoResult, SUCCESS);
        ASSERT_EQ(image.result, SUCCESS);
        EXPECT_EQ(image.info.format, FORMAT_ILBM);
        const Bytes ours = harness::toRgb(image);
        ASSERT_FALSE(ours.empty());
        if ((fixture.peers & ILBMTOPPM) && peers::available("ilbmtoppm")) {
            peers::Pnm theirs;
            const bool decoded = peers::ilbmToRgb(path, &theirs);
            EXPECT_TRUE(decoded) << "ilbmtoppm fails";
            EXPECT_TRUE(!decoded || ours == theirs.samples) << "pixels differ from ilbmtoppm's";
            ++compared;
        }
        if ((fixture.peers & FFMPEG) && peers::available("ffmpeg")) {
            Bytes theirs;
            const bool decoded =
                peers::ffmpegToRgb(path, image.info.width, image.info.height, &theirs);
            EXPECT_TRUE(decoded) << "ffmpeg fails";
            EXPECT_TRUE(!decoded || ours == theirs) << "pixels differ from ffmpeg's";
            ++compared;
        }
        testfiles::removeFile(path);
    }
    if (compared == 0) GTEST_SKIP() << "neither ilbmtoppm nor ffmpeg is installed";
}

// The result of the first row command that fails when a page's rows are decoded in turn
// through the reader's commands, as an in-process host does (SUCCESS when every row decodes);
// *rows gets the rows decoded before it.
Result firstRowFailure(const std::string& path, int32_t* rows) {
    *rows = 0;
    const KernelFile file = kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    if (file < 0) return ERR_OPEN_FOR_READ;
    CodecState state{};
    Result result = ilbmLoadProc(CMD_GET_LOAD_WORKSPACE, 0, &state.workspaceSize);
    std::vector<uint8_t> workspace(size_t(std::max(state.workspaceSize, 1)), 0);
    state.workspace = workspace.data();
    state.pageNumber = 1;
    if (result == SUCCESS) result = ilbmLoadProc(CMD_READ_HEADER, file, &state);
    PaletteParams palette{&state, 0};
    if (result == SUCCESS) result = ilbmLoadProc(CMD_GET_PALETTE, file, &palette);
    if (palette.slot != 0) kernelReleasePalette(KernelPalette(palette.slot));
    state.rowsPerStrip = 1;
    state.packedRowLength = packedRowLengthFor(state.width, state.bitsPerPixel);
    Bytes strip(size_t(std::max(state.packedRowLength, 1)));
    Bytes rawRow(size_t(std::max(state.encodedRowLength, 1)));
    BufferPair buffers{strip.data(), rawRow.data()};
    RowParams params{&state, &buffers, 0};
    if (result == SUCCESS) result = ilbmLoadProc(CMD_BEGIN_READ_ROWS, file, &params);
    if (result == SUCCESS &&
        kernelSeek(file, state.bodyPosition, KERNEL_SEEK_SET) != state.bodyPosition)
        result = ERR_SEEK;
    for (; result == SUCCESS && *rows < state.height; ++*rows) {
        params.rowNumber = *rows + 1;
        result = ilbmLoadProc(CMD_READ_ROW, file, &params);
        if (result != SUCCESS) break;
    }
    (void)ilbmLoadProc(CMD_END_READ_ROWS, file, &params);
    (void)ilbmLoadProc(CMD_CLOSE, file, &state);
    kernelClose(file);
    return result;
}

// Image data that end before the picture does, inside a whole file: the rows they hold whole
// are delivered, the row that runs out fails with the truncated code (fltLoad reports every row
// failure as ERR_BAD_FORMAT), and no scanline reads on into the chunks after the image data.
TEST_F(ReaderFixtureTest, ImageDataEndingEarlyGiveTheWholeRowsThenTheTruncatedCode) {
    const Bytes annotation = iff::chunk("ANNO", Bytes(40, 0x21));
    // RGBN and RGB8: a colour of its own per pixel, so 40 x 2 pixels make two whole rows.
    auto colorRunPage = [&](bool wide, size_t pixels, const Bytes& after) {
        Bytes body;
        for (size_t i = 0; i < pixels; ++i)
            body = body + (wide ? iff::be32(uint32_t(i * 0x030507) << 8 | 1)
                                : iff::be16(uint32_t(i * 0x135) << 4 | 1));
        return page(wide ? "RGB8" : "RGBN",
                    iff::bmhdChunk(bitmapHeader(Picture{40, 6, wide ? 25 : 13, {}}, 4)) +
                        iff::chunk("BODY", body) + after);
    };
    struct Case {
        const char* name;
        Bytes whole, cut;
        int32_t rows;      // whole rows in the cut file
        Result rowResult;  // the code of the row that runs out
    };
    const Picture p = pattern(40, 6, 3);
    const Bytes packed = interleavedBody(p, true);
    const Case cases[] = {
        {"RGB8, the image data the last chunk", colorRunPage(true, 240, {}),
         colorRunPage(true, 90, {}), 2, ERR_TRUNCATED},
        {"RGB8, a chunk after the image data", colorRunPage(true, 240, annotation),
         colorRunPage(true, 90, annotation), 2, ERR_TRUNCATED},
        {"RGBN, a chunk after the image data", colorRunPage(false, 240, annotation),
         colorRunPage(false, 119, annotation), 2, ERR_TRUNCATED},
        {"DEEP, run-length groups ending in the third row",
         deepPage(6, 5, 1, {BLUE, GREEN, RED, ALPHA}, deepRuns(6, 5)),
         deepPage(6, 5, 1, {BLUE, GREEN, RED, ALPHA},
                  firstBytes(deepRuns(6, 5), 2 * (1 + 8 + 1 + 4) + 3), true, annotation),
         2, ERR_TRUNCATED},
        {"DEEP, nibble deltas ending in the second row's third line",
         deepPage(9, 4, 5, {RED, GREEN, BLUE, Z_VALUE}, deltaLines(9, 4, 4), true, deltaTable()),
         deepPage(9, 4, 5, {RED, GREEN, BLUE, Z_VALUE}, firstLines(deltaLines(9, 4, 4), 9, 6), true,
                  deltaTable() + annotation),
         1, ERR_TRUNCATED},
        {"ILBM, ByteRun1 ending inside a row",
         page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(8)) +
                          iff::chunk("BODY", packed)),
         page("ILBM", iff::bmhdChunk(bitmapHeader(p, 1)) + iff::cmapChunk(ramp(8)) +
                          iff::chunk("BODY", Bytes(packed.begin(), packed.end() - 30))),
         3, ERR_PACKED_DATA_SHORT},
    };
    const std::string wholePath = testfiles::tempPath("whole.iff"),
                      cutPath = testfiles::tempPath("cut.iff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testfiles::writeFile(wholePath, c.whole));
        ASSERT_TRUE(testfiles::writeFile(cutPath, c.cut));
        const harness::Loaded whole = harness::load(wholePath), cut = harness::load(cutPath);
        ASSERT_EQ(whole.result, SUCCESS);
        EXPECT_EQ(cut.infoResult, SUCCESS);
        EXPECT_EQ(cut.result, ERR_BAD_FORMAT);
        ASSERT_EQ(cut.rows.size(), size_t(c.rows));
        for (size_t y = 0; y < cut.rows.size(); ++y)
            EXPECT_EQ(cut.rows[y], whole.rows[y]) << "row " << y;
        int32_t rows = 0;
        EXPECT_EQ(firstRowFailure(cutPath, &rows), c.rowResult);
        EXPECT_EQ(rows, c.rows);
    }
    testfiles::removeFile(wholePath);
    testfiles::removeFile(cutPath);
}

// What fltInfo makes of DEEP pages: those read are single pages of 24-bit pixels named by
// their compression; the others are refused with the reason.
TEST_F(ReaderFixtureTest, DeepPagesReportTheirPixelsOrWhyTheyAreNotRead) {
    const Bytes stored = deepPixels(12, 4);
    auto withElements = [&](const Bytes& description) {
        return page("DEEP",
                    iff::chunk("DGBL", iff::be16(4) + iff::be16(3) + iff::be16(0) + Bytes{1, 1}) +
                        iff::chunk("DPEL", description) + iff::chunk("DBOD", stored));
    };
    struct Case {
        const char* name;
        Bytes file;
        Result result;
        const char* compressionName;
    };
    const Case cases[] = {
        {"stored", deepPage(4, 3, 0, {RED, GREEN, BLUE, ALPHA}, stored), SUCCESS, "No Compression"},
        {"run-length", deepPage(4, 3, 1, {RED, GREEN, BLUE, ALPHA}, deepRuns(4, 3)), SUCCESS,
         "Run Length"},
        {"nibble deltas, no table: every index a zero delta",
         deepPage(4, 3, 5, {RED, GREEN, BLUE, ALPHA}, Bytes(12, 0x03)), SUCCESS, "Nibble Deltas"},
        {"blue first without a fourth element", deepPage(4, 3, 0, {BLUE, GREEN, RED}, stored),
         ERR_UNSUPPORTED, ""},
        {"alpha first", deepPage(4, 3, 0, {ALPHA, RED, GREEN, BLUE}, stored), ERR_UNSUPPORTED, ""},
        {"five elements", deepPage(2, 3, 0, {RED, GREEN, BLUE, ALPHA, Z_VALUE}, stored),
         ERR_UNSUPPORTED, ""},
        {"a 16-bit fourth element",
         withElements(iff::be32(4) + iff::be16(RED) + iff::be16(8) + iff::be16(GREEN) +
                      iff::be16(8) + iff::be16(BLUE) + iff::be16(8) + iff::be16(Z_VALUE) +
                      iff::be16(16)),
         ERR_UNSUPPORTED, ""},
        {"run-length with three elements", deepPage(4, 3, 1, {RED, GREEN, BLUE}, stored),
         ERR_UNSUPPORTED, ""},
        {"Huffman-packed", deepPage(4, 3, 2, {RED, GREEN, BLUE, ALPHA}, stored), ERR_UNSUPPORTED,
         ""},
        {"JPEG", deepPage(4, 3, 4, {RED, GREEN, BLUE, ALPHA}, stored), ERR_UNSUPPORTED, ""},
        {"compression 6", deepPage(4, 3, 6, {RED, GREEN, BLUE, ALPHA}, stored),
         compressionRefusal(6), ""},
        {"compression 300", deepPage(4, 3, 300, {RED, GREEN, BLUE, ALPHA}, stored), ERR_UNSUPPORTED,
         ""},
        {"a pixel description shorter than its count",
         withElements(iff::be32(4) + iff::be16(RED) + iff::be16(8) + iff::be16(GREEN) +
                      iff::be16(8) + iff::be16(BLUE) + iff::be16(8)),
         ERR_DAMAGED, ""},
        {"a delta table shorter than 16 deltas",
         deepPage(4, 3, 5, {RED, GREEN, BLUE, ALPHA}, Bytes(12, 0x03), true,
                  iff::chunk("TVDC", Bytes(30, 1))),
         ERR_DAMAGED, ""},
        {"no pixel description",
         page("DEEP", iff::chunk("DGBL", iff::be16(4) + iff::be16(3) + iff::be16(0) + Bytes{1, 1}) +
                          iff::chunk("DBOD", stored)),
         ERR_DAMAGED, ""},
        {"no global header",
         iff::withoutChunks(deepPage(4, 3, 0, {RED, GREEN, BLUE, ALPHA}, stored), "DGBL"),
         ERR_DAMAGED, ""},
        {"stored pixels fewer than the picture's",
         deepPage(4, 3, 0, {RED, GREEN, BLUE, ALPHA}, Bytes(stored.begin(), stored.end() - 1)),
         ERR_DAMAGED, ""},
        {"run-length data too short for any packing of the picture",
         deepPage(200, 3, 1, {RED, GREEN, BLUE, ALPHA}, Bytes(20, 0x80)), ERR_DAMAGED, ""},
        {"a location wider than the limit", deepPage(64001, 1, 0, {RED, GREEN, BLUE}, stored),
         ERR_TOO_LARGE, ""},
    };
    const std::string path = testfiles::tempPath("deep.iff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testfiles::writeFile(path, c.file));
        const harness::Loaded image = harness::load(path);
        EXPECT_EQ(image.infoReason, c.result);
        EXPECT_EQ(image.infoResult, hostCodeFor(c.result));
        if (c.result != SUCCESS) continue;
        EXPECT_EQ(image.result, SUCCESS);
        EXPECT_EQ(image.info.format, FORMAT_ILBM);
        EXPECT_EQ(image.info.pageCount, 1);
        EXPECT_EQ(image.info.bitsPerPixel, 24);
        EXPECT_EQ(image.info.colorKind, COLOR_KIND_TRUECOLOR);
        EXPECT_STREQ(image.info.compressionName, c.compressionName);
        EXPECT_EQ(image.info.width, 4);
        EXPECT_EQ(image.info.height, 3);
    }
    testfiles::removeFile(path);
}

}  // namespace

namespace {

// Column runs (compression 2) that do not fill their plane exactly: the layout is lost (real
// files of this kind hold 512-byte blocks of other files in place of their own), so the page
// is refused as damaged when the planes are unpacked, before any row (fltLoad reports it as
// ERR_BAD_FORMAT). Each page is 32 x 3 of 1 plane, 6 words, unless it says otherwise.
TEST_F(ReaderFixtureTest, ColumnRunsThatDoNotFillTheirPlaneExactlyAreRefused) {
    auto columnPage = [](int32_t planes, const Bytes& body) {
        return page("ILBM", iff::bmhdChunk(iff::header(32, 3, uint8_t(planes), 2)) +
                                iff::cmapChunk(ramp(1u << planes)) + iff::chunk("BODY", body));
    };
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"runs that end before the plane is full", columnPage(1, columnRuns({5}, {1}))},
        {"a copy whose words the chunk lacks", columnPage(1, columnRuns({0xFA}, {1, 2, 3}))},
        {"a count word whose words the chunk lacks", columnPage(1, columnRuns({0}, {6, 1}))},
        {"a run past the end of the plane", columnPage(1, columnRuns({3, 4}, {1, 2}))},
        {"data words left over after the plane is full", columnPage(1, columnRuns({6}, {1, 2}))},
        {"commands left over after the plane is full",
         columnPage(1, columnRuns({6, 2, 2, 2}, {1}))},
        // One byte after the last command is the spare byte only where it makes them even.
        {"a lone command left over, the command bytes odd",
         columnPage(1, columnRuns({3, 3, 2}, {1, 2}))},
        // The first plane as one copy, so that the image data are not too short for 2 planes.
        {"a plane without its chunk", columnPage(2, columnRuns({0, 0}, {6, 1, 2, 3, 4, 5, 6}))},
        {"a chunk of another kind in place of a plane's",
         columnPage(2, columnRuns({6}, {1}) + iff::chunk("ANNO", Bytes{4, 0, 6, 0, 1, 0}))},
        {"a count word past the end of the chunk",
         columnPage(1, iff::chunk("VDAT", iff::be16(40) + Bytes{6, 0, 0, 1}))},
        {"a count word below its own length",
         columnPage(1, iff::chunk("VDAT", iff::be16(1) + Bytes{6, 0, 0, 1}))},
    };
    const std::string path = testfiles::tempPath("columns.iff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testfiles::writeFile(path, c.file));
        const harness::Loaded image = harness::load(path);
        EXPECT_EQ(image.infoResult, SUCCESS);
        EXPECT_EQ(image.reason, ERR_DAMAGED);
        EXPECT_EQ(image.result, ERR_BAD_FORMAT);
        EXPECT_TRUE(image.calls.empty()) << "rows were delivered before the refusal";
    }
    testfiles::removeFile(path);
}

}  // namespace

namespace {

// A Huffman-packed PCHG chunk of the small form from its parts: the tree's words, the unpacked
// size it claims and the packed bytes; `treeSize` as stored (the tree's bytes unless told).
Bytes packedChanges(const std::vector<uint16_t>& tree, uint32_t unpackedSize, const Bytes& bits,
                    int64_t treeSize = -1) {
    Bytes words;
    for (uint16_t w : tree) words = words + iff::be16(w);
    const Bytes header = iff::be16(1) + iff::be16(1) + iff::be16(0) + iff::be16(2) + iff::be16(1) +
                         iff::be16(0) + iff::be16(31) + iff::be16(1) + iff::be32(1);
    return iff::chunk(
        "PCHG", header + iff::be32(treeSize < 0 ? uint32_t(words.size()) : uint32_t(treeSize)) +
                    iff::be32(unpackedSize) + words + bits);
}

// Packed palette changes that no decoder can unpack are damage: found by fltInfo where the
// sizes alone show it, by fltLoad where the walk through the tree does (fltLoad reports every
// page it cannot read as ERR_BAD_FORMAT). The tree of 3 leaves below has the codes 1 for 'c',
// 01 for 'b' and 00 for 'a'.
TEST_F(ReaderFixtureTest, DamagedPackedPaletteChangesAreRefused) {
    const std::vector<uint16_t> abc = {0x0100 | 'a', 'b', 'c'};
    const struct {
        const char* name;
        Bytes chunk;
        int32_t infoResult, loadResult;
    } cases[] = {
        {"a tree reaching past the chunk", packedChanges(abc, 4, {0xFF}, 8), ERR_DAMAGED,
         ERR_BAD_FORMAT},
        {"a tree of an odd size", packedChanges(abc, 4, {0xFF, 0}, 5), ERR_DAMAGED, ERR_BAD_FORMAT},
        {"no tree", packedChanges({}, 4, {0xFF}), ERR_DAMAGED, ERR_BAD_FORMAT},
        {"an unpacked size beyond one byte per packed bit", packedChanges(abc, 17, {0xFF, 0xFF}),
         ERR_DAMAGED, ERR_BAD_FORMAT},
        {"packed bits that run out", packedChanges(abc, 5, {0x00}), SUCCESS, ERR_BAD_FORMAT},
        {"a distance back past the tree's first word",
         packedChanges({0x0100 | 'a', 'b', 0xFFF0}, 4, {0xFF}), SUCCESS, ERR_BAD_FORMAT},
        {"a 0 branch in front of the tree's first word", packedChanges({'b', 'c'}, 4, {0x00}),
         SUCCESS, ERR_BAD_FORMAT},
    };
    const Picture p = pattern(16, 2, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testfiles::tempPath("packed-changes.iff");
        ASSERT_TRUE(testfiles::writeFile(
            path, page("ILBM", iff::bmhdChunk(bitmapHeader(p, 0)) + iff::cmapChunk(ramp(32)) +
                                   c.chunk + iff::chunk("BODY", interleavedBody(p, false)))));
        const harness::Loaded image = harness::load(path);
        EXPECT_EQ(image.infoReason, c.infoResult);
        EXPECT_EQ(image.infoResult, hostCodeFor(c.infoResult));
        EXPECT_EQ(image.result, c.loadResult);
        testfiles::removeFile(path);
    }
}

}  // namespace
