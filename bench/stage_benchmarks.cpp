// Microbenchmarks of the codec's inner stages on rows 4000 pixels wide: ByteRun1 unpack and
// pack, plane merge (planes to packed pixels) and split (packed pixels to planes) for 1, 4, 8
// and 24 planes, and hold-and-modify decoding. Each reports the bytes of pixels it produces or
// consumes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/codec_state.h"
#include "abi/row_geometry.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_decoder.h"
#include "ilbm/writer/row_encoder.h"
#include "ilbm/vector/vector_level.h"
#include "ilbm/writer/write_workspace.h"
#include "kernel/kernel_api.h"

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kRows = 32;

using Bytes = std::vector<uint8_t>;

// A picture with the statistics of a photograph: smooth gradients with fine noise, so the high
// planes hold long runs and the low planes mostly literals.
uint32_t sampleAt(int32_t x, int32_t y, int32_t channel) {
    uint32_t noise = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(channel) * 97u;
    noise ^= noise >> 13;
    noise *= 0x5bd1e995u;
    noise ^= noise >> 15;
    const int32_t smooth = (x / 7 + y / 5 + channel * 40) & 0xFF;
    return uint32_t(smooth ^ int32_t(noise & 0x7)) & 0xFF;
}

// A packed pixel row of `bits` bits per pixel (24: blue, green, red bytes).
Bytes packedRow(int32_t bits, int32_t y) {
    Bytes row(size_t(packedRowLengthFor(kWidth, bits)), 0);
    for (int32_t x = 0; x < kWidth; ++x) {
        if (bits == 24) {
            for (int32_t c = 0; c < 3; ++c) row[size_t(3 * x + c)] = uint8_t(sampleAt(x, y, c));
            continue;
        }
        const uint32_t value = sampleAt(x, y, 0) >> (8 - bits);
        for (int32_t i = 0; i < bits; ++i) {
            const size_t at = size_t(x) * size_t(bits) + size_t(i);
            if ((value >> (bits - 1 - i)) & 1u) row[at / 8] |= uint8_t(0x80 >> (at % 8));
        }
    }
    return row;
}

// The reader's or writer's state for a page of `planes` planes, 4000 pixels wide.
struct Page {
    CodecState state{};
    ReadWorkspace workspace{};
    WriteWorkspace writeWorkspace{};  // the writer's, for the plane split
    Bytes raw;                        // one scanline of plane rows
    std::vector<uint8_t*> planes;     // the plane table
    Bytes strip;                      // one packed row

    Page(int32_t planeCount, int32_t bits) {
        state.width = kWidth;
        state.height = kRows;
        state.bitsPerPixel = bits;
        state.planeRowLength = planeRowLengthFor(kWidth);
        state.encodedRowLength = state.planeRowLength * planeCount;
        state.packedRowLength = packedRowLengthFor(kWidth, bits);
        state.rowsPerStrip = 1;
        state.workspace = &workspace;
        workspace.bitmapHeader[BMHD_PLANES] = uint8_t(planeCount);
        // The kernels a load or a save on this processor uses.
        workspace.vectorLevel = detectVectorLevel();
        writeWorkspace.vectorLevel = detectVectorLevel();
        workspace.bitmapHeader[BMHD_COMPRESSION] = COMPRESSION_BYTERUN1;
        raw.assign(size_t(state.encodedRowLength), 0);
        strip.assign(size_t(state.packedRowLength) + 4, 0);
        for (int32_t i = 0; i < planeCount; ++i)
            planes.push_back(raw.data() + size_t(i) * size_t(state.planeRowLength));
    }

    // The state as the writer has it.
    CodecState* forWriting() {
        state.workspace = &writeWorkspace;
        return &state;
    }
};

// Scanlines (plane rows, plane 0 first) of kRows rows of the picture at `planes` planes.
std::vector<Bytes> scanlines(int32_t planes) {
    std::vector<Bytes> rows;
    Page page(planes, planes);
    for (int32_t y = 0; y < kRows; ++y) {
        const Bytes chunky = packedRow(planes, y);
        std::fill(page.raw.begin(), page.raw.end(), uint8_t(0));
        chunkyToPlanar(page.forWriting(), chunky.data(), int32_t(chunky.size()),
                       page.planes.data());
        rows.push_back(page.raw);
    }
    return rows;
}

