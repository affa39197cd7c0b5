// Edits of a multi-page file, and a single-page save over it, on a disk that fills up: a small
// tmpfs, mounted in a mount namespace of a child process of its own (skipped, saying so, where
// the system does not allow that). The disk is filled but for a given room before each edit,
// from none to enough; every edit then either succeeds with the right pages or fails and leaves
// the file byte for byte as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/file_checks.h"
#include "fuzz/save_script.h"
#include "tests/support/test_files.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#endif

namespace {

#if defined(__linux__)

using fuzzing::Bytes;
using fuzzing::randomPage;
using fuzzing::SaveScript;

bool writeAll(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t put = ::write(fd, data, length);
        if (put <= 0) return false;
        data += put;
        length -= size_t(put);
    }
    return true;
}

// Fills the file system of `dir` up, then frees about `room` bytes again.
bool fillLeaving(const std::string& dir, int64_t room) {
    const std::string filler = dir + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    static const std::vector<uint8_t> chunk(4096, 0x5A);
    int64_t length = 0;
    while (writeAll(fd, chunk.data(), chunk.size())) length += int64_t(chunk.size());
    length = ::lseek(fd, 0, SEEK_END);
    const bool ok = length >= room && ::ftruncate(fd, off_t(length - room)) == 0;
    ::close(fd);
    return ok;
}

// The pages of the file by pixels, compared with those of `pages` in `order`.
bool holds(const std::string& path, const std::vector<fuzzing::PageProbe>& pages,
           const std::vector<int>& order) {
    fuzzing::Findings quiet;
    const fuzzing::FileView view = fuzzing::viewFile(path, quiet);
    if (!view.readable || view.pages.size() != order.size()) return false;
    for (size_t i = 0; i < order.size(); ++i)
        if (!fuzzing::samePixels(view.pages[i], pages[size_t(order[i])])) return false;
    return true;
}

struct Report {
    std::string text;  // one line per finding
    int failures = 0;  // edits that failed for want of room
    int successes = 0;
};

// Runs in the child, inside its own mount namespace, on the tmpfs at `dir`.
void editOnFullDisk(const std::string& dir, Report& report) {
    const SaveScript old[3] = {randomPage(100, 90, 8, 11), randomPage(60, 50, 24, 12),
                               randomPage(120, 80, 4, 13)};
    SaveScript added = randomPage(90, 100, 8, 14);
    const std::string start = dir + "/start.iff";
    for (SaveScript page : old) {
        page.format = FORMAT_ILBM_CAT;
        if (fuzzing::runSave(start, page).result != SUCCESS)
            report.text += "the starting file cannot be written\n";
    }
    const Bytes original = testfiles::readFile(start);
    fuzzing::Findings quiet;
    std::vector<fuzzing::PageProbe> pages = fuzzing::viewFile(start, quiet).pages;
    SaveScript single = added;
    const std::string alone = dir + "/alone.iff";
    if (fuzzing::runSave(alone, single).result == SUCCESS)
        pages.push_back(fuzzing::viewFile(alone, quiet).pages.at(0));
    testfiles::removeFile(start);
    testfiles::removeFile(alone);
    if (pages.size() != 4) {
        report.text += "the pages do not load\n";
        return;
    }

    constexpr int32_t DELETE = 0;
    struct Edit {
        const char* name;
        int32_t format;  // of the save, or DELETE
        uint32_t pageFlags;
        int32_t pageNumber;  // for a deletion, the page
        std::vector<int> order;
    };
    const Edit edits[] = {
        {"append", FORMAT_ILBM_CAT, 0, 0, {0, 1, 2, 3}},
        {"insert 1", FORMAT_ILBM_CAT, PAGE_INSERT, 1, {3, 0, 1, 2}},
        {"replace 2", FORMAT_ILBM_CAT, PAGE_REPLACE, 2, {0, 3, 2}},
        {"replace 3", FORMAT_ILBM_CAT, PAGE_REPLACE, 3, {0, 1, 3}},
        {"delete 1", DELETE, 0, 1, {1, 2}},
        {"single page over the file", FORMAT_ILBM, 0, 0, {3}},
    };
    const std::string path = dir + "/pages.iff";
    for (const Edit& edit : edits) {
        const int failuresBefore = report.failures, successesBefore = report.successes;
        // From no room at all to more than any of the edits needs, a page of the tmpfs at a time.
        for (int64_t room = 0; room <= 48 * 1024; room += 4096) {
            testfiles::removeFile(path);
            testfiles::removeFile(dir + "/filler");
            testfiles::writeFile(path, original);
            if (testfiles::readFile(path) != original || !fillLeaving(dir, room)) {
                report.text += "the disk cannot be prepared\n";
                return;
            }
            int32_t result;
            if (edit.format == DELETE) {
                FltDeleteRequest request{path.c_str(), edit.pageNumber};
                result = fltDeletePage(&request);
            } else {
                SaveScript page = added;
                page.format = edit.format;
                page.pageFlags = edit.pageFlags;
                page.pageNumber = uint32_t(edit.pageNumber);
                result = fuzzing::runSave(path, page).result;
            }
            const std::string where =
                std::string(edit.name) + " with " + std::to_string(room) + " bytes free";
            if (result == SUCCESS) {
                ++report.successes;
                if (!holds(path, pages, edit.order))
                    report.text += where + ": succeeded with other pages\n";
            } else {
                ++report.failures;
                if (testfiles::readFile(path) != original)
                    report.text +=
                        where + ": failed (" + std::to_string(result) + ") and changed the file\n";
            }
        }
        // Both must happen, or the disk never got in the way.
        if (report.failures == failuresBefore || report.successes == successesBefore)
            report.text += std::string(edit.name) + ": never failed, or never had room enough\n";
    }
}

