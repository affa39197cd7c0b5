// A small host for measuring the module whole-process: decodes one page through fltInfo and
// fltLoad to raw pixels on standard output, or encodes a PPM/PAM file through fltSave, the way
// an imaging program drives the filter. It keeps one row of pixels at a time, like the module
// (but for the picture of an 8-bit encode, below).
//
//   ilbm-codec decode [--rgb] [--page N] FILE.ilbm  > pixels
//   ilbm-codec encode [--bits 24|8] [--cat] [--insert N] IN.ppm OUT.ilbm
//
// decode writes each row as delivered, trimmed to the image width (indices packed at the bit
// count, or 3 bytes per pixel); --rgb expands indices through the page's palette and writes
// red, green, blue for every pixel, as PPM converters do.
// encode --bits 8 takes an image of at most 256 colours and builds its colour map in a first
// pass over the file, which keeps the picture for the rows, a row as its runs of equal pixels
// or as one index a pixel, whichever is shorter; --cat
// appends to (or starts) a multi-page file, --insert N puts the new page before page N of it.
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(_WIN32)
#include <io.h>
// The C runtime's descriptors, in binary mode; nothing is inherited by other programs anyway.
#define O_CLOEXEC O_BINARY
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the driver's pixel conversion assumes a little-endian machine"
#endif

#include "abi/row_geometry.h"
#include "abi/flt_exports.h"
#include "kernel/kernel_api.h"
#include "tests/support/host_calls.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// Output: a fixed buffer in front of write(2).

struct Output {
    static constexpr size_t kCapacity = 1 << 16;
    uint8_t bytes[kCapacity];
    size_t used = 0;
    bool failed = false;

    void flush() {
        size_t done = 0;
        while (done < used && !failed) {
            const ssize_t n = ::write(STDOUT_FILENO, bytes + done, used - done);
            if (n <= 0) failed = true;
            else done += size_t(n);
        }
        used = 0;
    }
    // Writes what is buffered, then `data` straight from where it is.
    void write(const uint8_t* data, size_t count) {
        flush();
        size_t done = 0;
        while (done < count && !failed) {
            const ssize_t n = ::write(STDOUT_FILENO, data + done, count - done);
            if (n <= 0) failed = true;
            else done += size_t(n);
        }
    }
    uint8_t* reserve(size_t count) {  // count <= kCapacity
        if (used + count > kCapacity) flush();
        uint8_t* at = bytes + used;
        used += count;
        return at;
    }
    void put(const uint8_t* data, size_t count) {
        while (count > 0) {
            const size_t chunk = count < kCapacity ? count : kCapacity;
            std::memcpy(reserve(chunk), data, chunk);
            data += chunk;
            count -= chunk;
        }
    }
};

Output output;

// ---------------------------------------------------------------------------------------------
// Decode.

struct DecodeJob {
    int32_t width = 0, bitsPerPixel = 0;
    bool rgb = false;
    bool haveColors = false;
    KernelBitmap* bitmap = nullptr;
    uint8_t colors[256][3] = {};  // red, green, blue per index
};

DecodeJob decodeJob;

void loadColors(DecodeJob& job) {
    job.haveColors = true;
    const KernelPalette palette = job.bitmap->palette;
    if (palette == 0 || job.bitsPerPixel > 8) return;
    int32_t count = kernelPaletteSize(palette);
    if (count > 256) count = 256;
    KernelColor entries[256];
    kernelGetPaletteEntries(palette, 0, count, entries);
    for (int32_t i = 0; i < count; ++i) {
        job.colors[i][0] = entries[i].red;
        job.colors[i][1] = entries[i].green;
        job.colors[i][2] = entries[i].blue;
    }
}

