/* A C program of an application, built against the installed library with pkg-config alone:
 * every file of a folder of samples read through the library, page by page, must give the
 * installed tool's pixels (its PAM output) or fail where the tool fails, with the tool's page
 * count; every page read is written back in every mode: the exact modes (auto, indexed,
 * rgb24) read again to the same pixels, and the colour engine's (ehb, ham6, ham8, sham,
 * colours=16) give byte for byte the file the installed tool writes from the same pixels and
 * read again to the engine's result, the tool's preview; and a page appended to a written file
 * makes it a file of two pages.
 * usage: installed_library_check TOOL SAMPLES-DIR SCRATCH-DIR */
#include <dirent.h>
#include <ilbm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

static int failures = 0;

static void failed(const char* file, unsigned page, const char* what) {
    fprintf(stderr, "FAILED %s page %u: %s\n", file, page, what);
    ++failures;
}

/* Runs a command line; its exit status. */
static int run(const char* command) {
    const int status = system(command);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* A PAM file of 3 or 4 channels, as the tool writes them. */
typedef struct {
    int width, height, depth;
    unsigned char* pixels;
} pam;

static int read_pam(const char* path, pam* image) {
    FILE* stream = fopen(path, "rb");
    char line[128];
    image->pixels = NULL;
    image->width = image->height = image->depth = 0;
    if (stream == NULL) return 0;
    while (fgets(line, sizeof line, stream) != NULL && strcmp(line, "ENDHDR\n") != 0) {
        sscanf(line, "WIDTH %d", &image->width);
        sscanf(line, "HEIGHT %d", &image->height);
        sscanf(line, "DEPTH %d", &image->depth);
    }
    const size_t size = (size_t)image->width * image->height * image->depth;
    image->pixels = malloc(size ? size : 1);
    const int ok = size > 0 && fread(image->pixels, 1, size, stream) == size;
    fclose(stream);
    return ok;
}

static int readable_page_count(const char* tool, const char* file, const char* scratch) {
    char command[16384], listing[4096];
    snprintf(listing, sizeof listing, "%s/pages.txt", scratch);
    snprintf(command, sizeof command, "'%s' pages '%s' >'%s' 2>/dev/null", tool, file, listing);
    if (run(command) != 0) return -1;
    FILE* stream = fopen(listing, "r");
    int lines = 0, c;
    while ((c = fgetc(stream)) != EOF) lines += c == '\n';
    fclose(stream);
    return lines;
}

/* Whether the RGBA pixels b match a: equal alpha (when `alpha`) and equal colours where a is
 * opaque (a transparent pixel's colour is the writer's choice). */
static int same_pixels(const unsigned char* a, const unsigned char* b, size_t count, int alpha) {
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = a + 4 * i;
        const unsigned char* q = b + 4 * i;
        if (alpha && p[3] != q[3]) return 0;
        if (p[3] != 0 && memcmp(p, q, 3) != 0) return 0;
    }
    return 1;
}

/* The whole of a file; NULL when it cannot be read. */
static unsigned char* read_whole(const char* path, size_t* size) {
    FILE* stream = fopen(path, "rb");
    unsigned char* bytes = NULL;
    *size = 0;
    if (stream == NULL) return NULL;
    for (size_t got;;) {
        bytes = realloc(bytes, *size + 65536);
        got = fread(bytes + *size, 1, 65536, stream);
        *size += got;
        if (got < 65536) break;
    }
    fclose(stream);
    return bytes;
}

/* A binary PPM of maxval 255, as the tool's preview is, into RGB. */
static unsigned char* read_ppm(const char* path, int width, int height) {
    FILE* stream = fopen(path, "rb");
    int w = 0, h = 0, maxval = 0;
    unsigned char* rgb = NULL;
    if (stream == NULL) return NULL;
    const size_t size = (size_t)width * height * 3;
    if (fscanf(stream, "P6 %d %d %d", &w, &h, &maxval) == 3 && fgetc(stream) != EOF && w == width &&
        h == height && maxval == 255) {
        rgb = malloc(size);
        if (fread(rgb, 1, size, stream) != size) {
            free(rgb);
            rgb = NULL;
        }
    }
    fclose(stream);
    return rgb;
}

/* The colour engine's modes, as the library's options and as the tool's words; fast, to keep
 * the run short over every sample. */
