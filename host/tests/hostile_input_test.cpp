// The tool against crafted input: every case is refused with a sentence and exit status 1, or
// converted to what an independent decoder makes of it, never passed off as a picture with
// bytes the module did not deliver. The tool runs as a child process, so its peak memory is
// measured too.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/iff_builder.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using peers::quote;
using iff::operator+;

struct ToolRun {
    int status = -1;  // exit status, or -1 when the tool did not exit normally
    std::string out, err;
    long peakKilobytes = 0;  // the child's peak resident size
};

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Runs the tool with `arguments`, standard input from `input` and standard output to `output`
// (a scratch file when empty, whose text is returned).
ToolRun runTool(const std::vector<std::string>& arguments, const std::string& input = "/dev/null",
                const std::string& output = "") {
    const std::string outPath = output.empty() ? testfiles::tempPath("stdout") : output;
    const std::string errPath = testfiles::tempPath("stderr");
    std::vector<std::string> words = {ILBM_TOOL};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) alarm(120);  // a tool that hangs is killed, and the case fails
    if (child == 0) {
        const int in = open(input.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ToolRun run;
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakKilobytes = usage.ru_maxrss;
    }
    if (output.empty()) {
        run.out = text(testfiles::readFile(outPath));
        testfiles::removeFile(outPath);
    }
    run.err = text(testfiles::readFile(errPath));
    testfiles::removeFile(errPath);
    return run;
}

std::string writeTemp(const std::string& stem, const Bytes& bytes) {
    const std::string path = testfiles::tempPath(stem);
    testfiles::writeFile(path, bytes);
    return path;
}

// A one-plane page of 16 x 2 pixels with a two-colour map.
Bytes smallPage() {
    iff::BitmapHeader header = iff::header(16, 2, 1, 0);
    const std::vector<uint32_t> colours = {0x000000, 0xFFFFFF};
    return iff::ilbmPage(header, Bytes{0xA5, 0x0F, 0xF0, 0x5A}, &colours);
}

// --- Standard output -------------------------------------------------------------------------

// Whatever a command prints, a standard output that cannot take it fails the run with a word.
TEST(HostileInput, FullStandardOutputFailsTheRun) {
    const std::string file = writeTemp("pages.iff", iff::catFile({smallPage(), smallPage()}));
    const std::vector<std::vector<std::string>> commands = {
        {"info", file}, {"info", "--json", file}, {"pages", file},
        {"help"},       {"--help"},                {"help", "convert"},
        {"info", "--help"},
    };
    for (const auto& arguments : commands) {
        const ToolRun run = runTool(arguments, "/dev/null", "/dev/full");
        EXPECT_EQ(run.status, 1) << arguments[0];
        EXPECT_NE(run.err.find("ilbm: cannot write to standard output: No space left on device"),
                  std::string::npos)
            << arguments[0] << ": " << run.err;
    }
    EXPECT_EQ(runTool({"info", file}).status, 0);
}

// Sizes the tool prints are 64-bit: the largest 24-plane page is 12 GB of pixels. Its body is
// as long as the tightest packing of its rows could be, and left sparse on disk.
TEST(HostileInput, ImageSizeDoesNotWrap) {
    const uint32_t bodyBytes = 64000u * 24u * 126u;  // 126 bytes pack a plane row of zeros
    const Bytes head = iff::id("ILBM") + iff::bmhdChunk(iff::header(64000, 64000, 24, 1)) +
                       iff::id("BODY") + iff::be32(bodyBytes);
    const std::string file = writeTemp(
        "huge.iff", iff::id("FORM") + iff::be32(uint32_t(head.size()) + bodyBytes) + head);
    ASSERT_EQ(truncate(file.c_str(), off_t(8 + head.size() + bodyBytes)), 0);
    const ToolRun run = runTool({"info", "--json", file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"imageSize\":12288000000"), std::string::npos) << run.out;
}

// --- Rows that do not match the description ------------------------------------------------