std::string scratchFile(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : P_tmpdir) + "/ilbm-stage-bench-" + stem;
}

void BM_UnpackByteRun1(benchmark::State& run) {
    const auto planes = int32_t(run.range(0));
    const std::vector<Bytes> rows = scanlines(planes);
    const std::string path = scratchFile("unpack");
    KernelFile file = kernelOpen(path.c_str(), 0x8302, KERNEL_PERMIT_WRITE);
    for (const Bytes& row : rows)
        if (packByteRun1Row(file, row.data(), uint32_t(row.size())) != SUCCESS)
            run.SkipWithError("packing failed");
    kernelClose(file);
    file = kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);  // as fltLoad opens it
    Page page(planes, planes);
    for (auto _ : run) {
        kernelSeek(file, 0, KERNEL_SEEK_SET);
        for (int32_t y = 0; y < kRows; ++y)
            if (unpackByteRun1Row(&page.state, file, page.raw.data(),
                                  page.state.encodedRowLength) != SUCCESS) {
                run.SkipWithError("unpacking failed");
                break;
            }
        benchmark::DoNotOptimize(page.raw.data());
    }
    kernelClose(file);
    std::remove(path.c_str());
    run.SetBytesProcessed(int64_t(run.iterations()) * kRows * page.state.encodedRowLength);
}
BENCHMARK(BM_UnpackByteRun1)->Arg(1)->Arg(8)->Arg(24);

void BM_PackByteRun1(benchmark::State& run) {
    const auto planes = int32_t(run.range(0));
    const std::vector<Bytes> rows = scanlines(planes);
    const KernelFile sink = kernelOpen("/dev/null", 0x8002, KERNEL_PERMIT_WRITE);
    const VectorLevel level = detectVectorLevel();
    const auto planeRowLength = uint32_t(planeRowLengthFor(kWidth));
    for (auto _ : run)
        for (const Bytes& row : rows)
            if (packByteRun1Rows(sink, row.data(), planeRowLength, uint32_t(planes), level) !=
                SUCCESS)
                run.SkipWithError("packing failed");
    kernelClose(sink);
    run.SetBytesProcessed(int64_t(run.iterations()) * kRows * int64_t(rows[0].size()));
}
BENCHMARK(BM_PackByteRun1)->Arg(1)->Arg(8)->Arg(24);

// Each scanline of the picture at run.range(0) planes copied into the page's plane rows and
// turned into the page's pixel row by `toPixels`; bytes of pixels per second.
template <typename ToPixels>
void pixelsFromScanlines(benchmark::State& run, ToPixels toPixels) {
    const auto planes = int32_t(run.range(0));
    const std::vector<Bytes> rows = scanlines(planes);
    Page page(planes, planes);
    for (auto _ : run)
        for (const Bytes& row : rows) {
            std::memcpy(page.raw.data(), row.data(), row.size());
            toPixels(page);
            benchmark::DoNotOptimize(page.strip.data());
        }
    run.SetBytesProcessed(int64_t(run.iterations()) * kRows * page.state.packedRowLength);
}

// The plane merge with the kernels of vector level run.range(1) (0 scalar, 1 SSE2, 2 SSSE3,
// 3 AVX2; skipped above what the processor has).
void BM_PlanarToChunky(benchmark::State& run) {
    const auto level = int32_t(run.range(1));
    if (level > detectVectorLevel()) {
        run.SkipWithError("the processor lacks this vector level");
        return;
    }
    pixelsFromScanlines(run, [level](Page& page) {
        page.workspace.vectorLevel = level;
        planarToChunky(&page.state, page.strip.data(), page.state.packedRowLength,
                       page.planes.data());
    });
}
BENCHMARK(BM_PlanarToChunky)
    ->ArgsProduct({{1, 4, 8, 24}, {VECTOR_SCALAR, VECTOR_SSE2, VECTOR_SSSE3, VECTOR_AVX2}});

// memcpy of as many bytes as the plane merge of as many planes writes, on the same buffers:
// the yardstick for the merge and split figures.
void BM_Memcpy(benchmark::State& run) {
    pixelsFromScanlines(run, [](Page& page) {
        std::memcpy(page.strip.data(), page.raw.data(), size_t(page.state.packedRowLength));
    });
}
BENCHMARK(BM_Memcpy)->Arg(8)->Arg(24);

