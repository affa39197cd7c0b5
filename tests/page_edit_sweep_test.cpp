// Every edit of a multi-page file under failing kernel calls, with the new page encoded or copied
// as a whole FORM. The file has four pages, each
// larger than the 1 KiB blocks the moves work in; the edits are the append, inserts at 0 and 1
// (both before the first page), in the middle and past the last page, replaces of the first, a
// middle and the last old page (the one just before the new page) and of a number beyond the
// count, and deletions of the first, a middle and the last page.
//
// Two sweeps:
//   - every kernel call of the edit fails once (fails, or comes up short), in turn;
//   - every write from the n-th on finds the disk full (bytes that would lengthen the file are
//     refused; bytes within it are still written), for every n;
// and after each, what a user needs: SUCCESS with exactly the asked-for page order, or a
// failure code with every page the edit did not target still there, with its pixels, in its
// order, in a file whose outer size is its length minus 8 (checked by loading every page and
// comparing it with the pages as they were loaded before). Nothing may be left allocated or
// open. Each sweep prints how many failure points it tried.
//
// A third sweep fails every write from the n-th on outright, as a device that has gone away:
// nothing can be put back then, so it checks only that no such edit reports success unless its
// result is complete, and prints how many of its failure points lost a page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/file_checks.h"
#include "fuzz/kernel_books.h"
#include "fuzz/result_tables.h"
#include "fuzz/save_script.h"
#include "kernel/kernel_faults.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/single_faults.h"
#include "tests/support/test_files.h"

namespace {

using fuzzing::Bytes;
using fuzzing::PageProbe;
using fuzzing::randomPage;
using fuzzing::SaveScript;

constexpr int OLD_PAGES = 4;
constexpr int NEW_PAGE = OLD_PAGES;  // the new page's index among the fixture's pages

// Four old pages of 1.3 to 2.4 KiB and the new page, and each page as it loads.
struct Fixture {
    Bytes file;                    // the multi-page file the edits start from
    std::vector<PageProbe> pages;  // old pages 0..3, then the new page
    SaveScript newPage;
    Bytes newPageForm;  // the new page saved alone: the FORM a copy hands over whole
};

const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture f;
        const SaveScript old[OLD_PAGES] = {randomPage(40, 24, 8, 1), randomPage(18, 25, 24, 2),
                                           randomPage(64, 40, 4, 3), randomPage(160, 60, 1, 4)};
        f.newPage = randomPage(36, 34, 8, 5);
        const std::string path = testfiles::tempPath("sweep-start.iff");
        for (SaveScript page : old) {
            page.format = FORMAT_ILBM_CAT;
            EXPECT_EQ(fuzzing::runSave(path, page).result, SUCCESS);
        }
        f.file = testfiles::readFile(path);
        fuzzing::Findings findings;
        f.pages = fuzzing::viewFile(path, findings).pages;
        SaveScript alone = f.newPage;
        alone.format = FORMAT_ILBM;
        const std::string single = testfiles::tempPath("sweep-new.iff");
        EXPECT_EQ(fuzzing::runSave(single, alone).result, SUCCESS);
        f.newPageForm = testfiles::readFile(single);
        const fuzzing::FileView view = fuzzing::viewFile(single, findings);
        if (view.pages.size() == 1) f.pages.push_back(view.pages[0]);
        EXPECT_TRUE(findings.clean()) << findings.text();
        testfiles::removeFile(path);
        testfiles::removeFile(single);
        return f;
    }();
    return made;
}

enum class Kind { Append, Insert, Replace, Delete };

struct Edit {
    const char* name;
    Kind kind;
    uint32_t pageNumber;
    std::vector<int> order;  // the pages afterwards, by fixture index
    int target;              // the old page a replace or delete removes, or -1
    bool copied = false;     // the new page is a whole FORM copied as it is
};

const Edit edits[] = {
    {"append", Kind::Append, 0, {0, 1, 2, 3, 4}, -1},
    {"insert_0", Kind::Insert, 0, {4, 0, 1, 2, 3}, -1},
    {"insert_1", Kind::Insert, 1, {4, 0, 1, 2, 3}, -1},
    {"insert_middle", Kind::Insert, 3, {0, 1, 4, 2, 3}, -1},
    {"insert_past_end", Kind::Insert, 9, {0, 1, 2, 3, 4}, -1},
    {"replace_first", Kind::Replace, 1, {4, 1, 2, 3}, 0},
    {"replace_middle", Kind::Replace, 2, {0, 4, 2, 3}, 1},
    {"replace_before_new", Kind::Replace, 4, {0, 1, 2, 4}, 3},
    {"replace_last", Kind::Replace, 0xFFFFFFFFu, {0, 1, 2, 4}, 3},
    {"delete_first", Kind::Delete, 1, {1, 2, 3}, 0},
    {"delete_middle", Kind::Delete, 3, {0, 1, 3}, 2},
    {"delete_last", Kind::Delete, 4, {0, 1, 2}, 3},
    {"copy_append", Kind::Append, 0, {0, 1, 2, 3, 4}, -1, true},
    {"copy_insert_1", Kind::Insert, 1, {4, 0, 1, 2, 3}, -1, true},
    {"copy_insert_middle", Kind::Insert, 3, {0, 1, 4, 2, 3}, -1, true},
    {"copy_replace_first", Kind::Replace, 1, {4, 1, 2, 3}, 0, true},
    {"copy_replace_before_new", Kind::Replace, 4, {0, 1, 2, 4}, 3, true},
};