// A page is converted only when every strip is the one due next of the page fltInfo described;
// otherwise the run fails before the strip is read, and leaves no output.
TEST(HostileInput, StripsThatDoNotMatchTheDescriptionAreNotRead) {
    static const char MISMATCH[] = "the module delivered rows that do not match the page it described";
    const struct {
        const char* variant;
        const char* says;  // empty: converted
    } cases[] = {
        {"", ""},
        {"taller", "(rows 3 to 3 of 4)"},  // the last row of the description is not the last
        {"shorter", "(rows 1 to 1 of 4)"},
        {"reversed", "(rows 3 to 3 of 4)"},
        {"colour-mapped", "(rows 0 to 0 of 4)"},
        {"bits-12", "the page has 12 bits per pixel, which cannot be converted"},
        {"bits-30", "the page has 30 bits per pixel, which cannot be converted"},
        {"bits-0", "the page has 0 bits per pixel, which cannot be converted"},
    };
    const std::string input = writeTemp("any.iff", smallPage());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        setenv("MISMATCHED_MODULE_CASE", c.variant, 1);
        const std::string output = testfiles::tempPath("out.ppm");
        const ToolRun run = runTool({"convert", "--module", MISMATCHED_MODULE, input, output});
        if (*c.says == '\0') {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(testfiles::readFile(output).size(), 12u + 16u * 4u * 3u);
        } else {
            EXPECT_EQ(run.status, 1);
            const std::string says = c.says[0] == '(' ? std::string(MISMATCH) + " " + c.says
                                                      : std::string(c.says);
            EXPECT_NE(run.err.find("ilbm: " + input + ": " + says), std::string::npos) << run.err;
            EXPECT_FALSE(testfiles::fileExists(output));
        }
        testfiles::removeFile(output);
    }
    unsetenv("MISMATCHED_MODULE_CASE");
}

// --- Inputs that can be read only once ---------------------------------------------------------

// Writes `bytes` into the FIFO at `path` from a child process; returns the child.
pid_t feedFifo(const std::string& path, const Bytes& bytes) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(120);
        const int fd = open(path.c_str(), O_WRONLY);
        size_t done = 0;
        while (fd >= 0 && done < bytes.size()) {
            const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
            if (put <= 0) break;
            done += size_t(put);
        }
        _exit(done == bytes.size() ? 0 : 1);
    }
    return child;
}

// A FIFO and standard input are read once, to their end, and give what the same bytes give as
// a regular file: the same description, the same converted file, the same failure.
TEST(HostileInput, FifoAndStandardInputAreReadOnce) {
    const Bytes pages = iff::catFile({smallPage(), smallPage(), smallPage()});
    const std::string ppmText = "P6\n2 2\n255\n";
    Bytes ppm(ppmText.begin(), ppmText.end());
    for (int i = 0; i < 12; ++i) ppm.push_back(uint8_t(i * 20));
    const struct {
        const char* stem;
        Bytes bytes;
        std::vector<std::string> arguments;  // "IN" for the input, "OUT" for an output file
    } cases[] = {
        {"pages.iff", pages, {"info", "IN"}},
        {"pages.iff", pages, {"info", "--json", "IN"}},
        {"pages.iff", pages, {"pages", "IN"}},
        {"pages.iff", pages, {"convert", "IN", "OUT.png", "--page", "2"}},
        {"image.ppm", ppm, {"convert", "IN", "OUT.iff"}},
        {"notes.txt", Bytes{'h', 'i', '\n'}, {"info", "IN"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.stem);
        const std::string regular = writeTemp(c.stem, c.bytes);
        const auto run = [&](const std::string& input, const std::string& stdinPath,
                             const std::string& shown, Bytes* written) {
            const std::string output = testfiles::tempPath("output");
            std::vector<std::string> arguments;
            for (const std::string& word : c.arguments)
                arguments.push_back(word == "IN"                  ? input
                                    : word.compare(0, 3, "OUT") == 0 ? output + word.substr(3)
                                                                     : word);
            ToolRun result = runTool(arguments, stdinPath);
            for (const std::string& word : arguments)
                if (word.compare(0, output.size(), output) == 0) {
                    *written = testfiles::readFile(word);
                    testfiles::removeFile(word);
                }
            // The input's name as the run gave it, so the texts compare.
            for (std::string* text : {&result.out, &result.err})
                for (size_t at = text->find(shown); at != std::string::npos;
                     at = text->find(shown, at + 5))
                    text->replace(at, shown.size(), "INPUT");
            return result;
        };
        Bytes fromFile, fromFifo, fromStdin;
        const ToolRun file = run(regular, "/dev/null", regular, &fromFile);

        const std::string fifo = testfiles::tempPath("fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const pid_t writer = feedFifo(fifo, c.bytes);
        const ToolRun piped = run(fifo, "/dev/null", fifo, &fromFifo);
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        testfiles::removeFile(fifo);

        const ToolRun standard = run("-", regular, "standard input", &fromStdin);
        for (const ToolRun* other : {&piped, &standard}) {
            EXPECT_EQ(other->status, file.status) << other->err;
            EXPECT_EQ(other->out, file.out);
            EXPECT_EQ(other->err, file.err);
        }
        EXPECT_TRUE(fromFifo == fromFile);
        EXPECT_TRUE(fromStdin == fromFile);
    }
}

}  // namespace
