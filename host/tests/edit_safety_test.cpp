// The tool's promises about the files it changes, tried on running processes: an edit killed
// at any instant leaves the old file or the new one; an interrupted one removes what it was
// writing; two edits of one file at once do not mix; and no file is written over unasked, or
// against its permissions, or with a new mode. Outcomes that depend on when a signal lands
// are all checked to be among the allowed ones; none is required to happen.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/iff_builder.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"

// Starts the ilbm tool as a separate process on files of generated noise and judges it from
// outside, by exit status, messages, file bytes and folder contents. startTool launches a run and
// waitFor collects it, which leaves a test room between the two to send a signal or start a second
// run; runTool does both and gathers the output. The tests that interrupt edits first let the same
// edit finish, then accept only the old bytes or those finished bytes. Files under test live in
// folders of their own, so listing the folder shows what a run left behind. The full-disk test
// does its sweep in a forked child and reads the findings back from a file.
extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// --- Running the tool ------------------------------------------------------------------------

// Starts `ilbm ARGUMENTS` with no terminal: standard output to `out`, errors to `err` (or
// nowhere).
pid_t startTool(const std::vector<std::string>& arguments, const std::string& out = "",
                const std::string& err = "") {
    // The file actions are carried out in the child, so the test's own descriptors 0, 1 and 2 stay
    // as they are.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.empty() ? "/dev/null" : err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The tool's path goes first because argv[0] is the program's name; the arguments follow it.
    std::vector<std::string> words = {ILBM_TOOL};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so `words` must not change or go away before
    // posix_spawn has returned. argv itself must end with a null pointer.
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, ILBM_TOOL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(started, 0) << "cannot start " ILBM_TOOL;
    return started == 0 ? pid : -1;
}

// Waits for one child and returns its raw wait status, to be read with WIFEXITED and the like. A
// wait broken off by a signal is taken up again. For the -1 that startTool gives on failure it
// waits for nothing and returns -1; on Linux neither WIFEXITED nor WIFSIGNALED holds for that
// value, so it cannot pass for an exit with 0.
int waitFor(pid_t pid) {
    int status = -1;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

// What a finished run left: its exit status and everything it printed.
struct ToolRun {
    int status = -1;  // the exit status, -1 when ended by a signal
    std::string out, err;
};

// Runs the tool to its end. Output is collected in files rather than pipes, so the tool cannot
// block on a full pipe while this process is still waiting for it to exit.
ToolRun runTool(const std::vector<std::string>& arguments) {
    const std::string out = testfiles::tempPath("out"), err = testfiles::tempPath("err");
    const int status = waitFor(startTool(arguments, out, err));
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes o = testfiles::readFile(out), e = testfiles::readFile(err);
    run.out.assign(o.begin(), o.end());
    run.err.assign(e.begin(), e.end());
    testfiles::removeFile(out);
    testfiles::removeFile(err);
    return run;
}

// --- Files -----------------------------------------------------------------------------------

uint32_t nextNoise(uint32_t* state) {
    *state ^= *state << 13;
    *state ^= *state >> 17;
    *state ^= *state << 5;
    // The whole state is also the result, and the callers keep its low byte. A state of 0 would
    // stay 0 for ever under these shifts and exclusive-ors, so callers must start from another
    // value.
    return *state;
}

// An uncompressed page of 8 planes whose body is noise from `seed`, with a 256-colour map.
Bytes noisePage(uint16_t width, uint16_t height, uint32_t seed) {
    const iff::BitmapHeader header = iff::header(width, height, 8, 0);
    // Each row of a plane is padded to whole 16-bit words. A width of 600 gives (600 + 15) / 16 =
    // 38 words or 76 bytes, so a page 480 high takes 76 * 8 * 480 = 291,840 bytes.
    Bytes body(size_t(2 * ((width + 15) / 16)) * 8 * height);
    // The added 1 lets seed 0, which the concurrent test uses, start from 1 instead of from the
    // state that never changes.
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : body) byte = uint8_t(nextNoise(&state));
    std::vector<uint32_t> colours(256);
    // The seed shifts the map as well, so pages with different small seeds differ in colours and
    // not only in body. The mask keeps the sum to 24 bits: for i = 255 the product alone is
    // already above 0xFFFFFF.
    for (uint32_t i = 0; i < 256; ++i) colours[i] = (i * 0x010305u + seed * 0x1F) & 0xFFFFFF;
    return iff::ilbmPage(header, body, &colours);
}

// A PPM of noise.
Bytes noisePpm(int width, int height, uint32_t seed) {
    const std::string head =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes ppm(head.begin(), head.end());
    // Setting the lowest bit rules out a zero state. It also makes seeds 4 and 5 give the same
    // noise, so seeds that must differ should not be such a pair.
    uint32_t state = seed | 1;
    for (size_t i = 0; i < size_t(width) * size_t(height) * 3; ++i)
        ppm.push_back(uint8_t(nextNoise(&state)));
    return ppm;
}