void putRgbRow(DecodeJob& job, const uint8_t* row) {
    const size_t width = size_t(job.width);
    const int32_t bits = job.bitsPerPixel;
    if (bits == 24) {
        // 24-bit rows (true colour and hold-and-modify alike) are blue, green, red.
        for (size_t x = 0; x < width;) {
            const size_t n = width - x < 4096 ? width - x : 4096;
            uint8_t* out = output.reserve(3 * n);
            const uint8_t* in = row + 3 * x;
            for (size_t i = 0; i < n; ++i) {
                out[3 * i] = in[3 * i + 2];
                out[3 * i + 1] = in[3 * i + 1];
                out[3 * i + 2] = in[3 * i];
            }
            x += n;
        }
        return;
    }
    if (!job.haveColors) loadColors(job);
    for (size_t x = 0; x < width;) {
        const size_t n = width - x < 4096 ? width - x : 4096;
        uint8_t* out = output.reserve(3 * n);
        for (size_t i = 0; i < n; ++i) {
            uint32_t index;
            if (bits == 8) {
                index = row[x + i];
            } else {
                const size_t bit = (x + i) * size_t(bits);
                const uint32_t pair = (uint32_t(row[bit / 8]) << 8) | row[bit / 8 + 1];
                index = (pair >> (16 - bit % 8 - size_t(bits))) & ((1u << bits) - 1);
            }
            std::memcpy(out + 3 * i, job.colors[index], 3);
        }
        x += n;
    }
}

int32_t onRow(uint32_t, KernelBitmap*, uint8_t* strip, int32_t, int32_t, int32_t rowCount,
              uint32_t) {
    DecodeJob& job = decodeJob;
    const int32_t packed = packedRowLengthFor(job.width, job.bitsPerPixel);
    const size_t used = (size_t(job.width) * size_t(job.bitsPerPixel) + 7) / 8;
    for (int32_t i = 0; i < rowCount; ++i) {
        const uint8_t* row = strip + size_t(i) * size_t(packed);
        if (job.rgb) putRgbRow(job, row);
        else if (used >= Output::kCapacity / 8) output.write(row, used);  // no copy for long rows
        else output.put(row, used);
    }
    return output.failed ? 0 : 1;
}

