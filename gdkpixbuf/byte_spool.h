// The bytes of one image stream as they arrive, kept in fixed blocks so that appending never
// moves what is already there. The reader goes back to the colour map and, for multi-page
// files, to every page, so the whole stream is kept until the load ends.
#pragma once
#include <cstddef>
#include <cstdint>

class ByteSpool {
public:
    // Streams are read through 32-bit file positions: no spool grows beyond this.
    static constexpr int64_t MAX_LENGTH = INT32_MAX;

    ByteSpool() = default;
    ~ByteSpool();
    ByteSpool(const ByteSpool&) = delete;
    ByteSpool& operator=(const ByteSpool&) = delete;

    // False when memory runs out or the stream would pass MAX_LENGTH; the spool is unchanged.
    [[nodiscard]] bool append(const uint8_t* data, size_t count);
    // No more bytes will come.
    void finish() { complete_ = true; }

    int64_t length() const { return length_; }
    bool complete() const { return complete_; }
    // Copies bytes [position, position + count), which must lie inside the spool.
    void copyOut(int64_t position, uint8_t* out, size_t count) const;

private:
    static constexpr size_t BLOCK_SIZE = size_t(1) << 16;

    uint8_t** blocks_ = nullptr;
    size_t blockCount_ = 0;
    size_t blockCapacity_ = 0;
    int64_t length_ = 0;
    bool complete_ = false;
};
