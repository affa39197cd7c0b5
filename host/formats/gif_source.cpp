// GIF input through giflib. A frame is read as it shows: drawn over what the frames before it
// left (each disposed of as its control block says: kept, cleared, or put back as it was
// before it). The first frame, when it covers the whole screen, keeps its indices, colour table
// and transparent index; any other frame is delivered as 8-bit blue, green, red, and pixels
// that no frame has covered as one transparent colour (a colour no other pixel has). The frame
// is decoded whole when the header is read, so one whose screen would take more than the
// memory budget is refused before anything is held. The comment extensions between the frame
// before and the frame read are its "Comment" texts, each kept up to TEXT_CHUNK_LIMIT bytes
// and PAGE_TEXT_LIMIT in all.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "host/formats/image_source.h"

namespace host {

namespace {

// giflib's read callback; UserData is the stream handed to DGifOpen. At the end of the file it
// returns fewer bytes than asked, which giflib reports as a read error.
int readFromStream(GifFileType* gif, GifByteType* bytes, int count) {
    auto* stream = static_cast<std::FILE*>(gif->UserData);
    return int(std::fread(bytes, 1, size_t(count), stream));
}

using GifCloser = std::unique_ptr<GifFileType, void (*)(GifFileType*)>;

// Frees giflib's state but leaves the FILE open, because giflib did not open it itself; whoever
// opened the stream still has to close it.
void closeGif(GifFileType* gif) {
    int code = 0;
    DGifCloseFile(gif, &code);
}

std::string gifError(int code) {
    // giflib gives null for a code it does not know, and adding a null pointer to a std::string is
    // undefined, hence the fallback word.
    const char* text = GifErrorString(code);
    return std::string("not a readable GIF file (giflib: ") + (text != nullptr ? text : "error") +
           ")";
}

// A pixel of the canvas: its colour (0xRRGGBB) and whether any frame has covered it.
struct Canvas {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
    // Kept apart from rgb because every 0xRRGGBB value, black included, is a colour a frame may
    // draw.
    std::vector<uint8_t> covered;
};

// readHeader does all the decoding and readRow only hands out the result, so readHeader has to
// come first. The result takes one of two forms: indices_ with palette_ and transparent_ when
// indexed_ is set, else canvas_ with key_ standing in for uncovered pixels.
class GifSource final : public ImageSource {
public:
    explicit GifSource(std::FILE* stream) : stream_(stream) {}

