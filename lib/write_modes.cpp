/*
 * Turns a caller's write options into the settings the host's page writer works from, refusing
 * combinations that do not fit together. optionsOf first makes a full-sized copy of the caller's
 * struct, checkOptions judges it, and planPage and extrasOf then fill in the page plan and the
 * aspect and text chunks. planPage repeats the option checks only for the colour engine's modes,
 * so for the others checkOptions has to have passed beforehand. The exported functions at the end
 * set up defaults and translate between modes and their names, using the same name table as the
 * checks.
 */
#include "lib/write_modes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/colour_page.h"
#include "host/colour_plan.h"
#include "host/formats/chunk_text.h"
#include "host/formats/image_shape.h"
#include "host/formats/pixel_aspect.h"
#include "iff/byte_order.h"

namespace ilbmlib {

namespace {

// Indexed directly by the value of ilbm_write_mode, so the order has to match the enum. MODE_COUNT
// follows from the table and serves as the upper bound wherever a mode is range-checked.
const char* const MODE_NAMES[] = {"auto", "indexed", "rgb24", "ehb", "ham6", "ham8", "sham"};
constexpr int MODE_COUNT = int(sizeof MODE_NAMES / sizeof MODE_NAMES[0]);

// Stops at the first alpha value other than 0 and 255. Rows are found by stride, not by width, and
// the offset is computed in size_t so that a large image does not overflow 32 bits.
bool hasPartialAlpha(const ilbm_image& image) {
    if (image.format != ILBM_PIXELS_RGBA) return false;
    for (int32_t y = 0; y < image.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(image.pixels) + size_t(y) * image.stride;
        for (int32_t x = 0; x < image.width; ++x)
            if (row[4 * size_t(x) + 3] != 0 && row[4 * size_t(x) + 3] != 255) return true;
    }
    return false;
}

// The distinct colours of an RGB or RGBA image as the tool's writer sees them (transparent
// pixels one colour of their own, unless partial alpha makes it drop the alpha), counted up to
// `limit` + 1.
size_t distinctColours(const ilbm_image& image, size_t limit) {
    // One bit for each of the 2^24 possible RGB values: 2^18 words of 64 bits, 2 MiB whatever the
    // size of the image.
    std::vector<uint64_t> seen(size_t(1) << 18, 0);
    const size_t bytes = image.format == ILBM_PIXELS_RGBA ? 4 : 3;
    const bool keyed = bytes == 4 && !hasPartialAlpha(image);
    bool transparentSeen = false;
    size_t distinct = 0;
    // Both loops also test the count, so a picture with many colours is left early. A result of
    // `limit` + 1 means "more than the limit", not an exact number.
    for (int32_t y = 0; y < image.height && distinct <= limit; ++y) {
        const auto* row = static_cast<const uint8_t*>(image.pixels) + size_t(y) * image.stride;
        for (int32_t x = 0; x < image.width && distinct <= limit; ++x) {
            const uint8_t* pixel = row + size_t(x) * bytes;
            if (keyed && pixel[3] == 0) {
                // Transparent pixels count once in total, whatever their RGB bytes, and stay out
                // of the bitmap. Opaque black and transparent black therefore make two colours.
                if (!transparentSeen) ++distinct;
                transparentSeen = true;
                continue;
            }
            const uint32_t rgb = uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2];
            // The upper 18 bits pick the word and the lower 6 the bit in it: rgb 65 lands in word
            // 1, bit 1.
            uint64_t& word = seen[rgb >> 6];
            const uint64_t bit = uint64_t(1) << (rgb & 63);
            if ((word & bit) == 0) ++distinct;
            word |= bit;
        }
    }
    return distinct;
}

const char* const TEXT_IDS[] = {"ANNO", "NAME", "AUTH", "(c) ", "TEXT"};

// The chunk of a text's four characters; 0 for one that is not a text chunk.
uint32_t textIdOf(const char (&id)[5]) {
    // Only four characters are compared, so the fifth need not be a terminator. The space that
    // ends "(c) " is part of the id and must be there.
    for (const char* known : TEXT_IDS)
        if (std::memcmp(id, known, 4) == 0)
            return readBE32(reinterpret_cast<const uint8_t*>(known));
    return 0;
}

// A non-zero `colours` selects the engine even when the mode is auto or indexed; otherwise the
// mode alone decides.
bool usesColourEngine(const ilbm_write_options& options) {
    return options.colours != 0 || options.mode == ILBM_MODE_EHB ||
           options.mode == ILBM_MODE_HAM6 || options.mode == ILBM_MODE_HAM8 ||
           options.mode == ILBM_MODE_SHAM;
}

// The tool's sentence with its options named as the library's fields ("--palette" is
// `palette`).
std::string asFields(std::string sentence) {
    for (size_t at; (at = sentence.find("--")) != std::string::npos;) sentence.erase(at, 2);
    return sentence;
}

ilbm_status refuse(Failure* failure, const std::string& sentence) {
    return fail(failure, ILBM_ERROR_ARGUMENT, "write options: " + sentence);
}

// Checks the options and, for the colour engine's pages, reads them as the tool reads its
// command line's words into *colour.
ilbm_status colourOptionsOf(const ilbm_write_options& options, host::ColourModeOptions* colour,
                            Failure* failure) {
    // The mode may be any integer a C caller passes, so its range is settled before MODE_NAMES is
    // indexed with it further down.
    const int mode = int(options.mode);
    if (mode < 0 || mode >= MODE_COUNT)
        return refuse(failure, "unknown write mode " + std::to_string(mode));
    if (options.bits < 0 || options.bits > 8)
        return refuse(failure, "bits takes 1 to 8, or 0 for as many as needed");
    if (options.bits != 0 && options.mode != ILBM_MODE_INDEXED)
        return refuse(failure, "bits goes with the indexed mode");
    if (options.colours != 0 && (options.colours < 2 || options.colours > 256))
        return refuse(failure, "colours takes 2 to 256, or 0 to keep the image's colours (not " +
                                   std::to_string(options.colours) + ")");
    if (options.colours != 0 && options.mode != ILBM_MODE_INDEXED && options.mode != ILBM_MODE_AUTO)
        return refuse(failure, std::string("colours goes with the indexed mode, not ") +
                                   MODE_NAMES[mode] + ", which chooses its own colours");
    if (options.colours != 0 && options.bits != 0)
        return refuse(failure, "give only one of bits and colours");
    // This range check also protects the lookup in EFFORT_WORDS below.
    if (options.effort < ILBM_EFFORT_DEFAULT || options.effort > ILBM_EFFORT_BEST)
        return refuse(failure,
                      "effort takes ILBM_EFFORT_DEFAULT, ILBM_EFFORT_FAST or "
                      "ILBM_EFFORT_BEST (0 to 2), not " +
                          std::to_string(options.effort));
    // Options that only the engine reads are refused here instead of being silently ignored. On
    // this route *colour is left untouched.
    if (!usesColourEngine(options)) {
        if (options.palette != nullptr || options.dither != nullptr || options.effort != 0 ||
            options.resolution != nullptr || options.interlace != 0)
            return refuse(failure,
                          "palette, dither, effort, resolution and interlace go with the colour "
                          "engine's modes (ehb, ham6, ham8, sham, or colours)");
        return ILBM_OK;
    }
    // A reduction to 16 colours is passed as "colours=16"; without one the word is the mode's own
    // name, such as "ham6".
    const std::string modeWord = options.colours != 0 ? "colours=" + std::to_string(options.colours)
                                                      : std::string(MODE_NAMES[mode]);
    const char* const EFFORT_WORDS[] = {"default", "fast", "best"};
    const std::string effortWord = EFFORT_WORDS[options.effort];
    // `words` holds pointers to these strings, so they are declared at function level to outlive
    // the parsing call. A pointer that is not set means the option was not given.
    std::string palette, dither, resolution;
    host::ColourModeWords words;
    words.mode = &modeWord;
    if (options.palette != nullptr) words.palette = &(palette = options.palette);
    if (options.dither != nullptr) words.dither = &(dither = options.dither);
    if (options.effort != ILBM_EFFORT_DEFAULT) words.effort = &effortWord;
    if (options.resolution != nullptr) words.resolution = &(resolution = options.resolution);
    words.interlace = options.interlace != 0;
    std::string error;
    if (!host::colourModeFromWords(words, colour, &error)) return refuse(failure, asFields(error));
    return ILBM_OK;
}

}  // namespace

