// Progress as the caller sees it: the work is cut into stages, each a share of the whole, and a
// stage says how far it is; the caller's answer to stop is kept, and every stage checks it
// where it can stop without harm.
#pragma once

#include "colour/colour_engine.h"

namespace ilbmcolour {

class ProgressTracker {
public:
    explicit ProgressTracker(const Progress& progress) : progress_(progress) {}

    // The next stage runs from `from` to `to` of the whole.
    void stage(double from, double to) {
        from_ = from;
        to_ = to;
        report(0);
    }
    // `done` (0 to 1) of the current stage; false once the caller asked to stop.
    bool report(double done) {
        if (stopped_) return false;
        const double at = from_ + (to_ - from_) * (done < 0 ? 0 : done > 1 ? 1 : done);
        if (at < last_) return true;
        last_ = at;
        if (progress_.report != nullptr && !progress_.report(progress_.context, at))
            stopped_ = true;
        return !stopped_;
    }
    bool stopped() const { return stopped_; }

private:
    Progress progress_;
    double from_ = 0, to_ = 1, last_ = 0;
    bool stopped_ = false;
};

}  // namespace ilbmcolour