// A fresh, empty folder for one test's files.
std::string freshFolder(const std::string& stem) {
    const std::string folder = testfiles::tempPath(stem);
    testfiles::makeDir(folder);
    return folder;
}

// Lists hidden names too, which matters because the copy an edit makes has a name starting with a
// dot. A folder that cannot be opened gives the same empty list as an empty one.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Every page of an ILBM file as the tool exports it to PPM; empty when one does not load.
std::vector<Bytes> pagePixels(const std::string& file, int pages) {
    std::vector<Bytes> pixels;
    // The tool counts pages from 1, so page n ends up at index n - 1 of the result.
    for (int page = 1; page <= pages; ++page) {
        const std::string ppm = testfiles::tempPath("page.ppm");
        const ToolRun run = runTool({"convert", file, ppm, "--page", std::to_string(page)});
        if (run.status != 0) {
            ADD_FAILURE() << file << " page " << page << ": " << run.err;
            // Returning nothing at all, rather than the pages read so far, lets callers notice the
            // failure from the size alone.
            return {};
        }
        pixels.push_back(testfiles::readFile(ppm));
        testfiles::removeFile(ppm);
    }
    return pixels;
}

// Counts the pages by the lines that `ilbm pages` prints, one for each page. A file that the tool
// cannot list gives -1, which equals no count a test expects.
int pageCount(const std::string& file) {
    const ToolRun run = runTool({"pages", file});
    if (run.status != 0) return -1;
    int lines = 0;
    for (char c : run.out) lines += c == '\n';
    return lines;
}

// --- Killed and interrupted edits ------------------------------------------------------------
// The edits take a new page from a PPM, or copy an ILBM page as it is.