static const struct {
    const char* name;
    ilbm_write_mode mode;
    int colours;
    const char* words;
} ENGINE_MODES[] = {
    {"ehb", ILBM_MODE_EHB, 0, "--mode ehb"},
    {"ham6", ILBM_MODE_HAM6, 0, "--mode ham6"},
    {"ham8", ILBM_MODE_HAM8, 0, "--mode ham8"},
    {"sham", ILBM_MODE_SHAM, 0, "--mode sham"},
    {"colours=16", ILBM_MODE_INDEXED, 16, "--mode colours=16"},
};

/* Writes the image in each of the colour engine's modes; the tool converts the same pixels
 * (`rgb`, as a PPM) to compare. */
static void write_engine_modes(const char* tool, const char* scratch, const char* file,
                               unsigned page, const ilbm_image* image, const unsigned char* rgb) {
    char input[4096], output[4096], preview[4096], command[16384], what[1024];
    snprintf(input, sizeof input, "%s/engine-in.ppm", scratch);
    snprintf(output, sizeof output, "%s/engine-out.iff", scratch);
    snprintf(preview, sizeof preview, "%s/engine-preview.ppm", scratch);
    const size_t pixels = (size_t)image->width * image->height;
    FILE* stream = fopen(input, "wb");
    if (stream == NULL || fprintf(stream, "P6\n%d %d\n255\n", image->width, image->height) < 0 ||
        fwrite(rgb, 1, pixels * 3, stream) != pixels * 3) {
        failed(file, page, "cannot write the tool's input");
        if (stream != NULL) fclose(stream);
        return;
    }
    fclose(stream);
    for (size_t m = 0; m < sizeof ENGINE_MODES / sizeof ENGINE_MODES[0]; ++m) {
        ilbm_write_options options;
        ilbm_write_options_init(&options);
        options.mode = ENGINE_MODES[m].mode;
        options.colours = ENGINE_MODES[m].colours;
        options.effort = ILBM_EFFORT_FAST;
        void* data = NULL;
        size_t size = 0, expected_size = 0;
        ilbm_error error;
        if (ilbm_write_memory(image, 1, &options, &data, &size, &error) != ILBM_OK) {
            snprintf(what, sizeof what, "writing in mode %s: %s", ENGINE_MODES[m].name,
                     error.message);
            failed(file, page, what);
            continue;
        }
        remove(output);
        remove(preview);
        snprintf(command, sizeof command,
                 "'%s' convert '%s' '%s' %s --effort fast --force --preview '%s' 2>/dev/null", tool,
                 input, output, ENGINE_MODES[m].words, preview);
        unsigned char* expected = run(command) == 0 ? read_whole(output, &expected_size) : NULL;
        unsigned char* shown = read_ppm(preview, image->width, image->height);
        unsigned char* back = malloc(pixels * 3);
        ilbm_reader* again = NULL;
        if (expected == NULL || shown == NULL) {
            snprintf(what, sizeof what, "the tool does not convert the page to %s",
                     ENGINE_MODES[m].name);
            failed(file, page, what);
        } else if (expected_size != size || memcmp(expected, data, size) != 0) {
            snprintf(what, sizeof what, "mode %s: the library's file is not the tool's",
                     ENGINE_MODES[m].name);
            failed(file, page, what);
        } else if (ilbm_open_memory(data, size, &again, &error) != ILBM_OK ||
                   ilbm_read_page(again, 1, ILBM_PIXELS_RGB, back, (size_t)image->width * 3,
                                  pixels * 3, NULL) != ILBM_OK) {
            snprintf(what, sizeof what, "reading back mode %s: %s", ENGINE_MODES[m].name,
                     again != NULL ? ilbm_last_error(again) : error.message);
            failed(file, page, what);
        } else if (memcmp(back, shown, pixels * 3) != 0) {
            snprintf(what, sizeof what, "mode %s does not read back as the engine's result",
                     ENGINE_MODES[m].name);
            failed(file, page, what);
        }
        ilbm_close(again);
        free(back);
        free(shown);
        free(expected);
        ilbm_free(data);
    }
}

