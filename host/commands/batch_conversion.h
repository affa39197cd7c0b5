// Many conversions at once on a pool of threads. The module keeps no state between calls, so
// calls on different files run side by side; each job keeps its own records and callbacks.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace host {

struct BatchJob {
    std::string input;
    std::string output;
};

// Runs `convert` for every job on `threads` threads. Failures are reported as they happen;
// on a terminal a progress line counts the jobs done. Returns the number of failed jobs.
size_t runBatch(const std::vector<BatchJob>& jobs, unsigned threads,
                const std::function<bool(const BatchJob&, std::string* error)>& convert);

}  // namespace host