    // The shape is input as well as output: its memoryBudget and frame (counted from 0) are read
    // before the rest is filled in.
    bool readHeader(SourceShape* shape) override {
        int code = 0;
        // The holder closes the GIF on every return path. Nothing delivered later depends on it,
        // since pixels, colours and comments are copied into members.
        GifCloser gif(DGifOpen(stream_, readFromStream, &code), closeGif);
        if (gif == nullptr) return fail(gifError(code));
        const int32_t width = gif->SWidth, height = gif->SHeight;
        if (width < 1 || height < 1 || width > SOURCE_DIMENSION_LIMIT ||
            height > SOURCE_DIMENSION_LIMIT)
            return fail("the GIF's screen is " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels");
        // The canvas, its copy for frames put back as they were, and a frame's indices.
        const uint64_t held = uint64_t(width) * uint64_t(height) * 10;
        // Worked out in 64 bits and compared before the canvas is allocated. A screen of 320 x 200
        // counts as 640000 bytes; a need equal to the budget still passes.
        if (held > shape->memoryBudget)
            return fail("the GIF's screen of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels needs " + std::to_string(held) +
                        " bytes, more than the memory budget of " +
                        std::to_string(shape->memoryBudget) + " bytes (--max-memory sets it)");
        canvas_.width = width;
        canvas_.height = height;
        canvas_.rgb.assign(size_t(width) * size_t(height), 0);
        canvas_.covered.assign(canvas_.rgb.size(), 0);
        // Must run before the two calls below: it fills comments_ for noteComments, and the
        // indices or the canvas for describe.
        if (!drawFrames(gif.get(), shape->frame)) return false;
        noteComments(shape);
        return describe(shape);
    }

    bool readRow(uint8_t* row) override {
        // Rows come out once each, from the top. The caller's buffer needs one byte per pixel for
        // an indexed frame and three otherwise.
        if (nextRow_ >= canvas_.height) return fail("no more rows");
        const size_t start = size_t(nextRow_) * size_t(canvas_.width);
        if (indexed_) {
            std::memcpy(row, indices_.data() + start, size_t(canvas_.width));
        } else {
            for (int32_t x = 0; x < canvas_.width; ++x) {
                const uint32_t rgb = canvas_.covered[start + size_t(x)] != 0
                                         ? canvas_.rgb[start + size_t(x)]
                                         : uint32_t(key_);
                // Blue goes first: 0x123456 is written as 0x56, 0x34, 0x12.
                row[3 * size_t(x)] = uint8_t(rgb);
                row[3 * size_t(x) + 1] = uint8_t(rgb >> 8);
                row[3 * size_t(x) + 2] = uint8_t(rgb >> 16);
            }
        }
        ++nextRow_;
        return true;
    }

private:
    bool fail(const std::string& message) {
        error_ = message;
        return false;
    }

    // Reads the records up to and including frame `target`, drawing each frame.
    bool drawFrames(GifFileType* gif, uint32_t target) {
        // A control block holds for the next frame alone, so this is reset after each one. The
        // transparent index has to be set by hand: zeroed memory would make index 0 transparent.
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        // Leaves only by return: at the target frame, at the terminator or on an error. Until then
        // frame is the number of frames already drawn.
        for (uint32_t frame = 0;;) {
            GifRecordType record;
            if (DGifGetRecordType(gif, &record) == GIF_ERROR) return fail(gifError(gif->Error));
            // The target lies past the last frame: asking for frame 5 of a GIF with three fails
            // with "the GIF holds 3 frames".
            if (record == TERMINATE_RECORD_TYPE)
                return fail(frame == 0 ? "the GIF holds no frame"
                                       : "the GIF holds " + std::to_string(frame) +
                                             (frame == 1 ? " frame" : " frames"));
            if (record == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* data = nullptr;
                if (DGifGetExtension(gif, &code, &data) == GIF_ERROR)
                    return fail(gifError(gif->Error));
                // data[0] is the block's length and its bytes follow, so the length is checked
                // before the fields are unpacked.
                if (code == GRAPHICS_EXT_FUNC_CODE && data != nullptr && data[0] >= 4)
                    DGifExtensionToGCB(data[0], data + 1, &control);
                // One comment past the count kept tells that there are more.
                const bool comment =
                    code == COMMENT_EXT_FUNC_CODE && comments_.size() <= TEXT_COUNT_LIMIT;
                // The entry has to exist before the loop, as keepCommentBlock adds to the last
                // one. All blocks of one extension join into one comment.
                if (comment) comments_.emplace_back();
                // The blocks of every extension are read to the end, even of those not used,
                // because the next record starts after them. giflib sets data to null when there
                // are no more.
                while (data != nullptr) {
                    if (comment) keepCommentBlock(data);
                    if (DGifGetExtensionNext(gif, &data) == GIF_ERROR)
                        return fail(gifError(gif->Error));
                }
                continue;
            }
            if (record != IMAGE_DESC_RECORD_TYPE) continue;
            if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(gifError(gif->Error));
            // Frames before the target are decoded and drawn too, since the target may show them
            // through its transparent pixels or around its edges.
            if (!drawFrame(gif, control, frame == target, frame == 0)) return false;
            if (frame == target) return true;
            ++frame;
            comments_.clear();
            // The room is given back along with the comments dropped, so text before earlier
            // frames does not use up what the target's comments may take.
            commentRoom_ = PAGE_TEXT_LIMIT;
            control = GraphicsControlBlock{};
            control.TransparentColor = NO_TRANSPARENT_COLOR;
        }
    }

    // Decodes one frame into pixels, then either keeps those as the indexed result or draws them
    // over the canvas and disposes of them. The indices are needed in full before the choice, as
    // the palette's size depends on the largest of them.
    bool drawFrame(GifFileType* gif, const GraphicsControlBlock& control, bool target, bool first) {
        const GifImageDesc& desc = gif->Image;
        // The frame's own colour table goes before the screen's.
        const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        if (map == nullptr || map->ColorCount < 1) return fail("a frame of the GIF has no colours");
        const int32_t w = desc.Width, h = desc.Height;
        // A frame may stick out of the screen, as drawing clips it, but its area is bounded so
        // that a small screen cannot lead to a huge allocation. For a screen of 10 x 10 the bound
        // is 404 pixels: a frame of 20 x 20 passes, one of 21 x 20 does not.
        if (w < 0 || h < 0 || uint64_t(w) * uint64_t(h) > canvas_.rgb.size() * 4 + 4)
            return fail("a frame of the GIF is larger than its screen");
        std::vector<uint8_t> pixels(size_t(w) * size_t(h));
        // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th
        // from 2, every 2nd from 1.
        static const int32_t starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        // Each row is stored at its final place, so later steps need not know of interlacing. With
        // 10 rows the passes fill 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
        for (int pass = 0; pass < passes; ++pass)
            for (int32_t y = desc.Interlace ? starts[pass] : 0; y < h;
                 y += desc.Interlace ? steps[pass] : 1)
                if (w > 0 &&
                    DGifGetLine(gif, pixels.data() + size_t(y) * size_t(w), w) == GIF_ERROR)
                    return fail(gifError(gif->Error));
        const int32_t transparent = control.TransparentColor;
        const bool whole =
            desc.Left == 0 && desc.Top == 0 && w == canvas_.width && h == canvas_.height;
        // Later frames do not qualify even when they cover the screen: what they show may mix
        // pixels of several frames, each with a table of its own.
        if (target && first && whole) {
            // Kept as indices, with the frame's own table.
            indexed_ = true;
            indices_ = std::move(pixels);
            palette_.clear();
            uint8_t most = 0;
            for (uint8_t index : indices_) most = std::max(most, index);
            // The palette is stretched to the largest index used, so that every pixel has an
            // entry. With a table of 4 colours and a pixel of index 9 it gets 10 entries, the last
            // six black.
            const int count = std::max(map->ColorCount, int(most) + 1);
            for (int i = 0; i < count && i < 256; ++i) {
                const GifColorType c = i < map->ColorCount ? map->Colors[i] : GifColorType{0, 0, 0};
                palette_.push_back({c.Blue, c.Green, c.Red, 0});
            }
            // An index outside the palette counts as none. No pixel is lost by that, as count is
            // above every index in use.
            transparent_ = transparent >= 0 && transparent < count ? transparent : -1;
            return true;
        }
        std::vector<uint32_t> before;
        std::vector<uint8_t> coveredBefore;
        // Copied before drawing, and only when it will be put back; the target is not disposed of,
        // so it needs no copy.
        if (!target && control.DisposalMode == DISPOSE_PREVIOUS) {
            before = canvas_.rgb;
            coveredBefore = canvas_.covered;
        }
        for (int32_t y = 0; y < h; ++y) {
            const int64_t cy = int64_t(desc.Top) + y;
            // Rows and columns outside the screen are skipped one by one, which keeps the index
            // into the canvas in range.
            if (cy < 0 || cy >= canvas_.height) continue;
            for (int32_t x = 0; x < w; ++x) {
                const int64_t cx = int64_t(desc.Left) + x;
                if (cx < 0 || cx >= canvas_.width) continue;
                const uint8_t index = pixels[size_t(y) * size_t(w) + size_t(x)];
                // Leaves both the colour beneath and its covered mark as they were. Without a
                // transparent colour the value is -1, which no index equals.
                if (int32_t(index) == transparent) continue;
                // An index past the table is drawn black, as in the indexed case.
                const GifColorType c =
                    index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
                const size_t at = size_t(cy) * size_t(canvas_.width) + size_t(cx);
                canvas_.rgb[at] = uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
                canvas_.covered[at] = 1;
            }
        }
        // Disposal happens after a frame has been shown, so the target must return before it;
        // otherwise its pixels would be cleared or replaced before readRow delivers them.
        if (target) return true;
        if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas_.rgb = std::move(before);
            canvas_.covered = std::move(coveredBefore);
        } else if (control.DisposalMode == DISPOSE_BACKGROUND) {
            // Cleared pixels become uncovered, hence transparent, and do not take the screen's
            // background colour. Their old rgb stays but is no longer read. The bounds are clipped
            // to the screen: a frame 20 wide at column 90 of 100 clears columns 90 to 99.
            for (int32_t y = std::max(0, desc.Top); y < std::min(canvas_.height, desc.Top + h); ++y)
                for (int32_t x = std::max(0, desc.Left); x < std::min(canvas_.width, desc.Left + w);
                     ++x)
                    canvas_.covered[size_t(y) * size_t(canvas_.width) + size_t(x)] = 0;
        }
        return true;
    }