/* Writes the page in every mode and reads it back. */
static void write_back(ilbm_reader* reader, const char* tool, const char* scratch, const char* file,
                       unsigned page, const ilbm_page_info* info, const unsigned char* rgba) {
    const size_t pixels = (size_t)info->width * info->height;
    unsigned char* indices = NULL;
    ilbm_palette palette;
    if (!info->delivered_as_rgb) {
        indices = malloc(pixels);
        if (ilbm_read_page(reader, page, ILBM_PIXELS_INDICES, indices, info->width, pixels,
                           &palette) != ILBM_OK) {
            failed(file, page, ilbm_last_error(reader));
            free(indices);
            return;
        }
    }
    /* A mask plane is no palette entry: such pages are written from their RGBA pixels. */
    const int from_indices = indices != NULL && info->masking != ILBM_MASK_PLANE;
    for (int mode = ILBM_MODE_AUTO; mode <= ILBM_MODE_RGB24; ++mode) {
        ilbm_write_options options;
        ilbm_write_options_init(&options);
        options.mode = (ilbm_write_mode)mode;
        ilbm_image image = {
            info->width, info->height, ILBM_PIXELS_RGBA, rgba, (size_t)info->width * 4, NULL};
        if (from_indices && mode != ILBM_MODE_RGB24) {
            image.format = ILBM_PIXELS_INDICES;
            image.pixels = indices;
            image.stride = info->width;
            image.palette = &palette;
        }
        void* data = NULL;
        size_t size = 0;
        ilbm_error error;
        const ilbm_status status = ilbm_write_memory(&image, 1, &options, &data, &size, &error);
        char what[1024];
        if (status == ILBM_ERROR_ARGUMENT && mode == ILBM_MODE_INDEXED && indices == NULL &&
            strstr(error.message, "more than 256 colours") != NULL)
            continue; /* a 24-bit page of many colours has no palette page without reduction */
        if (status != ILBM_OK) {
            snprintf(what, sizeof what, "writing in mode %s: %s",
                     ilbm_mode_name((ilbm_write_mode)mode), error.message);
            failed(file, page, what);
            continue;
        }
        ilbm_reader* again = NULL;
        unsigned char* back = malloc(pixels * 4);
        if (ilbm_open_memory(data, size, &again, &error) != ILBM_OK ||
            ilbm_read_page(again, 1, ILBM_PIXELS_RGBA, back, (size_t)info->width * 4, pixels * 4,
                           NULL) != ILBM_OK) {
            snprintf(what, sizeof what, "reading back mode %s: %s",
                     ilbm_mode_name((ilbm_write_mode)mode),
                     again != NULL ? ilbm_last_error(again) : error.message);
            failed(file, page, what);
        } else if (!same_pixels(rgba, back, pixels, mode != ILBM_MODE_RGB24)) {
            snprintf(what, sizeof what, "mode %s does not read back to the same pixels",
                     ilbm_mode_name((ilbm_write_mode)mode));
            failed(file, page, what);
        }
        ilbm_close(again);
        free(back);
        ilbm_free(data);
    }
    /* The colour engine's modes, from the indices or the RGBA pixels as above; the tool gets
     * their colours (the engine drops alpha). */
    ilbm_image image = {info->width, info->height, ILBM_PIXELS_RGBA, rgba, (size_t)info->width * 4,
                        NULL};
    unsigned char* rgb = malloc(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        if (from_indices) {
            const ilbm_colour c = palette.colours[indices[i]];
            rgb[3 * i] = c.red;
            rgb[3 * i + 1] = c.green;
            rgb[3 * i + 2] = c.blue;
        } else {
            memcpy(rgb + 3 * i, rgba + 4 * i, 3);
        }
    }
    if (from_indices) {
        image.format = ILBM_PIXELS_INDICES;
        image.pixels = indices;
        image.stride = info->width;
        image.palette = &palette;
    }
    write_engine_modes(tool, scratch, file, page, &image, rgb);
    free(rgb);
    free(indices);
}

