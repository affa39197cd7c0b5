// ilbm info FILE... [--page N] [--json]
#include <cstdio>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/formats/chunk_text.h"
#include "host/command_support.h"
#include "host/input_file.h"
#include "host/page_chunks.h"
#include "host/page_description.h"
#include "host/usage_text.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;

// Whether `text` is valid UTF-8 (as JSON strings must be).
bool isUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = uint8_t(text[i]);
        // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte such as 0x80, or a lead of 0xF8 and above, matches no case and gives
        // 0.
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        // Length 0 must be refused here, or i would never advance. The second test keeps text[i +
        // k] inside the string when the last character is cut short.
        if (length == 0 || i + length > text.size()) return false;
        // Each following byte must have the form 10xxxxxx, so its top two bits are 2.
        for (size_t k = 1; k < length; ++k)
            if ((uint8_t(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    // Overlong forms and surrogates are left to the JSON writer, which replaces them too.
    return true;
}

// The file's name: as it is when it is UTF-8; else with U+FFFD for each byte that is not,
// and its bytes exactly, in hexadecimal, as "fileBytes".
void putFileName(Json* object, const std::string& name) {
    (*object)["file"] = name;
    if (isUtf8(name)) return;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15; a negative char would
    // index before the table. Byte 0xE9 becomes "e9".
    for (unsigned char c : name) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    (*object)["fileBytes"] = hex;
}

void printJson(const Json& object) {
    // The replace handler writes U+FFFD for invalid UTF-8 where the default handler would throw;
    // putFileName relies on this. Indent -1 puts the whole object on one line, so the output is
    // one object per line.
    const std::string line = object.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::printf("%s\n", line.c_str());
}

// A chunk identifier as its four characters, or "0x" and its value in hexadecimal when one of
// them is not printable ASCII.
std::string identifierText(uint32_t id) {
    std::string text;
    // The highest byte comes first: 0x424F4459 gives "BODY".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = char((id >> shift) & 0xFF);
        // Whether char is signed or not, a byte of 0x80 or more fails one of the two tests. One
        // such byte discards the characters gathered so far and the whole value is given in
        // hexadecimal.
        if (c < 0x20 || c > 0x7E) {
            // Room for "0x", eight digits and the terminating null.
            char hex[11];
            std::snprintf(hex, sizeof hex, "0x%08X", id);
            return hex;
        }
        text += c;
    }
    return text;
}

// The names of the bounds depend on the kind: a Drng range counts cells, the others count colour
// registers. The slots are listed for Drng alone.
Json rangeJson(const ColourRange& range) {
    Json json = {{"chunk", rangeKindName(range.kind)},
                 {range.kind == ColourRange::Kind::Drng ? "firstCell" : "firstRegister", range.low},
                 {range.kind == ColourRange::Kind::Drng ? "lastCell" : "lastRegister", range.high}};
    if (range.kind == ColourRange::Kind::Ccrt) json["microseconds"] = range.microseconds;
    else json["rate"] = range.rate;
    json["stepsPerSecond"] = range.stepsPerSecond;
    json["direction"] = range.reverse ? "reverse" : "forward";
    json["active"] = range.active;
    // Exactly one of intervalTicks and inactiveBecause is present, so a reader should look at
    // "active" first.
    if (range.active) json["intervalTicks"] = range.intervalTicks;
    else json["inactiveBecause"] = range.inactiveReason;
    if (range.kind == ColourRange::Kind::Drng) {
        Json slots = Json::array();
        for (const RangeSlot& slot : range.slots) {
            // A slot with a non-negative reg refers to a register; a negative reg means the slot
            // carries its own colour in rgb.
            if (slot.reg >= 0) {
                slots.push_back({{"register", slot.reg}});
            } else {
                // Holds '#', six digits and the terminating null, so 0xFF8000 gives "#FF8000". A
                // value wider than 24 bits would be cut short by snprintf.
                char rgb[8];
                std::snprintf(rgb, sizeof rgb, "#%06X", unsigned(slot.rgb));
                slots.push_back({{"colour", rgb}});
            }
        }
        json["slots"] = slots;
    }
    return json;
}

// Size and truncation come from the chunk record, while encoding and replaced come from decoding
// its bytes. An identifier without a known key gets an empty "key" rather than none.
Json textJson(const TextChunk& chunk) {
    const ChunkText text = decodeChunkText(chunk.bytes);
    const char* key = textKeyFor(chunk.id);
    return {{"chunk", identifierText(chunk.id)},
            {"key", key != nullptr ? key : ""},
            {"text", utf8Of(text)},
            {"encoding", text.encoding == ChunkText::Encoding::Utf8 ? "utf-8" : "latin-1"},
            {"size", chunk.size},
            {"truncated", chunk.truncated},
            {"replaced", text.replaced}};
}

// The chunks beside the picture, as JSON members of the page.
void putPageExtras(Json* page, const PageChunks& chunks) {
    // A feature the page lacks is written as null, not left out, so these members are present
    // whenever this function runs. The two counts are copied from the chunk record, not computed
    // from the lengths of the lists.
    Json list = Json::array();
    for (const ChunkEntry& entry : chunks.chunks)
        list.push_back(
            {{"id", identifierText(entry.id)}, {"size", entry.size}, {"offset", entry.offset}});
    (*page)["chunks"] = list;
    (*page)["chunkCount"] = chunks.chunkCount;
    (*page)["grab"] =
        chunks.hasGrab ? Json{{"x", chunks.grabX}, {"y", chunks.grabY}} : Json(nullptr);
    (*page)["dpi"] = chunks.hasDpi ? Json{{"x", chunks.xDpi}, {"y", chunks.yDpi}} : Json(nullptr);
    (*page)["dest"] = chunks.hasDest ? Json{{"depth", chunks.destDepth},
                                            {"planePick", chunks.planePick},
                                            {"planeOnOff", chunks.planeOnOff},
                                            {"planeMask", chunks.planeMask}}
                                     : Json(nullptr);
    (*page)["spritePrecedence"] = chunks.hasSprite ? Json(chunks.spritePrecedence) : Json(nullptr);
    // Inactive ranges are listed here too, with their reason; pageExtrasText leaves them out.
    Json ranges = Json::array();
    for (const ColourRange& range : chunks.ranges) ranges.push_back(rangeJson(range));
    (*page)["cycling"] = ranges;
    (*page)["rangeCount"] = chunks.rangeCount;
    Json texts = Json::array();
    for (const TextChunk& text : chunks.texts) texts.push_back(textJson(text));
    (*page)["text"] = texts;
}

// Lines after a page's description: its cycling ranges and its text, one a line.
std::string pageExtrasText(const PageChunks& chunks, const char* indent) {
    std::string lines;
    for (const ColourRange& range : chunks.ranges)
        if (range.active) lines += std::string(indent) + "cycling: " + describeRange(range) + "\n";
    for (const TextChunk& chunk : chunks.texts) {
        const char* key = textKeyFor(chunk.id);
        std::string text = utf8Of(decodeChunkText(chunk.bytes));
        // A line break inside the text would split the entry over several lines of output.
        for (char& c : text)
            if (c == '\n') c = ' ';
        // At most 200 bytes, not cut inside a character.
        if (text.size() > 200) {
            // Steps back while the byte at the cut is a continuation byte. If a three-byte
            // character starts at byte 199, the cut moves from 200 to 199 and the character is
            // dropped whole.
            size_t cut = 200;
            while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;
            text = text.substr(0, cut) + "...";
        }
        lines += std::string(indent) + (key != nullptr ? key : "text") + ": " + text + "\n";
    }
    return lines;
}

// With null chunks the page ends after the members taken from info; the others are then absent
// rather than null.
Json pageJson(const FltFileInfo& info, const PageChunks* chunks) {
    Json page = {
        {"page", info.pageNumber},         {"width", info.width},
        {"height", info.height},           {"bitsPerPixel", info.bitsPerPixel},
        {"colour", colourKindName(info)},  {"compression", compressionOf(info)},
        {"imageSize", imageBytesOf(info)}, {"delivered", deliveredAsRgb(info) ? "rgb" : "indices"}};
    if (chunks == nullptr) return page;
    page["planes"] = chunks->planes;
    if (!chunks->pixelElements.empty()) page["pixelElements"] = chunks->pixelElements;
    page["masking"] = maskingName(*chunks);
    page["transparentColour"] = chunks->masking == Masking::TransparentColour
                                    ? Json(chunks->transparentColour)
                                    : Json(nullptr);
    page["displayModes"] = chunks->hasDisplayModes ? Json(chunks->displayModes) : Json(nullptr);
    page["modes"] = displayModeNames(*chunks);
    // Two numbers in braces make a JSON array, so 10 and 11 are written as [10,11].
    page["aspect"] = {chunks->xAspect, chunks->yAspect};
    // A negative count stands for no colour map and becomes null, while a map of zero colours
    // stays 0.
    page["mapColours"] = chunks->mapColours >= 0 ? Json(chunks->mapColours) : Json(nullptr);
    putPageExtras(&page, *chunks);
    return page;
}

// Builds the one-line description, for example "320 x 200, 5 bits per pixel, " and then the colour
// kind and compression. With null chunks it stops there.
std::string pageText(const FltFileInfo& info, const PageChunks* chunks) {
    std::string text = std::to_string(info.width) + " x " + std::to_string(info.height) + ", " +
                       std::to_string(info.bitsPerPixel) +
                       (info.bitsPerPixel == 1 ? " bit" : " bits") + " per pixel, " +
                       colourKindName(info) + ", " + compressionOf(info);
    if (chunks == nullptr) return text;
    // The planes field has two readings: a number of bitplanes when pixelElements is empty,
    // otherwise the bits of one chunky pixel.
    if (chunks->pixelElements.empty())
        text +=
            "; " + std::to_string(chunks->planes) + (chunks->planes == 1 ? " plane" : " planes");
    else
        text += "; chunky pixels of " + std::to_string(chunks->planes) + " bits (" +
                chunks->pixelElements + ")";
    for (const std::string& mode : displayModeNames(*chunks)) text += " " + mode;
    switch (chunks->masking) {
        case Masking::None:
            text += ", no mask";
            break;
        case Masking::TransparentColour:
            text += ", transparent colour " + std::to_string(chunks->transparentColour);
            break;
        default:
            text += ", " + maskingName(*chunks);
            break;
    }
    text += chunks->mapColours >= 0
                ? ", " + std::to_string(chunks->mapColours) + " colours in the map"
                : std::string(", no colour map");
    text += ", aspect " + std::to_string(chunks->xAspect) + ":" + std::to_string(chunks->yAspect);
    text += deliveredAsRgb(info)
                ? ", delivered as 24-bit RGB"
                : ", delivered as " + std::to_string(info.bitsPerPixel) + "-bit indices";
    return text;
}

// Describes one file; false (after reporting) when it cannot be read.
bool describeFile(const FilterModule& module, const std::string& operand, uint32_t onlyPage,
                  bool json) {
    std::vector<FltFileInfo> pages;
    std::string error;
    FltFileInfo first{};
    InputFile input;
    bool ok = input.open(operand, &error);
    // Messages and output use this name, while the reading below goes through input.path().
    const std::string& path = input.name();
    // Page 0 stands for every page. Either branch leaves in first the description that supplies
    // the format and page count later.
    if (ok && onlyPage != 0) {
        ok = describePage(module, input.path(), onlyPage, &first, &error);
        if (ok) pages.push_back(first);
    } else if (ok) {
        // Taking front() relies on a successful call giving at least one page.
        ok = describeEveryPage(module, input.path(), &pages, &error);
        if (ok) first = pages.front();
    }
    if (!ok) {
        error = input.named(error);
        if (json) {
            // The JSON object already names the file, so a leading "name: " is stripped from its
            // error text: "a.iff: cannot open" becomes "cannot open". The plain report below keeps
            // the prefix.
            const std::string prefix = path + ": ";
            Json failure;
            putFileName(&failure, path);
            failure["error"] =
                error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
            printJson(failure);
        }
        reportFailure(error);
        return false;
    }
    // Both vectors run parallel to pages by index. They get their full size here, so the pointers
    // chunksOf hands out stay valid.
    std::vector<PageChunks> chunks(pages.size());
    std::vector<bool> read(pages.size());
    if (onlyPage != 0) read[0] = readPageChunks(input.path(), pages[0].pageNumber, &chunks[0]);
    else readEveryPageChunks(input.path(), &chunks, &read);
    // A page whose chunks could not be read yields null, and pageJson and pageText then give the
    // shorter description instead of failing the file.
    const auto chunksOf = [&](size_t i) { return read[i] ? &chunks[i] : nullptr; };
    // Decided by the file's format, not by the number of pages, so a container holding one page is
    // still shown as multi-page.
    const bool multiPage = first.format == FORMAT_ILBM_CAT;
    if (json) {
        Json file;
        putFileName(&file, path);
        file["format"] = multiPage ? "multi-page" : "single-page";
        file["pageCount"] = first.pageCount;
        file["pages"] = Json::array();
        for (size_t i = 0; i < pages.size(); ++i)
            file["pages"].push_back(pageJson(pages[i], chunksOf(i)));
        printJson(file);
        return true;
    }
    const auto extras = [&](size_t i, const char* indent) {
        if (read[i]) std::fputs(pageExtrasText(chunks[i], indent).c_str(), stdout);
    };
    if (!multiPage) {
        std::printf("%s: single-page ILBM file, %s\n", path.c_str(),
                    pageText(first, chunksOf(0)).c_str());
        extras(0, "  ");
        return true;
    }
    // The count is that of the whole file, even when a single page was asked for and one line
    // follows.
    std::printf("%s: multi-page ILBM file, %d %s\n", path.c_str(), first.pageCount,
                first.pageCount == 1 ? "page" : "pages");
    for (size_t i = 0; i < pages.size(); ++i) {
        std::printf("  page %u: %s\n", pages[i].pageNumber,
                    pageText(pages[i], chunksOf(i)).c_str());
        extras(i, "    ");
    }
    return true;
}

}  // namespace

