/* libilbm: IFF interleaved bitmaps (ILBM) for applications.
 *
 * Opens a file or a memory buffer, tells its pages (what `ilbm info --json` tells), reads a
 * page into RGB, RGBA or palette indices, whole or strip by strip, with its palette and its
 * metadata (aspect, text, colour cycling), writes pages to a file or a buffer (in the tool's
 * modes: palette and 24-bit pages, and the colour engine's EHB, HAM6, HAM8, SHAM and N-colour
 * pages from any pixels, byte for byte as `ilbm convert --mode` writes them), and appends,
 * inserts, replaces and deletes pages of a file with the same safety as the `ilbm` tool (an
 * edit on a synchronised copy under a lock, renamed over the file when complete).
 *
 * Every function returns an ilbm_status; ILBM_OK is 0. A reader keeps the sentence of its last
 * failure (ilbm_last_error); the functions that take no reader fill an ilbm_error the caller
 * gives (or NULL). Nothing is thrown across this interface. Separate readers may be used from
 * separate threads at once; one reader is used by one thread at a time.
 *
 * Page numbers count from 1. Pixels are 8 bits a sample: RGB is 3 bytes a pixel (red, green,
 * blue), RGBA 4 (alpha 0 or 255), indices 1 byte a pixel into the page's palette.
 */
#ifndef ILBM_H
#define ILBM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ILBM_VERSION_MAJOR 0
#define ILBM_VERSION_MINOR 1
#define ILBM_VERSION_PATCH 0
/* 10000 * major + 100 * minor + patch, for comparisons in the preprocessor. */
#define ILBM_VERSION_NUMBER \
    (10000 * ILBM_VERSION_MAJOR + 100 * ILBM_VERSION_MINOR + ILBM_VERSION_PATCH)

#if defined(__GNUC__)
#define ILBM_API __attribute__((visibility("default")))
#else
#define ILBM_API
#endif

/* The library's own version, "MAJOR.MINOR.PATCH", and its number as ILBM_VERSION_NUMBER
 * gives it: a program compiled against one header may run with a later library of the same
 * major version. */
ILBM_API const char* ilbm_version(void);
ILBM_API int ilbm_version_number(void);

typedef enum ilbm_status {
    ILBM_OK = 0,
    ILBM_ERROR_ARGUMENT = 1,      /* a null pointer, a bad size or an unknown value */
    ILBM_ERROR_IO = 2,            /* a file that cannot be opened, read or written */
    ILBM_ERROR_FORMAT = 3,        /* not an ILBM file, or a damaged one */
    ILBM_ERROR_UNSUPPORTED = 4,   /* an ILBM page the reader cannot convert */
    ILBM_ERROR_PAGE = 5,          /* a page number beyond the file's pages */
    ILBM_ERROR_MEMORY = 6,        /* memory ran out */
    ILBM_ERROR_NOT_AVAILABLE = 7, /* a write mode or option this build does not offer */
    ILBM_ERROR_EXISTS = 8,        /* a new file would replace one, and force was not given */
    ILBM_ERROR_STOPPED = 9,       /* a strip or progress callback returned nonzero */
    ILBM_ERROR_MODULE = 10,       /* the filter module cannot be loaded */
    ILBM_ERROR_INTERNAL = 11
} ilbm_status;

/* The sentence of a failure, naming the file (or "memory buffer"). */
#define ILBM_ERROR_MESSAGE_LENGTH 512
typedef struct ilbm_error {
    ilbm_status status;
    char message[ILBM_ERROR_MESSAGE_LENGTH];
} ilbm_error;

/* A short name of a status: "ok", "argument", "io", ... */
ILBM_API const char* ilbm_status_name(ilbm_status status);

/* ---- Reading --------------------------------------------------------------------------- */

typedef struct ilbm_reader ilbm_reader;

/* Opens the ILBM file `path`. On success *reader is the caller's, for ilbm_close. */
ILBM_API ilbm_status ilbm_open_file(const char* path, ilbm_reader** reader, ilbm_error* error);
/* Opens `size` bytes of an ILBM file in memory; the bytes are copied and may be freed after. */
ILBM_API ilbm_status ilbm_open_memory(const void* data, size_t size, ilbm_reader** reader,
                                      ilbm_error* error);
ILBM_API void ilbm_close(ilbm_reader* reader);
/* The sentence of the reader's last failure; "" after a success. */
ILBM_API const char* ilbm_last_error(const ilbm_reader* reader);

ILBM_API ilbm_status ilbm_page_count(ilbm_reader* reader, uint32_t* count);
/* Whether the file is a multi-page ("CAT ") file. */
ILBM_API ilbm_status ilbm_is_multi_page(ilbm_reader* reader, int* multi_page);