static void check_file(const char* tool, const char* file, const char* scratch,
                       unsigned* pages_read) {
    const int tool_pages = readable_page_count(tool, file, scratch);
    ilbm_reader* reader = NULL;
    ilbm_error error;
    if (ilbm_open_file(file, &reader, &error) != ILBM_OK) {
        if (tool_pages >= 0) failed(file, 0, error.message);
        return;
    }
    uint32_t count = 0;
    ilbm_page_count(reader, &count);
    if (tool_pages < 0 || (uint32_t)tool_pages != count) {
        char what[128];
        snprintf(what, sizeof what, "%u pages; the tool lists %d", count, tool_pages);
        failed(file, 0, what);
    }
    for (uint32_t page = 1; page <= count; ++page) {
        char command[16384], output[4096];
        snprintf(output, sizeof output, "%s/page.pam", scratch);
        remove(output);
        snprintf(command, sizeof command, "'%s' convert '%s' --page %u '%s' 2>/dev/null", tool,
                 file, page, output);
        const int converted = run(command) == 0;
        ilbm_page_info info;
        ilbm_describe_page(reader, page, &info);
        const size_t pixels = (size_t)info.width * info.height;
        unsigned char* rgba = malloc(pixels * 4 + 1);
        const ilbm_status status = ilbm_read_page(reader, page, ILBM_PIXELS_RGBA, rgba,
                                                  (size_t)info.width * 4, pixels * 4, NULL);
        pam expected;
        if (!converted) {
            if (status == ILBM_OK) failed(file, page, "read, where the tool fails");
        } else if (status != ILBM_OK) {
            failed(file, page, ilbm_last_error(reader));
        } else if (!read_pam(output, &expected) || expected.width != info.width ||
                   expected.height != info.height) {
            failed(file, page, "the tool's PAM has another size");
        } else {
            int same = 1;
            for (size_t i = 0; i < pixels && same; ++i) {
                const unsigned char* p = expected.pixels + i * expected.depth;
                same = memcmp(p, rgba + 4 * i, 3) == 0 &&
                       (expected.depth == 3 ? rgba[4 * i + 3] == 255 : p[3] == rgba[4 * i + 3]);
            }
            if (!same) failed(file, page, "pixels differ from the tool's");
            else {
                ++*pages_read;
                write_back(reader, tool, scratch, file, page, &info, rgba);
            }
        }
        if (converted) free(expected.pixels);
        free(rgba);
    }
    ilbm_close(reader);
}

/* A written page and a page appended to it: a file of two pages, the first as it was. */
static void check_append(const char* scratch) {
    char path[4096];
    snprintf(path, sizeof path, "%s/appended.iff", scratch);
    remove(path);
    const unsigned char pixels[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const ilbm_image image = {2, 2, ILBM_PIXELS_RGB, pixels, 6, NULL};
    ilbm_error error;
    ilbm_reader* reader = NULL;
    uint32_t count = 0;
    if (ilbm_write_file(path, &image, 1, NULL, &error) != ILBM_OK ||
        ilbm_append_page(path, &image, NULL, &error) != ILBM_OK ||
        ilbm_open_file(path, &reader, &error) != ILBM_OK) {
        failed(path, 0, error.message);
        return;
    }
    ilbm_page_count(reader, &count);
    if (count != 2) failed(path, 0, "an appended page does not make two pages");
    ilbm_close(reader);
}

static int by_name(const void* a, const void* b) {
    return strcmp(*(char* const*)a, *(char* const*)b);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s TOOL SAMPLES-DIR SCRATCH-DIR\n", argv[0]);
        return 2;
    }
    if (ilbm_version_number() / 10000 != ILBM_VERSION_MAJOR) {
        fprintf(stderr, "the library's version %s is not the header's\n", ilbm_version());
        return 1;
    }
    DIR* folder = opendir(argv[2]);
    if (folder == NULL) {
        fprintf(stderr, "%s: cannot read the folder\n", argv[2]);
        return 1;
    }
    char** names = NULL;
    size_t count = 0;
    for (struct dirent* entry; (entry = readdir(folder)) != NULL;) {
        if (entry->d_name[0] == '.') continue;
        names = realloc(names, (count + 1) * sizeof *names);
        names[count] = malloc(strlen(argv[2]) + strlen(entry->d_name) + 2);
        sprintf(names[count++], "%s/%s", argv[2], entry->d_name);
    }
    closedir(folder);
    qsort(names, count, sizeof *names, by_name);
    unsigned files = 0, pages_read = 0;
    for (size_t i = 0; i < count; ++i) {
        struct stat facts;
        if (stat(names[i], &facts) == 0 && S_ISREG(facts.st_mode)) {
            check_file(argv[1], names[i], argv[3], &pages_read);
            ++files;
        }
        free(names[i]);
    }
    free(names);
    check_append(argv[3]);
    printf(
        "libilbm %s: %u files, %u pages read as the tool reads them and written back in every "
        "mode; %d failures\n",
        ilbm_version(), files, pages_read, failures);
    return failures == 0 ? 0 : 1;
}
