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
#include <zlib.h>

#include <cstdint>
#include <cstdio>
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

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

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
        {"info", file}, {"info", "--json", file}, {"pages", file},    {"help"},
        {"--help"},     {"help", "convert"},      {"info", "--help"},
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

// A page is converted only when every strip is the one due next of the page fltInfo described
// and the file is still as it was when described; otherwise the run fails before the strip is
// read, and leaves no output.
TEST(HostileInput, StripsThatDoNotMatchTheDescriptionAreNotRead) {
    static const char MISMATCH[] =
        "the module delivered rows that do not match the page it described";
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
        {"changed-file", "the file changed between the description of the page and its reading"},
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
            const std::string says =
                c.says[0] == '(' ? std::string(MISMATCH) + " " + c.says : std::string(c.says);
            EXPECT_NE(run.err.find("ilbm: " + input + ": " + says), std::string::npos) << run.err;
            EXPECT_FALSE(testfiles::fileExists(output));
        }
        testfiles::removeFile(output);
    }
    unsetenv("MISMATCHED_MODULE_CASE");
}

// --- Multi-page files -------------------------------------------------------------------------

// A CAT of the given items, with `extra` bytes after them inside its outer size.
Bytes catWith(const std::vector<Bytes>& items, const Bytes& extra) {
    Bytes contents = iff::id("ILBM");
    for (const Bytes& item : items) contents = contents + item;
    contents = contents + extra;
    return iff::id("CAT ") + iff::be32(uint32_t(contents.size())) + contents;
}

// info and pages describe every page in one pass over the file, each page from its own bytes;
// what they say is what describing each page of the whole file on its own says, also where a
// page's image data say they run on past its group, where the last page or its pad byte is cut
// short, where bytes follow the outer group, and where a page in the middle is refused.
TEST(HostileInput, PageListingsSayWhatEachPageSaysAlone) {
    const std::vector<uint32_t> grey = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
    const uint32_t ham = 0x800;
    const Bytes oneBit = smallPage();
    const Bytes twoBit = iff::ilbmPage(iff::header(20, 3, 2, 0), Bytes(4 * 2 * 3, 0x3C), &grey);
    const Bytes truecolour = iff::ilbmPage(iff::header(8, 2, 24, 0), Bytes(2 * 24 * 2, 0x81));
    const Bytes hamPage = iff::ilbmPage(iff::header(16, 1, 6, 0), Bytes(2 * 6, 0x42), &grey, &ham);
    // An odd-sized page (a 3-byte chunk after its image data), so a pad byte follows it.
    const Bytes odd =
        iff::group("FORM", "ILBM",
                   iff::bmhdChunk(iff::header(16, 1, 1, 0)) + iff::cmapChunk({0, 0xFFFFFF}) +
                       iff::chunk("BODY", {1, 2}) + iff::rawChunk("ANNO", 3, {'a', 'b', 'c'}));
    const Bytes other = iff::group("FORM", "8SVX", iff::chunk("VHDR", Bytes(20, 0)));
    // Pages whose image data say they are longer than the group: the group holds enough of
    // them, or too few.
    const auto longBody = [](uint16_t height, const Bytes& held) {
        return iff::group("FORM", "ILBM",
                          iff::bmhdChunk(iff::header(16, height, 1, 0)) +
                              iff::cmapChunk({0, 0xFFFFFF}) + iff::rawChunk("BODY", 200, held));
    };
    // A last page whose group says it is longer than the file.
    Bytes cutShort = twoBit;
    cutShort[7] = uint8_t(cutShort[7] + 100);
    const Bytes noLastPad(odd.begin(), odd.end() - 1);
    const Bytes sixteenPlanes = iff::ilbmPage(iff::header(16, 1, 16, 0), Bytes(2 * 16, 0));
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"mixed", catWith({oneBit, other, twoBit, odd, truecolour, hamPage, oneBit}, {})},
        {"eight bytes after the last", catWith({twoBit, oneBit}, Bytes(8, 0xEE))},
        {"bytes after the outer group", catWith({twoBit, oneBit}, {}) + Bytes(40, 0xEE)},
        {"last pad byte missing", catWith({oneBit, noLastPad}, {})},
        {"image data past the group", catWith({oneBit, longBody(1, {0xF0, 0x0F}), truecolour}, {})},
        {"image data short",
         catWith({oneBit, longBody(2, {0xF0, 0x0F}), truecolour, truecolour}, {})},
        {"last cut short", catWith({oneBit, truecolour, cutShort}, {})},
        {"refused in the middle", catWith({oneBit, twoBit, sixteenPlanes, oneBit}, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = writeTemp("pages.iff", c.file);
        // Page by page, each description asked of the whole file.
        std::string expected, failure;
        for (int page = 1;; ++page) {
            const ToolRun alone = runTool({"info", "--json", "--page", std::to_string(page), file});
            if (alone.status != 0) {
                if (alone.err.find("does not exist") == std::string::npos) failure = alone.err;
                break;
            }
            const size_t list = alone.out.find("\"pages\":[");
            ASSERT_NE(list, std::string::npos) << alone.out;
            const std::string entry = alone.out.substr(list + 9, alone.out.size() - list - 9 - 3);
            expected = page == 1 ? alone.out.substr(0, list + 9) + entry : expected + "," + entry;
        }
        const ToolRun listing = runTool({"info", "--json", file});
        const ToolRun pages = runTool({"pages", file});
        if (failure.empty()) {
            EXPECT_EQ(listing.status, 0) << listing.err;
            EXPECT_EQ(listing.out, expected + "]}\n");
            EXPECT_EQ(pages.status, 0) << pages.err;
        } else {
            EXPECT_EQ(listing.status, 1);
            EXPECT_EQ(pages.status, 1);
            for (const ToolRun* run : {&listing, &pages}) EXPECT_EQ(run->err, failure);
        }
    }
}