// Mounts a tmpfs at `dir` in a mount namespace of this process alone: as root directly, else
// as root of a user namespace of its own.
std::string mountPrivateTmpfs(const std::string& dir, int64_t size) {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    } else {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("unshare: ") + std::strerror(errno);
        auto put = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY);
            const bool ok =
                fd >= 0 && writeAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
            if (fd >= 0) ::close(fd);
            return ok;
        };
        put("/proc/self/setgroups", "deny");
        if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            return "cannot map the user namespace";
    }
    // Source and type go unread for a change of propagation; given all the same for checkers.
    if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mount --make-rprivate: ") + std::strerror(errno);
    const std::string options = "size=" + std::to_string(size);
    if (mount("ilbm-full", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("mount tmpfs: ") + std::strerror(errno);
    return "";
}

TEST(FullDisk, EditsLeaveTheFileAsItWasWhenTheDiskFillsUp) {
    const std::string dir = testfiles::tempPath("tmpfs");
    testfiles::makeDir(dir);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        std::string text;
        const std::string refused = mountPrivateTmpfs(dir, 256 * 1024);
        if (!refused.empty()) {
            text = "SKIP " + refused;
        } else {
            Report report;
            editOnFullDisk(dir, report);
            text = std::to_string(report.failures) + " " + std::to_string(report.successes) + "\n" +
                   report.text;
            umount(dir.c_str());
        }
        writeAll(channel[1], reinterpret_cast<const uint8_t*>(text.data()), text.size());
        _exit(0);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    ::close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ::rmdir(dir.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child ended abnormally: " << text;
    if (text.rfind("SKIP ", 0) == 0)
        GTEST_SKIP() << "no private tmpfs can be mounted here (" << text.substr(5) << ")";
    int failures = 0, successes = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%d %d", &failures, &successes), 2) << text;
    const std::string findings = text.substr(text.find('\n') + 1);
    EXPECT_TRUE(findings.empty()) << findings;
    std::printf("%d failed for want of room, %d succeeded\n", failures, successes);
    // Both sides must have happened, or the disk never got in the way.
    EXPECT_GT(failures, 0);
    EXPECT_GT(successes, 0);
}

#else

TEST(FullDisk, EditsLeaveTheFileAsItWasWhenTheDiskFillsUp) {
    GTEST_SKIP() << "a private tmpfs is a Linux facility";
}

#endif

}  // namespace