// A file of eight pages of 1024 x 2400 at 8 bits, about 20 MB, and a page to put into it.
class KilledEdit : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = freshFolder("killed");
        // The new pages are kept apart from the edited file, because expectOldOrNew treats every
        // other name in folder_ as something the run left behind.
        inputs_ = freshFolder("inputs");
        file_ = folder_ + "/pages.iff";
        std::vector<Bytes> pages;
        for (uint32_t i = 0; i < 8; ++i) pages.push_back(noisePage(1024, 2400, i + 1));
        old_ = iff::catFile(pages);
        newPage_ = inputs_ + "/new.ppm";
        ASSERT_TRUE(testfiles::writeFile(newPage_, noisePpm(640, 480, 99)));
        // An ILBM page, which an edit copies as it is.
        copiedPage_ = inputs_ + "/copied.iff";
        ASSERT_TRUE(testfiles::writeFile(copiedPage_, noisePage(640, 480, 99)));
        ASSERT_TRUE(testfiles::writeFile(file_, old_));
        // The old pages' pixels are read through the tool before any edit; finishedEdit compares
        // the pages that should have survived with these.
        oldPixels_ = pagePixels(file_, 8);
        ASSERT_EQ(oldPixels_.size(), 8u);
    }

    // One edit to try, with the order of pages it should produce. Deleting page 1 of eight has the
    // order 2 to 8; inserting before page 2 has 1, 0, 2 and so on, the 0 marking the new page.
    struct Edit {
        const char* name;
        std::vector<std::string> arguments;  // FILE stands for the file, NEW and COPY for
                                             // the new page as a PPM and as an ILBM page
        std::vector<int> newOrder;           // old page numbers, 0 for the new page
        // Tells whether the new page is taken from the ILBM file. For a delete it is false as
        // well, and the new page's pixels are then worked out but never compared.
        bool copied() const {
            for (const std::string& word : arguments)
                if (word == "COPY") return true;
            return false;
        }
    };

    // Puts the fixture's paths in place of the words FILE, NEW and COPY and passes other words on
    // unchanged.
    std::vector<std::string> argumentsOf(const Edit& edit, bool inPlace) const {
        std::vector<std::string> arguments;
        for (const std::string& word : edit.arguments)
            arguments.push_back(word == "FILE"   ? file_
                                : word == "NEW"  ? newPage_
                                : word == "COPY" ? copiedPage_
                                                 : word);
        if (inPlace) arguments.push_back("--in-place");
        return arguments;
    }

    // Runs the edit to its end on the old file and checks that every page of the result loads
    // with the pixels it should have; returns the result's bytes and how long the run took.
    Bytes finishedEdit(const Edit& edit, Clock::duration* took) {
        // Failures are reported with EXPECT here because gtest's ASSERT macros work only in
        // functions that return void; signalEveryEdit looks at HasFailure afterwards instead.
        EXPECT_TRUE(testfiles::writeFile(file_, old_));
        const Clock::time_point start = Clock::now();
        // This run is without --in-place even when the signalled runs will use it. Its bytes are
        // the reference for both, so the two ways of editing have to produce identical files.
        const ToolRun run = runTool(argumentsOf(edit, false));
        *took = Clock::now() - start;
        EXPECT_EQ(run.status, 0) << edit.name << ": " << run.err;
        const std::vector<Bytes> pixels = pagePixels(file_, int(edit.newOrder.size()));
        EXPECT_EQ(pixels.size(), edit.newOrder.size()) << edit.name;
        const std::string inserted = testfiles::tempPath("inserted.ppm");
        // A PPM page is stored as ILBM by the edit, so the pixels to expect are those that survive
        // the tool's own conversion to ILBM and back. The -f is needed because as.iff stays in
        // inputs_ from one edit to the next.
        if (!edit.copied()) {
            EXPECT_EQ(runTool({"convert", newPage_, inputs_ + "/as.iff", "-f"}).status, 0);
        }
        EXPECT_EQ(runTool({"convert", edit.copied() ? copiedPage_ : inputs_ + "/as.iff", inserted})
                      .status,
                  0);
        const Bytes newPixels = testfiles::readFile(inserted);
        testfiles::removeFile(inserted);
        // When a page failed to load, `pixels` is empty and nothing is compared here, the size
        // check having failed already. Otherwise, for the delete of page 1, the first page has
        // from = 2 and is compared with oldPixels_[1].
        for (size_t i = 0; i < pixels.size(); ++i) {
            const int from = edit.newOrder[i];
            EXPECT_TRUE(pixels[i] == (from == 0 ? newPixels : oldPixels_[size_t(from - 1)]))
                << edit.name << ": page " << i + 1 << " should be "
                << (from == 0 ? std::string("the new page") : "old page " + std::to_string(from));
        }
        return testfiles::readFile(file_);
    }

    // After a run that ended at `status`: the file is the old one or the finished one, and
    // nothing is left beside it but, when `mayLeaveCopy`, one copy named for the file.
    void expectOldOrNew(const Bytes& finished, const std::string& what, bool mayLeaveCopy,
                        int* oldCount, int* newCount, int* copiesLeft = nullptr) {
        const Bytes now = testfiles::readFile(file_);
        // The whole file is compared byte for byte, so a file cut short or a mixture of old and
        // new pages equals neither.
        const bool isOld = now == old_, isNew = now == finished;
        EXPECT_TRUE(isOld || isNew)
            << what << ": the file is neither the old nor the new one (" << now.size() << " bytes)";
        *oldCount += isOld;
        *newCount += isNew && !isOld;
        int copies = 0;
        for (const std::string& name : namesIn(folder_)) {
            if (name == "pages.iff") continue;
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the name begins with the prefix. What follows the prefix is left open.
            const bool isCopy = name.rfind(".pages.iff.ilbm-edit-", 0) == 0;
            EXPECT_TRUE(isCopy) << what << ": left " << name;
            copies += isCopy;
            // Leftovers are removed so that the next run starts from a clean folder and is not
            // blamed for them.
            testfiles::removeFile(folder_ + "/" + name);
        }
        EXPECT_LE(copies, mayLeaveCopy ? 1 : 0) << what << ": left " << copies << " copies";
        if (copiesLeft != nullptr) *copiesLeft += copies;
    }

    // Covers inserting, replacing and deleting, with the new page converted from a PPM and copied
    // from an ILBM file. Each newOrder is written for a file of eight pages, the number SetUp
    // makes.
    std::vector<Edit> edits() const {
        return {
            {"insert before page 2",
             {"convert", "NEW", "FILE", "--insert", "2"},
             {1, 0, 2, 3, 4, 5, 6, 7, 8}},
            {"replace page 4",
             {"convert", "NEW", "FILE", "--replace", "4"},
             {1, 2, 3, 0, 5, 6, 7, 8}},
            {"delete page 1", {"delete", "FILE", "1"}, {2, 3, 4, 5, 6, 7, 8}},
            {"insert a copied page before page 3",
             {"convert", "COPY", "FILE", "--insert", "3"},
             {1, 2, 0, 3, 4, 5, 6, 7, 8}},
            {"replace page 2 with a copied page",
             {"convert", "COPY", "FILE", "--replace", "2"},
             {1, 0, 3, 4, 5, 6, 7, 8}},
        };
    }

    // Sends `signal` to every edit at instants spread over the length of an uninterrupted
    // run. A kill may leave the copy; a signal the tool handles leaves nothing, and ends the
    // run with 128 + its number (before the tool's handler is set, it ends the tool as it
    // ends any program; after the rename, or in place after the module has finished, the
    // run may also have succeeded).
    void signalEveryEdit(int signal, bool inPlace) {
        for (const Edit& edit : edits()) {
            Clock::duration took{};
            const Bytes finished = finishedEdit(edit, &took);
            // Without a good finished file there is nothing to compare with, so the signalled runs
            // are not attempted.
            if (HasFailure()) return;
            int oldCount = 0, newCount = 0, copiesLeft = 0;
            // The delays are shares of the measured time. For a run that took 200 ms, 0.15 means a
            // signal about 30 ms after the start; the load on the machine shifts the real moment,
            // which is why the outcome at a given share is not fixed.
            for (const double fraction : {0.02, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9}) {
                // The run before may have finished its edit, so each one starts again from the old
                // file.
                ASSERT_TRUE(testfiles::writeFile(file_, old_));
                const pid_t pid = startTool(argumentsOf(edit, inPlace));
                std::this_thread::sleep_for(
                    std::chrono::duration_cast<Clock::duration>(took * fraction));
                // The run may have ended by now. It has not been waited for yet, so its process
                // number is still taken and the signal cannot reach an unrelated process.
                kill(pid, signal);
                const int status = waitFor(pid);
                const std::string what = std::string(edit.name) + (inPlace ? " in place" : "") +
                                         ", signal " + std::to_string(signal) + " at " +
                                         std::to_string(int(fraction * 100)) + " %";
                // After SIGKILL the status is not examined, since the run may have been killed or
                // have finished first. For the others an exit of 128 + signal is allowed, 130 for
                // SIGINT and 143 for SIGTERM, as is success or death by that very signal.
                if (signal != SIGKILL) {
                    EXPECT_TRUE((WIFEXITED(status) && (WEXITSTATUS(status) == 128 + signal ||
                                                       WEXITSTATUS(status) == 0)) ||
                                (WIFSIGNALED(status) && WTERMSIG(status) == signal))
                        << what << ": status " << status;
                }
                // Only SIGKILL excuses a leftover copy: it cannot be caught, so the killed tool
                // has no chance to remove anything.
                expectOldOrNew(finished, what, signal == SIGKILL, &oldCount, &newCount,
                               &copiesLeft);
            }
            // The counts are printed and not checked; they show whether the chosen instants fell
            // on both sides of the moment when the new file takes over.
            std::printf(
                "%s%s, signal %d: old file %d times (%d with its copy beside it), new "
                "file %d times\n",
                edit.name, inPlace ? " in place" : "", signal, oldCount, copiesLeft, newCount);
        }
    }

    // file_ is the only file that belongs in folder_; both new pages are in inputs_. old_ holds
    // the bytes of file_ before an edit, and oldPixels_ its pages as exported, page 1 at index 0.
    std::string folder_, inputs_, file_, newPage_, copiedPage_;
    Bytes old_;
    std::vector<Bytes> oldPixels_;
};