int decode(const char* path, uint32_t page, bool rgb) {
    const KernelFile file = kernelOpen(path, KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    if (file < 0) {
        std::fprintf(stderr, "ilbm-codec: cannot open %s\n", path);
        return 1;
    }
    FltFileInfo info{};
    FltInfoRequest infoRequest{};
    infoRequest.fileHandle = file;
    infoRequest.fileInfo = &info;
    infoRequest.pageNumber = page;
    const int32_t infoResult = fltInfo(&infoRequest);
    kernelClose(file);
    if (infoResult != SUCCESS) {
        std::fprintf(stderr, "ilbm-codec: fltInfo: %d\n", infoResult);
        return 1;
    }

    KernelBitmap bitmap{};
    decodeJob.width = info.width;
    decodeJob.bitsPerPixel = info.bitsPerPixel;
    decodeJob.rgb = rgb;
    decodeJob.bitmap = &bitmap;

    FltLoadRequest request{};
    request.fileName = path;
    request.bitmap = &bitmap;
    request.pageNumber = page;
    const int32_t result = harness::callLoad(request, onRow);
    output.flush();
    if (bitmap.palette != 0) kernelReleasePalette(bitmap.palette);
    if (result != SUCCESS) {
        std::fprintf(stderr, "ilbm-codec: fltLoad: %d\n", result);
        return 1;
    }
    return output.failed ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Encode.

struct Input {
    static constexpr size_t kCapacity = 1 << 18;
    int fd = -1;
    uint8_t bytes[kCapacity + 4];  // 4 more: a pixel read as a 4-byte word at the very end
    size_t at = 0, end = 0;

    bool fill() {
        if (at < end) return true;
        ssize_t n;
        do {
            n = ::read(fd, bytes, kCapacity);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        at = 0;
        end = size_t(n);
        return true;
    }
    int get() { return fill() ? bytes[at++] : -1; }
    bool read(uint8_t* to, size_t count) {
        while (count > 0) {
            if (!fill()) return false;
            size_t n = end - at;
            if (n > count) n = count;
            std::memcpy(to, bytes + at, n);
            at += n;
            to += n;
            count -= n;
        }
        return true;
    }
    // The next `count` bytes where they are in the buffer, or copied into `scratch` (count
    // bytes) where they are not all read yet; null at the end of the file.
    const uint8_t* view(size_t count, uint8_t* scratch) {
        if (!fill()) return nullptr;
        if (end - at >= count) {
            const uint8_t* here = bytes + at;
            at += count;
            return here;
        }
        return read(scratch, count) ? scratch : nullptr;
    }
};

Input input;

// Reads one header token of a PNM file, skipping white space and comments.
bool pnmToken(char* token, size_t capacity) {
    int c = input.get();
    for (;;) {
        if (c == '#') {
            while (c != '\n' && c >= 0) c = input.get();
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            c = input.get();
        } else {
            break;
        }
    }
    size_t n = 0;
    while (c >= 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r' && n + 1 < capacity) {
        token[n++] = char(c);
        c = input.get();
    }
    token[n] = 0;
    return n > 0;  // the white space after the token is consumed with it
}

struct Picture {
    int32_t width = 0, height = 0;
};

// P6 with maxval 255, or P7 with DEPTH 3, MAXVAL 255 and any RGB tuple type.
bool readPictureHeader(Picture* picture) {
    char token[64];
    if (!pnmToken(token, sizeof token)) return false;
    long width = 0, height = 0, maxval = 0, depth = 3;
    if (std::strcmp(token, "P6") == 0) {
        if (!pnmToken(token, sizeof token)) return false;
        width = std::strtol(token, nullptr, 10);
        if (!pnmToken(token, sizeof token)) return false;
        height = std::strtol(token, nullptr, 10);
        if (!pnmToken(token, sizeof token)) return false;
        maxval = std::strtol(token, nullptr, 10);
    } else if (std::strcmp(token, "P7") == 0) {
        for (;;) {
            if (!pnmToken(token, sizeof token)) return false;
            if (std::strcmp(token, "ENDHDR") == 0) break;
            char value[64];
            if (std::strcmp(token, "TUPLTYPE") == 0) {
                if (!pnmToken(value, sizeof value)) return false;
                continue;
            }
            if (!pnmToken(value, sizeof value)) return false;
            const long number = std::strtol(value, nullptr, 10);
            if (std::strcmp(token, "WIDTH") == 0) width = number;
            else if (std::strcmp(token, "HEIGHT") == 0) height = number;
            else if (std::strcmp(token, "DEPTH") == 0) depth = number;
            else if (std::strcmp(token, "MAXVAL") == 0) maxval = number;
        }
    } else {
        return false;
    }
    if (width < 1 || height < 0 || width > 65535 || height > 65535 || maxval != 255 || depth != 3)
        return false;
    picture->width = int32_t(width);
    picture->height = int32_t(height);
    return true;
}

// Colour index of an 8-bit save: a direct table from a pixel's three bytes, read as one
// little-endian number (red lowest), to index + 1 (0: not seen). It
// is address space only; the pages that get touched are those of the colours used.
// The key of the pixel at `p`: one 4-byte load (input rows have room for the byte beyond).
inline uint32_t pixelKey(const uint8_t* p) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word & 0xFFFFFFu;
}

struct ColorTable {
    uint16_t slot[1u << 24];
    KernelColor colors[256];
    uint32_t count = 0;
    // The index of every pixel of a row of `width` into out[]; false past 256 colours. Rows
    // of colours seen before (nearly all) take the first loop alone: four independent table
    // reads a step and no branch on what they find. An unseen colour's slot (0) less one has
    // every bit set, and then the row is looked up again, adding its new colours.
    bool indexRow(const uint8_t* row, size_t width, uint8_t* out) {
        uint32_t unseen = 0;
        size_t x = 0;
        for (; x + 4 <= width; x += 4) {
            const uint32_t a = slot[pixelKey(row + 3 * x)] - 1u,
                           b = slot[pixelKey(row + 3 * x + 3)] - 1u;
            const uint32_t c = slot[pixelKey(row + 3 * x + 6)] - 1u,
                           d = slot[pixelKey(row + 3 * x + 9)] - 1u;
            unseen |= a | b | c | d;
            const uint32_t four = (a & 0xFFu) | (b & 0xFFu) << 8 | (c & 0xFFu) << 16 | d << 24;
            std::memcpy(out + x, &four, sizeof four);
        }
        for (; x < width; ++x) {
            const uint32_t a = slot[pixelKey(row + 3 * x)] - 1u;
            unseen |= a;
            out[x] = uint8_t(a);
        }
        return unseen <= 0xFFu || addRow(row, width, out);
    }

    // The row looked up pixel by pixel, its new colours added; false past 256 colours.
    bool addRow(const uint8_t* row, size_t width, uint8_t* out) {
        for (size_t x = 0; x < width; ++x) {
            const int32_t index = find(pixelKey(row + 3 * x));
            if (index < 0) return false;
            out[x] = uint8_t(index);
        }
        return true;
    }

    // The index of the colour, added when new; -1 past 256 colours.
    int32_t find(uint32_t rgb) {
        const uint16_t known = slot[rgb];
        return known != 0 ? int32_t(known) - 1 : add(rgb);
    }
    // A colour not seen before: its index; -1 past 256 colours. Out of the way of the loops
    // that look colours up: it runs once a colour.
    __attribute__((noinline, cold)) int32_t add(uint32_t rgb) {
        if (count == 256) return -1;
        colors[count] = KernelColor{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0};
        slot[rgb] = uint16_t(++count);
        return int32_t(count) - 1;
    }
};

struct EncodeJob {
    Picture picture;
    int32_t bits = 24;
    uint8_t* rgbRow = nullptr;     // one row of the input
    uint8_t* packedRow = nullptr;  // the row handed to the module
    uint8_t* paletteBlock = nullptr;
    uint8_t* records = nullptr;           // 8 bits: the picture, a record a row
    const uint8_t* nextRecord = nullptr;  // the next row's record
    int32_t nextRow = 0;                  // and its number
    ColorTable* table = nullptr;
    bool inputFailed = false;
    uint16_t* runStarts = nullptr;  // 8 bits: where the runs of a row start
    bool ssse3 = false;  // the processor has SSSE3 (the colour order step, the 8-bit lookup)
    bool avx2 = false;   // and AVX2 (the 8-bit lookup)
};

EncodeJob encodeJob;

// How the 8-bit save keeps the picture between its pass over the file and the rows it hands
// over: a record a row, in order, each a mode byte and then either the row's indices, one
// byte a pixel (RECORD_INDICES), or its runs of equal pixels as pairs {index, length - 1} of
// 1 to 256 pixels (RECORD_RUNS), whichever is shorter. A picture of few colours keeps a
// fraction of the memory of its indices, and the fewer fresh pages it touches.
constexpr uint8_t RECORD_INDICES = 0;
constexpr uint8_t RECORD_RUNS = 1;
constexpr size_t kMaxRecordRun = 256;
// Bytes the stores of a run may write past the end of a row or a record.
constexpr size_t kRunStoreSlack = 31;

int32_t onSaveBegin(KernelBitmap*, uint32_t* context, int32_t, uint32_t*, uint8_t** rowBuffer,
                    int32_t, uint32_t, uint32_t, uint8_t** paletteBlock) {
    *context = 0;
    *rowBuffer = encodeJob.packedRow;
    *paletteBlock = encodeJob.paletteBlock;
    return 1;
}

#if defined(__i386__) || defined(__x86_64__)
// Red, green, blue to blue, green, red with SSSE3, where the processor has it (the host is
// built for any x86 processor): five pixels in every 16-byte step, the 16th byte being the
// next step's first. Loads and stores stay inside the row. Returns the pixels done.
__attribute__((target("ssse3"))) size_t swapFivePixelsAtATime(const uint8_t* in, uint8_t* out,
                                                              size_t width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    size_t x = 0;
    for (; 3 * x + 16 <= 3 * width; x += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, order));
    }
    return x;
}

