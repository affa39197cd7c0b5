/*
 * Runs a list of conversions on several threads and counts the failures. Each thread, the caller's
 * included, takes the next job number from one atomic counter until the list is used up, so a slow
 * job holds up only its own thread. Results meet in one object behind a mutex, which keeps error
 * sentences and the counting line from mixing.
 */
#include "host/commands/batch_conversion.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace host {

namespace {

class Progress {
public:
    explicit Progress(size_t total) : total_(total), terminal_(isatty(STDERR_FILENO) != 0) {}

    void finished(bool ok, const std::string& error) {
        const std::lock_guard<std::mutex> hold(lock_);
        ++done_;
        if (!ok) ++failed_;
        if (terminal_) std::fputs("\r\033[K", stderr);
        if (!ok) std::fprintf(stderr, "ilbm: %s\n", error.c_str());
        if (terminal_) {
            // done_ includes the failures: 10 finished with 2 failed shows "converted 8".
            std::fprintf(stderr, "converted %zu of %zu", done_ - failed_, total_);
            if (failed_ != 0) std::fprintf(stderr, ", %zu failed", failed_);
            if (done_ == total_) std::fputc('\n', stderr);
        }
        std::fflush(stderr);
    }

    // Takes no lock, so it is to be read only once the workers are joined.
    size_t failed() const { return failed_; }

private:
    std::mutex lock_;
    size_t total_, done_ = 0, failed_ = 0;
    bool terminal_;
};

}  // namespace

size_t runBatch(const std::vector<BatchJob>& jobs, unsigned threads,
                const std::function<bool(const BatchJob&, std::string* error)>& convert) {
    Progress progress(jobs.size());
    std::atomic<size_t> next{0};
    const auto work = [&]() {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            std::string error;
            const bool ok = convert(jobs[i], &error);
            progress.finished(ok, error);
        }
    };
    if (threads < 1) threads = 1;
    if (threads > jobs.size()) threads = unsigned(jobs.size());
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
    return progress.failed();
}

}  // namespace host
