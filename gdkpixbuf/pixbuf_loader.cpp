// The gdk-pixbuf loader module: ILBM pictures in every GTK program, decoded by our reader.
//
// Bytes arrive through load_increment and are kept in a spool; the reader reads the spool
// through the loader's own kernel files (spool_file.h) and each row goes into the pixbuf as
// soon as its bytes are there, with one area-updated call per strip. Of a single-page file
// the spool keeps the header and the image data not yet decoded; of a multi-page file, whose
// other pages are read when the stream ends, everything. The picture is allocated
// only when its size is within the pixel budget, its first strip has been decoded and the
// bytes received could hold the smallest encoding of all its rows. A multi-page file becomes an
// animation, one frame per page; its static image, and what gdk_pixbuf_new_from_file gives, is
// page 1. Page 1's resolution or pixel aspect and its text become the pixbuf's options
// (page_notes.h) when the stream ends.
//
// A load is one Load record: nothing is shared between loads but the kernel's locked tables,
// so any number may run at once.
#include <cstring>
#include <memory>
#include <new>

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "abi/result_codes.h"
#include "gdkpixbuf/byte_spool.h"
#include "gdkpixbuf/page_decoder.h"
#include "gdkpixbuf/page_notes.h"
#include "gdkpixbuf/pixel_rows.h"
#include "ilbm/reader/deep_header.h"
#include "ilbm/reader/read_workspace.h"

namespace {

// Pixel bytes one load may allocate, over all its pages.
constexpr uint64_t PIXEL_BUDGET = uint64_t(256) << 20;
// Pages of a multi-page file shown as frames, and how long each stays.
constexpr uint32_t MAX_FRAMES = 100;
constexpr gfloat PAGES_PER_SECOND = 0.5f;

struct Load {
    GdkPixbufModuleSizeFunc sizeFunc = nullptr;
    GdkPixbufModulePreparedFunc preparedFunc = nullptr;
    GdkPixbufModuleUpdatedFunc updatedFunc = nullptr;
    gpointer userData = nullptr;

    ByteSpool spool;
    std::unique_ptr<PageDecoder> firstPage;
    GdkPixbuf* pixbuf = nullptr;  // page 1, handed to the caller
    GdkPixbufSimpleAnim* animation = nullptr;
    uint64_t budgetLeft = PIXEL_BUDGET;
    bool sizeOnly = false;  // the size function asked for no pixels
    bool firstPagePrepared =
        false;  // page 1's header led to the pixbuf (or was checked against it)
    bool firstStripDecoded = false;  // page 1's first strip waits in its decoder for the pixbuf
    // A failure seen while the reader relied on a stream length not yet confirmed: decided
    // at the end, when page 1 is read again from the whole stream.
    bool failureDeferred = false;

    ~Load() {
        if (animation != nullptr) g_object_unref(animation);
        if (pixbuf != nullptr) g_object_unref(pixbuf);
    }
};

gboolean fail(GError** error, GdkPixbufError code, const char* message) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message);
    return FALSE;
}

gboolean failRead(GError** error, Result result) {
    if (const int32_t planes = refusedPlaneCount(result); planes >= 0) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNKNOWN_TYPE,
                    "ILBM pictures of %d planes cannot be read", int(planes));
        return FALSE;
    }
    if (const int32_t method = refusedCompression(result); method >= 0) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNKNOWN_TYPE,
                    "The ILBM picture is packed with compression method %d, which cannot be read",
                    int(method));
        return FALSE;
    }
    switch (result) {
        case ERR_NO_MEMORY:
        case ERR_BUFFER_MEMORY:
            return fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "Not enough memory to read the ILBM picture");
        case ERR_UNSUPPORTED:
            return fail(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE,
                        "The ILBM picture is of a kind that cannot be read");
        case ERR_TOO_LARGE:
            return fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "The ILBM picture is too large");
        case ERR_NO_PAGES:
            return fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                        "The multi-page IFF file holds no ILBM picture");
        case ERR_READ:
        case ERR_UNEXPECTED_EOF:
        case ERR_PACKED_DATA_SHORT:
        case ERR_TRUNCATED:
            return fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "The ILBM file is truncated");
        case ERR_DAMAGED:
            return fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "The ILBM file is damaged");
        default:
            return fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                        "The file is damaged or not an ILBM file");
    }
}

