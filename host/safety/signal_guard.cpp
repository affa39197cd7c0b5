#include "host/safety/signal_guard.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace host {

namespace {

// The handler may run on any thread at any instant, so the table is plain memory and atomic
// flags: a slot is taken, filled, then marked ready; the handler reads ready slots only.
constexpr int kSlots = 256;
enum SlotState : int { kFree = 0, kFilling = 1, kReady = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

Slot slots[kSlots];
std::atomic<int> holds{0};
std::atomic<int> pendingSignal{0};

void removeTemporaries() {
    for (Slot& slot : slots)
        if (slot.state.load() == kReady) ::unlink(slot.path);
}

[[noreturn]] void stopNow(int signal) {
    removeTemporaries();
    ::_exit(128 + signal);
}

void onSignal(int signal) {
    if (holds.load() > 0) {
        pendingSignal.store(signal);
        return;
    }
    stopNow(signal);
}

}  // namespace

void installSignalGuard() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before;
        // A signal ignored when the tool was started (nohup, a background job) stays ignored.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

TemporaryFileGuard::TemporaryFileGuard(const std::string& path) {
    if (path.size() >= PATH_MAX) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(kReady);
        slot_ = i;
        return;
    }
}

TemporaryFileGuard::~TemporaryFileGuard() { forget(); }

void TemporaryFileGuard::forget() {
    if (slot_ < 0) return;
    slots[slot_].state.store(kFree);
    slot_ = -1;
}

bool stopPending() { return pendingSignal.load() != 0; }

HeldSignals::HeldSignals() { holds.fetch_add(1); }

HeldSignals::~HeldSignals() {
    if (holds.fetch_sub(1) == 1) {
        const int signal = pendingSignal.exchange(0);
        if (signal != 0) stopNow(signal);
    }
}

}  // namespace host