void PrintTo(const Edit& edit, std::ostream* out) { *out << edit.name; }

struct EditRun {
    int32_t result = 0;
    Bytes file;
};

// The starting file written, the plan armed by `arm`, the edit run, the books checked.
template <typename Arm>
EditRun runEdit(const Edit& edit, const std::string& path, Arm arm, KernelCounters* calls,
                fuzzing::Findings& findings) {
    testfiles::writeFile(path, fixture().file);
    const fuzzing::KernelBooks books;
    kernelFaultReset();
    arm();
    EditRun run;
    if (edit.kind == Kind::Delete) {
        FltDeleteRequest request{path.c_str(), int32_t(edit.pageNumber)};
        run.result = fltDeletePage(&request);
    } else {
        SaveScript script = edit.copied
                                ? fuzzing::wholePageScript(fixture().newPageForm, FORMAT_ILBM_CAT)
                                : fixture().newPage;
        script.format = FORMAT_ILBM_CAT;
        script.pageFlags = edit.kind == Kind::Insert    ? uint32_t(PAGE_INSERT)
                           : edit.kind == Kind::Replace ? uint32_t(PAGE_REPLACE)
                                                        : 0u;
        script.pageNumber = edit.pageNumber;
        run.result = fuzzing::runSave(path, script).result;
    }
    if (calls) *calls = kernelCountersGet();
    kernelFaultReset();
    books.check(findings, edit.name);
    run.file = testfiles::readFile(path);
    return run;
}

// Loads every page of the file; true when it is a well-formed multi-page file (outer size
// included) whose pages are those of `expected`, fixture indices, pixel for pixel.
bool holdsPages(const std::string& path, const std::vector<int>& expected) {
    fuzzing::Findings quiet;
    const fuzzing::FileView view = fuzzing::viewFile(path, quiet);
    if (!view.readable || view.format != FORMAT_ILBM_CAT || view.pages.size() != expected.size())
        return false;
    for (size_t i = 0; i < expected.size(); ++i)
        if (!fuzzing::samePixels(view.pages[i], fixture().pages[size_t(expected[i])])) return false;
    return true;
}

// After a failure: every old page the edit did not target, in order; the target and the new
// page each either in its place or gone.
bool keepsUntargetedPages(const Edit& edit, const std::string& path) {
    fuzzing::Findings quiet;
    const Bytes file = testfiles::readFile(path);
    if (!fuzzing::outerSizeMatches(file, "CAT ")) return false;
    const fuzzing::FileView view = fuzzing::viewFile(path, quiet);
    if (!view.readable) return false;
    std::vector<int> kept;
    for (const PageProbe& page : view.pages) {
        int which = -1;
        for (int i = 0; i <= NEW_PAGE && which < 0; ++i)
            if (fuzzing::samePixels(page, fixture().pages[size_t(i)])) which = i;
        if (which < 0) return false;  // a page that was never there
        if (which != NEW_PAGE && which != edit.target) kept.push_back(which);
    }
    std::vector<int> untargeted;
    for (int i = 0; i < OLD_PAGES; ++i)
        if (i != edit.target) untargeted.push_back(i);
    return kept == untargeted;
}

// Whether the bytes of every old page the edit did not target are still in `file`, in order,
// whatever else the file holds.
bool untargetedBytesInOrder(const Edit& edit, const Bytes& file) {
    const Bytes& old = fixture().file;
    auto from = file.begin();
    size_t at = 12;  // the pages follow the outer header, each padded to an even length
    for (int page = 0; page < OLD_PAGES; ++page) {
        const size_t length = (8 + size_t(fuzzing::bigEndian32(old, at + 4)) + 1) & ~size_t(1);
        if (page != edit.target) {
            from = std::search(from, file.end(), old.begin() + long(at),
                               old.begin() + long(at + length));
            if (from == file.end()) return false;
            from += long(length);
        }
        at += length;
    }
    return true;
}

// What one faulted run came to.
enum class Verdict {
    Kept,     // SUCCESS with the asked-for pages, or a failure that kept every untargeted page
    Damaged,  // a failure that kept the bytes of every untargeted page, in a file no longer
              // well formed (its outer size wrong, or bytes left over)
    Lost,     // a failure that lost or damaged a page the edit did not target
    Wrong,    // anything else: a false success, a code the export may not return, a leak
};