// The fewest bytes of image data that could hold every row of the page, for the encodings
// whose rows are read as their bytes come: ByteRun1 at its best, 2 bytes per 128. Stored rows
// take more; holding them to the same bound lets them show while they load, and gives a
// hostile header nothing that a packed file of the same picture would not. DEEP pages are held
// to the smallest data of their own packing (runs of 129 pixels pack tighter than ByteRun1).
// Other methods are unpacked whole before the first row, which is decoded before the picture
// is allocated.
int64_t smallestBody(const PageDecoder& page) {
    const CodecState& state = page.state();
    const ReadWorkspace* ws = readWorkspace(&state);
    if (ws->layout == LAYOUT_DEEP)
        return int64_t(deepSmallestData(ws->deep, state.width, state.height));
    switch (ws->bitmapHeader[BMHD_COMPRESSION]) {
        case COMPRESSION_NONE:
        case COMPRESSION_BYTERUN1: {
            const int64_t rowBytes = int64_t(state.encodedRowLength) * state.height;
            return 2 * ((rowBytes + BYTERUN1_MAX_GROUP - 1) / BYTERUN1_MAX_GROUP);
        }
        default:
            return 0;
    }
}

// Bytes of a pixbuf of the page's size, or 0 when it passes the budget left.
uint64_t pixbufBytes(const PageDecoder& page, bool alpha, uint64_t budget) {
    const uint64_t channels = alpha ? 4 : 3;
    const uint64_t rowstride = (uint64_t(page.state().width) * channels + 3) & ~uint64_t(3);
    const uint64_t bytes = rowstride * uint64_t(page.state().height);
    return bytes <= budget ? bytes : 0;
}

GdkPixbuf* newPixbuf(const PageDecoder& page, bool alpha) {
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, page.state().width, page.state().height);
    // Rows not yet decoded show as transparent black (or black).
    if (pixbuf != nullptr) gdk_pixbuf_fill(pixbuf, 0);
    return pixbuf;
}

// One strip of decoded rows into the pixbuf.
void storeRows(const PageDecoder& page, GdkPixbuf* pixbuf) {
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const size_t rowstride = size_t(gdk_pixbuf_get_rowstride(pixbuf));
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    for (int32_t i = 0; i < page.rowCount(); ++i)
        convertRow(page, i, alpha, pixels + size_t(page.firstRow() + i) * rowstride);
}

enum class Outcome { Progress, Failed };

// Allocates page 1's pixbuf (and the animation of a multi-page file) once the bytes allow it.
// Returns Progress with no pixbuf while the picture waits for more bytes.
Outcome preparePixbuf(Load& load, GError** error) {
    PageDecoder& page = *load.firstPage;
    const CodecState& state = page.state();
    if (!rowsConvertible(page)) {
        fail(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE,
             "The ILBM picture's colour depth cannot be shown");
        return Outcome::Failed;
    }
    if (state.width < 1 || state.height < 1) {
        fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "The ILBM picture has no pixels");
        return Outcome::Failed;
    }
    const bool alpha = rowsHaveAlpha(page);
    if (load.pixbuf != nullptr) {
        // Page 1 read again from the whole stream: it must be the picture shown so far.
        if (gdk_pixbuf_get_width(load.pixbuf) != state.width ||
            gdk_pixbuf_get_height(load.pixbuf) != state.height ||
            bool(gdk_pixbuf_get_has_alpha(load.pixbuf)) != alpha) {
            fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "The ILBM file is damaged");
            return Outcome::Failed;
        }
        return Outcome::Progress;
    }

    int width = state.width;
    int height = state.height;
    if (load.sizeFunc != nullptr) load.sizeFunc(&width, &height, load.userData);
    if (width == 0 || height == 0) {
        load.sizeOnly = true;
        return Outcome::Progress;
    }
    const uint64_t bytes = pixbufBytes(page, alpha, load.budgetLeft);
    if (bytes == 0) {
        fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
             "The ILBM picture is larger than this loader decodes");
        return Outcome::Failed;
    }
    if (load.spool.length() - state.bodyPosition < smallestBody(page)) {
        if (!load.spool.complete()) return Outcome::Progress;
        fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "The ILBM file is truncated");
        return Outcome::Failed;
    }
    load.pixbuf = newPixbuf(page, alpha);
    if (load.pixbuf == nullptr) {
        fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "Not enough memory for the ILBM picture");
        return Outcome::Failed;
    }
    load.budgetLeft -= bytes;
    if (state.pageCount > 1) {
        load.animation = gdk_pixbuf_simple_anim_new(state.width, state.height, PAGES_PER_SECOND);
        gdk_pixbuf_simple_anim_set_loop(load.animation, TRUE);
        gdk_pixbuf_simple_anim_add_frame(load.animation, load.pixbuf);
    }
    if (load.preparedFunc != nullptr)
        load.preparedFunc(load.pixbuf, GDK_PIXBUF_ANIMATION(load.animation), load.userData);
    return Outcome::Progress;
}