// The 8-bit save's lookup by runs. Most pixels of a picture of few colours equal their left
// neighbour, so only the first pixel of every run of equal pixels is looked up and its index
// stored over the run. A vector step finds where the runs start without a branch on the
// pixels; the loop over the runs branches only on a run longer than 32 pixels.

// The set bits of every byte value, lowest first (positions 0 to 7), and how many there are.
struct BitPositions {
    uint8_t offsets[256][8];
    uint8_t count[256];
    constexpr BitPositions() : offsets(), count() {
        for (int value = 0; value < 256; ++value) {
            int n = 0;
            for (int bit = 0; bit < 8; ++bit)
                if ((value >> bit & 1) != 0) offsets[value][n++] = uint8_t(bit);
            count[value] = uint8_t(n);
        }
    }
};
constexpr BitPositions kBitPositions;

// The run starts among `groups` groups of 8 pixels, from bit i of `differ` set where pixel i
// differs from its left neighbour: the positions of all 8 pixels of a group are stored at
// starts + runs, of which only those of the starts are kept. `position` holds the first
// pixel's position in every 16-bit lane. Returns the new count.
__attribute__((target("ssse3"), always_inline)) inline size_t keepRunStarts(
    uint32_t differ, int groups, __m128i& position, uint16_t* starts, size_t runs) {
    for (int group = 0; group < groups; ++group) {
        const uint32_t bits = differ >> (8 * group) & 0xFFu;
        const __m128i offsets =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBitPositions.offsets[bits]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(starts + runs),
                         _mm_add_epi16(_mm_unpacklo_epi8(offsets, _mm_setzero_si128()), position));
        runs += kBitPositions.count[bits];
        position = _mm_add_epi16(position, _mm_set1_epi16(8));
    }
    return runs;
}

