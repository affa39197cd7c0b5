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
    "  convert IN OUT          ILBM to PNG, PPM or PAM, or PNG, PPM or PAM to ILBM\n"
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
    "Tells what each ILBM file holds: single page or multi-page, and for every page (or only\n"
    "page N) its size, bits per pixel, colour kind and compression.\n"
    "\n"
    "  --page N   describe page N only (pages count from 1)\n"
    "  --json     one JSON object per file, one per line\n";

const char* const CONVERT_HELP =
    "usage: ilbm convert IN OUT [--page N]\n"
    "       ilbm convert IN OUT [--bits N] [--append | --insert K | --replace K]\n"
    "       ilbm convert IN... --to KIND --out DIR [-j N] [--page N] [--bits N]\n"
    "\n"
    "The kind of OUT comes from its name: .png, .ppm or .pnm, .pam, or .iff, .ilbm, .lbm.\n"
    "\n"
    "ILBM to PNG, PPM or PAM: colour-mapped pages become palette PNGs, 24-bit and\n"
    "hold-and-modify pages RGB images.\n"
    "  --page N      the page to convert (default 1)\n"
    "\n"
    "PNG, PPM or PAM to ILBM: palette images keep their palette; other images become 24-bit\n"
    "pages. Alpha is dropped, and samples of more than 8 bits are reduced to 8.\n"
    "  --bits N      write a page of N bit planes (1 to 8); fails when the image has more\n"
    "                than 2^N colours, and says how many it has\n"
    "  --append      add the page at the end of the multi-page file OUT\n"
    "  --insert K    add the page before page K of OUT (K = page count + 1 appends)\n"
    "  --replace K   put the page in the place of page K of OUT\n"
    "                (OUT is created when it does not exist)\n"
    "  --max-memory SIZE  the most memory an image may take while it is read (default\n"
    "                256M; K, M and G count 1024s): interlaced PNGs are held whole, and\n"
    "                one that needs more is refused\n"
    "\n"
    "Many files: every IN is converted to KIND (png, ppm, pam or iff) as DIR/NAME.KIND.\n"
    "  --to KIND     the kind to write\n"
    "  --out DIR     the folder to write into (made when missing)\n"
    "  -j N          convert N files at a time (default: one per processor)\n"
    "\n"
    "A conversion that fails leaves no output file behind.\n";

const char* const PAGES_HELP =
    "usage: ilbm pages FILE\n"
    "\n"
    "A line per page of an ILBM file: page number, width x height, bits per pixel and\n"
    "compression.\n";

const char* const DELETE_HELP =
    "usage: ilbm delete FILE PAGE\n"
    "\n"
    "Removes page PAGE (counted from 1) from the multi-page ILBM file FILE, in place. The\n"
    "last remaining page of a file is never deleted.\n";

const char* const HELP_HELP =
    "usage: ilbm help [COMMAND]\n"
    "\n"
    "Shows the tool's help, or the help of COMMAND (the same as ilbm COMMAND --help).\n";

#ifndef ILBM_VERSION
#error "the build names the version in ILBM_VERSION"
#endif
const char* const TOOL_VERSION = ILBM_VERSION;

}  // namespace host
