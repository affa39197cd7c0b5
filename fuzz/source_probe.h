// Reads any bytes as a PNG or netpbm image through the tool's image readers and holds them to
// what a header promises: a size inside the readers' limits, a palette of 1 to 256 entries
// exactly when the rows are palette indices, a reason for every failure, and rows of exactly
// the promised length written in full. The input is read twice, into row buffers filled first
// with 0x00 and then with 0xFF, each allocated to the row's exact length: a byte the reader
// leaves as it was differs between the two readings, and a write or read past the row is an
// AddressSanitizer report.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/findings.h"
#include "host/formats/image_source.h"

namespace fuzzing {

// A small budget keeps every input cheap: a reader that holds more is refused by its header.
constexpr uint64_t SOURCE_FUZZ_BUDGET = uint64_t(16) << 20;
// Rows are read until this many bytes of them have come.
constexpr size_t SOURCE_FUZZ_ROW_BYTES = size_t(16) << 20;

struct SourceReading {
    bool header = false;
    host::SourceShape shape;
    int32_t rows = 0;  // rows read before the first failure (or all of them)
    bool failed = false;
    std::string error;
    uint32_t checksum = 0;  // over every byte of every row read
};

inline SourceReading readSource(host::FileKind kind, const uint8_t* data, size_t size, uint8_t fill,
                                Findings& findings, uint32_t frame = 0) {
    SourceReading reading;
    std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (stream == nullptr) {
        findings.add("the input cannot be opened as a stream");
        return reading;
    }
    {
        const std::unique_ptr<host::ImageSource> source = host::makeImageSource(kind, stream);
        reading.shape.memoryBudget = SOURCE_FUZZ_BUDGET;
        reading.shape.frame = frame;
        reading.header = source->readHeader(&reading.shape);
        if (!reading.header) {
            reading.failed = true;
            reading.error = source->error();
        } else {
            const size_t rowBytes = reading.shape.rowBytes();
            uLong checksum = crc32(0, nullptr, 0);
            const std::unique_ptr<uint8_t[]> row(new uint8_t[rowBytes]);
            for (size_t done = 0;
                 reading.rows < reading.shape.height && done + rowBytes <= SOURCE_FUZZ_ROW_BYTES;
                 done += rowBytes) {
                std::memset(row.get(), fill, rowBytes);
                if (!source->readRow(row.get())) {
                    reading.failed = true;
                    reading.error = source->error();
                    break;
                }
                checksum = crc32(checksum, row.get(), uInt(rowBytes));
                ++reading.rows;
            }
            reading.checksum = uint32_t(checksum);
        }
    }
    std::fclose(stream);
    return reading;
}

// PNG chunks carry checksums that random changes break, and libpng refuses a chunk whose sum
// is wrong before the reader sees it: the sums are set right first, so that changes to the
// header and the chunks reach the reader.
inline std::vector<uint8_t> withPngChecksums(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    size_t at = 8;  // after the signature
    while (at + 12 <= bytes.size()) {
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
        if (length > bytes.size() - at - 12) break;
        const uLong sum = crc32(crc32(0, nullptr, 0), bytes.data() + at + 4, uInt(length + 4));
        uint8_t* out = bytes.data() + at + 8 + length;
        for (int i = 0; i < 4; ++i) out[i] = uint8_t(sum >> (24 - 8 * i));
        at += 12 + size_t(length);
    }
    return bytes;
}

// `frame`: of a file of many images (GIF), the one to read.
inline Findings fuzzSource(host::FileKind kind, const uint8_t* data, size_t size,
                           uint32_t frame = 0) {
    Findings findings;
    if (size == 0) return findings;  // a stream of no bytes cannot be made in memory
    const std::vector<uint8_t> input = kind == host::FileKind::Png
                                           ? withPngChecksums(data, size)
                                           : std::vector<uint8_t>(data, data + size);
    const SourceReading first = readSource(kind, input.data(), input.size(), 0x00, findings, frame);
    const SourceReading second =
        readSource(kind, input.data(), input.size(), 0xFF, findings, frame);

    const host::SourceShape& shape = first.shape;
    if (first.failed) findings.expect(!first.error.empty(), "a reader failed without a reason");
    if (first.header) {
        findings.expect(
            shape.width >= 1 && shape.width <= host::SOURCE_DIMENSION_LIMIT && shape.height >= 1 &&
                shape.height <= host::SOURCE_DIMENSION_LIMIT,
            "header: size " + std::to_string(shape.width) + " x " + std::to_string(shape.height));
        if (shape.indexed)
            findings.expect(
                !shape.palette.empty() && shape.palette.size() <= 256,
                "header: a palette of " + std::to_string(shape.palette.size()) + " entries");
        else findings.expect(shape.palette.empty(), "header: a palette for rows of colours");
    }
    // The same bytes read again: the same header, the same rows, the same failure; rows that
    // differ hold bytes the reader did not write.
    findings.expect(first.header == second.header && shape.width == second.shape.width &&
                        shape.height == second.shape.height &&
                        shape.indexed == second.shape.indexed &&
                        shape.palette.size() == second.shape.palette.size(),
                    "a second reading gave another header");
    findings.expect(
        first.rows == second.rows && first.failed == second.failed && first.error == second.error,
        "a second reading gave another number of rows or another failure");
    findings.expect(first.checksum == second.checksum,
                    "rows hold bytes the reader did not write (they follow the buffer's old "
                    "contents)");
    return findings;
}

}  // namespace fuzzing