// Runs the five edits seven times each with a signal that gives the tool no chance to clean up.
TEST_F(KilledEdit, LeavesTheOldFileOrTheNewOneAndAtMostItsCopy) { signalEveryEdit(SIGKILL, false); }

TEST_F(KilledEdit, InterruptedEditRemovesItsCopyAndExitsWith128PlusTheSignal) {
    signalEveryEdit(SIGINT, false);
}

// Here the file itself is being changed while the signal arrives, so a tool that stopped at once
// would show up as a file that is neither old nor new.
TEST_F(KilledEdit, InPlaceEditHoldsTheSignalUntilTheFileIsWhole) { signalEveryEdit(SIGTERM, true); }

// --- A full disk ------------------------------------------------------------------------------

// Fills the file system of `folder`, then frees `room` bytes of it again.
bool fillLeaving(const std::string& folder, off_t room) {
    const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'x');
    // A write near the end may store only part of the block and still count as progress; the loop
    // ends when nothing more can be written.
    while (write(fd, block.data(), block.size()) > 0) {}
    const off_t length = lseek(fd, 0, SEEK_END);
    // Cutting the end off the filler gives back `room` bytes. If the filler is shorter than that,
    // the room asked for cannot be made and the result is false.
    const bool ok = length >= room && ftruncate(fd, length - room) == 0;
    close(fd);
    return ok;
}

