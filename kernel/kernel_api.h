// The stand-in kernel's interface for a host: the operations the module imports
// (abi/kernel_imports.h) and the extras that a host program of ours uses beside them.
//
// Our stand-in kernel (kernel/*.cpp) implements them on the operating system.
#pragma once
#include <cstdint>

#include "abi/kernel_imports.h"

extern "C" {
// Host-side extras of our kernel (the module never calls these).
// Releases a palette made by kernelDefaultPalette or kernelCreatePalette.
KERNEL_API void FLT_CALL kernelReleasePalette(KernelPalette palette);
// Number of entries of a palette (0 for an unknown handle).
KERNEL_API int32_t FLT_CALL kernelPaletteSize(KernelPalette palette);
// A read-only handle onto the `length` bytes of a file from `offset` on, which reads them as a
// file of its own: positions count from the part's first byte, reads end at its last, and a
// move from the end is from the part's end. -1 when the file cannot be opened.
KERNEL_API KernelFile FLT_CALL kernelOpenPart(const char* name, int32_t offset, int32_t length);
}
