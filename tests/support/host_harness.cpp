#include "tests/support/host_harness.h"

#include <algorithm>
#include <cstring>

#include "abi/row_geometry.h"
#include "kernel/kernel_api.h"
#include "tests/support/host_calls.h"

namespace harness {

Loaded load(const std::string& path, uint32_t page, int32_t stopAtRow, int32_t stopValue) {
    Loaded image;
    const KernelFile file = kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    if (file >= 0) {
        FltInfoRequest info{};
        info.fileHandle = file;
        info.fileInfo = &image.info;
        info.pageNumber = page;
        image.infoResult = fltInfo(&info);
        kernelClose(file);
    } else {
        image.infoResult = ERR_OPEN_FOR_READ;
    }
    image.packedRowLength = image.infoResult == SUCCESS
                                ? packedRowLengthFor(image.info.width, image.info.bitsPerPixel)
                                : 0;

    FltLoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &image.bitmap;
    request.callbackUserData =
        stopAtRow >= 0 ? (uint32_t(uint16_t(stopValue)) << 16) | uint32_t(stopAtRow + 1) : 0;
    request.pageNumber = page;
    image.bitmap.colorOrder = -1;
    image.bitmap.colorKind = -1;
    image.result =
        callLoad(request, [&image](uint32_t, KernelBitmap*, uint8_t* strip, int32_t flags,
                                   int32_t firstRow, int32_t rowCount, uint32_t stopSpec) {
            image.calls.push_back({flags, firstRow, rowCount});
            for (int32_t i = 0; i < rowCount; ++i) {
                const uint8_t* row = strip + size_t(i) * size_t(image.packedRowLength);
                image.rows.emplace_back(row, row + image.packedRowLength);
            }
            const auto stopAt = int32_t(stopSpec & 0xFFFF) - 1;
            if (stopAt >= 0 && firstRow <= stopAt && stopAt < firstRow + rowCount)
                return int32_t(int16_t(stopSpec >> 16));
            return int32_t(1);
        });
    image.palette = takePalette(image.bitmap);
    return image;
}

bool rgbAt(const Loaded& image, int32_t x, int32_t y, uint8_t rgb[3]) {
    if (y < 0 || size_t(y) >= image.rows.size()) return false;
    const Bytes& row = image.rows[size_t(y)];
    const int32_t bits = image.info.bitsPerPixel;
    if (bits == 24) {
        const uint8_t* p = row.data() + 3 * size_t(x);
        rgb[0] = p[2];
        rgb[1] = p[1];
        rgb[2] = p[0];
        return true;
    }
    if (bits < 1 || bits > 8) return false;
    const size_t bit = size_t(x) * size_t(bits);
    uint32_t value = 0;
    for (int32_t i = 0; i < bits; ++i) {
        const size_t at = bit + size_t(i);
        value = (value << 1) | ((row[at / 8] >> (7 - at % 8)) & 1u);
    }
    if (value >= image.palette.size()) return false;
    const KernelColor& c = image.palette[value];
    rgb[0] = c.red;
    rgb[1] = c.green;
    rgb[2] = c.blue;
    return true;
}

Bytes toRgb(const Loaded& image) {
    Bytes out;
    out.reserve(size_t(image.info.width) * image.rows.size() * 3);
    for (int32_t y = 0; y < int32_t(image.rows.size()); ++y)
        for (int32_t x = 0; x < image.info.width; ++x) {
            uint8_t rgb[3];
            if (!rgbAt(image, x, y, rgb)) return {};
            out.insert(out.end(), rgb, rgb + 3);
        }
    return out;
}

int32_t save(const std::string& path, SaveJob& job, int32_t format, int32_t bitsPerPixel,
             uint32_t flags, uint32_t pageFlags, uint32_t pageNumber, uint32_t* requestFlags) {
    KernelBitmap bitmap{};
    bitmap.width = job.width;
    bitmap.height = job.height;
    bitmap.bitsPerPixel = job.bitmapBitsPerPixel;
    bitmap.colorOrder = job.colorOrder;
    if (!job.bitmapPixels.empty()) {
        bitmap.pixels = job.bitmapPixels.data();
        bitmap.bytesPerLine = job.width * 3;
    }

    const int32_t rowBits = bitsPerPixel >= 1 && bitsPerPixel <= 32 ? bitsPerPixel : 32;
    Bytes rows(size_t(packedRowLengthFor(job.width, rowBits)) + 8, 0);
    Bytes entries(size_t(PALETTE_BLOCK_ENTRIES_OFFSET) + 4 * 256, 0);
    for (size_t i = 0; i < job.palette.size() && i < 256; ++i)
        std::memcpy(&entries[size_t(PALETTE_BLOCK_ENTRIES_OFFSET) + 4 * i], &job.palette[i], 4);

    FltSaveRequest request{};
    request.fileName = path.empty() ? nullptr : path.c_str();
    request.bitmap = &bitmap;
    request.bitsPerPixel = bitsPerPixel;
    request.format = format;
    request.flags = flags;
    request.pageFlags = pageFlags;
    request.pageNumber = pageNumber;

    SaveFunctions host;
    host.begin = [&](KernelBitmap* target, uint32_t* context, int32_t bits, uint32_t* saveFlags,
                     uint8_t** rowBuffer, int32_t rowsPerStrip, uint32_t, uint32_t,
                     uint8_t** paletteBlock) {
        ++job.beginCalls;
        job.bitsSeenByBegin = bits;
        job.rowsPerStripSeen = rowsPerStrip;
        job.orderSeenByBegin = target->colorOrder;
        job.pixelsSeenByBegin = job.bitmapPixels;
        job.flagsSeen.push_back(*saveFlags);
        *saveFlags |= job.flagsToSetInBegin;
        *context = 0x5EED;
        *rowBuffer = job.nullRowBuffer ? nullptr : rows.data();
        *paletteBlock = job.nullPaletteBlock ? nullptr : entries.data();
        return job.beginResult;
    };
    host.strip = [&](KernelBitmap*, uint32_t, uint8_t* rowBuffer, int32_t firstRow, int32_t,
                     uint32_t saveFlags, uint32_t, uint32_t, uint8_t*) {
        job.stripRows.push_back(firstRow);
        job.flagsSeen.push_back(saveFlags);
        if (firstRow == job.stripStopAtRow) return job.stripStopValue;
        if (rowBuffer != nullptr && size_t(firstRow) < job.rows.size() &&
            !job.rows[size_t(firstRow)].empty()) {
            const Bytes& row = job.rows[size_t(firstRow)];
            std::memcpy(rowBuffer, row.data(), std::min(row.size(), rows.size()));
        }
        return int32_t(1);
    };
    host.end = [&](KernelBitmap* target, uint32_t*, uint32_t* saveFlags, uint8_t**, uint8_t**) {
        ++job.endCalls;
        job.orderSeenByEnd = target->colorOrder;
        job.flagsSeen.push_back(*saveFlags);
        return int32_t(1);
    };
    const int32_t result = callSave(request, host, job.extras);
    job.orderAfterSave = bitmap.colorOrder;
    if (requestFlags) *requestFlags = request.flags;
    return result;
}

Bytes packRow(const std::vector<uint32_t>& pixels, int32_t bitsPerPixel) {
    Bytes row(size_t(packedRowLengthFor(int32_t(pixels.size()), bitsPerPixel)), 0);
    if (bitsPerPixel == 24) {
        for (size_t x = 0; x < pixels.size(); ++x) {
            row[3 * x] = uint8_t(pixels[x]);            // blue
            row[3 * x + 1] = uint8_t(pixels[x] >> 8);   // green
            row[3 * x + 2] = uint8_t(pixels[x] >> 16);  // red
        }
        return row;
    }
    for (size_t x = 0; x < pixels.size(); ++x)
        for (int32_t i = 0; i < bitsPerPixel; ++i) {
            const size_t at = x * size_t(bitsPerPixel) + size_t(i);
            if ((pixels[x] >> (bitsPerPixel - 1 - i)) & 1u)
                row[at / 8] |= uint8_t(0x80 >> (at % 8));
        }
    return row;
}

}  // namespace harness