// In a child process with a mount namespace of its own, on a 1 MiB tmpfs mounted over
// `folder`: an insert with the disk filled but for 0, 16 KiB, 32 KiB... of room. Every run that
// fails leaves the file byte for byte as it was and nothing beside it; the ones with room
// succeed. Returns what went wrong, one line each, or "unavailable".
std::string insertOnFullDisk(const std::string& folder, const std::string& page) {
    // A mount namespace of its own needs privileges. Where they are lacking, a new user namespace
    // made along with it grants them inside that namespace, if the system allows one.
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return "unavailable";
    // Making every mount private first keeps the tmpfs from spreading back to the namespace the
    // tests run in. The tmpfs hides what `folder` held before, so `page` has to lie outside it.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
        return "unavailable";
    std::string findings;
    const std::string file = folder + "/pages.iff";
    // Two pages of 320 x 100 have bodies of 40 * 8 * 100 = 32,000 bytes each, so the file takes
    // roughly 65 KB and the 1 MiB disk leaves far more than the largest room of the sweep.
    const Bytes old = iff::catFile({noisePage(320, 100, 1), noisePage(320, 100, 2)});
    int failed = 0, succeeded = 0;
    for (off_t room = 0; room <= 320 * 1024; room += 16 * 1024) {
        // The filler of the last round has to go first, or there might be no space to write the
        // old file again.
        testfiles::removeFile(folder + "/filler");
        if (!testfiles::writeFile(file, old) || !fillLeaving(folder, room))
            return findings + "cannot set the disk up\n";
        const std::string at = "with " + std::to_string(room / 1024) + " KiB of room: ";
        const ToolRun run = runTool({"convert", page, file, "--insert", "1"});
        if (run.status == 0) {
            ++succeeded;
            // An exit status of 0 is not believed by itself: the file must list three pages, the
            // two old ones and the inserted one.
            if (pageCount(file) != 3) findings += at + "succeeded without the page in place\n";
        } else {
            ++failed;
            // A full disk must be reported as an ordinary error with status 1. A run ended by a
            // signal has status -1 here and so becomes a finding too.
            if (run.status != 1)
                findings += at + "exit status " + std::to_string(run.status) + "\n";
            if (testfiles::readFile(file) != old) findings += at + "failed and changed the file\n";
        }
        for (const std::string& name : namesIn(folder))
            if (name != "pages.iff" && name != "filler") findings += at + "left " + name + "\n";
    }
    // If every run failed or every run succeeded, the sweep did not cross the point where space
    // becomes enough, and the other findings would prove little.
    if (failed == 0 || succeeded == 0)
        findings += std::to_string(failed) + " runs failed and " + std::to_string(succeeded) +
                    " succeeded: the sweep did not reach both\n";
    return findings;
}

TEST(FullDisk, FailedInsertLeavesTheFileAndNoCopy) {
    const std::string folder = freshFolder("full"), report = testfiles::tempPath("report");
    const std::string page = testfiles::tempPath("page.ppm");
    ASSERT_TRUE(testfiles::writeFile(page, noisePpm(320, 100, 4)));
    // The namespaces are changed in a child so that this process keeps its own view of the mounts.
    // Failures recorded by gtest in the child would be lost with its memory, so it hands its
    // findings over in a file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string findings = insertOnFullDisk(folder, page);
        testfiles::writeFile(report, Bytes(findings.begin(), findings.end()));
        // _exit ends the child without the exit handlers and buffered output it inherited from the
        // test program, which would otherwise run or be written twice.
        _exit(0);
    }
    const int status = waitFor(child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const Bytes bytes = testfiles::readFile(report);
    const std::string findings(bytes.begin(), bytes.end());
    if (findings == "unavailable")
        GTEST_SKIP() << "no mount namespace with a tmpfs may be made here";
    EXPECT_EQ(findings, "");
}

// --- Two editors at once ---------------------------------------------------------------------

