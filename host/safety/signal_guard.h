// What the tool does when it is told to stop (SIGINT, SIGTERM, SIGHUP): it removes the
// temporary files of the work in progress, so that an interrupted conversion or edit leaves no
// partial file behind, and exits with 128 + the signal's number (130 for Ctrl-C). While a
// HeldSignals object lives (an edit the module makes in the file itself), a signal waits: it
// takes effect when the last such object is gone and the file is consistent again.
#pragma once
#include <string>

namespace host {

// Installs the handlers; once, at the start of the run.
void installSignalGuard();

// A temporary file that the guard removes if the run is stopped. The name is copied, so the
// object may be made before the file exists; forget() when the file has been renamed into
// place or removed.
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(const std::string& path);
    ~TemporaryFileGuard();
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
    void forget();

private:
    int slot_ = -1;  // -1: the guard's table was full, or forgotten
};

// Whether a signal waits for the HeldSignals objects to go: long work inside them (a colour
// search) asks this to stop early, so that the signal takes effect soon.
bool stopPending();

class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();  // a signal that came meanwhile takes effect here
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
};

}  // namespace host
