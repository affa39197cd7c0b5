// The beam search of a hold-and-modify line. Costs are integers and survivors are ordered by
// cost then colour, so the codes depend on nothing but the input.
#include "colour/ham_line_search.h"

#include <algorithm>

namespace ilbmcolour {

namespace {

uint32_t keyOf(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
int32_t redOf(uint32_t k) { return int32_t(k >> 16); }
int32_t greenOf(uint32_t k) { return int32_t((k >> 8) & 0xFF); }
int32_t blueOf(uint32_t k) { return int32_t(k & 0xFF); }

}  // namespace

HamLineSearch::HamLineSearch(HamLayout layout, HamSearchWidth width)
    : layout_(layout), width_(width) {
    width_.beam = std::max(1, width_.beam);
    width_.window = std::clamp(width_.window, 1, layout.baseCount());
    const size_t most =
        size_t(layout.baseCount()) + size_t(width_.beam) * 3 * size_t(width_.window);
    size_t slots = 64;
    while (slots < 2 * most) slots *= 2;
    candidates_.reserve(most);
    slots_.assign(slots, 0);
    stamps_.assign(slots, 0);
}

int64_t HamLineSearch::encode(const Rgb* wanted, const LocalMetric* metrics, int32_t width,
                              const Rgb* base, int32_t baseCount, uint8_t* codes) {
    if (width <= 0) return 0;
    const size_t beam = size_t(width_.beam);
    survivors_.resize(size_t(width) * beam);
    counts_.resize(size_t(width));
    const int32_t shift = layout_.shift();
    const int32_t kept = int32_t(layout_.keptMask());
    const int32_t top = layout_.baseCount() - 1;
    const int32_t window = width_.window;
    const uint32_t slotMask = uint32_t(slots_.size() - 1);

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
        const auto offer = [&](int64_t cost, uint32_t colour, int32_t parent, uint8_t code) {
            uint32_t slot = (colour * 2654435761u) >> 8 & slotMask;
            for (;; slot = (slot + 1) & slotMask) {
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
        for (int32_t k = 0; k < baseCount; ++k) {
            const int64_t e = colourError(m, t, base[k]);
            offer(previous[0].cost + e, keyOf(base[k]), 0,
                  layout_.code(HAM_CODE_BASE, uint32_t(k)));
        }
        // Modifies of every survivor.
        for (int32_t j = 0; j < previousCount; ++j) {
            const Node& s = previous[j];
            const int32_t r = redOf(s.colour), g = greenOf(s.colour), b = blueOf(s.colour);
            const int32_t dr = r - t.r, dg = g - t.g, db = b - t.b;
            struct Component {
                uint32_t control;
                int32_t value, want;
                int64_t square, cross, rest;  // error = square d^2 + cross d + rest
            };
            const Component parts[3] = {
                {HAM_CODE_BLUE, b, t.b, m.bb, int64_t(m.rb) * dr + int64_t(m.gb) * dg,
                 int64_t(m.rr) * dr * dr + int64_t(m.gg) * dg * dg + int64_t(m.rg) * dr * dg},
                {HAM_CODE_RED, r, t.r, m.rr, int64_t(m.rg) * dg + int64_t(m.rb) * db,
                 int64_t(m.gg) * dg * dg + int64_t(m.bb) * db * db + int64_t(m.gb) * dg * db},
                {HAM_CODE_GREEN, g, t.g, m.gg, int64_t(m.rg) * dr + int64_t(m.gb) * db,
                 int64_t(m.rr) * dr * dr + int64_t(m.bb) * db * db + int64_t(m.rb) * dr * db},
            };
            for (const Component& p : parts) {
                const int32_t low = p.value & kept;
                // The data value nearest the wanted component, and the window about it.
                const int32_t centre =
                    std::clamp((p.want - low + (1 << shift) / 2) >> shift, 0, top);
                const int32_t first = std::clamp(centre - (window - 1) / 2, 0, top + 1 - window);
                for (int32_t v = first; v < first + window; ++v) {
                    const int32_t shown = v << shift | low;
                    const int32_t d = shown - p.want;
                    const int64_t e = p.square * d * d + p.cross * d + p.rest;
                    uint32_t colour = s.colour;
                    if (p.control == HAM_CODE_BLUE) colour = (colour & 0xFFFF00u) | uint32_t(shown);
                    else if (p.control == HAM_CODE_RED)
                        colour = (colour & 0x00FFFFu) | uint32_t(shown) << 16;
                    else colour = (colour & 0xFF00FFu) | uint32_t(shown) << 8;
                    offer(s.cost + e, colour, j, layout_.code(p.control, uint32_t(v)));
                }
            }
        }
        const auto cheaper = [](const Node& a, const Node& b) {
            return a.cost != b.cost ? a.cost < b.cost : a.colour < b.colour;
        };
        const size_t keep = std::min(beam, candidates_.size());
        if (candidates_.size() > keep)
            std::nth_element(candidates_.begin(), candidates_.begin() + std::ptrdiff_t(keep - 1),
                             candidates_.end(), cheaper);
        std::sort(candidates_.begin(), candidates_.begin() + std::ptrdiff_t(keep), cheaper);
        std::copy(candidates_.begin(), candidates_.begin() + std::ptrdiff_t(keep),
                  survivors_.begin() + std::ptrdiff_t(size_t(x) * beam));
        counts_[size_t(x)] = int32_t(keep);
    }
    const Node* last = survivors_.data() + size_t(width - 1) * beam;
    const int64_t total = last[0].cost;
    if (codes != nullptr) {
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
