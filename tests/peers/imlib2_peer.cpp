// Decodes an image file with imlib2 and writes it to standard output as a binary PPM; what the
// library says on failure goes to standard error. Built only where imlib2 is installed.
#include <Imlib2.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: imlib2_peer FILE\n");
        return 2;
    }
    Imlib_Load_Error error = IMLIB_LOAD_ERROR_NONE;
    Imlib_Image image = imlib_load_image_with_error_return(argv[1], &error);
    if (image == nullptr) {
        std::fprintf(stderr, "imlib_load_image: error %d\n", int(error));
        return 1;
    }
    imlib_context_set_image(image);
    const int width = imlib_image_get_width();
    const int height = imlib_image_get_height();
    const DATA32* pixels = imlib_image_get_data_for_reading_only();
    if (pixels == nullptr) {
        std::fprintf(stderr, "imlib_image_get_data: no pixels\n");
        imlib_free_image();
        return 1;
    }
    std::printf("P6\n%d %d\n255\n", width, height);
    for (int i = 0; i < width * height; ++i) {
        const uint32_t argb = pixels[i];
        const unsigned char rgb[3] = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)};
        std::fwrite(rgb, 1, 3, stdout);
    }
    imlib_free_image();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
