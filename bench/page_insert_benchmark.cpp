// Page insertion into a multi-page file of 100 pages through fltSave: the cost should follow
// the bytes that lie after the insert point, which the save moves up in blocks of up to 1 MiB
// from the kernel. The baseline moves the same number of bytes in the 1 KiB blocks the save
// used before (and still uses where the kernel has no larger block), with nothing else around it,
// and a copy of the whole file as cp makes it shows the machine's rate for the same bytes. The
// tool's atomic path adds a copy of the whole file beside it, a synchronisation of the copy
// to the disk and a rename; it is measured the way the tool does it (FileEdit).
//
// The in-place insert and the block move run twice: through our kernel's buffered handles
// (plain = 0), and with every kernel call one system call (plain = 1, ILBM_KERNEL_IO=plain),
// as a host kernel that passes its calls straight on would make them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "abi/row_geometry.h"
#include "abi/flt_exports.h"
#include "host/safety/atomic_edit.h"
#include "iff/byte_order.h"
#include "kernel/kernel_api.h"
#include "tests/support/host_calls.h"

namespace {

constexpr int32_t kPages = 100;
constexpr int32_t kPageWidth = 640;
constexpr int32_t kPageHeight = 240;

using Bytes = std::vector<uint8_t>;

std::string scratchFile(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : P_tmpdir) + "/ilbm-insert-bench-" + stem;
}

// The host side of one 8-bit save: every row comes from `fillRow`.
struct PageSource {
    Bytes row = Bytes(size_t(packedRowLengthFor(kPageWidth, 8)) + 8, 0);
    Bytes paletteBlock = Bytes(size_t(PALETTE_BLOCK_ENTRIES_OFFSET) + 4 * 256, 0);
    uint32_t seed = 0;
};

// Row `y` of the page of `seed`: the same pixels for the same seed.
void fillRow(uint8_t* row, int32_t y, uint32_t seed) {
    for (int32_t x = 0; x < kPageWidth; ++x) {
        uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ seed;
        v ^= v >> 15;
        row[x] = uint8_t(((x + y) / 9 & 0xF0) | (v & 0x0F));
    }
}

int32_t savePage(const std::string& path, uint32_t seed, uint32_t insertBefore) {
    PageSource page;
    page.seed = seed;
    KernelBitmap bitmap{};
    bitmap.width = kPageWidth;
    bitmap.height = kPageHeight;
    bitmap.bitsPerPixel = 8;
    FltSaveRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.bitsPerPixel = 8;
    request.format = FORMAT_ILBM_CAT;
    if (insertBefore > 0) {
        request.pageFlags = PAGE_INSERT;
        request.pageNumber = insertBefore;
    }
    harness::SaveFunctions host;
    host.begin = [&page](KernelBitmap*, uint32_t* context, int32_t, uint32_t*, uint8_t** rowBuffer,
                         int32_t, uint32_t, uint32_t, uint8_t** paletteBlock) {
        *context = 0;
        *rowBuffer = page.row.data();
        *paletteBlock = page.paletteBlock.data();
        return int32_t(1);
    };
    host.strip = [&page](KernelBitmap*, uint32_t, uint8_t* rowBuffer, int32_t firstRow, int32_t,
                         uint32_t, uint32_t, uint32_t, uint8_t*) {
        fillRow(rowBuffer, firstRow, page.seed);
        return int32_t(1);
    };
    host.end = [](KernelBitmap*, uint32_t*, uint32_t*, uint8_t**, uint8_t**) { return int32_t(1); };
    return harness::callSave(request, host);
}

Bytes readWhole(const std::string& path) {
    Bytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[1 << 16];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            bytes.insert(bytes.end(), block, block + n);
        std::fclose(f);
    }
    return bytes;
}

