// A page's metadata from its own chunks: the bitmap header's aspect, page size and origin, its
// text chunks (NAME, AUTH, ANNO, "(c) ", TEXT) and its colour-cycling ranges (CRNG, CCRT,
// DRNG). The module reads none of them; they are read here from the page's group, which the
// tool's chunk reader locates.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/page_chunks.h"
#include "iff/byte_order.h"
#include "iff/iff_layout.h"
#include "ilbm/ilbm_layout.h"
#include "lib/reader_state.h"

using ilbmlib::fail;
using ilbmlib::Failure;
using ilbmlib::guarded;

namespace ilbmlib {

namespace {

constexpr uint32_t ID_NAME = fourCC("NAME");
constexpr uint32_t ID_AUTH = fourCC("AUTH");
constexpr uint32_t ID_ANNO = fourCC("ANNO");
constexpr uint32_t ID_COPYRIGHT = fourCC("(c) ");
constexpr uint32_t ID_TEXT = fourCC("TEXT");
constexpr uint32_t ID_CRNG = fourCC("CRNG");
constexpr uint32_t ID_CCRT = fourCC("CCRT");
constexpr uint32_t ID_DRNG = fourCC("DRNG");

// CRNG and DRNG rates: 16384 is 60 steps a second.
constexpr double RANGE_RATE_PER_STEP_A_SECOND = 16384.0 / 60.0;
constexpr uint32_t CRNG_LENGTH = 8, CCRT_LENGTH = 14, DRNG_LENGTH = 8;
// Text beyond this is cut: what a metadata field holds, not a second image.
constexpr uint32_t TEXT_LIMIT = uint32_t(1) << 20;

// The C view first, so that the view's address is the holder's.
struct MetadataHolder {
    ilbm_metadata view{};
    std::vector<ilbm_text> texts;
    std::vector<std::unique_ptr<std::string>> strings;
    std::vector<ilbm_cycle> cycles;
};
static_assert(std::is_standard_layout<MetadataHolder>::value, "the view is the holder's start");

using FileCloser = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool readAt(std::FILE* file, int64_t position, uint8_t* bytes, size_t count) {
    return std::fseek(file, long(position), SEEK_SET) == 0 &&
           std::fread(bytes, 1, count, file) == count;
}

void setId(char* to, uint32_t id) {
    for (int i = 0; i < 4; ++i) {
        const auto c = char(id >> (24 - 8 * i));
        to[i] = c >= 0x20 && c < 0x7f ? c : '?';
    }
    to[4] = '\0';
}

void addCycle(MetadataHolder* holder, uint32_t id, const uint8_t* data) {
    ilbm_cycle cycle{};
    setId(cycle.id, id);
    if (id == ID_CRNG) {
        const uint32_t rate = readBE16(data + 2), flags = readBE16(data + 4);
        cycle.low = data[6];
        cycle.high = data[7];
        cycle.flags = flags & (ILBM_CYCLE_ACTIVE | ILBM_CYCLE_REVERSE);
        cycle.steps_per_second = rate / RANGE_RATE_PER_STEP_A_SECOND;
    } else if (id == ID_DRNG) {
        const uint32_t rate = readBE16(data + 2), flags = readBE16(data + 4);
        cycle.low = data[0];
        cycle.high = data[1];
        cycle.flags = flags & ILBM_CYCLE_ACTIVE;
        cycle.steps_per_second = rate / RANGE_RATE_PER_STEP_A_SECOND;
    } else {
        // CCRT: a direction (0 still, 1 forwards, -1 backwards) and a time between steps.
        const auto direction = int16_t(readBE16(data));
        cycle.low = data[2];
        cycle.high = data[3];
        const double seconds = readBE32(data + 4) + readBE32(data + 8) / 1e6;
        cycle.flags = (direction != 0 ? unsigned(ILBM_CYCLE_ACTIVE) : 0u) |
                      (direction < 0 ? unsigned(ILBM_CYCLE_REVERSE) : 0u);
        cycle.steps_per_second = seconds > 0 ? 1.0 / seconds : 0.0;
    }
    if (cycle.low > cycle.high) std::swap(cycle.low, cycle.high);
    holder->cycles.push_back(cycle);
}

// Walks the chunks of the page's group up to its end (not only up to its image data: text
// may follow the pixels).
ilbm_status readMetadata(const ilbm_reader& reader, uint32_t page, MetadataHolder* holder,
                         Failure* failure) {
    int64_t start = 0, end = 0;
    const FileCloser file(std::fopen(reader.path.c_str(), "rb"), std::fclose);
    if (file == nullptr || !host::findPageGroup(reader.path, page, &start, &end))
        return fail(failure, ILBM_ERROR_FORMAT,
                    reader.name + ": page " + std::to_string(page) + " cannot be found");
    for (int64_t position = start + GROUP_HEADER_LENGTH; position + CHUNK_HEADER_LENGTH <= end;) {
        uint8_t header[CHUNK_HEADER_LENGTH];
        if (!readAt(file.get(), position, header, sizeof header)) break;
        const uint32_t id = readBE32(header), size = readBE32(header + HEADER_SIZE_OFFSET);
        const int64_t data = position + CHUNK_HEADER_LENGTH;
        const uint32_t inGroup =
            uint32_t(std::min<int64_t>(size, std::max<int64_t>(end - data, 0)));
        if (id == ID_BMHD && inGroup >= uint32_t(BITMAP_HEADER_LENGTH)) {
            uint8_t bmhd[BITMAP_HEADER_LENGTH];
            if (readAt(file.get(), data, bmhd, sizeof bmhd)) {
                holder->view.x_aspect = bmhd[BMHD_X_ASPECT];
                holder->view.y_aspect = bmhd[BMHD_Y_ASPECT];
                holder->view.page_width = readBE16(bmhd + BMHD_PAGE_WIDTH);
                holder->view.page_height = readBE16(bmhd + BMHD_PAGE_HEIGHT);
                holder->view.x_origin = int16_t(readBE16(bmhd + BMHD_X));
                holder->view.y_origin = int16_t(readBE16(bmhd + BMHD_Y));
            }
        } else if (id == ID_NAME || id == ID_AUTH || id == ID_ANNO || id == ID_COPYRIGHT ||
                   id == ID_TEXT) {
            auto text = std::make_unique<std::string>(std::min(inGroup, TEXT_LIMIT), '\0');
            if (!text->empty() &&
                !readAt(file.get(), data, reinterpret_cast<uint8_t*>(&(*text)[0]), text->size()))
                break;
            // Amiga programs end their strings with a zero, which is not part of the text.
            while (!text->empty() && text->back() == '\0') text->pop_back();
            ilbm_text entry{};
            setId(entry.id, id);
            entry.text = text->c_str();
            entry.length = text->size();
            holder->strings.push_back(std::move(text));
            holder->texts.push_back(entry);
        } else if ((id == ID_CRNG && inGroup >= CRNG_LENGTH) ||
                   (id == ID_CCRT && inGroup >= CCRT_LENGTH) ||
                   (id == ID_DRNG && inGroup >= DRNG_LENGTH)) {
            uint8_t range[CCRT_LENGTH];
            if (readAt(file.get(), data, range, id == ID_CCRT ? CCRT_LENGTH : CRNG_LENGTH))
                addCycle(holder, id, range);
        }
        position = data + int64_t(size) + (size & 1u);
    }
    holder->view.text_count = holder->texts.size();
    holder->view.texts = holder->texts.empty() ? nullptr : holder->texts.data();
    holder->view.cycle_count = holder->cycles.size();
    holder->view.cycles = holder->cycles.empty() ? nullptr : holder->cycles.data();
    return ILBM_OK;
}

}  // namespace

}  // namespace ilbmlib

extern "C" {

ILBM_API ilbm_status ilbm_read_metadata(ilbm_reader* reader, uint32_t page,
                                        ilbm_metadata** metadata) {
    if (reader == nullptr) return ILBM_ERROR_ARGUMENT;
    Failure& failure = reader->last;
    return guarded(&failure, [&] {
        if (metadata == nullptr)
            return fail(&failure, ILBM_ERROR_ARGUMENT, "ilbm_read_metadata: no metadata");
        *metadata = nullptr;
        if (ilbmlib::checkPage(*reader, page, &failure) != ILBM_OK) return failure.status;
        auto holder = std::make_unique<ilbmlib::MetadataHolder>();
        if (ilbmlib::readMetadata(*reader, page, holder.get(), &failure) != ILBM_OK)
            return failure.status;
        *metadata = &holder.release()->view;
        return ILBM_OK;
    });
}

ILBM_API void ilbm_free_metadata(ilbm_metadata* metadata) {
    delete reinterpret_cast<ilbmlib::MetadataHolder*>(metadata);
}

}  // extern "C"