class PageEditSweep : public KernelGuardedTest, public ::testing::WithParamInterface<Edit> {
protected:
    void SetUp() override {
        KernelGuardedTest::SetUp();
        ASSERT_EQ(fixture().pages.size(), size_t(OLD_PAGES + 1)) << "the fixture pages do not load";
        path_ = testfiles::tempPath(std::string(GetParam().name) + ".iff");
        fuzzing::Findings findings;
        const EditRun run = runEdit(
            GetParam(), path_, [] {}, &counted_, findings);
        ASSERT_EQ(run.result, SUCCESS) << "the edit fails without faults";
        ASSERT_TRUE(findings.clean()) << findings.text();
        ASSERT_TRUE(holdsPages(path_, GetParam().order)) << "the edit gives another page order";
        clean_ = run.file;
    }
    void TearDown() override {
        testfiles::removeFile(path_);
        KernelGuardedTest::TearDown();
    }

    // Runs the edit with the faults `arm` sets up and judges it; *why gets what went wrong.
    template <typename Arm>
    Verdict judge(Arm arm, std::string* why) {
        const Edit& edit = GetParam();
        fuzzing::Findings findings;
        const EditRun run = runEdit(edit, path_, arm, nullptr, findings);
        *why = "result " + std::to_string(run.result) + ": ";
        if (!findings.clean()) {
            *why += findings.text();
            return Verdict::Wrong;
        }
        if (run.result == SUCCESS) {
            *why += "succeeded with another file than the clean run";
            return run.file == clean_ ? Verdict::Kept : Verdict::Wrong;
        }
        const fuzzing::Export which =
            edit.kind == Kind::Delete ? fuzzing::Export::DeletePage : fuzzing::Export::Save;
        if (!fuzzing::codeAllowed(which, run.result)) {
            *why += "a code the export may not return";
            return Verdict::Wrong;
        }
        if (run.file == fixture().file || keepsUntargetedPages(edit, path_)) return Verdict::Kept;
        if (untargetedBytesInOrder(edit, run.file)) {
            *why += "kept the pages it did not target in a file no longer well formed";
            return Verdict::Damaged;
        }
        *why += "lost or damaged a page it did not target";
        return Verdict::Lost;
    }

    // Tallies a verdict; reports the first few that are not allowed.
    void tally(Verdict verdict, bool lossAllowed, const std::string& what, const std::string& why) {
        ++tried_;
        if (verdict == Verdict::Damaged) ++damaged_;
        if (verdict == Verdict::Lost) ++lost_;
        const bool bad = verdict == Verdict::Wrong || (verdict != Verdict::Kept && !lossAllowed);
        if (bad && ++reported_ <= 10) ADD_FAILURE() << what << " (" << why << ")";
    }
    void printTally(const char* sweep) const {
        std::printf(
            "%s, %s: %d failure points; %d lost an untargeted page, %d left it in a file no longer "
            "well formed\n",
            GetParam().name, sweep, tried_, lost_, damaged_);
    }

    // Every write from the n-th on meets `kind`, for every n.
    void sweepWritesFrom(KernelFault kind, bool lossAllowed, const char* sweep) {
        const int64_t writes = counted_.calls[KERNEL_OP_WRITE];
        for (int64_t n = 1; n <= writes; ++n) {
            std::string why;
            const Verdict verdict =
                judge([&] { kernelFaultArmFrom(KERNEL_OP_WRITE, n, kind); }, &why);
            tally(verdict, lossAllowed,
                  std::string(sweep) + " " + std::to_string(n) + " of " + std::to_string(writes),
                  why);
        }
        printTally(sweep);
    }

    std::string path_;
    KernelCounters counted_{};
    Bytes clean_;
    int tried_ = 0, damaged_ = 0, lost_ = 0, reported_ = 0;
};

TEST_P(PageEditSweep, EveryKernelCallFailingOnceLosesNoPage) {
    for (const testfaults::Fault& fault : testfaults::singleFaults) {
        for (int64_t k = 1; k <= counted_.calls[fault.op]; ++k) {
            std::string why;
            const Verdict verdict = judge([&] { kernelFaultArm(fault.op, k, fault.kind); }, &why);
            tally(verdict, false,
                  std::string(fault.name) + " " + std::to_string(k) + " of " +
                      std::to_string(counted_.calls[fault.op]),
                  why);
        }
    }
    printTally("one call failing");
}

TEST_P(PageEditSweep, DiskFillingUpAtAnyWriteLosesNoPage) {
    sweepWritesFrom(KERNEL_FAULT_NO_SPACE, false, "disk full from write");
}

// Every write from the n-th on failing outright, as a device that has gone away: nothing can be
// put back then, so pages may be lost, but no edit may report success unless it is complete.
TEST_P(PageEditSweep, NoEditReportsSuccessWhenWritesStopWorking) {
    sweepWritesFrom(KERNEL_FAULT_FAIL, true, "writes failing from write");
}

INSTANTIATE_TEST_SUITE_P(Edits, PageEditSweep, ::testing::ValuesIn(edits),
                         [](const ::testing::TestParamInfo<Edit>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