    // One data block of a comment extension (its length, then its bytes), as far as the limits
    // let it in.
    void keepCommentBlock(const GifByteType* block) {
        Comment& comment = comments_.back();
        // The text never grows past TEXT_CHUNK_LIMIT, since each block adds at most what is left,
        // so the subtraction cannot wrap below zero.
        const size_t room = std::min<size_t>(TEXT_CHUNK_LIMIT - comment.text.size(), commentRoom_);
        const size_t taken = std::min<size_t>(block[0], room);
        comment.text.append(reinterpret_cast<const char*>(block + 1), taken);
        // With room for 100 bytes, a block of 255 adds 100 and marks the comment cut. Blocks after
        // that add nothing, but are still read by drawFrames.
        comment.cut = comment.cut || taken < block[0];
        commentRoom_ -= taken;
    }

    // Replaces whatever notes and notices the shape held, then turns the raw comments into texts
    // in file order.
    void noteComments(SourceShape* shape) {
        shape->notes = PictureNotes{};
        shape->notices.clear();
        for (const Comment& comment : comments_) {
            ChunkText text = decodeChunkText(comment.text);
            if (comment.cut)
                shape->notices.push_back("a comment is cut where the " +
                                         std::to_string(TEXT_CHUNK_LIMIT) + " bytes of a text or " +
                                         std::to_string(PAGE_TEXT_LIMIT) +
                                         " bytes of all text kept end");
            if (text.replaced)
                shape->notices.push_back(
                    "a comment is neither Latin-1 nor UTF-8 throughout: the bytes that are "
                    "neither are written as '?'");
            // Tested after the notices, so a comment cut down to nothing is still reported, while
            // an empty one takes none of the places below.
            if (text.text.empty()) continue;
            // Only the one entry drawFrames keeps beyond the limit can get here, so the notice
            // appears at most once.
            if (shape->notes.texts.size() == TEXT_COUNT_LIMIT) {
                shape->notices.push_back("the comments beyond the " +
                                         std::to_string(TEXT_COUNT_LIMIT) +
                                         " texts a page keeps are dropped");
                break;
            }
            shape->notes.texts.push_back({"Comment", std::move(text)});
        }
    }