// The run starts of the pixels from x to the end of the row one at a time (an entry stored for
// each, kept where a run starts), then `width` after the last; returns how many runs.
size_t finishRunStarts(const uint8_t* row, size_t x, size_t width, uint16_t* starts, size_t runs) {
    uint32_t key = x > 0 ? pixelKey(row + 3 * x - 3) : 0xFFFFFFFFu;
    for (; x < width; ++x) {
        const uint32_t next = pixelKey(row + 3 * x);
        starts[runs] = uint16_t(x);
        runs += next != key;
        key = next;
    }
    starts[runs] = uint16_t(width);
    return runs;
}

// Where the runs of a row start: the position of every pixel that differs from its left
// neighbour (the first always does) into starts[], in order, then `width`; returns how many
// runs. starts[] has room for width + 8 entries. Sixteen pixels a step: their keys as 32-bit
// lanes (a shuffle of every 12 bytes), compared with the lanes one pixel before. Loads stay
// inside the row.
__attribute__((target("ssse3"))) size_t findRunStarts(const uint8_t* row, size_t width,
                                                      uint16_t* starts) {
    const __m128i keys = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    __m128i before = _mm_set1_epi32(-1);  // no key has the top byte set: pixel 0 starts a run
    __m128i position = _mm_setzero_si128();
    size_t runs = 0, x = 0;
    for (; 3 * x + 52 <= 3 * width; x += 16) {
        const uint8_t* p = row + 3 * x;
        const __m128i k0 =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), keys);
        const __m128i k1 =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), keys);
        const __m128i k2 =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24)), keys);
        const __m128i k3 =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 36)), keys);
        const __m128i e0 = _mm_cmpeq_epi32(k0, _mm_alignr_epi8(k0, before, 12));
        const __m128i e1 = _mm_cmpeq_epi32(k1, _mm_alignr_epi8(k1, k0, 12));
        const __m128i e2 = _mm_cmpeq_epi32(k2, _mm_alignr_epi8(k2, k1, 12));
        const __m128i e3 = _mm_cmpeq_epi32(k3, _mm_alignr_epi8(k3, k2, 12));
        before = k3;
        const __m128i equal = _mm_packs_epi16(_mm_packs_epi32(e0, e1), _mm_packs_epi32(e2, e3));
        runs = keepRunStarts(~uint32_t(_mm_movemask_epi8(equal)), 2, position, starts, runs);
    }
    return finishRunStarts(row, x, width, starts, runs);
}

