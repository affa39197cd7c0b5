// The bytes of one image stream as they arrive, kept in fixed blocks so that appending never
// moves what is already there. Blocks whose bytes will not be read again can be given back
// (discard): the stream keeps its positions, and the bytes there are gone for good.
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
    // Whether bytes [position, position + count) have arrived and have not been discarded.
    bool holds(int64_t position, int64_t count) const;
    // Copies bytes [position, position + count), which the spool must hold.
    void copyOut(int64_t position, uint8_t* out, size_t count) const;
    // Frees every block that lies wholly inside [from, to).
    void discard(int64_t from, int64_t to);

private:
    static constexpr size_t BLOCK_SIZE = size_t(1) << 16;

    uint8_t** blocks_ = nullptr;
    size_t blockCount_ = 0;
    size_t blockCapacity_ = 0;
    int64_t length_ = 0;
    bool complete_ = false;
};