    // Every field that tells the two forms apart is set on both paths, so no value from an earlier
    // use of the shape remains.
    bool describe(SourceShape* shape) {
        shape->width = canvas_.width;
        shape->height = canvas_.height;
        shape->indexed = indexed_;
        shape->transparentIndex = -1;
        shape->transparentRgb = -1;
        if (indexed_) {
            shape->palette = palette_;
            shape->transparentIndex = transparent_;
            return true;
        }
        shape->palette.clear();
        // Uncovered pixels go in with alpha 0 and the others with 255, which lets the survey pick
        // a key colour to stand for transparency.
        AlphaSurvey survey;
        for (size_t i = 0; i < canvas_.rgb.size(); ++i)
            survey.add(canvas_.rgb[i], canvas_.covered[i] != 0 ? 255 : 0);
        key_ = survey.key();
        // A negative key means no transparent colour is announced. key_ then becomes 0, because
        // readRow writes it out as a colour and the bytes of -1 would come out white.
        if (key_ >= 0) shape->transparentRgb = key_;
        else key_ = 0;
        return true;
    }

    std::FILE* stream_;
    Canvas canvas_;
    bool indexed_ = false;
    std::vector<uint8_t> indices_;
    std::vector<KernelColor> palette_;
    int32_t transparent_ = -1;
    int64_t key_ = 0;
    int32_t nextRow_ = 0;
    // The comments of the frame read, and the bytes of text they may still take.
    struct Comment {
        std::string text;
        bool cut = false;
    };
    std::vector<Comment> comments_;
    size_t commentRoom_ = PAGE_TEXT_LIMIT;
};

}  // namespace

// The stream stays the caller's: the source does not close it, and it must be open while
// readHeader runs.
std::unique_ptr<ImageSource> makeGifSource(std::FILE* stream) {
    return std::make_unique<GifSource>(stream);
}

// Counts frames by walking the compressed blocks without unpacking pixels, so it needs no canvas
// and no memory budget. A file that cannot be opened or is no GIF gives 0; one that breaks off
// gives the frames complete up to there.
uint32_t gifFrameCount(const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) return 0;
    uint32_t frames = 0;
    int code = 0;
    GifFileType* gif = DGifOpen(stream, readFromStream, &code);
    bool ok = gif != nullptr;
    while (ok) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) break;
        if (record == TERMINATE_RECORD_TYPE) break;
        GifByteType* data = nullptr;
        if (record == EXTENSION_RECORD_TYPE) {
            int extension = 0;
            ok = DGifGetExtension(gif, &extension, &data) != GIF_ERROR;
            while (ok && data != nullptr) ok = DGifGetExtensionNext(gif, &data) != GIF_ERROR;
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            int size = 0;
            // The image data has to be passed over block by block to reach the next record; size
            // is filled by giflib and not used.
            ok = DGifGetImageDesc(gif) != GIF_ERROR && DGifGetCode(gif, &size, &data) != GIF_ERROR;
            while (ok && data != nullptr) ok = DGifGetCodeNext(gif, &data) != GIF_ERROR;
            // Counted after the last block, so a frame whose data ends early is left out.
            if (ok) ++frames;
        }
    }
    // giflib's state goes first, then the stream it was reading, which closeGif leaves open.
    if (gif != nullptr) closeGif(gif);
    std::fclose(stream);
    return frames;
}

}  // namespace host