typedef enum ilbm_colour_kind {
    ILBM_COLOUR_MAPPED = 0,         /* palette indices with the page's colour map */
    ILBM_COLOUR_TRUE = 1,           /* 24-bit colour (hold-and-modify pages among them) */
    ILBM_COLOUR_DEFAULT_PALETTE = 2 /* palette indices, no colour map: a default palette */
} ilbm_colour_kind;

typedef enum ilbm_masking {
    ILBM_MASK_NONE = 0,
    ILBM_MASK_PLANE = 1,              /* a mask plane: delivered as alpha */
    ILBM_MASK_TRANSPARENT_COLOUR = 2, /* transparent_colour is transparent */
    ILBM_MASK_LASSO = 3,
    ILBM_MASK_OTHER = 4 /* masking_byte holds the value */
} ilbm_masking;

/* What `ilbm info --json` tells of a page. Fields that come from the page's own chunks are
 * valid when has_chunks is set. */
typedef struct ilbm_page_info {
    uint32_t page;
    int32_t width, height;
    int32_t bits_per_pixel;  /* as delivered: 1 to 8 (indices) or 24 (RGB) */
    ilbm_colour_kind colour; /* see colour_name for the tool's words */
    const char* colour_name; /* "colour-mapped", "true colour", "default palette" */
    char compression[24];    /* "ByteRun1", "none", ... */
    uint64_t image_size;     /* bytes of the page's packed rows as the module delivers them */
    int delivered_as_rgb;    /* 1: RGB; 0: indices */
    int has_chunks;
    int32_t planes;           /* bit planes, or bits of a deep pixel */
    char pixel_elements[128]; /* deep pages: "red, green, blue"; else "" */
    ilbm_masking masking;
    int32_t masking_byte;
    int32_t transparent_colour; /* -1 unless masking is ILBM_MASK_TRANSPARENT_COLOUR */
    int has_display_modes;
    uint32_t display_modes;     /* the display-mode (CAMG) value */
    char modes[64];             /* "HAM6 hires", as the tool names them; "" without */
    int32_t x_aspect, y_aspect; /* the pixel aspect, x:y (0:0 when unset) */
    int32_t map_colours;        /* entries of the colour map; -1 without one */
    /* Whether the page's pixels carry alpha (a mask plane, or a transparent colour). */
    int has_alpha;
} ilbm_page_info;

ILBM_API ilbm_status ilbm_describe_page(ilbm_reader* reader, uint32_t page, ilbm_page_info* info);

typedef struct ilbm_colour {
    uint8_t red, green, blue;
} ilbm_colour;

typedef struct ilbm_palette {
    uint32_t count;      /* 0 for 24-bit pages */
    int32_t transparent; /* the transparent entry, -1 without */
    ilbm_colour colours[256];
} ilbm_palette;

typedef enum ilbm_pixel_format {
    ILBM_PIXELS_INDICES = 0, /* 1 byte a pixel; only for pages delivered as indices */
    ILBM_PIXELS_RGB = 1,
    ILBM_PIXELS_RGBA = 2
} ilbm_pixel_format;

/* Bytes of one pixel of `format` (1, 3 or 4). */
ILBM_API size_t ilbm_pixel_bytes(ilbm_pixel_format format);

/* The palette the page is read with (as the module delivers it: extra half-brite pages with
 * their 64 colours, pages without a colour map with the default palette). */
ILBM_API ilbm_status ilbm_read_palette(ilbm_reader* reader, uint32_t page, ilbm_palette* palette);

/* Reads the whole page into `pixels`, rows `stride` bytes apart (at least width times the
 * pixel's bytes), `size` bytes in all (at least stride * (height - 1) + a row). `palette`, when
 * not NULL, receives the palette. */
ILBM_API ilbm_status ilbm_read_page(ilbm_reader* reader, uint32_t page, ilbm_pixel_format format,
                                    void* pixels, size_t stride, size_t size,
                                    ilbm_palette* palette);

/* One strip of rows: `row_count` rows from `first_row` on, `stride` bytes apart. The bytes are
 * the library's until the call returns. A nonzero return stops the reading
 * (ILBM_ERROR_STOPPED). */
typedef int (*ilbm_strip_callback)(void* user, uint32_t first_row, uint32_t row_count,
                                   const uint8_t* pixels, size_t stride);

/* Reads the page strip by strip, `rows_per_strip` rows a strip (0: 16), the last strip
 * shorter; only one strip is held at a time. `palette`, when not NULL, is filled before the
 * first strip. */
ILBM_API ilbm_status ilbm_read_strips(ilbm_reader* reader, uint32_t page, ilbm_pixel_format format,
                                      uint32_t rows_per_strip, ilbm_strip_callback callback,
                                      void* user, ilbm_palette* palette);

/* ---- Metadata -------------------------------------------------------------------------- */