TEST(ConcurrentEdits, InsertAndDeleteTogetherNeverMix) {
    const std::string folder = freshFolder("together");
    const std::string file = folder + "/pages.iff", page = folder + "/new.ppm";
    std::vector<Bytes> pages;
    // The pages are 600, 616 and 632 wide and the new one 648, so a page can be recognised by its
    // width alone.
    for (uint16_t i = 0; i < 3; ++i) pages.push_back(noisePage(uint16_t(600 + 16 * i), 480, i));
    const Bytes old = iff::catFile(pages);
    ASSERT_TRUE(testfiles::writeFile(page, noisePpm(648, 480, 7)));
    // Widths of the pages in the two orders the edits can take.
    const std::string insertFirst = "648 616 632 ", deleteFirst = "616 648 632 ";
    for (int trial = 0; trial < 30; ++trial) {
        ASSERT_TRUE(testfiles::writeFile(file, old));
        // Both runs are started before either is waited for, so that they overlap; which one gets
        // to the file first is left to chance, hence the 30 trials.
        const pid_t insert = startTool({"convert", page, file, "--insert", "2"});
        const pid_t remove = startTool({"delete", file, "1"});
        const int inserted = waitFor(insert), deleted = waitFor(remove);
        const bool insertOk = WIFEXITED(inserted) && WEXITSTATUS(inserted) == 0;
        const bool deleteOk = WIFEXITED(deleted) && WEXITSTATUS(deleted) == 0;
        EXPECT_TRUE(insertOk && deleteOk) << "trial " << trial << ": the second editor waits";
        const ToolRun listed = runTool({"pages", file});
        ASSERT_EQ(listed.status, 0) << "trial " << trial << ": " << listed.err;
        std::string widths;
        int count = 0;
        for (size_t at = 0; at < listed.out.size(); at = listed.out.find('\n', at) + 1) {
            int number = 0, width = 0;
            if (std::sscanf(listed.out.c_str() + at, "%d %d", &number, &width) == 2) {
                widths += std::to_string(width) + " ";
                ++count;
            }
            // After the last line break find returns npos, and npos + 1 is 0, so without this the
            // loop would start again from the top of the listing.
            if (listed.out.find('\n', at) == std::string::npos) break;
        }
        // With both edits done the count is 3 + 1 - 1 = 3. An edit lost to the other would show as
        // 4 or 2.
        EXPECT_EQ(count, 3 + int(insertOk) - int(deleteOk)) << "trial " << trial;
        if (insertOk && deleteOk) {
            EXPECT_TRUE(widths == insertFirst || widths == deleteFirst)
                << "trial " << trial << ": pages " << widths;
        }
        // Only pages.iff and new.ppm may be there; a leftover copy or lock file would make it
        // three.
        EXPECT_EQ(namesIn(folder).size(), 2u) << "trial " << trial;
    }
}

TEST(ConcurrentEdits, SecondEditorSaysSoAndWaitsForTheLock) {
    const std::string folder = freshFolder("waiting");
    const std::string file = folder + "/pages.iff", err = folder + "/err";
    const Bytes old = iff::catFile({noisePage(32, 4, 1), noisePage(48, 4, 2)});
    ASSERT_TRUE(testfiles::writeFile(file, old));
    // Another editor: this process, holding the lock as the tool does.
    const int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const pid_t pid = startTool({"delete", file, "1"}, "", err);
    const std::string says = "ilbm: " + file + " is being edited by another process; waiting";
    std::string told;
    // Looks every 10 ms for up to 6000 tries, about a minute, so a slow machine does not fail the
    // test while a quick one goes on at once.
    for (int tries = 0; tries < 6000 && told.find(says) == std::string::npos; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Bytes bytes = testfiles::readFile(err);
        told.assign(bytes.begin(), bytes.end());
    }
    EXPECT_NE(told.find(says), std::string::npos) << told;
    int status = 0;
    // With WNOHANG, 0 means that the child is still running. Together with the unchanged file this
    // shows that the message came before any change, while the lock was held.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the delete did not wait";
    EXPECT_TRUE(testfiles::readFile(file) == old);
    // Closing the only descriptor releases the lock, after which the delete has to go through and
    // leave one of the two pages.
    close(held);
    status = waitFor(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(pageCount(file), 1);
}

// --- Writing over files ----------------------------------------------------------------------

class OverwriteRules : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = freshFolder("overwrite");
        image_ = folder_ + "/image.ppm";
        ASSERT_TRUE(testfiles::writeFile(image_, noisePpm(40, 30, 3)));
        // The file to be written over has two pages, so the page count tells the outcomes apart: 2
        // when untouched, 1 after a replacement by the image, 3 after an insert.
        other_ = iff::catFile({noisePage(32, 8, 1), noisePage(48, 8, 2)});
    }

    std::string folder_, image_;
    Bytes other_;
};

