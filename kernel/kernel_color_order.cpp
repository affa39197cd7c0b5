// Colour-order conversion of a bitmap's pixels. Order 0 is the codec's byte order; order 1 has
// the first and third byte of every 24-bit pixel exchanged. Pixels of 8 bits or fewer carry
// palette indices and are not changed.
#include "kernel/fault_plan.h"

extern "C" {

KERNEL_API int32_t FLT_CALL kernelChangeOrder(int32_t /*reserved*/, KernelBitmap* bitmap,
                                              int32_t order) {
    kernel_detail::noteChangeOrder();
    if (bitmap == nullptr) return -1;
    if (order != KERNEL_ORDER_NATIVE && order != KERNEL_ORDER_SWAPPED) return -1;
    if (bitmap->colorOrder == order) return 0;
    if (bitmap->bitsPerPixel == 24 && bitmap->pixels != nullptr && bitmap->width > 0) {
        for (int32_t y = 0; y < bitmap->height; ++y) {
            uint8_t* pixel = bitmap->pixels + static_cast<int64_t>(y) * bitmap->bytesPerLine;
            for (int32_t x = 0; x < bitmap->width; ++x, pixel += 3) {
                const uint8_t first = pixel[0];
                pixel[0] = pixel[2];
                pixel[2] = first;
            }
        }
    }
    bitmap->colorOrder = order;
    return 0;
}
}
