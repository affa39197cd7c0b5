// Decodes an image file with SDL_image and writes it to standard output as a binary PPM; what
// the library says on failure goes to standard error. Built only where SDL_image is installed.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sdl_image_peer FILE\n");
        return 2;
    }
    SDL_Surface* loaded = IMG_Load(argv[1]);
    if (loaded == nullptr) {
        std::fprintf(stderr, "IMG_Load: %s\n", IMG_GetError());
        return 1;
    }
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (rgb == nullptr) {
        std::fprintf(stderr, "SDL_ConvertSurfaceFormat: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("P6\n%d %d\n255\n", rgb->w, rgb->h);
    const auto* pixels = static_cast<const unsigned char*>(rgb->pixels);
    for (int y = 0; y < rgb->h; ++y)
        std::fwrite(pixels + size_t(y) * size_t(rgb->pitch), 3, size_t(rgb->w), stdout);
    SDL_FreeSurface(rgb);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
