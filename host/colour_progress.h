// The progress line of a colour search: "ilbm: photo.png: HAM6 42%" rewritten in place on the
// error stream while it is a terminal, nothing otherwise. It also carries the stop: a signal
// waiting for an edit in place to end makes the search stop early, and so does a further
// callback (a library caller's) that answers false.
#pragma once
#include <string>

#include "colour/colour_engine.h"

namespace host {

class ColourProgress {
public:
    // `what` names the work ("photo.png: HAM6"); without `shown` the line is never written.
    // `next`, when it has a report, is told every fraction too.
    ColourProgress(std::string what, bool shown,
                   ilbmcolour::Progress next = ilbmcolour::Progress());
    ~ColourProgress();  // clears the line
    ColourProgress(const ColourProgress&) = delete;
    ColourProgress& operator=(const ColourProgress&) = delete;

    // The callback for ilbmcolour::convert.
    ilbmcolour::Progress callback();

private:
    static bool report(void* context, double fraction);
    void clear();

    std::string what_;
    bool terminal_;
    ilbmcolour::Progress next_;
    int shown_ = -1;  // the percentage on the line, -1 before the first
};

}  // namespace host