// --- PNG bombs -------------------------------------------------------------------------------

Bytes pngChunk(const char (&type)[5], const Bytes& data) {
    Bytes out = iff::be32(uint32_t(data.size())) + iff::id(type) + data;
    const uLong crc = crc32(crc32(0, nullptr, 0), out.data() + 4, uInt(out.size() - 4));
    return out + iff::be32(uint32_t(crc));
}

// A PNG of the given header whose image data is `raw` (filter bytes and rows), compressed.
Bytes makePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, bool interlaced,
              const Bytes& raw) {
    Bytes header = iff::be32(width) + iff::be32(height);
    for (uint8_t b : {depth, colourType, uint8_t(0), uint8_t(0), uint8_t(interlaced)})
        header.push_back(b);
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9), Z_OK);
    packed.resize(packedSize);
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return signature + pngChunk("IHDR", header) + pngChunk("IDAT", packed) +
           pngChunk("IEND", Bytes());
}

// The image data of an interlaced 1-bit image of zeros: every row of every pass, each with
// its filter byte.
Bytes interlacedZeros(uint32_t width, uint32_t height) {
    static const uint32_t startX[7] = {0, 4, 0, 2, 0, 1, 0}, stepX[7] = {8, 8, 4, 4, 2, 2, 1};
    static const uint32_t startY[7] = {0, 0, 4, 0, 2, 0, 1}, stepY[7] = {8, 8, 8, 4, 4, 2, 2};
    size_t bytes = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const uint32_t columns =
            width > startX[pass] ? (width - startX[pass] + stepX[pass] - 1) / stepX[pass] : 0;
        const uint32_t rows =
            height > startY[pass] ? (height - startY[pass] + stepY[pass] - 1) / stepY[pass] : 0;
        if (columns != 0) bytes += size_t(rows) * (1 + (columns + 7) / 8);
    }
    return Bytes(bytes, 0);
}

