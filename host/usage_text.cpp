#include "host/usage_text.h"

namespace host {

const char* const TOOL_HELP =
    "usage: ilbm COMMAND [ARGUMENTS] [--module PATH]\n"
    "\n"
    "Reads and writes IFF interleaved bitmaps (ILBM), single pages and multi-page files,\n"
    "through the ILBM filter module.\n"
    "\n"
    "commands:\n"
    "  info FILE...            what each file holds, page by page\n"
    "  convert IN OUT          ILBM to PNG or netpbm, PNG or netpbm to ILBM, ILBM to ILBM\n"
    "                          (- for IN or OUT reads standard input or writes standard\n"
    "                          output)\n"
    "  convert IN... OUT --append\n"
    "                          the pages of many files added to one ILBM file\n"
    "  convert IN... --to KIND --out DIR\n"
    "                          many files at once, in parallel\n"
    "  pages FILE              a line per page of a file\n"
    "  delete FILE PAGE        removes a page from a multi-page file\n"
    "  help [COMMAND]          this text, or a command's\n"
    "  --version               the tool's version\n"
    "\n"
    "Every command takes --help. The module is libilbmflt.so beside the tool, or the library\n"
    "that --module PATH or the environment variable ILBM_MODULE names.\n"
    "\n"
    "exit status: 0 success, 1 a file could not be read, written or converted, 2 wrong usage\n";

const char* const INFO_HELP =
    "usage: ilbm info FILE... [--page N] [--json]\n"
    "\n"
    "Tells what each ILBM file (- for standard input) holds: single page or multi-page, and\n"
    "for every page (or only page N) its size, the bits per pixel and colour kind the module\n"
    "delivers, compression; and from the page's own chunks its bit planes, display modes\n"
    "(HAM6, HAM8, SHAM, EHB, hires, super-hires, interlace), masking (no mask, mask\n"
    "plane, transparent colour N, lasso), the colours of its colour map and its pixel\n"
    "aspect.\n"
    "\n"
    "  --page N   describe page N only (pages count from 1)\n"
    "  --json     one JSON object per file, one per line (the README has the schema); a\n"
    "             file name that is not UTF-8 has U+FFFD for each byte that is not, and\n"
    "             its exact bytes in hexadecimal as \"fileBytes\"\n";

const char* const CONVERT_HELP =
    "usage: ilbm convert IN OUT [--to KIND] [--page N] [--bits N] [--force]\n"
    "       ilbm convert IN... OUT [--page N] [--bits N] (--append | --insert K | --replace K)\n"
    "                               [--in-place]\n"
    "       ilbm convert IN... --to KIND --out DIR [-j N] [--page N] [--bits N]\n"
    "\n"
    "The kind of OUT comes from --to KIND, or else from its name: .png, .pbm, .pgm, .ppm,\n"
    ".pnm, .pam, or .iff, .ilbm, .lbm. The kind of IN comes from its first bytes. IN - reads\n"
    "standard input; OUT - writes standard output (with --to KIND), so the tool can stand in\n"
    "a pipeline:  ilbm convert in.iff - --to ppm | pnmscale 2 | ilbm convert - out.iff\n"
    "\n"
    "ILBM to PNG or netpbm: colour-mapped pages become palette PNGs, 24-bit and\n"
    "hold-and-modify pages RGB images. A transparent colour (masking 2) becomes the PNG's\n"
    "tRNS, a mask plane an RGBA PNG; in PAM both become RGB_ALPHA. .pnm is PBM when every\n"
    "pixel is black or white, PGM when every pixel is grey, else PPM; .pgm makes colours\n"
    "grey and .pbm black or white.\n"
    "  --page N      the page to convert; without it every page of a multi-page file is\n"
    "                written, page K as OUT-K.KIND (pics.iff to out.png: out-1.png,\n"
    "                out-2.png, ...; in a batch DIR/NAME-K.KIND); a single page as OUT\n"
    "\n"
    "PNG or netpbm (PBM, PGM, PPM, plain or raw, and PAM) to ILBM: palette images keep their\n"
    "palette; other images of at most 256 colours become colour-mapped pages of the fewest\n"
    "planes that hold them (a black-and-white image: 1 plane), images of more 24-bit pages.\n"
    "A transparent colour (a palette PNG's one fully transparent entry, a tRNS colour, an\n"
    "alpha channel, PNG or PAM, that is 0 or full everywhere) makes a page with a\n"
    "transparent colour; other alpha is dropped, and the tool says so.\n"
    "Samples of more than 8 bits are reduced to 8.\n"
    "  --bits N      write a page of N bit planes (1 to 8); fails when the image has more\n"
    "                than 2^N colours, and says how many it has; --bits 24 writes a\n"
    "                24-bit page whatever the colours\n"
    "  --append      add the pages of every IN, in order, at the end of OUT\n"
    "  --insert K    add them before page K of OUT (K = page count + 1 appends)\n"
    "  --replace K   put the one page of IN in the place of page K of OUT\n"
    "                OUT is made when it does not exist, as a plain single-page file until\n"
    "                a second page joins it; a single-page OUT becomes a multi-page file\n"
    "                that holds its old page as it was\n"
    "  --in-place    let the module edit OUT itself instead of a copy of it, for a file\n"
    "                too large to copy; Ctrl-C waits until the edit is done, but a kill or\n"
    "                a power cut during it can damage the file\n"
    "  --max-memory SIZE  the most memory an image may take while it is read (default\n"
    "                256M; K, M and G count 1024s): interlaced PNGs are held whole, and\n"
    "                one that needs more is refused\n"
    "\n"
    "ILBM to ILBM: every page of IN, or page N with --page N, is copied (as a PNG would\n"
    "be): ilbm convert multi.iff --page 3 one.iff takes page 3 out into a file of its own.\n"
    "\n"
    "Many files: every IN is converted to KIND (png, pbm, pgm, ppm, pnm, pam or iff) as\n"
    "DIR/NAME.KIND (every page of a multi-page IN as DIR/NAME-K.KIND, unless --page N).\n"
    "  --to KIND     the kind to write\n"
    "  --out DIR     the folder to write into (made when missing)\n"
    "  -j N          convert N files at a time (default: one per processor)\n"
    "\n"
    "  -f, --force   replace OUT when it exists (it keeps its mode; a file the user may\n"
    "                not write is never replaced)\n"
    "\n"
    "An existing OUT is not replaced without --force. A page is added on a copy of OUT\n"
    "that replaces it when complete, so an edit that is killed or fails leaves OUT as it\n"
    "was. While one edit of a file runs, another waits for it. A conversion that fails or\n"
    "is interrupted leaves no output file behind; Ctrl-C exits with 130.\n";

const char* const PAGES_HELP =
    "usage: ilbm pages FILE\n"
    "\n"
    "A line per page of an ILBM file: page number, width x height, bits per pixel and\n"
    "compression.\n";

const char* const DELETE_HELP =
    "usage: ilbm delete FILE PAGE [--in-place]\n"
    "\n"
    "Removes page PAGE (counted from 1) from the multi-page ILBM file FILE. The last\n"
    "remaining page of a file is never deleted. The page is removed on a copy of FILE that\n"
    "replaces it when complete, so a delete that is killed or fails leaves FILE as it was.\n"
    "  --in-place    let the module edit FILE itself, with no copy, for a file too large\n"
    "                to copy; Ctrl-C waits until the edit is done, but a kill or a power\n"
    "                cut during it can damage the file\n";

const char* const HELP_HELP =
    "usage: ilbm help [COMMAND]\n"
    "\n"
    "Shows the tool's help, or the help of COMMAND (the same as ilbm COMMAND --help).\n";

#ifndef ILBM_VERSION
#error "the build names the version in ILBM_VERSION"
#endif
const char* const TOOL_VERSION = ILBM_VERSION;

}  // namespace host