bool writeWhole(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The 100-page file, made once: its bytes and where each page's group header begins.
struct BaseFile {
    Bytes bytes;
    std::vector<int64_t> pageStart;  // pageStart[k - 1] for page k
    bool ok = false;
};

// The kernel's way with the handles opened from here on: buffered, or one system call per
// kernel call.
void usePlainCalls(bool plain) {
    if (plain) setenv("ILBM_KERNEL_IO", "plain", 1);
    else unsetenv("ILBM_KERNEL_IO");
}

const BaseFile& baseFile() {
    static BaseFile base = [] {
        BaseFile made;
        const std::string path = scratchFile("base");
        std::remove(path.c_str());
        for (int32_t i = 0; i < kPages; ++i)
            if (savePage(path, uint32_t(i), 0) != SUCCESS) return made;
        made.bytes = readWhole(path);
        std::remove(path.c_str());
        for (size_t at = 12; at + 8 <= made.bytes.size();) {
            made.pageStart.push_back(int64_t(at));
            at += 8 + ((size_t(readBE32(&made.bytes[at + 4])) + 1) & ~size_t(1));
        }
        made.ok = int32_t(made.pageStart.size()) == kPages;
        return made;
    }();
    return base;
}

// Inserts a page before page k (k = 101: after the last page, so nothing moves).
void BM_PageInsert(benchmark::State& run) {
    const auto k = uint32_t(run.range(0));
    const BaseFile& base = baseFile();
    if (!base.ok) {
        run.SkipWithError("could not build the 100-page file");
        return;
    }
    const int64_t tail =
        k <= uint32_t(kPages) ? int64_t(base.bytes.size()) - base.pageStart[k - 1] : 0;
    const std::string path = scratchFile("work");
    usePlainCalls(run.range(1) != 0);
    for (auto _ : run) {
        run.PauseTiming();
        if (!writeWhole(path, base.bytes)) run.SkipWithError("could not copy the file");
        run.ResumeTiming();
        if (savePage(path, 1000, k) != SUCCESS) run.SkipWithError("insert failed");
    }
    usePlainCalls(false);
    std::remove(path.c_str());
    run.counters["tail_MB"] = double(tail) / 1e6;
    run.SetBytesProcessed(int64_t(run.iterations()) * tail);
}
BENCHMARK(BM_PageInsert)
    ->ArgNames({"before_page", "plain"})
    ->ArgsProduct({{1, 25, 50, 75, 100, 101}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The whole file copied to a new file in 128 KiB reads and writes, as cp copies it: the rate
// at which this machine reads and writes the bytes that an insert before page 1 moves.
void BM_CopyWholeFile(benchmark::State& run) {
    const BaseFile& base = baseFile();
    if (!base.ok) {
        run.SkipWithError("could not build the 100-page file");
        return;
    }
    const std::string path = scratchFile("original");
    const std::string copy = scratchFile("copy");
    if (!writeWhole(path, base.bytes)) run.SkipWithError("could not write the file");
    std::vector<char> block(128 * 1024);
    for (auto _ : run) {
        run.PauseTiming();
        std::remove(copy.c_str());
        run.ResumeTiming();
        const int from = open(path.c_str(), O_RDONLY);
        const int to = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ssize_t got = 0;
        while (from >= 0 && to >= 0 && (got = read(from, block.data(), block.size())) > 0)
            if (write(to, block.data(), size_t(got)) != got) break;
        if (from < 0 || to < 0 || got != 0) run.SkipWithError("copy failed");
        if (from >= 0) close(from);
        if (to >= 0) close(to);
    }
    std::remove(copy.c_str());
    std::remove(path.c_str());
    run.SetBytesProcessed(int64_t(run.iterations()) * int64_t(base.bytes.size()));
}
BENCHMARK(BM_CopyWholeFile)->Unit(benchmark::kMillisecond);

// The same insert as the tool makes it by default: the file copied beside itself, the copy
// edited, synchronised to the disk and renamed over the file.
void BM_PageInsertAtomic(benchmark::State& run) {
    const auto k = uint32_t(run.range(0));
    const BaseFile& base = baseFile();
    if (!base.ok) {
        run.SkipWithError("could not build the 100-page file");
        return;
    }
    const std::string path = scratchFile("atomic");
    for (auto _ : run) {
        run.PauseTiming();
        if (!writeWhole(path, base.bytes)) run.SkipWithError("could not copy the file");
        run.ResumeTiming();
        host::FileEdit edit(host::FileEdit::Mode::Atomic);
        std::string error;
        if (!edit.open(path, &error) || !edit.begin(&error) ||
            savePage(edit.workingPath(), 1000, k) != SUCCESS || !edit.commit(&error))
            run.SkipWithError("atomic insert failed");
    }
    std::remove(path.c_str());
    run.counters["file_MB"] = double(base.bytes.size()) / 1e6;
}
BENCHMARK(BM_PageInsertAtomic)->Arg(1)->Arg(50)->Arg(100)->Arg(101)->Unit(benchmark::kMillisecond);

// The same upward move of the tail after page k by one page's length, block by block from the
// end, each block a seek, a read of at most 1 KiB, a seek and a write through the kernel.
void BM_BlockMove1KiB(benchmark::State& run) {
    const auto k = uint32_t(run.range(0));
    const BaseFile& base = baseFile();
    if (!base.ok) {
        run.SkipWithError("could not build the 100-page file");
        return;
    }
    const int64_t from = base.pageStart[k - 1];
    const int64_t gap = base.pageStart[1] - base.pageStart[0];
    const int64_t tail = int64_t(base.bytes.size()) - from;
    const std::string path = scratchFile("move");
    uint8_t block[1024];
    usePlainCalls(run.range(1) != 0);
    for (auto _ : run) {
        run.PauseTiming();
        if (!writeWhole(path, base.bytes)) run.SkipWithError("could not copy the file");
        const KernelFile file = kernelOpen(path.c_str(), 0x8002, KERNEL_PERMIT_WRITE);
        run.ResumeTiming();
        for (int64_t left = tail; left > 0;) {
            const int64_t n = left < 1024 ? left : 1024;
            left -= n;
            kernelSeek(file, int32_t(from + left), KERNEL_SEEK_SET);
            const int32_t got = kernelRead(file, block, int32_t(n));
            kernelSeek(file, int32_t(from + gap + left), KERNEL_SEEK_SET);
            kernelWrite(file, block, got);
        }
        run.PauseTiming();
        kernelClose(file);
        run.ResumeTiming();
    }
    usePlainCalls(false);
    std::remove(path.c_str());
    run.counters["tail_MB"] = double(tail) / 1e6;
    run.SetBytesProcessed(int64_t(run.iterations()) * tail);
}
BENCHMARK(BM_BlockMove1KiB)
    ->ArgNames({"after_page", "plain"})
    ->ArgsProduct({{1, 50}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