// Interlaced PNGs are held whole, so their header alone says what they would take: past the
// budget they are refused at once, naming the size, and the run stays under the budget.
TEST(HostileInput, PngBombsStayUnderTheMemoryBudget) {
    const uint64_t budget = uint64_t(256) << 20;
    Bytes rgbRows;
    for (int y = 0; y < 600; ++y) {
        const Bytes row = [&] {
            Bytes r(1 + 3 * 600);
            for (size_t i = 1; i < r.size(); ++i) r[i] = uint8_t(i * 7 + size_t(y));
            return r;
        }();
        rgbRows.insert(rgbRows.end(), row.begin(), row.end());
    }
    // 45 bytes whose text chunk claims 1.6 GB of data that never come: held whole, such a
    // chunk would be allocated at its claimed size.
    const Bytes header = iff::be32(7) + iff::be32(5) + Bytes{16, 2, 0, 0, 0};
    const Bytes claimingPng = Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} +
                              pngChunk("IHDR", header) + iff::be32(0x63486348) + iff::id("tEXt") +
                              Bytes{'d', 0x99, 0x60, 0x82};
    const struct {
        const char* stem;
        Bytes png;
        std::vector<std::string> options;
        const char* says;  // empty: converted
    } cases[] = {
        {"header-only-2600M.png",
         makePng(30000, 30000, 8, 2, true, Bytes()),
         {},
         "the interlaced PNG image of 30000 x 30000 pixels is read whole and would take "
         "2700240000 bytes (2575 MiB), more than the memory budget of 268435456 bytes"},
        {"header-only-12G.png",
         makePng(64000, 64000, 8, 2, true, Bytes()),
         {},
         "of 64000 x 64000 pixels is read whole and would take 12288512000 bytes"},
        {"one-bit-16000.png",
         makePng(16000, 16000, 1, 0, true, interlacedZeros(16000, 16000)),
         {},
         "of 16000 x 16000 pixels is read whole and would take 768128000 bytes"},
        {"interlaced-600.png",
         makePng(600, 600, 8, 2, true, Bytes()),
         {"--max-memory", "1M"},
         "would take 1084800 bytes (1 MiB), more than the memory budget of 1048576 bytes"},
        {"text-claims-1600M.png", claimingPng, {}, "not a readable PNG file (libpng: "},
        {"rows-600.png", makePng(600, 600, 8, 2, false, rgbRows), {"--max-memory", "1M"}, ""},
        {"one-bit-600.png", makePng(600, 600, 1, 0, true, interlacedZeros(600, 600)), {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string input = writeTemp(c.stem, c.png);
        const std::string output = testfiles::tempPath("out.iff");
        std::vector<std::string> arguments = {"convert", input, output};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(arguments);
        if (*c.says == '\0') {
            EXPECT_EQ(run.status, 0) << run.err;
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err.rfind("ilbm: " + input + ": ", 0), 0u) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_FALSE(testfiles::fileExists(output));
        }
        EXPECT_LT(uint64_t(run.peakKilobytes) * 1024, budget);
        testfiles::removeFile(output);
    }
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
                arguments.push_back(word == "IN"                     ? input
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

// --- Crafted pages ---------------------------------------------------------------------------

// A page made by netpbm's ppmtoilbm from a small colour image, with its options; empty when
// ppmtoilbm is not there or refuses.
Bytes ppmtoilbmPage(const std::string& options) {
    if (!peers::available("ppmtoilbm")) return Bytes();
    const std::string ppm = testfiles::tempPath("source.ppm");
    const std::string ilbm = testfiles::tempPath("made.iff");
    const std::string head = "P6\n8 3\n255\n";
    Bytes image(head.begin(), head.end());
    for (int i = 0; i < 8 * 3 * 3; ++i) image.push_back(uint8_t(i * 89 + i / 3 * 17));
    testfiles::writeFile(ppm, image);
    const int status = peers::run("ppmtoilbm " + options + " " + quote(ppm), ilbm);
    Bytes page = status == 0 ? testfiles::readFile(ilbm) : Bytes();
    testfiles::removeFile(ppm);
    testfiles::removeFile(ilbm);
    return page;
}

// A 16 x 2 page of `planes` planes, uncompressed, with as many image data bytes as the planes
// take (or 4 for none), and no colour map.
Bytes planesPage(uint8_t planes) {
    const size_t bytes = planes == 0 ? 4 : size_t(2) * planes * 2;
    Bytes body(bytes);
    for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 37 + 5);
    return iff::ilbmPage(iff::header(16, 2, planes, 0), body);
}

// Crafted pages through the tool, under the sanitizers of the build: each is refused with exit
// status 1, a sentence naming what is wrong and no output, or converted to exactly the pixels
// ilbmtoppm makes of it. Never exit 0 with pixels of anyone's invention. Some come through a
// FIFO as well, and give the same.
TEST(HostileInput, CraftedPagesAreRefusedOrDecodedAsIlbmtoppmDoes) {
    const std::vector<uint32_t> two = {0x000000, 0xFFFFFF};
    const uint32_t hamMode = 0x800;
    // 47 bytes of colour map: 15 colours and 2 bytes over, then the pad byte; the pixels use
    // the 15 colours.
    Bytes cmap47 = iff::id("CMAP") + iff::be32(47);
    for (int i = 0; i < 47; ++i) cmap47.push_back(uint8_t(i * 53 + 7));
    cmap47.push_back(0xEE);
    Bytes indices(2 * 4 * 2);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = i % 8 < 2 ? 0x00 : uint8_t(0x35 + i);
    const Bytes shortMap =
        iff::group("FORM", "ILBM",
                   iff::bmhdChunk(iff::header(16, 2, 4, 0)) + cmap47 + iff::chunk("BODY", indices));
    // 0 planes of 64000 x 64000 and no image data: 48 bytes.
    const Bytes huge =
        iff::group("FORM", "ILBM",
                   iff::bmhdChunk(iff::header(64000, 64000, 0, 0)) + iff::rawChunk("BODY", 0, {}));
    ASSERT_EQ(huge.size(), 48u);
    iff::BitmapHeader unknownPacking = iff::header(16, 2, 1, 0);
    unknownPacking.compression = 255;
    static const char PLANES[] =
        " bit planes are not read (1 to 16 planes are, 32, and every multiple of 3 up to 48)";
    const struct {
        const char* name;
        Bytes file;
        std::string says;  // empty: converted as ilbmtoppm converts it
        bool fifo;         // also given through a FIFO
    } cases[] = {
        {"0 planes", planesPage(0), std::string("pages of 0") + PLANES, true},
        {"0 planes of 64000 x 64000 in 48 bytes", huge, std::string("pages of 0") + PLANES, false},
        {"17 planes", planesPage(17), std::string("pages of 17") + PLANES, false},
        {"23 planes", planesPage(23), std::string("pages of 23") + PLANES, false},
        {"25 planes", planesPage(25), std::string("pages of 25") + PLANES, false},
        {"51 planes", planesPage(51), std::string("pages of 51") + PLANES, false},
        {"255 planes", planesPage(255), std::string("pages of 255") + PLANES, false},
        // Multiples of 3 without a colour map are deep pictures, as many bits a component.
        {"9 planes, no colour map", planesPage(9), "", false},
        {"12 planes, no colour map", planesPage(12), "", true},
        {"30 planes, no colour map", planesPage(30), "", false},
        // Other counts above 8, up to 16, without a colour map are grey of as many bits.
        {"10 planes, no colour map", planesPage(10), "", false},
        {"16 planes, no colour map", planesPage(16), "", true},
        {"ppmtoilbm -dcforce 4:4:4", ppmtoilbmPage("-dcforce -dcbits 4 4 4"), "", false},
        {"ppmtoilbm -dcforce 5:5:5", ppmtoilbmPage("-dcforce -dcbits 5 5 5"), "", false},
        {"hold-and-modify of 5 planes", ppmtoilbmPage("-hamforce -hambits 3"), "", true},
        {"hold-and-modify of 7 planes", ppmtoilbmPage("-hamforce -hambits 5"), "", false},
        {"hold-and-modify of 1 plane",
         iff::ilbmPage(iff::header(16, 2, 1, 0), {0xA5, 0x0F, 0xF0, 0x5A}, &two, &hamMode), "",
         false},
        {"47-byte colour map", shortMap, "", false},
        {"compression 255", iff::ilbmPage(unknownPacking, Bytes(4, 0x5A), &two),
         "the image data use compression method 255, which is not known (0: none, 1: ByteRun1, 2: "
         "vertical runs)",
         false},
    };
    const bool peer = peers::available("ilbmtoppm");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file.empty()) {
            std::printf("[  SKIPPED ] %s: ppmtoilbm is not installed (Debian package netpbm)\n",
                        c.name);
            continue;
        }
        const std::string input = writeTemp("crafted.iff", c.file);
        const std::string output = testfiles::tempPath("crafted.ppm");
        const ToolRun run = runTool({"convert", input, output});
        const Bytes converted = testfiles::readFile(output);
        testfiles::removeFile(output);
        if (!c.says.empty()) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "ilbm: " + input + ": " + c.says + "\n");
            EXPECT_TRUE(converted.empty());
        } else {
            ASSERT_EQ(run.status, 0) << run.err;
            peers::Pnm ours, theirs;
            ASSERT_TRUE(peers::parsePnm(converted, &ours));
            if (peer) {
                ASSERT_TRUE(peers::ilbmToRgb(input, &theirs));
                EXPECT_EQ(ours.width, theirs.width);
                EXPECT_EQ(ours.height, theirs.height);
                EXPECT_TRUE(ours.samples == theirs.samples);
            }
        }
        if (!c.fifo) continue;
        const std::string fifo = testfiles::tempPath("crafted-fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const pid_t writer = feedFifo(fifo, c.file);
        const ToolRun piped = runTool({"convert", fifo, output});
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        testfiles::removeFile(fifo);
        EXPECT_EQ(piped.status, run.status);
        std::string said = piped.err;
        if (said.compare(0, 6 + fifo.size(), "ilbm: " + fifo) == 0)
            said.replace(6, fifo.size(), input);
        EXPECT_EQ(said, run.err);
        EXPECT_TRUE(testfiles::readFile(output) == converted);
        testfiles::removeFile(output);
    }
    if (!peer) std::printf("[  SKIPPED ] pixels not compared: ilbmtoppm is not installed\n");
}

}  // namespace

