// Scanlines of vertically packed planes (compression 2, written by Atari ST paint programs).
// The image data hold one "VDAT" chunk per plane. Each packs its plane column by column, a
// column being one 16-bit word wide and the picture's height tall: a count word (the 2 bytes
// of the count and the command bytes after them), the signed command bytes, then the data
// words the commands take in turn:
//   0: a word n, then n words copied;       1: a word n, then one word repeated n times;
//   below 0: -command words copied;         above 1: one word repeated `command` times.
// Runs go on from the foot of one column to the head of the next. Writers store an even
// number of command bytes: when the commands are odd in number, one spare byte follows them.
// Column runs do not fit a row-by-row decode, so the first scanline unpacks every plane into
// a buffer laid out as contiguous planes, and each scanline then takes its rows from there.
// A plane is delivered only when its runs fill it exactly: a plane without its chunk, runs
// that end before it is full or run past its end, data words or commands (other than the
// spare byte) left over after it is full, all mean the layout has been lost, and the page is
// refused as damaged rather than delivered with a part of its pixels made up.
#include <algorithm>
#include <cstring>

#include "codec/checked_io.h"
#include "codec/checked_math.h"
#include "iff/byte_order.h"
#include "ilbm/ilbm_layout.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_stages.h"
#include "abi/kernel_imports.h"

namespace {

constexpr int32_t COUNT_WORD_LENGTH = 2;
constexpr int32_t WORD_LENGTH = 2;

// The words of one plane, written down its columns.
class ColumnWriter {
public:
    ColumnWriter(uint8_t* plane, int32_t rowLength, int32_t height)
        : plane_(plane), rowLength_(rowLength), height_(height) {}
    bool full() const { return column_ * WORD_LENGTH >= rowLength_ || height_ == 0; }
    // False, writing nothing, once the plane is full.
    [[nodiscard]] bool put(const uint8_t* word) {
        if (full()) return false;
        std::memcpy(plane_ + int64_t(row_) * rowLength_ + column_ * WORD_LENGTH, word, WORD_LENGTH);
        if (++row_ == height_) {
            row_ = 0;
            ++column_;
        }
        return true;
    }

private:
    uint8_t* plane_;
    int32_t rowLength_, height_;
    int32_t row_ = 0, column_ = 0;
};

// Unpacks one VDAT chunk's data into a plane; false unless its runs fill the plane exactly.
bool unpackPlane(const uint8_t* data, int32_t size, ColumnWriter* out) {
    if (size < COUNT_WORD_LENGTH) return false;
    const int32_t commandsEnd = readBE16(data);
    if (commandsEnd < COUNT_WORD_LENGTH || commandsEnd > size) return false;
    int32_t word = commandsEnd;  // the next data word
    auto nextWord = [&](const uint8_t** at) {
        if (size - word < WORD_LENGTH) return false;
        *at = data + word;
        word += WORD_LENGTH;
        return true;
    };
    int32_t c = COUNT_WORD_LENGTH;
    for (; c < commandsEnd && !out->full(); ++c) {
        const int32_t command = int8_t(data[c]);
        const uint8_t* value = nullptr;
        int32_t count = 0;
        bool repeat = false;
        if (command == 0 || command == 1) {
            if (!nextWord(&value)) return false;
            count = readBE16(value);
            repeat = command == 1;
        } else {
            count = command < 0 ? -command : command;
            repeat = command > 1;
        }
        if (repeat && !nextWord(&value)) return false;
        for (int32_t i = 0; i < count; ++i) {
            if (!repeat && !nextWord(&value)) return false;
            if (!out->put(value)) return false;  // a run past the end of the plane
        }
    }
    // Every limit of an exact fill: the plane full, at most the spare byte of an even number of
    // command bytes after the last command, and no data after the last word.
    const int32_t commandsLeft = commandsEnd - c;
    const bool spareOnly = commandsLeft == 0 || (commandsLeft == 1 && commandsEnd % 2 == 0);
    return out->full() && spareOnly && word == size;
}

// Unpacks the VDAT chunks of the image data into ws->wholePlanes.
[[nodiscard]] Result unpackAllPlanes(int32_t file, CodecState* state) {
    ReadWorkspace* ws = readWorkspace(state);
    const int32_t planes = planesOf(ws);
    const int32_t rowLength = state->planeRowLength;
    uint64_t planeBytes = 0, total = 0;  // bounded by the header reader
    if (!mulSize(uint32_t(rowLength), uint32_t(state->height), INT32_MAX, &planeBytes) ||
        !mulSize(planeBytes, uint32_t(planes), UINT32_MAX, &total))
        return ERR_BUFFER_MEMORY;
    ws->wholePlanes = static_cast<uint8_t*>(kernelAlloc(uint32_t(total > 0 ? total : 1)));
    if (ws->wholePlanes == nullptr) return ERR_BUFFER_MEMORY;
    std::memset(ws->wholePlanes, 0, size_t(total));

    const int64_t bodyEnd = int64_t(ws->bodyPos) + ws->bodySize;
    int64_t position = ws->bodyPos;
    int32_t p = 0;
    while (p < planes && position + CHUNK_HEADER_LENGTH <= bodyEnd) {
        uint8_t header[CHUNK_HEADER_LENGTH];
        FLT_TRY(seekTo(file, position));
        FLT_TRY(readExactly(file, header, CHUNK_HEADER_LENGTH));
        const int64_t data = position + CHUNK_HEADER_LENGTH;
        const uint32_t stored = readBE32(header + HEADER_SIZE_OFFSET);
        const int32_t size = int32_t(std::min<int64_t>(stored, bodyEnd - data));
        position = data + paddedSize(stored);
        if (readBE32(header + HEADER_ID_OFFSET) != ID_VDAT) continue;
        auto* packed = static_cast<uint8_t*>(kernelAlloc(uint32_t(size > 0 ? size : 1)));
        if (packed == nullptr) return ERR_BUFFER_MEMORY;
        Result result = seekTo(file, data);
        if (result == SUCCESS) result = readExactly(file, packed, size);
        if (result == SUCCESS) {
            ColumnWriter out(ws->wholePlanes + planeBytes * p, rowLength, state->height);
            if (!unpackPlane(packed, size, &out)) result = ERR_DAMAGED;
        }
        kernelFree(packed);
        FLT_TRY(result);
        ++p;
    }
    return p == planes ? SUCCESS : ERR_DAMAGED;  // a plane without its chunk
}

}  // namespace

Result fillVertical(int32_t file, CodecState* state, uint8_t* rawRow) {
    ReadWorkspace* ws = readWorkspace(state);
    if (ws->wholePlanes == nullptr) {
        const Result unpacked = unpackAllPlanes(file, state);
        if (unpacked != SUCCESS) {
            // Nothing half unpacked is kept: a scanline asked for again unpacks again.
            if (ws->wholePlanes != nullptr) kernelFree(ws->wholePlanes);
            ws->wholePlanes = nullptr;
            return unpacked;
        }
    }
    const int64_t rowLength = state->planeRowLength;
    const int64_t planeBytes = rowLength * state->height;
    for (int32_t p = 0; p < planesOf(ws); ++p)
        std::memcpy(rawRow + p * rowLength,
                    ws->wholePlanes + p * planeBytes + int64_t(ws->rowsDone) * rowLength,
                    size_t(rowLength));
    return SUCCESS;
}
