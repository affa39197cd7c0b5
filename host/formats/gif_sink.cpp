// GIF output through giflib: the page as an animated GIF whose colours cycle as its active
// ranges say (cycle_animation.h), a still page as a single frame. The first frame is the
// whole page with the page's palette as the global colour table; every later frame redraws
// only the rectangle of pixels whose registers cycle, with the palette of its moment as its
// local colour table, over what the frames before it left (disposal: keep). Each frame's delay
// is its share of the cycle in hundredths of a second; the animation loops for ever.
// A cycle that does not come round within the frame limit is cut there, and the writer says so.
// 24-bit pages of at most 256 colours are written with a palette of their colours; a
// transparent colour, or a mask plane given a register no pixel uses, is the GIF's
// transparent index. The page's ANNO text goes before the first frame as comment extensions,
// one for each ANNO, in the bytes the chunk held, which the GIF reader takes back as ANNO.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "host/formats/chunk_text.h"
#include "host/formats/cycle_animation.h"
#include "host/formats/image_sink.h"

namespace host {

namespace {

// Most frames of an animation, and most pixels drawn over all its frames.
constexpr size_t MAX_FRAMES = 1000;
constexpr uint64_t MAX_FRAME_PIXELS = uint64_t(1) << 27;
// Most pixels of a page held for the frames.
constexpr uint64_t MAX_PAGE_PIXELS = uint64_t(1) << 28;
constexpr int GIF_TABLE_ENTRIES = 256;

int writeToStream(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* stream = static_cast<std::FILE*>(gif->UserData);
    return int(std::fwrite(bytes, 1, size_t(count), stream));
}

struct Box {
    int32_t left = 0, top = 0, width = 0, height = 0;
};

class GifSink final : public ImageSink {
public:
    explicit GifSink(std::FILE* stream) : stream_(stream) {}

    bool begin(const ImageShape& shape) override {
        if (!shape.readable()) return refuseLayout(shape);
        if (uint64_t(shape.width) * uint64_t(shape.height) > MAX_PAGE_PIXELS)
            return fail("the page has too many pixels for the GIF writer to hold");
        shape_ = shape;
        const size_t pixels = size_t(shape.width) * size_t(shape.height);
        indices_.reserve(pixels);
        if (shape.alphaPerPixel) alpha_.reserve(pixels);
        return true;
    }

    bool writeRow(const uint8_t* row, const uint8_t* alpha) override {
        for (int32_t x = 0; x < shape_.width; ++x) {
            if (shape_.indexed()) {
                indices_.push_back(uint8_t(packedIndexAt(row, x, shape_.bitsPerPixel)));
            } else if (!mapColour(row + 3 * size_t(x))) {
                return false;
            }
            if (shape_.alphaPerPixel) alpha_.push_back(shape_.alphaAt(row, alpha, x));
        }
        return true;
    }

    bool finish() override {
        std::vector<KernelColor> palette = shape_.indexed() ? shape_.palette : colours_;
        if (shape_.indexed()) palette.resize(size_t(1) << shape_.bitsPerPixel, KernelColor{});
        const int32_t transparent = transparentIndex(&palette);
        std::vector<ColourRange> ranges = shape_.notes.ranges;
        if (!shape_.indexed() && !ranges.empty()) {
            notices_.push_back(
                "the page's colours cycle, but it is not colour-mapped: the GIF is still");
            ranges.clear();
        }
        const Box box = cycledBox(ranges);
        const uint64_t area = std::max<uint64_t>(1, uint64_t(box.width) * uint64_t(box.height));
        const size_t limit =
            size_t(std::max<uint64_t>(1, std::min<uint64_t>(MAX_FRAMES, MAX_FRAME_PIXELS / area)));
        const CycleAnimation animation = animateCycles(palette, ranges, limit);
        if (animation.cut)
            notices_.push_back("the colour cycle does not come round within " +
                               std::to_string(animation.frames.size()) +
                               " frames: the GIF is cut there and starts again");
        return writeFrames(animation, box, transparent);
    }

private:
    bool fail(const std::string& message) {
        error_ = message;
        return false;
    }

