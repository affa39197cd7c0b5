// The kernel's records and values as they cross the boundary: palette and file handles, colour
// entries, the bitmap record, and the flags of the kernel's file operations.
#pragma once
#include <cstddef>
#include <cstdint>

// A palette handle is an opaque 32-bit value on every target (0 = no palette).
using KernelPalette = uint32_t;
using KernelFile = int32_t;  // negative: no file

// Colour entry of every palette array: {blue, green, red, 0}.
struct KernelColor {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};
static_assert(sizeof(KernelColor) == 4, "colour entries are 4 bytes");

#pragma pack(push, 1)
// The kernel's bitmap record. The module touches only width, height, bitsPerPixel, palette,
// colorOrder and colorKind, at the offsets asserted below; the rest is the kernel's.
struct KernelBitmap {
    uint32_t kernelReserved0;  // 0x00
    uint32_t kernelReserved1;  // 0x04
    int32_t width;             // 0x08
    int32_t height;            // 0x0C
    int32_t bitsPerPixel;      // 0x10
    uint32_t kernelReserved2[5];
    KernelPalette palette;  // 0x28
    int32_t colorOrder;     // 0x2C
    int32_t colorKind;      // 0x30
    // The kernel's own fields: where the pixels live (top row first, bytesPerLine apart).
    int32_t bytesPerLine;  // 0x34
    uint8_t* pixels;       // 0x38
};
#pragma pack(pop)

static_assert(offsetof(KernelBitmap, width) == 0x08, "KernelBitmap.width");
static_assert(offsetof(KernelBitmap, height) == 0x0C, "KernelBitmap.height");
static_assert(offsetof(KernelBitmap, bitsPerPixel) == 0x10, "KernelBitmap.bitsPerPixel");
static_assert(offsetof(KernelBitmap, palette) == 0x28, "KernelBitmap.palette");
static_assert(offsetof(KernelBitmap, colorOrder) == 0x2C, "KernelBitmap.colorOrder");
static_assert(offsetof(KernelBitmap, colorKind) == 0x30, "KernelBitmap.colorKind");

// Open flags and permissions.
enum : int32_t {
    KERNEL_OPEN_READ_WRITE = 0x0002,  // else read only
    KERNEL_OPEN_CREATE = 0x0100,
    KERNEL_OPEN_TRUNCATE = 0x0200,
    KERNEL_OPEN_BINARY = 0x8000,  // no translation of line ends
    KERNEL_PERMIT_READ = 0x0100,
    KERNEL_PERMIT_WRITE = 0x0080,
};

enum : int32_t { KERNEL_SEEK_SET = 0, KERNEL_SEEK_CUR = 1, KERNEL_SEEK_END = 2 };

// Colour orders: 0 is the codec's (24-bit pixels stored as the bytes the module exchanges);
// KERNEL_ORDER_SWAPPED has the first and third byte of every 24-bit pixel exchanged.
enum : int32_t { KERNEL_ORDER_NATIVE = 0, KERNEL_ORDER_SWAPPED = 1 };