namespace {

// A 4-plane 16 x 2 page of sixteen colours, every pixel a different register, with the chunks
// of `extras` between its colour map and its image data, and `after` after it.
Bytes pageWith(const Bytes& extras, const Bytes& after = {}) {
    const iff::BitmapHeader header = iff::header(16, 2, 4, 0);
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 16; ++i) colours.push_back(i * 0x101010u);
    Bytes body;
    for (int row = 0; row < 2; ++row)
        for (int plane = 0; plane < 4; ++plane) {
            uint16_t bits = 0;
            for (int x = 0; x < 16; ++x)
                if ((x >> plane) & 1) bits = uint16_t(bits | (0x8000u >> x));
            body.push_back(uint8_t(bits >> 8));
            body.push_back(uint8_t(bits));
        }
    return iff::group("FORM", "ILBM",
                      iff::bmhdChunk(header) + iff::cmapChunk(colours) + extras +
                          iff::chunk("BODY", body) + after);
}

Bytes crng(int rate, int flags, int low, int high) {
    return iff::chunk("CRNG", iff::be16(0) + iff::be16(uint32_t(rate)) +
                                  iff::be16(uint32_t(flags)) + Bytes{uint8_t(low), uint8_t(high)});
}

}  // namespace

// Hostile cycling and text chunks: each gives a clear result (what info says of the range or
// the text, the frames of the GIF, a word on the error stream), in bounded time and memory.
TEST(HostileInput, CyclingAndTextChunksGiveAClearResult) {
    Bytes manyRanges;
    for (int i = 0; i < 64; ++i) manyRanges = manyRanges + crng(100 + 97 * i, 1, i % 15, 15);
    const Bytes megabyte(size_t(1) << 20, 'x');
    const Bytes threeMegabytes(size_t(3) << 20, 'y');
    const struct {
        const char* name;
        Bytes file;
        const char* info;  // in `info --json`
        int gifFrames;     // of the GIF (-1: not checked)
        const char* err;   // on the error stream of the conversion to GIF, "" for nothing
    } cases[] = {
        {"rate 0", pageWith(crng(0, 1, 0, 15)), "\"inactiveBecause\":\"rate 0\"", 1, ""},
        {"rate 65535", pageWith(crng(65535, 1, 0, 15)), "\"inactiveBecause\":\"a negative rate\"",
         1, ""},
        {"rate 16384: 60 steps/s", pageWith(crng(16384, 1, 2, 5)),
         "\"stepsPerSecond\":60.0,\"direction\":\"forward\",\"active\":true,\"intervalTicks\":1", 4,
         ""},
        {"past the palette", pageWith(crng(16384, 1, 14, 200)), "\"lastRegister\":200", 2, ""},
        {"wholly past the palette", pageWith(crng(16384, 1, 16, 200)),
         "fewer than two of its registers in the palette", 1, ""},
        {"reversed", pageWith(crng(16384, 1, 9, 3)), "its first register after its last", 1, ""},
        {"reverse flag", pageWith(crng(16384, 3, 0, 2)), "\"direction\":\"reverse\"", 3, ""},
        {"64 ranges", pageWith(manyRanges), "\"rangeCount\":64", 1000, "does not come round"},
        {"CCRT of no time", pageWith(iff::chunk("CCRT", Bytes(14, 0))),
         "\"inactiveBecause\":\"no direction\"", 1, ""},
        {"CCRT of 2^31 seconds",
         pageWith(iff::chunk("CCRT", iff::be16(1) + Bytes{0, 15} + iff::be32(0x7FFFFFFF) +
                                         iff::be32(0) + iff::be16(0))),
         "slower than one step in 655 s", 1, ""},
        {"DRNG cut short",
         pageWith(iff::chunk("DRNG", Bytes{0, 15, 0x40, 0, 0, 1, 1, 2, 0, 0xFF, 0, 0, 1, 4, 2})),
         "\"chunk\":\"DRNG\"", 2, ""},
        {"CRNG of 2 bytes", pageWith(iff::chunk("CRNG", Bytes{0, 1})), "\"rangeCount\":1", 1, ""},
        {"1 MB of text", pageWith(iff::chunk("ANNO", megabyte)),
         "\"size\":1048576,\"truncated\":false", 1, ""},
        {"3 MB of text", pageWith(iff::chunk("ANNO", threeMegabytes)),
         "\"size\":3145728,\"truncated\":true", 1, "is cut to the 1048576 kept"},
        {"text with no terminator after the image",
         pageWith({}, iff::chunk("NAME", Bytes{'a', 'b'})),
         "\"text\":\"ab\",\"encoding\":\"latin-1\"", 1, ""},
        {"text past the end of the file", pageWith(iff::rawChunk("AUTH", 0x7FFFFFF0u, Bytes{'z'})),
         "", -1, ""},
        {"invalid UTF-8", pageWith(iff::chunk("ANNO", Bytes{0xC3, 0x28, 0x80, 'a'})),
         "\"text\":\"\xC3\x83(?a\",\"encoding\":\"latin-1\"", 1, "neither Latin-1 nor UTF-8"},
        {"UTF-8", pageWith(iff::chunk("ANNO", Bytes{0xE2, 0x82, 0xAC})),
         "\"text\":\"\xE2\x82\xAC\",\"encoding\":\"utf-8\"", 1, ""},
    };
    // Memory is held to what the plain page takes, and a few megabytes of text beside it.
    const std::string plain = writeTemp("plain.iff", pageWith({}));
    const long infoBase = runTool({"info", "--json", plain}).peakKilobytes;
    const long convertBase =
        runTool({"convert", plain, testfiles::tempPath("plain.gif")}).peakKilobytes;
    for (const auto& c : cases) {
        const std::string file = writeTemp("hostile.iff", c.file);
        const ToolRun info = runTool({"info", "--json", file});
        if (std::string(c.name) == "text past the end of the file") {
            // The page's own chunks run past the file: the module refuses it.
            EXPECT_EQ(info.status, 1) << c.name;
            EXPECT_FALSE(info.err.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(info.status, 0) << c.name << ": " << info.err;
        EXPECT_NE(info.out.find(c.info), std::string::npos)
            << c.name << ": " << info.out.substr(0, 2000);
        EXPECT_LT(info.peakKilobytes, infoBase + 32 * 1024) << c.name;
        const std::string gif = testfiles::tempPath("hostile.gif");
        const ToolRun convert = runTool({"convert", file, gif});
        EXPECT_EQ(convert.status, 0) << c.name << ": " << convert.err;
        EXPECT_LT(convert.peakKilobytes, convertBase + 32 * 1024) << c.name;
        if (c.err[0] != '\0')
            EXPECT_NE(convert.err.find(c.err), std::string::npos) << c.name << ": " << convert.err;
        else EXPECT_EQ(convert.err, "") << c.name;
        if (c.gifFrames >= 0) {
            // Image descriptors of the GIF: a ',' after each extension or image.
            const Bytes bytes = testfiles::readFile(gif);
            int frames = 0;
            size_t at = 13 + 3 * (size_t(1) << ((bytes.size() > 10 ? (bytes[10] & 7) : 0) + 1));
            while (at < bytes.size() && bytes[at] != ';') {
                if (bytes[at] == '!') {
                    at += 2;
                    while (at < bytes.size() && bytes[at] != 0) at += 1 + bytes[at];
                    ++at;
                } else if (bytes[at] == ',') {
                    ++frames;
                    const uint8_t flags = bytes[at + 9];
                    at += 10;
                    if (flags & 0x80) at += 3 * (size_t(1) << ((flags & 7) + 1));
                    ++at;  // the code size
                    while (at < bytes.size() && bytes[at] != 0) at += 1 + bytes[at];
                    ++at;
                } else {
                    break;
                }
            }
            EXPECT_EQ(frames, c.gifFrames) << c.name;
        }
        const std::string png = testfiles::tempPath("hostile.png");
        EXPECT_EQ(runTool({"convert", file, png}).status, 0) << c.name;
    }
}

namespace {

Bytes pngText(const char (&type)[5], const std::string& key, const Bytes& rest) {
    return pngChunk(type, Bytes(key.begin(), key.end()) + Bytes{0} + rest);
}

Bytes deflate(const Bytes& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    packed.resize(size);
    return packed;
}

// A 16 x 2 grey PNG with `chunks` before its image data.
Bytes pngWith(const Bytes& chunks) {
    const Bytes plain = makePng(16, 2, 8, 0, false, Bytes(2 * 17, 0));
    const size_t afterHeader = 8 + 12 + 13;
    return Bytes(plain.begin(), plain.begin() + long(afterHeader)) + chunks +
           Bytes(plain.begin() + long(afterHeader), plain.end());
}

Bytes repeated(const Bytes& chunk, size_t times) {
    Bytes out;
    out.reserve(chunk.size() * times);
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

}  // namespace

// Hostile PNG text on the way into ILBM: each gives a page with a stated text (in `info
// --json`), a word on the error stream for what is not kept, in bounded memory: text is held to
// 1 MiB a chunk and 4 MiB and 4096 texts a page, compressed text inflated no further.
TEST(HostileInput, PngTextGivesAClearResultInBoundedMemory) {
    const Bytes megabyte(1000000, 'x'), threeMebibytes(size_t(3) << 20, 'y');
    const Bytes mebibyte(size_t(1) << 20, 'w');
    Bytes manyKeys;
    for (int i = 0; i < 10000; ++i)
        manyKeys = manyKeys + pngText("tEXt", "key " + std::to_string(i), Bytes{'v'});
    const struct {
        const char* name;
        Bytes chunks;
        const char* info;  // in `info --json` of the page, "" for no text at all
        const char* err;   // on the error stream, "" for nothing
    } cases[] = {
        {"1 MB of tEXt", pngText("tEXt", "Comment", megabyte), "\"size\":1000000", ""},
        {"3 MiB of tEXt", pngText("tEXt", "Comment", threeMebibytes), "\"size\":1048576",
         "the Comment text is cut to the 1048576 bytes kept"},
        {"32 MiB inflated from a small zTXt",
         pngText("zTXt", "Title", Bytes{0} + deflate(Bytes(size_t(32) << 20, 'z'))),
         "\"chunk\":\"NAME\",\"key\":\"Title\",\"text\":\"zzz", "is cut to the 1048576 bytes"},
        {"5 MiB in five texts", repeated(pngText("tEXt", "Author", mebibyte), 5),
         "\"size\":1048576", "1 text chunk is dropped beyond the 4096 texts and 4194304 bytes"},
        {"10000 chunks", repeated(pngText("tEXt", "Comment", Bytes{'c'}), 10000), "\"text\":\"c\"",
         "5904 text chunks are dropped beyond the 4096 texts"},
        {"10000 chunks of a key of none", repeated(pngText("tEXt", "Software", Bytes{'s'}), 10000),
         "", "the text of the key Software is not kept"},
        {"10000 keys of none", manyKeys, "",
         "the text of the keys key 0, key 1, key 2, key 3, key 4, key 5, key 6, key 7 and 9992 "
         "more is not kept"},
        {"invalid UTF-8 in iTXt", pngText("iTXt", "Comment", Bytes{0, 0, 0, 0, 0xC3, 0x28, 0xA9}),
         "\"text\":\"?(?\"", "is not well-formed UTF-8 throughout"},
        {"a NUL inside", pngText("tEXt", "Copyright", Bytes{'a', 0, 'b'}), "\"text\":\"a\"",
         "the Copyright text holds a NUL"},
        {"a keyword without its end", pngChunk("tEXt", Bytes(200, 'k')), "", ""},
        {"zTXt that is not deflate", pngText("zTXt", "Comment", Bytes{0, 1, 2, 3, 4}), "",
         "the Comment text chunk is damaged and is dropped"},
        {"zTXt of another method", pngText("zTXt", "Comment", Bytes{7} + deflate(Bytes{'a'})), "",
         "the Comment text chunk is damaged"},
    };
    const std::string plain = writeTemp("plain.png", pngWith({}));
    const long base = runTool({"convert", plain, testfiles::tempPath("plain.iff")}).peakKilobytes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = writeTemp("text.png", pngWith(c.chunks));
        const std::string output = testfiles::tempPath("text.iff");
        testfiles::removeFile(output);
        const ToolRun run = runTool({"convert", input, output});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_LT(run.peakKilobytes, base + 32 * 1024);
        if (*c.err != '\0') EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        else EXPECT_EQ(run.err, "");
        const ToolRun info = runTool({"info", "--json", output});
        EXPECT_EQ(info.status, 0) << info.err;
        if (*c.info != '\0') {
            EXPECT_NE(info.out.find(c.info), std::string::npos) << info.out.substr(0, 600);
        } else {
            EXPECT_NE(info.out.find("\"text\":[]"), std::string::npos) << info.out.substr(0, 600);
        }
    }
}
