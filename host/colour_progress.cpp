/*
 * Shows how far a colour search has come and tells the search whether to go on. callback() hands
 * out a plain function with this object as its context, so the object has to outlive the search.
 * Each report may redraw the line, then asks the further callback, and last looks for a pending
 * stop.
 */
#include "host/colour_progress.h"

#include <unistd.h>

#include <cstdio>

#include "host/safety/signal_guard.h"

namespace host {

ColourProgress::ColourProgress(std::string what, bool shown, ilbmcolour::Progress next)
    : what_(std::move(what)), terminal_(shown && isatty(STDERR_FILENO) != 0), next_(next) {}

ColourProgress::~ColourProgress() { clear(); }

ilbmcolour::Progress ColourProgress::callback() {
    ilbmcolour::Progress progress;
    progress.report = report;
    progress.context = this;
    return progress;
}

bool ColourProgress::report(void* context, double fraction) {
    auto* self = static_cast<ColourProgress*>(context);
    if (self->terminal_) {
        const int percent = fraction <= 0 ? 0 : fraction >= 1 ? 100 : int(fraction * 100);
        // Redrawn only when the whole percentage changes; 0.421 and 0.428 both show 42.
        if (percent != self->shown_) {
            self->shown_ = percent;
            std::fprintf(stderr, "\r\033[Kilbm: %s %d%%", self->what_.c_str(), percent);
            std::fflush(stderr);
        }
    }
    if (self->next_.report != nullptr && !self->next_.report(self->next_.context, fraction))
        return false;
    return !stopPending();
}

void ColourProgress::clear() {
    // If nothing was drawn, nothing is erased.
    if (!terminal_ || shown_ < 0) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = -1;
}

}  // namespace host