/* A text chunk of the page: NAME, AUTH, ANNO, "(c) " or TEXT. */
typedef struct ilbm_text {
    char id[5];       /* the chunk's four characters */
    const char* text; /* its bytes, with a terminating 0 added (not in length) */
    size_t length;
} ilbm_text;

enum { ILBM_CYCLE_ACTIVE = 1, ILBM_CYCLE_REVERSE = 2 };

/* A colour-cycling range: CRNG, CCRT or DRNG. */
typedef struct ilbm_cycle {
    char id[5];
    uint8_t low, high;       /* the palette entries it cycles, low to high */
    uint32_t flags;          /* ILBM_CYCLE_ACTIVE, ILBM_CYCLE_REVERSE */
    double steps_per_second; /* 0 when it does not move */
} ilbm_cycle;

typedef struct ilbm_metadata {
    int32_t x_aspect, y_aspect;      /* 0:0 when unset */
    int32_t page_width, page_height; /* the screen the page was made for */
    int32_t x_origin, y_origin;      /* the page's place on it */
    size_t text_count;
    const ilbm_text* texts;
    size_t cycle_count;
    const ilbm_cycle* cycles;
} ilbm_metadata;

/* Reads the metadata of a page; *metadata is the caller's, for ilbm_free_metadata. */
ILBM_API ilbm_status ilbm_read_metadata(ilbm_reader* reader, uint32_t page,
                                        ilbm_metadata** metadata);
ILBM_API void ilbm_free_metadata(ilbm_metadata* metadata);

/* ---- Writing --------------------------------------------------------------------------- */

/* Pixels to write: `format` with `stride` bytes between rows; indices with their palette
 * (palette->transparent marks a transparent entry). RGBA keeps one transparent colour at most:
 * pixels of alpha 0 become a colour of their own, marked transparent; partial alpha is
 * dropped. */
typedef struct ilbm_image {
    int32_t width, height;
    ilbm_pixel_format format;
    const void* pixels;
    size_t stride;
    const ilbm_palette* palette; /* for ILBM_PIXELS_INDICES */
} ilbm_image;

typedef enum ilbm_write_mode {
    ILBM_MODE_AUTO = 0,    /* as the tool writes without options: a palette page of the fewest
                              planes that hold the image's colours, else 24 bits */
    ILBM_MODE_INDEXED = 1, /* a palette page; `bits` planes (0: as few as the colours need); with
                              `colours`, the colour engine's page of that many colours */
    ILBM_MODE_RGB24 = 2,   /* 24 planes */
    /* The colour engine's pages, as `ilbm convert --mode` makes them from any picture: */
    ILBM_MODE_EHB = 3,  /* extra half-brite: 32 colours and their halves, 6 planes */
    ILBM_MODE_HAM6 = 4, /* hold-and-modify: 16 base colours of 12 bits, 6 planes */
    ILBM_MODE_HAM8 = 5, /* hold-and-modify: 64 base colours, 8 planes */
    ILBM_MODE_SHAM = 6  /* HAM6 with 16 base colours for every line (a SHAM chunk) */
} ilbm_write_mode;

/* The name of a mode ("auto", "indexed", "rgb24", "ehb", "ham6", "ham8", "sham"), and the mode
 * of a name (-1 for an unknown one). */
ILBM_API const char* ilbm_mode_name(ilbm_write_mode mode);
ILBM_API int ilbm_mode_from_name(const char* name);
/* Whether this build writes `mode`: every mode above. */
ILBM_API int ilbm_mode_available(ilbm_write_mode mode);

/* How hard the colour engine searches (the tool's --effort). */
typedef enum ilbm_effort {
    ILBM_EFFORT_DEFAULT = 0, /* "default": a few seconds at most for a 320 x 256 picture */
    ILBM_EFFORT_FAST = 1,    /* "fast" */
    ILBM_EFFORT_BEST = 2     /* "best": may take many times longer */
} ilbm_effort;

/* Told now and then, while the colour engine searches for page `page` (1 for the first of the
 * pages written), of the share of its work done: `fraction` from 0 to 1, never going back. A
 * nonzero return stops the search; the call then fails with ILBM_ERROR_STOPPED and writes
 * nothing. */
typedef int (*ilbm_progress_callback)(void* user, uint32_t page, double fraction);

/* How pages are written. Start from ilbm_write_options_init: later versions add fields at the
 * end, and struct_size tells the library which ones the caller knows (those past it keep their
 * defaults); the library reads and writes no byte past it.
 *
 * The colour engine's options go with ILBM_MODE_EHB, _HAM6, _HAM8, _SHAM and `colours`; they
 * are those of `ilbm convert --mode`, and the same pixels and options give byte for byte the
 * tool's file. Values out of their lists, and combinations that make no page (dither on a
 * hold-and-modify page, a 24-bit palette with SHAM, bits with colours), are
 * refused with ILBM_ERROR_ARGUMENT and a sentence before anything is written. The engine's
 * pages have no transparency: alpha and a transparent entry are dropped. */