    // A 24-bit pixel's index among the colours met so far.
    bool mapColour(const uint8_t* bgr) {
        const uint32_t rgb = uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
        const auto found = lookup_.find(rgb);
        if (found != lookup_.end()) {
            indices_.push_back(found->second);
            return true;
        }
        if (colours_.size() == size_t(GIF_TABLE_ENTRIES))
            return fail("the page has more than 256 colours, more than a GIF frame holds");
        lookup_.emplace(rgb, uint8_t(colours_.size()));
        indices_.push_back(uint8_t(colours_.size()));
        colours_.push_back({bgr[0], bgr[1], bgr[2], 0});
        return true;
    }

    // The GIF's transparent index, -1 for none: the page's transparent colour, or for a mask
    // a register after the palette's (or else one no pixel uses), which the masked pixels
    // take.
    int32_t transparentIndex(std::vector<KernelColor>* palette) {
        if (!shape_.alphaPerPixel)
            return shape_.indexed() && shape_.transparentIndex >= 0 &&
                           size_t(shape_.transparentIndex) < palette->size()
                       ? shape_.transparentIndex
                       : -1;
        int32_t index = -1;
        if (palette->size() < size_t(GIF_TABLE_ENTRIES)) {
            index = int32_t(palette->size());
            palette->push_back(KernelColor{});
        } else {
            std::vector<bool> used(GIF_TABLE_ENTRIES, false);
            for (uint8_t i : indices_) used[i] = true;
            for (int32_t i = GIF_TABLE_ENTRIES - 1; i >= 0 && index < 0; --i)
                if (!used[size_t(i)]) index = i;
        }
        if (index < 0) {
            notices_.push_back("the mask is dropped: every one of the 256 colours is in use");
            return -1;
        }
        for (size_t i = 0; i < indices_.size(); ++i)
            if (alpha_[i] == 0) indices_[i] = uint8_t(index);
        return index;
    }

