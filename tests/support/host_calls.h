// The host's side of the module's callbacks, shared by every in-process host of the tests and
// the fuzz targets: fltLoad and fltSave called with callbacks of the host's calling convention
// that hand each call on, on the caller's thread, to a function of the caller's. A callback may
// itself call the module again.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "abi/flt_exports.h"

namespace harness {

using RowFunction =
    std::function<int32_t(uint32_t context, KernelBitmap* bitmap, uint8_t* strip, int32_t flags,
                          int32_t firstRow, int32_t rowCount, uint32_t userData)>;

// fltLoad of `request` (its row callback set here), every strip handed to `onRows`.
int32_t callLoad(FltLoadRequest& request, const RowFunction& onRows);

struct SaveFunctions {
    std::function<int32_t(KernelBitmap* bitmap, uint32_t* context, int32_t bitsPerPixel,
                          uint32_t* flags, uint8_t** rowBuffer, int32_t rowsPerStrip, uint32_t arg1,
                          uint32_t arg2, uint8_t** paletteBlock)>
        begin;
    std::function<int32_t(KernelBitmap* bitmap, uint32_t context, uint8_t* rowBuffer,
                          int32_t firstRow, int32_t rowsPerStrip, uint32_t flags, uint32_t arg1,
                          uint32_t arg2, uint8_t* paletteBlock)>
        strip;
    std::function<int32_t(KernelBitmap* bitmap, uint32_t* context, uint32_t* flags,
                          uint8_t** rowBuffer, uint8_t** paletteBlock)>
        end;
};

// fltSave of `request` (its three callbacks set here), each callback handed on to `host`; with
// `extras`, fltSaveExtended.
int32_t callSave(FltSaveRequest& request, const SaveFunctions& host,
                 const FltSaveExtras* extras = nullptr);

// The entries of the palette fltLoad stored in `bitmap` (empty for none or an empty colour
// map), and the palette released (the bitmap keeps the handle's value).
std::vector<KernelColor> takePalette(const KernelBitmap& bitmap);

}  // namespace harness