// The strip page 1's decoder holds into the pixbuf, and on to the caller.
void deliverStrip(Load& load) {
    PageDecoder& page = *load.firstPage;
    storeRows(page, load.pixbuf);
    if (load.updatedFunc != nullptr)
        load.updatedFunc(load.pixbuf, 0, page.firstRow(), page.state().width, page.rowCount(),
                         load.userData);
    // A single page's image data is read once, from top to bottom: what the rows shown
    // came from goes. The header before it stays, for a reading again from the start.
    if (load.animation == nullptr)
        load.spool.discard(page.state().bodyPosition, page.firstPositionNeeded());
}

// True when a decoding step is done; otherwise *stop is how the load stops for now: waiting
// for more bytes, or failed with the page's reason in *error.
bool stepDone(DecodeStep step, const PageDecoder& page, GError** error, Outcome* stop) {
    if (step == DecodeStep::Done) return true;
    *stop = Outcome::Progress;
    if (step == DecodeStep::Failed) {
        failRead(error, page.failure());
        *stop = Outcome::Failed;
    }
    return false;
}

// Takes page 1 as far as the bytes received allow.
Outcome advance(Load& load, GError** error) {
    PageDecoder& page = *load.firstPage;
    Outcome stop = Outcome::Progress;
    if (load.sizeOnly) return Outcome::Progress;
    if (!page.started()) {
        if (!stepDone(page.start(), page, error, &stop)) return stop;
    }
    if (!load.firstPagePrepared) {
        // The first strip comes before the picture: the data must make at least that (and a
        // page the reader unpacks whole, all of it) before its size is believed.
        if (!load.firstStripDecoded) {
            if (!stepDone(page.readRows(), page, error, &stop)) return stop;
            load.firstStripDecoded = true;
        }
        if (preparePixbuf(load, error) == Outcome::Failed) return Outcome::Failed;
        if (load.pixbuf == nullptr || load.sizeOnly) return Outcome::Progress;
        load.firstPagePrepared = true;
        deliverStrip(load);
    }
    while (!page.finished()) {
        if (!stepDone(page.readRows(), page, error, &stop)) return stop;
        deliverStrip(load);
    }
    return Outcome::Progress;
}

// A whole page of a complete stream as a frame of the animation's size; null when it cannot
// be read or shown, or passes the budget.
GdkPixbuf* readFrame(Load& load, uint32_t number) {
    PageDecoder page(&load.spool, number);
    if (page.start() != DecodeStep::Done || !rowsConvertible(page)) return nullptr;
    if (page.state().width < 1 || page.state().height < 1) return nullptr;
    const bool alpha = rowsHaveAlpha(page);
    const uint64_t bytes = pixbufBytes(page, alpha, load.budgetLeft);
    if (bytes == 0) return nullptr;
    GdkPixbuf* frame = newPixbuf(page, alpha);
    if (frame == nullptr) return nullptr;
    load.budgetLeft -= bytes;
    while (!page.finished()) {
        if (page.readRows() != DecodeStep::Done) {
            g_object_unref(frame);
            return nullptr;
        }
        storeRows(page, frame);
    }
    const int width = gdk_pixbuf_get_width(load.pixbuf);
    const int height = gdk_pixbuf_get_height(load.pixbuf);
    if (page.state().width == width && page.state().height == height) return frame;
    // A page of another size sits at the top left of a transparent frame of page 1's size.
    GdkPixbuf* canvas = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (canvas != nullptr) {
        gdk_pixbuf_fill(canvas, 0);
        gdk_pixbuf_copy_area(frame, 0, 0, MIN(width, page.state().width),
                             MIN(height, page.state().height), canvas, 0, 0);
    }
    g_object_unref(frame);
    return canvas;
}