    // The rectangle of pixels whose registers the ranges move.
    Box cycledBox(const std::vector<ColourRange>& ranges) const {
        std::vector<bool> moves(GIF_TABLE_ENTRIES, false);
        bool any = false;
        for (const ColourRange& range : ranges)
            for (const RangeSlot& slot : range.slots)
                if (slot.reg >= 0 && slot.reg < GIF_TABLE_ENTRIES)
                    moves[size_t(slot.reg)] = any = true;
        Box box;
        if (!any) return box;
        int32_t left = shape_.width, right = -1, top = shape_.height, bottom = -1;
        for (int32_t y = 0; y < shape_.height; ++y) {
            const uint8_t* row = indices_.data() + size_t(y) * size_t(shape_.width);
            for (int32_t x = 0; x < shape_.width; ++x) {
                if (!moves[row[x]]) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right < 0) return {0, 0, 1, 1};  // nothing shows the cycle: a frame of one pixel
        return {left, top, right - left + 1, bottom - top + 1};
    }

    bool gifFailed(GifFileType* gif, int code) {
        error_ = std::string("cannot write the GIF file (giflib: ") + GifErrorString(code) + ")";
        if (gif != nullptr) EGifCloseFile(gif, nullptr);
        return false;
    }

    // One comment extension: its bytes in data blocks of at most 255.
    static bool putComment(GifFileType* gif, const std::string& bytes) {
        if (EGifPutExtensionLeader(gif, COMMENT_EXT_FUNC_CODE) == GIF_ERROR) return false;
        for (size_t at = 0; at < bytes.size(); at += 255) {
            const size_t length = std::min<size_t>(255, bytes.size() - at);
            if (EGifPutExtensionBlock(gif, int(length), bytes.data() + at) == GIF_ERROR)
                return false;
        }
        return EGifPutExtensionTrailer(gif) != GIF_ERROR;
    }

    bool writeFrames(const CycleAnimation& animation, const Box& box, int32_t transparent) {
        int code = 0;
        GifFileType* gif = EGifOpen(stream_, writeToStream, &code);
        if (gif == nullptr) return gifFailed(nullptr, code);
        EGifSetGifVersion(gif, true);
        const size_t tableSize = animation.frames.front().palette.size();
        int bits = 1;
        while ((size_t(1) << bits) < tableSize) ++bits;
        std::vector<GifColorType> colours(size_t(1) << bits, GifColorType{0, 0, 0});
        const auto tableOf = [&](const std::vector<KernelColor>& palette) {
            for (size_t i = 0; i < palette.size() && i < colours.size(); ++i)
                colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
            return GifMakeMapObject(int(colours.size()), colours.data());
        };
        ColorMapObject* global = tableOf(animation.frames.front().palette);
        if (global == nullptr) return gifFailed(gif, E_GIF_ERR_NOT_ENOUGH_MEM);
        code = EGifPutScreenDesc(gif, shape_.width, shape_.height, bits, 0, global);
        GifFreeMapObject(global);
        if (code == GIF_ERROR) return gifFailed(gif, gif->Error);
        const bool animated = animation.frames.size() > 1;
        if (animated) {
            static const GifByteType loop[] = {1, 0, 0};  // loop for ever
            if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
                EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
                EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR ||
                EGifPutExtensionTrailer(gif) == GIF_ERROR)
                return gifFailed(gif, gif->Error);
        }
        for (const PictureNotes::Text& note : shape_.notes.texts) {
            if (note.key == nullptr || std::strcmp(note.key, "Comment") != 0) continue;
            const std::string bytes = chunkBytesOf(note.text);
            if (!bytes.empty() && !putComment(gif, bytes)) return gifFailed(gif, gif->Error);
        }
        for (size_t k = 0; k < animation.frames.size(); ++k) {
            const CycleFrame& frame = animation.frames[k];
            const int64_t until =
                k + 1 < animation.frames.size() ? animation.frames[k + 1].tick : animation.endTick;
            if (animated || transparent >= 0) {
                const int64_t delay =
                    animated ? centisecondsAt(until) - centisecondsAt(frame.tick) : 0;
                GraphicsControlBlock control{};
                control.DisposalMode = DISPOSE_DO_NOT;
                control.DelayTime = int(std::min<int64_t>(delay, 65535));
                control.TransparentColor = transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR;
                GifByteType extension[4];
                EGifGCBToExtension(&control, extension);
                if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR)
                    return gifFailed(gif, gif->Error);
            }
            const Box whole{0, 0, shape_.width, shape_.height};
            const Box& area = k == 0 ? whole : box;
            ColorMapObject* local = k == 0 ? nullptr : tableOf(frame.palette);
            if (k != 0 && local == nullptr) return gifFailed(gif, E_GIF_ERR_NOT_ENOUGH_MEM);
            code =
                EGifPutImageDesc(gif, area.left, area.top, area.width, area.height, false, local);
            if (local != nullptr) GifFreeMapObject(local);
            if (code == GIF_ERROR) return gifFailed(gif, gif->Error);
            for (int32_t y = area.top; y < area.top + area.height; ++y) {
                GifPixelType* row =
                    indices_.data() + size_t(y) * size_t(shape_.width) + size_t(area.left);
                if (EGifPutLine(gif, row, area.width) == GIF_ERROR)
                    return gifFailed(gif, gif->Error);
            }
        }
        if (EGifCloseFile(gif, &code) == GIF_ERROR) {
            error_ =
                std::string("cannot write the GIF file (giflib: ") + GifErrorString(code) + ")";
            return false;
        }
        return true;
    }

    std::FILE* stream_;
    ImageShape shape_;
    std::vector<uint8_t> indices_, alpha_;
    std::vector<KernelColor> colours_;  // of a 24-bit page, in the order met
    std::unordered_map<uint32_t, uint8_t> lookup_;
};

}  // namespace

std::unique_ptr<ImageSink> makeGifSink(std::FILE* stream) {
    return std::make_unique<GifSink>(stream);
}

}  // namespace host