// The result is filled as the texts pass their checks, so after a failure it may already hold the
// aspect and earlier texts. Use it only when ILBM_OK is returned.
ilbm_status extrasOf(const ilbm_write_options& options, host::PageExtras* extras,
                     Failure* failure) {
    *extras = host::PageExtras{};
    const auto aspectMember = [](int32_t value) {
        return value >= 1 && value <= host::ASPECT_MEMBER_LIMIT;
    };
    // One non-zero member is enough to require both: 10 and 0 is refused, 0 and 0 means no aspect.
    if (options.x_aspect != 0 || options.y_aspect != 0) {
        if (!aspectMember(options.x_aspect) || !aspectMember(options.y_aspect))
            return fail(failure, ILBM_ERROR_ARGUMENT,
                        "x_aspect and y_aspect take 1 to 255 each, or 0 both for none (they are " +
                            std::to_string(options.x_aspect) + " and " +
                            std::to_string(options.y_aspect) + ")");
        extras->xAspect = options.x_aspect;
        extras->yAspect = options.y_aspect;
    }
    if (options.text_count == 0) return ILBM_OK;
    if (options.texts == nullptr)
        return fail(failure, ILBM_ERROR_ARGUMENT, "text_count is given without texts");
    if (options.text_count > host::TEXT_COUNT_LIMIT)
        return fail(failure, ILBM_ERROR_ARGUMENT,
                    std::to_string(options.text_count) + " texts are more than the " +
                        std::to_string(host::TEXT_COUNT_LIMIT) + " a page takes");
    // Each length is held to its own limit before it is added, and the number of texts is bounded
    // above, so the sum cannot wrap before it is compared.
    uint64_t total = 0;
    for (size_t i = 0; i < options.text_count; ++i) {
        const ilbm_text& text = options.texts[i];
        const std::string which = "text " + std::to_string(i + 1);
        const uint32_t id = textIdOf(text.id);
        if (id == 0)
            return fail(failure, ILBM_ERROR_ARGUMENT,
                        which + ": its id is none of ANNO, NAME, AUTH, \"(c) \" and TEXT");
        if (text.length != 0 && text.text == nullptr)
            return fail(failure, ILBM_ERROR_ARGUMENT, which + ": a length without bytes");
        if (text.length > host::TEXT_CHUNK_LIMIT)
            return fail(failure, ILBM_ERROR_ARGUMENT,
                        which + ": " + std::to_string(text.length) + " bytes, more than the " +
                            std::to_string(host::TEXT_CHUNK_LIMIT) + " a text takes");
        total += text.length;
        if (total > host::PAGE_TEXT_LIMIT)
            return fail(failure, ILBM_ERROR_ARGUMENT,
                        "the texts hold more than the " + std::to_string(host::PAGE_TEXT_LIMIT) +
                            " bytes a page takes");
        // An empty text is checked like the others but yields no chunk. Passing the length keeps
        // zero bytes inside a text.
        if (text.length != 0)
            host::appendChunk(&extras->chunks, id, std::string(text.text, text.length));
    }
    return ILBM_OK;
}

