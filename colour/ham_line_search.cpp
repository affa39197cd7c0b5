// The beam search of a hold-and-modify line. Costs are integers and survivors are ordered by
// cost then colour, so the codes depend on nothing but the input.
#include "colour/ham_line_search.h"

#include <algorithm>

namespace ilbmcolour {

namespace {

// Packs colours as 0xRRGGBB and chooses each pixel's code from the base colours and the modifies
// of the colour on its left. The encode call refreshes the cell lists, then runs either the greedy
// pass or the beam; both take base colours from offeredBases and price modifies with modifyParts.
// The beam stores survivors for every pixel, each pointing to its parent, and reads the codes back
// from the cheapest last one. The working vectors are members overwritten by each call, so one
// HamLineSearch cannot serve two encodes at once.
uint32_t keyOf(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
int32_t redOf(uint32_t k) { return int32_t(k >> 16); }
int32_t greenOf(uint32_t k) { return int32_t((k >> 8) & 0xFF); }
int32_t blueOf(uint32_t k) { return int32_t(k & 0xFF); }

// Base colours listed for a cell beyond those offered at a pixel.
constexpr int32_t LIST_MARGIN = 2;

// The top five bits of each component form a 15-bit index, hence the 1 << 15 cells elsewhere:
// (255, 0, 8) gives 31 << 10 | 0 << 5 | 1 = 31745.
uint32_t cellOf(Rgb c) { return uint32_t(c.r >> 3) << 10 | uint32_t(c.g >> 3) << 5 | (c.b >> 3); }

// The error of a modify of one component to `shown`, the other two kept: error = square d^2 +
// cross d + rest, d the component's difference from the wanted one.
struct ModifyParts {
    uint32_t control;
    int32_t value, want;
    // Fixed for one left colour and pixel, so each data value tried afterwards needs only its own
    // d.
    int64_t square, cross, rest;
};

// Splits the quadratic error form three ways, each time gathering the terms that hold the changed
// component. The results compete directly with colourError's values for base colours, so both must
// stay on the same scale.
void modifyParts(const LocalMetric& m, Rgb t, uint32_t colour, ModifyParts parts[3]) {
    const int32_t r = redOf(colour), g = greenOf(colour), b = blueOf(colour);
    const int32_t dr = r - t.r, dg = g - t.g, db = b - t.b;
    parts[0] = {HAM_CODE_BLUE,
                b,
                t.b,
                m.bb,
                int64_t(m.rb) * dr + int64_t(m.gb) * dg,
                int64_t(m.rr) * dr * dr + int64_t(m.gg) * dg * dg + int64_t(m.rg) * dr * dg};
    parts[1] = {HAM_CODE_RED,
                r,
                t.r,
                m.rr,
                int64_t(m.rg) * dg + int64_t(m.rb) * db,
                int64_t(m.gg) * dg * dg + int64_t(m.bb) * db * db + int64_t(m.gb) * dg * db};
    parts[2] = {HAM_CODE_GREEN,
                g,
                t.g,
                m.gg,
                int64_t(m.rg) * dr + int64_t(m.gb) * db,
                int64_t(m.rr) * dr * dr + int64_t(m.bb) * db * db + int64_t(m.rb) * dr * db};
}

// The new component is ORed in unmasked, so `shown` must lie in 0 to 255. Setting red to 0x40 in
// 0x102030 gives 0x402030.
uint32_t withComponent(uint32_t colour, uint32_t control, int32_t shown) {
    if (control == HAM_CODE_BLUE) return (colour & 0xFFFF00u) | uint32_t(shown);
    if (control == HAM_CODE_RED) return (colour & 0x00FFFFu) | uint32_t(shown) << 16;
    return (colour & 0xFF00FFu) | uint32_t(shown) << 8;
}

}  // namespace

void HamLineSearch::useBases(const Rgb* base, int32_t baseCount) {
    // The size is compared first so that std::equal never reads past lastBases_. The same colours
    // in another order count as a change, since the lists hold indices.
    if (int32_t(lastBases_.size()) == baseCount &&
        std::equal(base, base + baseCount, lastBases_.begin()))
        return;
    lastBases_.assign(base, base + baseCount);
    if (cellStamps_.empty()) cellStamps_.assign(size_t(1) << 15, 0);
    // Raising the stamp makes all the lists stale without touching them. When it wraps to 0 the
    // old stamps are cleared, or a list from long ago could pass as current.
    if (++basesStamp_ == 0) {
        std::fill(cellStamps_.begin(), cellStamps_.end(), 0);
        basesStamp_ = 1;
    }
    listLength_ = std::min(baseCount, width_.bases + LIST_MARGIN);
    // Old bytes survive the resize, but no list is read before its cell's stamp matches. With 4
    // bases offered out of 64, a list has 6 entries.
    cellLists_.resize(size_t(listLength_) << 15);
}

// Returns how many entries of `offered_` are filled. They are sorted by error, then index, only
// when the choice is narrowed; otherwise they stand in index order. useBases must have run for the
// same base colours.
int32_t HamLineSearch::offeredBases(Rgb wanted, const LocalMetric& m, const Rgb* base,
                                    int32_t baseCount) {
    const auto order = [](const Offer& a, const Offer& b) {
        return a.error != b.error ? a.error < b.error : a.index < b.index;
    };
    Offer* out = offered_.data();
    if (width_.bases <= 0 || width_.bases >= baseCount) {
        for (int32_t k = 0; k < baseCount; ++k) out[k] = Offer{colourError(m, wanted, base[k]), k};
        return baseCount;
    }
    const uint32_t cell = cellOf(wanted);
    uint8_t* list = cellLists_.data() + size_t(cell) * size_t(listLength_);
    // A cell's list is ranked from the cell's centre, under the form of the pixel that first needs
    // it. Later pixels of the cell rank its entries again with their own colour and form.
    if (cellStamps_[cell] != basesStamp_) {
        cellStamps_[cell] = basesStamp_;
        // Clearing three bits and setting the 4 gives the middle of the cell: 77 lies in 72 to 79
        // and becomes 76.
        const Rgb centre{uint8_t((wanted.r & 0xF8) | 4), uint8_t((wanted.g & 0xF8) | 4),
                         uint8_t((wanted.b & 0xF8) | 4)};
        for (int32_t k = 0; k < baseCount; ++k) out[k] = Offer{colourError(m, centre, base[k]), k};
        std::partial_sort(out, out + listLength_, out + baseCount, order);
        for (int32_t i = 0; i < listLength_; ++i) list[i] = uint8_t(out[i].index);
    }
    // The `bases` least of the list by insertion, the list being short.
    int32_t held = 0;
    for (int32_t i = 0; i < listLength_; ++i) {
        const Offer o{colourError(m, wanted, base[list[i]]), list[i]};
        // Once full, an offer must beat the last one held, whose place it then takes. With two
        // places, errors 9, 4, 6 leave 4, 6.
        if (held == width_.bases && !order(o, out[held - 1])) continue;
        int32_t at = held < width_.bases ? held++ : held - 1;
        for (; at > 0 && order(o, out[at - 1]); --at) out[at] = out[at - 1];
        out[at] = o;
    }
    return width_.bases;
}

int64_t HamLineSearch::encodeGreedy(const Rgb* wanted, const LocalMetric* metrics, int32_t width,
                                    const Rgb* base, int32_t baseCount, uint8_t* codes) {
    const int32_t shift = layout_.shift();
    const int32_t kept = int32_t(layout_.keptMask());
    const int32_t top = layout_.baseCount() - 1;
    const int32_t window = width_.window;
    int64_t total = 0;
    uint32_t left = 0;  // black at the left edge
    for (int32_t x = 0; x < width; ++x) {
        const Rgb t = wanted[x];
        const LocalMetric& m = metrics[x];
        int64_t best = INT64_MAX;
        uint32_t colour = 0;
        uint8_t code = 0;
        const auto offer = [&](int64_t e, uint32_t c, uint8_t k) {
            // Equal errors go to the smaller colour. For the same colour the first offer stays, so
            // a base code wins over a modify that shows the same.
            if (e < best || (e == best && c < colour)) {
                best = e;
                colour = c;
                code = k;
            }
        };
        const int32_t count = offeredBases(t, m, base, baseCount);
        for (int32_t i = 0; i < count; ++i) {
            const Offer& o = offered_[size_t(i)];
            offer(o.error, keyOf(base[o.index]), layout_.code(HAM_CODE_BASE, uint32_t(o.index)));
        }
        ModifyParts parts[3];
        modifyParts(m, t, left, parts);
        // A row starts with a base colour: readers start a row from black or from base colour
        // 0, and a first pixel that sets all three components shows the same in both.
        for (const ModifyParts& p : parts) {
            // With no base colours at all the modifies from black are still tried, as the pixel
            // would otherwise have no code.
            if (x == 0 && count > 0) break;
            const int32_t low = p.value & kept;
            // Adding half a step before the shift rounds to the nearest value. With shift 2, low
            // bits 1 and 100 wanted, (100 - 1 + 2) >> 2 = 25, which shows 101. A negative result
            // is clamped to 0.
            const int32_t centre = std::clamp((p.want - low + (1 << shift) / 2) >> shift, 0, top);
            // The window slides inward at the ends, so exactly `window` values are tried. With
            // window 4 and top 15, centre 5 tries 4 to 7 and centre 15 tries 12 to 15.
            const int32_t first = std::clamp(centre - (window - 1) / 2, 0, top + 1 - window);
            for (int32_t v = first; v < first + window; ++v) {
                const int32_t shown = v << shift | low;
                const int32_t d = shown - p.want;
                offer(p.square * d * d + p.cross * d + p.rest,
                      withComponent(left, p.control, shown), layout_.code(p.control, uint32_t(v)));
            }
        }
        total += best;
        left = colour;
        if (codes != nullptr) codes[x] = code;
    }
    return total;
}

HamLineSearch::HamLineSearch(HamLayout layout, HamSearchWidth width)
    : layout_(layout), width_(width) {
    // The widths are clamped before any size is worked out from them, since the vectors and the
    // later window arithmetic rely on these ranges.
    width_.beam = std::max(1, width_.beam);
    width_.window = std::clamp(width_.window, 1, layout.baseCount());
    width_.bases = std::clamp(width_.bases, 0, layout.baseCount());
    const size_t offered = width_.bases > 0 ? size_t(width_.bases) : size_t(layout.baseCount());
    // The most candidates one pixel can have: beam 4 and window 4 with all of 64 base colours give
    // 64 + 4 * 3 * 4 = 112.
    const size_t most = offered + size_t(width_.beam) * 3 * size_t(width_.window);
    // A power of two, so that a mask can wrap the slot, and at least twice the candidates, so that
    // a probe always meets an empty slot. For 112 candidates it is 256.
    size_t slots = 64;
    while (slots < 2 * most) slots *= 2;
    candidates_.reserve(most);
    few_ = most <= 16;
    offered_.resize(size_t(layout.baseCount()));
    slots_.assign(slots, 0);
    stamps_.assign(slots, 0);
}

int64_t HamLineSearch::encode(const Rgb* wanted, const LocalMetric* metrics, int32_t width,
                              const Rgb* base, int32_t baseCount, uint8_t* codes) {
    if (width <= 0) return 0;
    baseCount = std::min(baseCount, layout_.baseCount());  // no code reaches past them
    // Must follow the clamp of baseCount and precede both searches, because offeredBases reads the
    // lists made here.
    useBases(base, baseCount);
    if (width_.beam == 1) return encodeGreedy(wanted, metrics, width, base, baseCount, codes);
    const size_t beam = size_t(width_.beam);
    survivors_.resize(size_t(width) * beam);
    counts_.resize(size_t(width));
    const int32_t shift = layout_.shift();
    const int32_t kept = int32_t(layout_.keptMask());
    const int32_t top = layout_.baseCount() - 1;
    const int32_t window = width_.window;
    const uint32_t slotMask = uint32_t(slots_.size() - 1);

    // The parent -1 is never followed: the walk back ends at pixel 0.
    const Node start{0, 0, -1, 0};  // black, at the left edge
    for (int32_t x = 0; x < width; ++x) {
        const Node* previous = x > 0 ? survivors_.data() + size_t(x - 1) * beam : &start;
        const int32_t previousCount = x > 0 ? counts_[size_t(x - 1)] : 1;
        const Rgb t = wanted[x];
        const LocalMetric& m = metrics[x];
        candidates_.clear();
        if (++stamp_ == 0) {  // the stamps wrapped: clear them once
            std::fill(stamps_.begin(), stamps_.end(), 0);
            stamp_ = 1;
        }
        // Keeps one candidate per colour, the cheapest, because what follows depends on the colour
        // alone and a dearer path to it can never win. On equal cost the first offered stays.
        const auto offer = [&](int64_t cost, uint32_t colour, int32_t parent, uint8_t code) {
            if (few_) {  // a short list: a scan is cheaper than the table
                for (Node& held : candidates_) {
                    if (held.colour != colour) continue;
                    if (cost < held.cost) held = Node{cost, colour, parent, code};
                    return;
                }
                candidates_.push_back(Node{cost, colour, parent, code});
                return;
            }
            uint32_t slot = (colour * 2654435761u) >> 8 & slotMask;
            for (;; slot = (slot + 1) & slotMask) {
                // A slot with an older stamp counts as empty, which saves clearing the table at
                // every pixel.
                if (stamps_[slot] != stamp_) {
                    stamps_[slot] = stamp_;
                    slots_[slot] = int32_t(candidates_.size());
                    candidates_.push_back(Node{cost, colour, parent, code});
                    return;
                }
                Node& held = candidates_[size_t(slots_[slot])];
                if (held.colour != colour) continue;
                if (cost < held.cost) held = Node{cost, colour, parent, code};
                return;
            }
        };
        // Base colours after the cheapest survivor.
        const int32_t offers = offeredBases(t, m, base, baseCount);
        for (int32_t i = 0; i < offers; ++i) {
            const Offer& o = offered_[size_t(i)];
            // Parent 0 is the cheapest survivor only because each pixel's survivors are stored in
            // sorted order; both branches below must keep that.
            offer(previous[0].cost + o.error, keyOf(base[o.index]), 0,
                  layout_.code(HAM_CODE_BASE, uint32_t(o.index)));
        }
        // Modifies of every survivor; none at the left edge, where a row starts with a base
        // colour (encodeGreedy says why).
        for (int32_t j = 0; j < (x == 0 && offers > 0 ? 0 : previousCount); ++j) {
            const Node& s = previous[j];
            ModifyParts parts[3];
            modifyParts(m, t, s.colour, parts);
            for (const ModifyParts& p : parts) {
                const int32_t low = p.value & kept;
                // The data value nearest the wanted component, and the window about it.
                const int32_t centre =
                    std::clamp((p.want - low + (1 << shift) / 2) >> shift, 0, top);
                const int32_t first = std::clamp(centre - (window - 1) / 2, 0, top + 1 - window);
                for (int32_t v = first; v < first + window; ++v) {
                    const int32_t shown = v << shift | low;
                    const int32_t d = shown - p.want;
                    const int64_t e = p.square * d * d + p.cross * d + p.rest;
                    offer(s.cost + e, withComponent(s.colour, p.control, shown), j,
                          layout_.code(p.control, uint32_t(v)));
                }
            }
        }
        // Candidates have distinct colours, so no two compare equal and both ways of choosing give
        // the same survivors in the same order.
        const auto cheaper = [](const Node& a, const Node& b) {
            return a.cost != b.cost ? a.cost < b.cost : a.colour < b.colour;
        };
        const size_t keep = std::min(beam, candidates_.size());
        Node* chosen = survivors_.data() + size_t(x) * beam;
        if (few_) {
            // The `keep` cheapest by insertion into the survivors, the candidates being few.
            size_t held = 0;
            for (const Node& n : candidates_) {
                if (held == keep && !cheaper(n, chosen[held - 1])) continue;
                size_t at = held < keep ? held++ : held - 1;
                for (; at > 0 && cheaper(n, chosen[at - 1]); --at) chosen[at] = chosen[at - 1];
                chosen[at] = n;
            }
        } else {
            // Partitioning first means only the `keep` cheapest are sorted. At least one candidate
            // exists at every pixel, so keep - 1 is a valid offset.
            if (candidates_.size() > keep)
                std::nth_element(candidates_.begin(),
                                 candidates_.begin() + std::ptrdiff_t(keep - 1), candidates_.end(),
                                 cheaper);
            std::sort(candidates_.begin(), candidates_.begin() + std::ptrdiff_t(keep), cheaper);
            std::copy(candidates_.begin(), candidates_.begin() + std::ptrdiff_t(keep), chosen);
        }
        counts_[size_t(x)] = int32_t(keep);
    }
    const Node* last = survivors_.data() + size_t(width - 1) * beam;
    const int64_t total = last[0].cost;
    if (codes != nullptr) {
        // Starts at the cheapest final survivor and follows parents leftwards: a parent of 2 means
        // survivor 2 of the pixel before. Codes can be written only now, as any survivor's path
        // might have won.
        int32_t at = 0;
        for (int32_t x = width - 1; x >= 0; --x) {
            const Node& n = survivors_[size_t(x) * beam + size_t(at)];
            codes[x] = n.code;
            at = n.parent;
        }
    }
    return total;
}

}  // namespace ilbmcolour