// findRunStarts with AVX2, 32 pixels a step: the keys of 8 pixels in a register (two 12-byte
// loads, one a lane), the lanes one pixel before taken across the halves.
__attribute__((target("avx2"))) size_t findRunStartsAvx2(const uint8_t* row, size_t width,
                                                         uint16_t* starts) {
    const __m256i keys = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    // The packs work within halves: 4-pixel groups back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    __m256i before = _mm256_set1_epi32(-1);
    __m128i position = _mm_setzero_si128();
    size_t runs = 0, x = 0;
    for (; 3 * x + 100 <= 3 * width; x += 32) {
        const uint8_t* p = row + 3 * x;
        __m256i equal[4];
        for (int i = 0; i < 4; ++i) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24 * i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24 * i + 12));
            const __m256i k = _mm256_shuffle_epi8(
                _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), keys);
            const __m256i left =
                _mm256_alignr_epi8(k, _mm256_permute2x128_si256(before, k, 0x21), 12);
            equal[i] = _mm256_cmpeq_epi32(k, left);
            before = k;
        }
        const __m256i packed = _mm256_packs_epi16(_mm256_packs_epi32(equal[0], equal[1]),
                                                  _mm256_packs_epi32(equal[2], equal[3]));
        const __m256i all = _mm256_permutevar8x32_epi32(packed, order);
        runs = keepRunStarts(~uint32_t(_mm256_movemask_epi8(all)), 4, position, starts, runs);
    }
    return finishRunStarts(row, x, width, starts, runs);
}

// A run's index stored over [at, end) as 32 bytes from `at` and 16 at a time beyond: up to
// kRunStoreSlack bytes past `end`, which whatever follows overwrites.
__attribute__((target("ssse3"), always_inline)) inline void storeRun(uint8_t* out, size_t at,
                                                                     size_t end, uint32_t index) {
    const __m128i run = _mm_shuffle_epi8(_mm_cvtsi32_si128(int(index)), _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), run);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 16), run);
    for (size_t next = at + 32; next < end; next += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + next), run);
}

// The record of a row (mode byte included) at `record`, looked up by runs (starts[] as for
// findRunStarts); returns its length, 0 past 256 colours. It may write kRunStoreSlack bytes
// past its end.
__attribute__((target("ssse3"))) size_t storeRowByRuns(ColorTable& table, const uint8_t* row,
                                                       size_t width, uint8_t* record,
                                                       uint16_t* starts, bool avx2) {
    const size_t runs =
        avx2 ? findRunStartsAvx2(row, width, starts) : findRunStarts(row, width, starts);
    // Runs longer than kMaxRecordRun take a pair for each kMaxRecordRun pixels.
    const bool byRuns = 2 * (runs + width / kMaxRecordRun) < width;
    record[0] = byRuns ? RECORD_RUNS : RECORD_INDICES;
    uint8_t* out = record + 1;
    for (size_t i = 0; i < runs; ++i) {
        size_t at = starts[i];
        const size_t end = starts[i + 1];
        const int32_t index = table.find(pixelKey(row + 3 * at));
        if (index < 0) return 0;
        if (!byRuns) {
            storeRun(record + 1, at, end, uint32_t(index));
            continue;
        }
        for (; end - at > kMaxRecordRun; at += kMaxRecordRun) {
            out[0] = uint8_t(index);
            out[1] = uint8_t(kMaxRecordRun - 1);
            out += 2;
        }
        out[0] = uint8_t(index);
        out[1] = uint8_t(end - at - 1);
        out += 2;
    }
    return byRuns ? size_t(out - record) : 1 + width;
}

// The pairs of a record of runs as a row of `width` indices into out[], which has room for
// kRunStoreSlack bytes past the row; returns where the pairs end.
__attribute__((target("ssse3"))) const uint8_t* expandRuns(const uint8_t* pairs, size_t width,
                                                           uint8_t* out) {
    for (size_t x = 0; x < width; pairs += 2) {
        const size_t end = x + size_t(pairs[1]) + 1;
        storeRun(out, x, end, pairs[0]);
        x = end;
    }
    return pairs;
}
#endif

void swapToBgr(const uint8_t* in, uint8_t* rowBuffer, size_t width, bool ssse3) {
    size_t x = 0;
#if defined(__i386__) || defined(__x86_64__)
    if (ssse3) x = swapFivePixelsAtATime(in, rowBuffer, width);
#else
    (void)ssse3;
#endif
    // Every pixel but the last as one 4-byte load and store (the rows have room for the byte
    // beyond; the next pixel overwrites it).
    for (; x + 1 < width; ++x) {
        uint32_t rgbx;  // r, g, b, the next pixel's red
        std::memcpy(&rgbx, in + 3 * x, sizeof rgbx);
        const uint32_t bgr = __builtin_bswap32(rgbx) >> 8;
        std::memcpy(rowBuffer + 3 * x, &bgr, sizeof bgr);
    }
    for (; x < width; ++x) {
        rowBuffer[3 * x] = in[3 * x + 2];
        rowBuffer[3 * x + 1] = in[3 * x + 1];
        rowBuffer[3 * x + 2] = in[3 * x];
    }
}