// The permission bits with setuid, setgid and sticky, following links. A file that cannot be
// examined gives 0, a mode that no case uses.
mode_t modeOf(const std::string& path) {
    struct stat facts;
    return stat(path.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

// Uses lstat, which looks at the link itself where stat would look at the file it leads to.
bool isLink(const std::string& path) {
    struct stat facts;
    return lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

TEST_F(OverwriteRules, ExistingFilesAreReplacedOnlyWhenAskedAndAllowed) {
    const std::string file = folder_ + "/out.iff", link = folder_ + "/link.iff",
                      png = folder_ + "/out.png";
    // Unchanged means a refusal with exit status 1; Replaced and Edited both mean success with
    // changed bytes, and the page count separates them.
    enum Outcome { Unchanged, Replaced, Edited };
    const struct {
        const char* name;
        std::vector<std::string> arguments;  // OUT: the output, IMAGE: the image
        mode_t mode;
        bool throughLink;
        Outcome outcome;
        const char* says;
        int pagesAfter;
    } cases[] = {
        {"existing output",
         {"convert", "IMAGE", "OUT"},
         0644,
         false,
         Unchanged,
         "out.iff: exists already; give --force (-f) to replace it",
         2},
        {"existing output of an export",
         {"convert", "OUT", "PNG", "--page", "1"},
         0644,
         false,
         Unchanged,
         "out.png: exists already",
         2},
        {"--force", {"convert", "IMAGE", "OUT", "--force"}, 0644, false, Replaced, "", 1},
        {"-f", {"convert", "IMAGE", "OUT", "-f"}, 0644, false, Replaced, "", 1},
        {"mode 600 kept by --force",
         {"convert", "IMAGE", "OUT", "-f"},
         0600,
         false,
         Replaced,
         "",
         1},
        {"mode 600 kept by --insert",
         {"convert", "IMAGE", "OUT", "--insert", "1"},
         0600,
         false,
         Edited,
         "",
         3},
        {"mode 640 kept by delete", {"delete", "OUT", "1"}, 0640, false, Edited, "", 1},
        {"read-only file with --force",
         {"convert", "IMAGE", "OUT", "-f"},
         0444,
         false,
         Unchanged,
         "out.iff: is read-only",
         2},
        {"read-only file, --append",
         {"convert", "IMAGE", "OUT", "--append"},
         0444,
         false,
         Unchanged,
         "out.iff: is read-only",
         2},
        {"read-only file, delete",
         {"delete", "OUT", "2"},
         0444,
         false,
         Unchanged,
         "out.iff: is read-only",
         2},
        {"symbolic link with --force",
         {"convert", "IMAGE", "OUT", "-f"},
         0644,
         true,
         Replaced,
         "",
         1},
        {"symbolic link, --replace",
         {"convert", "IMAGE", "OUT", "--replace", "2"},
         0644,
         true,
         Edited,
         "",
         2},
        {"symbolic link, delete", {"delete", "OUT", "2"}, 0644, true, Edited, "", 1},
    };
    // Each case starts with image.ppm, out.iff and out.png in the folder, three names, and with
    // the link as a fourth where the case goes through one.
    for (const auto& c : cases) {
        testfiles::removeFile(file);
        testfiles::removeFile(link);
        testfiles::removeFile(png);
        ASSERT_TRUE(testfiles::writeFile(file, other_));
        ASSERT_TRUE(testfiles::writeFile(png, Bytes{'k', 'e', 'e', 'p'}));
        // The mode is set after the contents are written, since a file of mode 0444 could not be
        // opened for writing by an ordinary user. The superuser may write to it regardless, so
        // there the refusal expected has to come from the tool itself.
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        if (c.throughLink) {
            // The target is relative and is looked up from the link's own folder, so it leads to
            // `file`.
            ASSERT_EQ(symlink("out.iff", link.c_str()), 0);
        }
        std::vector<std::string> arguments;
        for (const std::string& word : c.arguments)
            arguments.push_back(word == "OUT"     ? (c.throughLink ? link : file)
                                : word == "IMAGE" ? image_
                                : word == "PNG"   ? png
                                                  : word);
        const ToolRun run = runTool(arguments);

        EXPECT_EQ(run.status, c.outcome == Unchanged ? 1 : 0) << c.name << ": " << run.err;
        // Cases without a message have an empty `says`, which is found in any text, so this checks
        // nothing for them.
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
        // The mode is read from the real file even when the tool was given the link, so an edit
        // through a link must keep the target's mode.
        EXPECT_EQ(modeOf(file), c.mode) << c.name;
        if (c.throughLink) {
            EXPECT_TRUE(isLink(link)) << c.name << ": the link was replaced";
        }
        const Bytes now = testfiles::readFile(file);
        if (c.outcome == Unchanged) {
            EXPECT_TRUE(now == other_) << c.name;
            // PNG is the output in one case only, but its contents are checked in every refused
            // one.
            EXPECT_TRUE(testfiles::readFile(png) == (Bytes{'k', 'e', 'e', 'p'})) << c.name;
        } else {
            EXPECT_FALSE(now == other_) << c.name;
        }
        EXPECT_EQ(pageCount(file), c.pagesAfter) << c.name;
        // Nothing beside the files but what the case made.
        EXPECT_EQ(namesIn(folder_).size(), c.throughLink ? 4u : 3u) << c.name;
    }
}

TEST_F(OverwriteRules, ReplacedAndEditedFilesKeepTheirOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
    const std::string file = folder_ + "/owned.iff";
    // Goes through replacing, inserting and deleting. A new file made by the superuser's process
    // belongs to the superuser, so a tool that puts a new file in place has to pass on the old
    // owner and group.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"convert", image_, file, "-f"},
          std::vector<std::string>{"convert", image_, file, "--insert", "1"},
          std::vector<std::string>{"delete", file, "1"}}) {
        ASSERT_TRUE(testfiles::writeFile(file, other_));
        // Set anew in each round, so that a run that loses the owner does not affect the next.
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 0) << arguments[0] << " " << arguments.back() << ": " << run.err;
        struct stat facts;
        ASSERT_EQ(stat(file.c_str(), &facts), 0);
        EXPECT_EQ(facts.st_uid, 65534u) << arguments.back();
        EXPECT_EQ(facts.st_gid, 65534u) << arguments.back();
    }
}