void BM_ChunkyToPlanar(benchmark::State& run) {
    const auto planes = int32_t(run.range(0));
    std::vector<Bytes> rows;
    for (int32_t y = 0; y < kRows; ++y) rows.push_back(packedRow(planes, y));
    Page page(planes, planes);
    for (auto _ : run)
        for (const Bytes& row : rows) {
            std::memset(page.raw.data(), 0, page.raw.size());  // the encoder clears the planes
            chunkyToPlanar(page.forWriting(), row.data(), int32_t(row.size()), page.planes.data());
            benchmark::DoNotOptimize(page.raw.data());
        }
    run.SetBytesProcessed(int64_t(run.iterations()) * kRows * int64_t(rows[0].size()));
}
BENCHMARK(BM_ChunkyToPlanar)->Arg(1)->Arg(4)->Arg(8)->Arg(24);

// Hold-and-modify rows: the plane merge into one byte per pixel value and the colour decoding,
// as CMD_READ_ROW runs them, with the kernels of vector level run.range(1) (0 scalar, 1 SSE2,
// 2 SSSE3, 3 AVX2; skipped above what the processor has).
void BM_HamDecode(benchmark::State& run) {
    const auto planes = int32_t(run.range(0));
    const auto level = int32_t(run.range(1));
    if (level > detectVectorLevel()) {
        run.SkipWithError("the processor lacks this vector level");
        return;
    }
    Page page(planes, 24);
    page.workspace.vectorLevel = level;
    page.state.colorKind = COLOR_KIND_TRUECOLOR;
    page.workspace.hamFlag = 1;
    std::vector<KernelColor> base(size_t(1) << (planes - 2));
    for (size_t i = 0; i < base.size(); ++i)
        base[i] = KernelColor{uint8_t(i * 5), uint8_t(i * 3), uint8_t(i * 7), 0};
    page.workspace.baseColorTable = base.data();
    page.workspace.baseColorCount = int32_t(base.size());
    page.strip.assign(size_t(packedRowLengthFor(kWidth, 24)) + 4, 0);
    std::vector<uint8_t*> pixels(size_t(kWidth + 3));
    for (size_t x = 0; x < pixels.size(); ++x) pixels[x] = page.strip.data() + 3 * x;
    Bytes indexRow(size_t(4 * ((kWidth + 3) / 4)), 0);

    // Index rows with every control code: base colours now and then, modifications between.
    std::vector<Bytes> rows;
    for (int32_t y = 0; y < kRows; ++y) {
        Bytes values(indexRow.size());
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t control = (x % 17 == 0) ? 0 : 1 + uint32_t(x + y) % 3;
            const uint32_t data = sampleAt(x, y, 0) >> (10 - planes);
            values[size_t(x)] = uint8_t((control << (planes - 2)) | data);
        }
        Page chunky(planes, planes);
        Bytes packed(size_t(packedRowLengthFor(kWidth, planes)), 0);
        for (int32_t x = 0; x < kWidth; ++x)
            for (int32_t i = 0; i < planes; ++i) {
                const size_t at = size_t(x) * size_t(planes) + size_t(i);
                if ((values[size_t(x)] >> (planes - 1 - i)) & 1u)
                    packed[at / 8] |= uint8_t(0x80 >> (at % 8));
            }
        chunkyToPlanar(chunky.forWriting(), packed.data(), int32_t(packed.size()),
                       chunky.planes.data());
        rows.push_back(chunky.raw);
    }
    page.raw.assign(rows[0].size(), 0);
    for (int32_t i = 0; i < planes; ++i)
        page.planes[size_t(i)] = page.raw.data() + size_t(i) * size_t(page.state.planeRowLength);

    for (auto _ : run)
        for (const Bytes& row : rows) {
            std::memcpy(page.raw.data(), row.data(), row.size());
            planarToValues(&page.state, indexRow.data(), int32_t(indexRow.size()),
                           page.planes.data());
            benchmark::DoNotOptimize(hamDecodeValues(&page.state, indexRow.data(), pixels.data()));
            benchmark::DoNotOptimize(page.strip.data());
        }
    run.SetBytesProcessed(int64_t(run.iterations()) * kRows * 3 * kWidth);
}
BENCHMARK(BM_HamDecode)
    ->ArgsProduct({{6, 8}, {VECTOR_SCALAR, VECTOR_SSE2, VECTOR_SSSE3, VECTOR_AVX2}});

}  // namespace