int32_t onSaveStrip(KernelBitmap*, uint32_t, uint8_t* rowBuffer, int32_t firstRow, int32_t,
                    uint32_t, uint32_t, uint32_t, uint8_t*) {
    EncodeJob& job = encodeJob;
    const size_t width = size_t(job.picture.width);
    if (job.bits == 24) {
        // The row where the read left it, when it is there whole; the module takes blue,
        // green, red.
        const uint8_t* in = input.view(3 * width, job.rgbRow);
        if (in == nullptr) {
            job.inputFailed = true;
            return 0;
        }
        swapToBgr(in, rowBuffer, width, job.ssse3);
        return 1;
    }
    // 8 bits: the row's record, kept in the first pass. The module asks for the rows in order,
    // one at a time.
    if (firstRow != job.nextRow++) {
        job.inputFailed = true;
        return 0;
    }
    const uint8_t* record = job.nextRecord;
#if defined(__i386__) || defined(__x86_64__)
    if (record[0] == RECORD_RUNS) {
        job.nextRecord = expandRuns(record + 1, width, rowBuffer);
        // The bytes past the row stay clear, as the copy of a record of indices leaves them:
        // the module packs a row's last pixels from whole bytes of the buffer.
        std::memset(rowBuffer + width, 0, kRunStoreSlack);
        return 1;
    }
#endif
    std::memcpy(rowBuffer, record + 1, width);
    job.nextRecord = record + 1 + width;
    return 1;
}

int32_t onSaveEnd(KernelBitmap*, uint32_t*, uint32_t*, uint8_t**, uint8_t**) { return 1; }

// Room for an 8-bit image's records. On Linux in huge pages where the system gives them when
// asked (a few page faults in place of one every 4 KiB); free() releases it either way. Only
// the pages the records reach are touched.
uint8_t* allocateRecords(size_t size) {
#if defined(__linux__)
    constexpr size_t kHugePage = size_t(2) << 20;
    void* memory = nullptr;
    if (size >= kHugePage && posix_memalign(&memory, kHugePage, size) == 0) {
        madvise(memory, size, MADV_HUGEPAGE);  // advice only: without it, ordinary pages
        return static_cast<uint8_t*>(memory);
    }
#endif
    return static_cast<uint8_t*>(std::malloc(size));
}

// First pass of an 8-bit save: every colour of the image gets its index, and every row its
// record, kept for the rows the module asks for (at most one byte a pixel, as an imaging
// program holds a picture of at most 256 colours).
bool collectColors(EncodeJob& job) {
    const size_t width = size_t(job.picture.width);
    const size_t height = size_t(job.picture.height);
    // Every record at its longest, and the stores' slack past the last.
    job.records = allocateRecords((width + 1) * height + kRunStoreSlack + 1);
    job.runStarts = static_cast<uint16_t*>(std::malloc(2 * (width + 8)));
    if (job.records == nullptr || job.runStarts == nullptr) return false;
    uint8_t* record = job.records;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = input.view(3 * width, job.rgbRow);
        if (row == nullptr) return false;
#if defined(__i386__) || defined(__x86_64__)
        if (job.ssse3) {
            const size_t length =
                storeRowByRuns(*job.table, row, width, record, job.runStarts, job.avx2);
            if (length == 0) return false;
            record += length;
            continue;
        }
#endif
        record[0] = RECORD_INDICES;
        if (!job.table->indexRow(row, width, record + 1)) return false;
        record += 1 + width;
    }
    job.nextRecord = job.records;
    for (uint32_t i = 0; i < job.table->count; ++i)
        std::memcpy(job.paletteBlock + PALETTE_BLOCK_ENTRIES_OFFSET + 4 * i, &job.table->colors[i],
                    4);
    return true;
}