// Defaults go in first and the caller's bytes over them, so a shorter struct keeps defaults in the
// fields it lacks and a longer one is cut off. The copy is shallow: palette, dither, resolution
// and texts still point at the caller's memory.
ilbm_write_options optionsOf(const ilbm_write_options* given) {
    ilbm_write_options options;
    ilbm_write_options_init(&options);
    if (given != nullptr)
        std::memcpy(&options, given, std::min<size_t>(given->struct_size, sizeof options));
    options.struct_size = sizeof options;
    return options;
}

bool modeAvailable(ilbm_write_mode mode) { return int(mode) >= 0 && int(mode) < MODE_COUNT; }

ilbm_status checkOptions(const ilbm_write_options& options, Failure* failure) {
    host::ColourModeOptions colour;
    return colourOptionsOf(options, &colour, failure);
}

// On the engine's route plan->import points at plan->colour, so the plan must outlive its use, and
// a plain copy of it would still point into the first plan. `failure` must not be null, as its
// status is read back here.
ilbm_status planPage(const ilbm_write_options& options, const ilbm_image& image, PagePlan* plan,
                     Failure* failure) {
    host::ImportOptions& import = plan->import;
    import = host::ImportOptions{};
    if (options.max_memory != 0) import.memoryBudget = options.max_memory;
    import.inPlace = options.in_place != 0;
    if (usesColourEngine(options)) {
        if (colourOptionsOf(options, &plan->colour, failure) != ILBM_OK) return failure->status;
        // Multiplied in 64 bits, since 65536 x 65536 would already overflow 32.
        if (int64_t(image.width) * image.height > host::COLOUR_ENGINE_PIXEL_LIMIT)
            return fail(failure, ILBM_ERROR_ARGUMENT,
                        "the image is " + std::to_string(image.width) + " x " +
                            std::to_string(image.height) +
                            " pixels, more than the colour engine takes (" +
                            std::to_string(host::COLOUR_ENGINE_PIXEL_LIMIT) + ")");
        // A library's caller gets no line and no notes on the error stream.
        plan->colour.progressLine = false;
        plan->colour.notes = false;
        import.colourMode = &plan->colour;
        return ILBM_OK;
    }
    switch (options.mode) {
        case ILBM_MODE_RGB24:
            import.bits = host::TRUE_COLOUR_BITS;
            break;
        case ILBM_MODE_INDEXED:
            import.bits = options.bits;
            // Pixels of colours get a palette only when their colours fit one: the fewest
            // planes that hold them, which the tool itself would give 24 bits past 256.
            if (options.bits == 0 && image.format != ILBM_PIXELS_INDICES) {
                // With a limit of 256 the count ends at 257 at most, which is enough to tell that
                // a palette cannot hold the colours.
                const size_t colours = distinctColours(image, 256);
                if (colours > 256)
                    return fail(failure, ILBM_ERROR_ARGUMENT,
                                "the image has more than 256 colours, more than a palette page "
                                "holds (write it in the rgb24 mode, or reduce it with colours)");
                import.bits = host::bitsForColours(colours);
            }
            break;
        // With checked options only the auto mode gets here, and it leaves the bits at the host's
        // default.
        default:
            break;
    }
    return ILBM_OK;
}

}  // namespace ilbmlib