typedef struct ilbm_write_options {
    uint32_t struct_size;
    ilbm_write_mode mode;
    int32_t bits;        /* ILBM_MODE_INDEXED: 1 to 8 planes, 0 as needed */
    int32_t colours;     /* 2 to 256: the colour engine's page of this many colours (the tool's
                            --mode colours=N), with ILBM_MODE_INDEXED or ILBM_MODE_AUTO; 0 keeps
                            the image's colours */
    const char* palette; /* bits a colour of the palette, "12" or "24"; NULL: 12 for EHB, HAM6,
                            SHAM and up to 32 colours, 24 for HAM8 and more colours */
    const char* dither;  /* EHB and colours: "none" (NULL), "fs" (Floyd-Steinberg), "ordered" */
    int32_t effort;      /* an ilbm_effort */
    int force;           /* a new file may replace an existing one */
    int in_place;        /* edits change the file itself, with no copy (for files too large) */
    uint64_t max_memory; /* the most memory for an image's pixels; 0 for the default */
    /* What every page written is given beside its pixels (fields a caller of an older header
     * does not know, its struct_size shorter, are left at none). The pixel aspect, its width
     * to its height, 1 to 255 each; 0:0 for none (the writer's 1:1). A colour engine's page
     * has its display mode's pixel aspect instead, as `ilbm convert --mode` writes it whatever
     * the picture's; it keeps the texts. */
    int32_t x_aspect, y_aspect;
    /* Text chunks, written in their order before the image data: each `id` one of "ANNO",
     * "NAME", "AUTH", "(c) " and "TEXT", its `length` bytes written as they are (an ILBM text
     * chunk is plain bytes; Latin-1 is what Amiga programs read, and what the ilbm tool reads
     * as Latin-1 or UTF-8 is told in its README). At most 4096 texts, 1 MiB each and 4 MiB in
     * all; an empty one is not written. */
    size_t text_count;
    const ilbm_text* texts;
    /* Added with the colour engine's modes (left at their defaults for a shorter struct_size): */
    const char* resolution; /* the display mode written: "lores" (NULL), "hires", "superhires";
                               with the pixel aspect that goes with it */
    int interlace;          /* an interlaced display mode (pixels half as high) */
    ilbm_progress_callback progress; /* NULL for none */
    void* progress_user;             /* passed to `progress` */
} ilbm_write_options;

/* Sets the first `size` bytes of *options (sizeof *options, as the caller's header has the
 * struct) to the defaults, struct_size to `size`: a library later than the header writes no
 * field the caller's struct lacks. */
ILBM_API void ilbm_write_options_init_size(ilbm_write_options* options, size_t size);
#define ilbm_write_options_init(options) ilbm_write_options_init_size((options), sizeof *(options))
/* The same as a function, for callers that cannot use the macro: the whole struct of this
 * header's version. */
ILBM_API void(ilbm_write_options_init)(ilbm_write_options* options);

/* Writes `count` pages as a new file: a single page, or a multi-page file of them. The file
 * appears only when complete. `options` may be NULL. */
ILBM_API ilbm_status ilbm_write_file(const char* path, const ilbm_image* pages, size_t count,
                                     const ilbm_write_options* options, ilbm_error* error);
/* The same into memory: *data (free it with ilbm_free) holds *size bytes. */
ILBM_API ilbm_status ilbm_write_memory(const ilbm_image* pages, size_t count,
                                       const ilbm_write_options* options, void** data, size_t* size,
                                       ilbm_error* error);
ILBM_API void ilbm_free(void* data);

/* Edits of an existing file. A page appended or inserted into a single-page file makes it a
 * multi-page file whose first page is the old page, byte for byte. */
ILBM_API ilbm_status ilbm_append_page(const char* path, const ilbm_image* image,
                                      const ilbm_write_options* options, ilbm_error* error);
/* Inserts before page `page` (1 to the page count plus one). */
ILBM_API ilbm_status ilbm_insert_page(const char* path, uint32_t page, const ilbm_image* image,
                                      const ilbm_write_options* options, ilbm_error* error);
ILBM_API ilbm_status ilbm_replace_page(const char* path, uint32_t page, const ilbm_image* image,
                                       const ilbm_write_options* options, ilbm_error* error);
/* `options` may be NULL; only in_place is read. */
ILBM_API ilbm_status ilbm_delete_page(const char* path, uint32_t page,
                                      const ilbm_write_options* options, ilbm_error* error);

#ifdef __cplusplus
}
#endif

#endif /* ILBM_H */