// Describes the files in the order given. A failing file sets the status but does not stop the
// ones after it, and a later success does not clear it.
int runInfo(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string error;
    if (!parseCommandLine(arguments,
                          {{"--page", true},
                           {"--json", false},
                           {"--module", true},
                           {"--help", false},
                           {"-h", false}},
                          &line, &error))
        return usageError("info", error);
    if (line.has("--help") || line.has("-h")) {
        std::fputs(INFO_HELP, stdout);
        return EXIT_DONE;
    }
    if (line.operands.empty()) return usageError("info", "no file given");
    // Stays 0 without --page, which describeFile takes as a request for every page.
    uint32_t page = 0;
    int status = EXIT_DONE;
    if (const std::string* text = line.value("--page"))
        if (!pageOperand("info", *text, &page, &status)) return status;
    // One module serves all the files, so failing to obtain it ends the command before any file is
    // opened.
    FilterModule module;
    if (!obtainModule(line, &module)) return EXIT_FAILED;

    for (const std::string& path : line.operands) {
        // Created anew for each file, so that an imbalance is reported under the file being
        // described. It is asked only after describeFile has returned and its local objects, the
        // input file among them, are destroyed.
        const KernelBooks books;
        if (!describeFile(module, path, page, line.has("--json"))) status = EXIT_FAILED;
        const std::string leak = books.unbalanced();
        if (!leak.empty()) {
            reportFailure(path + ": " + leak);
            status = EXIT_FAILED;
        }
    }
    return status;
}

}  // namespace host
