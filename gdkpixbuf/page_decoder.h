// One page of an image stream, decoded through the reader's command procedure as far as the
// bytes received allow: header and palette in one step, then one strip of rows at a time.
//
// A step that runs out of bytes is undone and reported as NeedBytes; called again once more
// bytes have come, it starts over from where it started before (the header step from the
// start of the stream, a strip from the first byte of its scanline). The reader's row commands
// keep nothing from one call to the next but the file position, so a strip decoded again
// gives the same rows.
#pragma once
#include <cstdint>

#include "codec/codec_state.h"
#include "gdkpixbuf/byte_spool.h"
#include "gdkpixbuf/spool_file.h"
#include "kernel/kernel_api.h"

enum class DecodeStep { Done, NeedBytes, Failed };

// What a page's rows mean beyond their pixels: how transparency is stored.
struct PageMasking {
    bool maskPlane = false;          // the scanline's last plane row is a mask (1 = opaque)
    int32_t maskRowOffset = 0;       // where the mask row starts in scanline()
    bool transparentColour = false;  // pixels of this palette index are transparent
    uint32_t transparentIndex = 0;
};

class PageDecoder {
public:
    PageDecoder(const ByteSpool* spool, uint32_t page);
    ~PageDecoder();
    PageDecoder(const PageDecoder&) = delete;
    PageDecoder& operator=(const PageDecoder&) = delete;

    // Header, palette, buffers and row tables; Done once the first strip can be read.
    [[nodiscard]] DecodeStep start();
    // The next strip of rows into strip(); Done with firstRow() and rowCount() set.
    [[nodiscard]] DecodeStep readRows();

    bool started() const { return started_; }
    bool finished() const { return started_ && nextRow_ >= state_.height; }
    const CodecState& state() const { return state_; }
    PageMasking masking() const;
    // The palette's entries (up to 256), for pages of at most 8 bits per pixel.
    const KernelColor* palette() const { return paletteEntries_; }
    int32_t paletteSize() const { return paletteSize_; }
    const uint8_t* strip() const { return strip_; }
    // The scanline's plane rows as the reader left them (plane 0 first, then the mask row).
    const uint8_t* scanline() const { return rawRow_; }
    int32_t firstRow() const { return firstRow_; }
    int32_t rowCount() const { return rowCount_; }
    // The byte position of the next strip's scanline, and of the page's image data.
    int64_t position() const { return file_.position; }
    // The lowest byte position the strips still to come can read: rows lie in the stream from
    // top to bottom, so no strip reads below the lowest byte the one before it read.
    int64_t firstPositionNeeded() const { return firstNeeded_; }
    // After NeedBytes: the stream length to wait for (SpoolFile::WHOLE_STREAM: its end).
    int64_t need() const { return file_.need; }
    // After Failed: the reader's result.
    Result failure() const { return failure_; }
    // Whether the page was read from a stream of the length it really has (see SpoolFile).
    bool answersHeld() const { return file_.answersHeld(); }

private:
    DecodeStep fail(Result result);
    void release();

    SpoolFile file_;
    uint32_t page_;
    KernelFile handle_ = -1;
    CodecState state_{};
    KernelPalette paletteHandle_ = 0;
    KernelColor paletteEntries_[256] = {};
    int32_t paletteSize_ = 0;
    uint8_t* strip_ = nullptr;
    uint8_t* rawRow_ = nullptr;
    BufferPair buffers_{};
    bool started_ = false;
    int32_t nextRow_ = 0;
    int32_t firstRow_ = 0;
    int32_t rowCount_ = 0;
    int64_t firstNeeded_ = 0;
    Result failure_ = SUCCESS;
};