extern "C" {

// `size` is the struct's size as the caller knows it. No more than that is written, and
// struct_size records the smaller of both sizes, which optionsOf later relies on. A size too small
// for struct_size itself writes nothing.
ILBM_API void ilbm_write_options_init_size(ilbm_write_options* options, size_t size) {
    if (options == nullptr || size < sizeof options->struct_size) return;
    ilbm_write_options defaults{};
    defaults.struct_size = uint32_t(std::min(size, sizeof defaults));
    defaults.mode = ILBM_MODE_AUTO;
    std::memcpy(options, &defaults, defaults.struct_size);
}

// The parentheses keep a function-like macro of the same name from expanding, so this still
// defines a real function.
ILBM_API void(ilbm_write_options_init)(ilbm_write_options* options) {
    ilbm_write_options_init_size(options, sizeof *options);
}

ILBM_API const char* ilbm_mode_name(ilbm_write_mode mode) {
    return int(mode) >= 0 && int(mode) < ilbmlib::MODE_COUNT ? ilbmlib::MODE_NAMES[mode] : "";
}

// The match is exact and case-sensitive. Failure is -1 because 0 is a valid result, the auto mode.
ILBM_API int ilbm_mode_from_name(const char* name) {
    if (name == nullptr) return -1;
    for (int i = 0; i < ilbmlib::MODE_COUNT; ++i)
        if (std::strcmp(name, ilbmlib::MODE_NAMES[i]) == 0) return i;
    return -1;
}

ILBM_API int ilbm_mode_available(ilbm_write_mode mode) { return ilbmlib::modeAvailable(mode); }

}  // extern "C"