void addOtherPages(Load& load) {
    const uint32_t pages = uint32_t(load.firstPage->state().pageCount);
    for (uint32_t number = 2; number <= pages && number <= MAX_FRAMES; ++number) {
        GdkPixbuf* frame = readFrame(load, number);
        if (frame == nullptr) break;  // the pages before it stay
        gdk_pixbuf_simple_anim_add_frame(load.animation, frame);
        g_object_unref(frame);
    }
}

gpointer beginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error) {
    Load* load = new (std::nothrow) Load;
    if (load != nullptr) load->firstPage.reset(new (std::nothrow) PageDecoder(&load->spool, 1));
    if (load == nullptr || load->firstPage == nullptr) {
        delete load;
        fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
             "Not enough memory to load the ILBM file");
        return nullptr;
    }
    load->sizeFunc = sizeFunc;
    load->preparedFunc = preparedFunc;
    load->updatedFunc = updatedFunc;
    load->userData = userData;
    return load;
}

gboolean loadIncrement(gpointer context, const guchar* bytes, guint size, GError** error) {
    Load& load = *static_cast<Load*>(context);
    if (!load.spool.append(bytes, size))
        return fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    "Not enough memory for the ILBM file, or the file is too large");
    if (load.failureDeferred) return TRUE;
    GError* failure = nullptr;
    if (advance(load, &failure) == Outcome::Progress) return TRUE;
    if (!load.firstPage->answersHeld()) {
        // The reader was told a length that the stream's end may not confirm.
        g_clear_error(&failure);
        load.failureDeferred = true;
        return TRUE;
    }
    g_propagate_error(error, failure);
    return FALSE;
}

gboolean stopLoad(gpointer context, GError** error) {
    std::unique_ptr<Load> load(static_cast<Load*>(context));
    load->spool.finish();
    if (load->sizeOnly) return TRUE;
    if (load->failureDeferred || !load->firstPage->answersHeld()) {
        // Page 1 again, from the whole stream: what the reader decides then is the answer.
        load->firstPage.reset(new (std::nothrow) PageDecoder(&load->spool, 1));
        load->firstPagePrepared = false;
        load->firstStripDecoded = false;
        if (load->firstPage == nullptr)
            return fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "Not enough memory to load the ILBM file");
    }
    if (advance(*load, error) == Outcome::Failed) return FALSE;
    if (load->sizeOnly) return TRUE;
    if (load->pixbuf == nullptr || !load->firstPage->finished())
        return fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "The ILBM file is truncated");
    if (load->animation != nullptr) addOtherPages(*load);
    for (const auto& [key, value] : pageNotes(load->spool))
        gdk_pixbuf_set_option(load->pixbuf, key.c_str(), value.c_str());
    return TRUE;
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->begin_load = beginLoad;
    module->stop_load = stopLoad;
    module->load_increment = loadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    // A FORM of one of the picture layouts, or a multi-page CAT (whose type field readers
    // ignore, so any CAT is a candidate, one of ILBM pages the best).
    static GdkPixbufModulePattern signature[] = {
        {const_cast<char*>("FORM    ILBM"), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("FORM    PBM "), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("FORM    ACBM"), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("FORM    RGBN"), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("FORM    RGB8"), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("FORM    DEEP"), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("CAT     ILBM"), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("CAT "), nullptr, 60},
        {nullptr, nullptr, 0},
    };
    static gchar* mimeTypes[] = {const_cast<gchar*>("image/x-ilbm"), nullptr};
    static gchar* extensions[] = {const_cast<gchar*>("iff"), const_cast<gchar*>("ilbm"),
                                  const_cast<gchar*>("lbm"), nullptr};
    info->name = const_cast<gchar*>("ilbm");
    info->signature = signature;
    info->description = const_cast<gchar*>("IFF interleaved bitmap (ILBM)");
    info->mime_types = mimeTypes;
    info->extensions = extensions;
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("Other");
}
}
