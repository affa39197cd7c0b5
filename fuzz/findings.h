// What a fuzz input or a test case broke: a list of violated invariants, empty when all held.
// Fuzz targets abort on a finding; the test suite reports it as a failure with its input.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzing {

class Findings {
public:
    void add(const std::string& what) {
        if (!text_.empty()) text_ += "; ";
        text_ += what;
    }
    void expect(bool holds, const std::string& what) {
        if (!holds) add(what);
    }
    bool clean() const { return text_.empty(); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A fuzz target's end: a finding is a crash, so the fuzzer keeps the input.
inline void abortOnFinding(const Findings& findings, const char* target) {
    if (findings.clean()) return;
    std::fprintf(stderr, "%s: %s\n", target, findings.text().c_str());
    std::abort();
}

}  // namespace fuzzing
