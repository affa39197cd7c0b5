// The imaging kernel's operations that the module imports from its host: every file, memory,
// palette and colour-order operation of the module goes through these eleven functions. A real
// host supplies its own kernel library with the same names and arguments; our stand-in kernel
// (kernel/) implements them on the operating system.
#pragma once
#include <cstdint>

#include "abi/call_convention.h"
#include "abi/kernel_records.h"

#if defined(ILBM_KERNEL_BUILD)
#if defined(_WIN32)
#define KERNEL_API __declspec(dllexport)
#else
#define KERNEL_API __attribute__((visibility("default")))
#endif
#else
#if defined(_WIN32)
#define KERNEL_API __declspec(dllimport)
#else
#define KERNEL_API
#endif
#endif

extern "C" {
KERNEL_API KernelFile FLT_CALL kernelOpen(const char* name, int32_t flags, int32_t permission);
KERNEL_API int32_t FLT_CALL kernelClose(KernelFile file);
// Bytes read; 0 at the end of the file; -1 on failure. Short only at the end of the file.
KERNEL_API int32_t FLT_CALL kernelRead(KernelFile file, void* buffer, int32_t count);
// Bytes written (-1 on failure). A count of 0 sets the end of the file at the position.
KERNEL_API int32_t FLT_CALL kernelWrite(KernelFile file, const void* buffer, int32_t count);
// New position, or -1. Positions past the end are allowed; the next write extends the file.
KERNEL_API int32_t FLT_CALL kernelSeek(KernelFile file, int32_t offset, int32_t origin);
KERNEL_API void* FLT_CALL kernelAlloc(uint32_t size);
KERNEL_API void FLT_CALL kernelFree(void* memory);
KERNEL_API KernelPalette FLT_CALL kernelDefaultPalette(int32_t bits);
KERNEL_API KernelPalette FLT_CALL kernelCreatePalette(const KernelColor* entries, int32_t count);
KERNEL_API int32_t FLT_CALL kernelGetPaletteEntries(KernelPalette palette, int32_t first,
                                                    int32_t count, KernelColor* entries);
KERNEL_API int32_t FLT_CALL kernelChangeOrder(int32_t reserved, KernelBitmap* bitmap,
                                              int32_t order);
}
