// Loads, saves and page edits on different files from many threads at once. The module keeps no
// state of its own between or across calls, so every thread must get exactly what it would get
// alone; run under ThreadSanitizer (tests/run_all.sh) this also shows there is no data race.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fuzz/file_checks.h"
#include "fuzz/save_script.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

using fuzzing::SaveScript;

SaveScript pageOf(int32_t width, int32_t height, int32_t bits, uint32_t seed) {
    return fuzzing::randomPage(width, height, bits, seed * 2654435761u);
}

// One thread's work: a single-page file saved and loaded back; a multi-page file built by
// appends, a page inserted in front, one deleted, and every page loaded back.
void work(int thread, int rounds, fuzzing::Findings& findings) {
    const std::string single = testfiles::tempPath("thread-" + std::to_string(thread) + ".iff");
    const std::string multi = testfiles::tempPath("thread-" + std::to_string(thread) + "-cat.iff");
    const int32_t bits[] = {1, 4, 8, 24};
    for (int round = 0; round < rounds; ++round) {
        const uint32_t seed = uint32_t(thread * 1000 + round);
        SaveScript page = pageOf(17 + thread, 6 + round, bits[(thread + round) % 4], seed);
        findings.expect(fuzzing::runSave(single, page).result == SUCCESS,
                        "single-page save failed");
        const fuzzing::PageProbe loaded =
            fuzzing::probePage(single, fuzzing::ProbeOptions{}, findings);
        fuzzing::compareWithScript(loaded, page, findings, "single page");

        testfiles::removeFile(multi);
        std::vector<SaveScript> pages;
        for (int i = 0; i < 3; ++i) {
            pages.push_back(pageOf(9 + i, 4, bits[i], seed + uint32_t(i) + 1));
            pages.back().format = FORMAT_ILBM_CAT;
        }
        SaveScript first = pageOf(5, 3, 8, seed + 9);
        first.format = FORMAT_ILBM_CAT;
        first.pageFlags = PAGE_INSERT;
        first.pageNumber = 1;
        for (const SaveScript& p : pages)
            findings.expect(fuzzing::runSave(multi, p).result == SUCCESS, "append failed");
        findings.expect(fuzzing::runSave(multi, first).result == SUCCESS, "insert failed");
        FltDeleteRequest remove{multi.c_str(), 3};  // the second of the appended pages
        findings.expect(fltDeletePage(&remove) == SUCCESS, "delete failed");

        const fuzzing::FileView view = fuzzing::viewFile(multi, findings);
        findings.expect(fuzzing::outerSizeMatches(testfiles::readFile(multi), "CAT "),
                        "outer size");
        if (!view.readable || view.pages.size() != 3) {
            findings.add("the multi-page file does not hold three readable pages");
            continue;
        }
        fuzzing::compareWithScript(view.pages[0], first, findings, "inserted page");
        fuzzing::compareWithScript(view.pages[1], pages[0], findings, "first appended page");
        fuzzing::compareWithScript(view.pages[2], pages[2], findings, "last appended page");
    }
    testfiles::removeFile(single);
    testfiles::removeFile(multi);
}

class Threads : public KernelGuardedTest {};

TEST_F(Threads, LoadsSavesAndEditsRunSideBySide) {
    constexpr int threadCount = 8, rounds = 6;
    std::vector<fuzzing::Findings> findings(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(work, t, rounds, std::ref(findings[size_t(t)]));
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_TRUE(findings[size_t(t)].clean())
            << "thread " << t << ": " << findings[size_t(t)].text();
}

}  // namespace