TEST_F(OverwriteRules, LinksToNothingAndOtherKindsOfFileAreNotWrittenThrough) {
    const std::string dangling = folder_ + "/dangling.iff", folder = folder_ + "/folder.iff";
    ASSERT_EQ(symlink("missing.iff", dangling.c_str()), 0);
    testfiles::makeDir(folder);
    // Even with -f the tool must refuse, with status 1 and the reason, instead of creating the
    // file that the link names.
    const ToolRun toLink = runTool({"convert", image_, dangling, "-f"});
    EXPECT_EQ(toLink.status, 1);
    EXPECT_NE(toLink.err.find("is a symbolic link to a file that does not exist"),
              std::string::npos)
        << toLink.err;
    EXPECT_FALSE(testfiles::fileExists(folder_ + "/missing.iff"));
    const ToolRun toFolder = runTool({"convert", image_, folder, "-f"});
    EXPECT_EQ(toFolder.status, 1);
    EXPECT_NE(toFolder.err.find("is not a regular file"), std::string::npos) << toFolder.err;
}

// Ctrl-C while the output is being written: the tool stops, exits with 130, and neither the
// partial output nor its temporary file stays. The signal goes as soon as the temporary file
// shows; a run that finishes first is tried again on a larger image.
TEST_F(OverwriteRules, CtrlCDuringAConversionLeavesNoPartialFile) {
    const std::string big = folder_ + "/big.iff";
    const struct {
        const char* name;
        std::string output;
        std::vector<std::string> extra;
        bool outputExists;
    } cases[] = {
        {"ILBM to a new PNG", folder_ + "/big.png", {}, false},
        {"ILBM to PNG over an existing file", folder_ + "/big.png", {"-f"}, true},
    };
    for (const auto& c : cases) {
        bool caught = false;
        // Tries heights of 1000, 2000, 4000 and 8000 until a run is caught in the middle; a larger
        // image takes longer to write and leaves more time for the signal.
        for (int height = 1000; height <= 8000 && !caught; height *= 2) {
            testfiles::removeFile(big);
            // A size tried before may have finished and left its output, which would make the case
            // without -f fail as an existing file.
            testfiles::removeFile(c.output);
            const std::string image = folder_ + "/big.ppm";
            ASSERT_TRUE(testfiles::writeFile(image, noisePpm(2000, height, 5)));
            ASSERT_EQ(runTool({"convert", image, big, "-f"}).status, 0);
            testfiles::removeFile(image);
            if (c.outputExists) {
                ASSERT_TRUE(testfiles::writeFile(c.output, Bytes{'o', 'l', 'd'}));
            }
            std::vector<std::string> arguments = {"convert", big, c.output};
            arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
            const pid_t pid = startTool(arguments);
            bool shown = false;
            int status = 0;
            while (!shown) {
                for (const std::string& name : namesIn(folder_))
                    shown = shown || name.find(".part") != std::string::npos;
                if (waitpid(pid, &status, WNOHANG) == pid) break;
                if (!shown) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (shown) {
                kill(pid, SIGINT);
                status = waitFor(pid);
            }
            // Status 130 is 128 + 2, the number of SIGINT. Death by the signal itself does not
            // count as caught and fails the check below, so the tool must be handling the signal
            // by the time its temporary file shows.
            caught = WIFEXITED(status) && WEXITSTATUS(status) == 130;
            if (!caught) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << c.name << ": status " << status;
                continue;
            }
            // image.ppm comes from SetUp and big.iff is the input. The PNG may be there only if it
            // was there before the run, and then it must still hold its three old bytes.
            for (const std::string& name : namesIn(folder_))
                EXPECT_TRUE(name == "image.ppm" || name == "big.iff" ||
                            (c.outputExists && name == "big.png"))
                    << c.name << ": left " << name;
            if (c.outputExists) {
                EXPECT_TRUE(testfiles::readFile(c.output) == (Bytes{'o', 'l', 'd'})) << c.name;
            } else {
                EXPECT_FALSE(testfiles::fileExists(c.output)) << c.name;
            }
        }
        // Never catching a run is only reported, because it depends on the machine's speed and
        // says nothing against the tool.
        if (!caught) std::printf("%s: every run finished before Ctrl-C reached it\n", c.name);
    }
}

}  // namespace