int encode(const char* from, const char* to, int32_t bits, bool cat, uint32_t insertBefore) {
    EncodeJob& job = encodeJob;
    job.bits = bits;
#if defined(__i386__) || defined(__x86_64__)
    // The processor's instruction sets (AVX2 with the operating system's support for it).
    job.ssse3 = __builtin_cpu_supports("ssse3") != 0;
    job.avx2 = job.ssse3 && __builtin_cpu_supports("avx2") != 0;
#endif
    input.fd = ::open(from, O_RDONLY | O_CLOEXEC);
    if (input.fd < 0 || !readPictureHeader(&job.picture)) {
        std::fprintf(stderr, "ilbm-codec: %s is not a PPM/PAM of 8-bit RGB samples\n", from);
        return 1;
    }
    const size_t width = size_t(job.picture.width);
    job.rgbRow = static_cast<uint8_t*>(std::malloc(3 * width + 4));
    job.packedRow = static_cast<uint8_t*>(
        std::calloc(size_t(packedRowLengthFor(job.picture.width, 24)) + kRunStoreSlack + 1, 1));
    job.paletteBlock =
        static_cast<uint8_t*>(std::calloc(PALETTE_BLOCK_ENTRIES_OFFSET + 4 * 256, 1));
    static ColorTable table;
    job.table = &table;
    int status = 1;
    if (bits == 8 && !collectColors(job)) {
        std::fprintf(stderr, "ilbm-codec: %s has more than 256 colours (or is too large)\n", from);
    } else {
        KernelBitmap bitmap{};
        bitmap.width = job.picture.width;
        bitmap.height = job.picture.height;
        bitmap.bitsPerPixel = bits;
        bitmap.colorOrder = KERNEL_ORDER_NATIVE;

        FltSaveRequest request{};
        request.fileName = to;
        request.bitmap = &bitmap;
        request.bitsPerPixel = bits;
        request.format = cat ? FORMAT_ILBM_CAT : FORMAT_ILBM;
        if (insertBefore > 0) {
            request.pageFlags = PAGE_INSERT;
            request.pageNumber = insertBefore;
        }
        const int32_t result = harness::callSave(request, {onSaveBegin, onSaveStrip, onSaveEnd});
        if (result == SUCCESS && !job.inputFailed) status = 0;
        else
            std::fprintf(stderr, "ilbm-codec: fltSave: %d%s\n", result,
                         job.inputFailed ? " (input)" : "");
    }
    std::free(job.runStarts);
    std::free(job.records);
    std::free(job.paletteBlock);
    std::free(job.packedRow);
    std::free(job.rgbRow);
    ::close(input.fd);
    return status;
}

int usage() {
    std::fprintf(stderr,
                 "usage: ilbm-codec decode [--rgb] [--page N] FILE\n"
                 "       ilbm-codec encode [--bits 24|8] [--cat] [--insert N] IN.ppm OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    _setmode(STDOUT_FILENO, O_BINARY);  // raw pixels, no line-end translation
#endif
    if (argc < 2) return usage();
    const char* positional[2] = {nullptr, nullptr};
    int positionals = 0;
    bool rgb = false, cat = false;
    uint32_t page = 1, insertBefore = 0;
    int32_t bits = 24;
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--rgb") == 0) rgb = true;
        else if (std::strcmp(arg, "--cat") == 0) cat = true;
        else if (std::strcmp(arg, "--page") == 0 && i + 1 < argc)
            page = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(arg, "--insert") == 0 && i + 1 < argc)
            insertBefore = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(arg, "--bits") == 0 && i + 1 < argc)
            bits = int32_t(std::strtol(argv[++i], nullptr, 10));
        else if (positionals < 2 && arg[0] != '-') positional[positionals++] = arg;
        else return usage();
    }
    if (std::strcmp(argv[1], "decode") == 0 && positionals == 1)
        return decode(positional[0], page, rgb);
    if (std::strcmp(argv[1], "encode") == 0 && positionals == 2 && (bits == 8 || bits == 24))
        return encode(positional[0], positional[1], bits, cat || insertBefore > 0, insertBefore);
    return usage();
}
