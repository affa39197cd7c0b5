#include "tests/support/host_calls.h"

#include "kernel/kernel_api.h"

namespace harness {

namespace {

// The functions of the innermost call of this thread; an outer call's come back when it ends.
thread_local const RowFunction* currentRows = nullptr;
thread_local const SaveFunctions* currentSave = nullptr;

template <class T>
class Current {
public:
    Current(const T*& slot, const T* value) : slot_(slot), outer_(slot) { slot_ = value; }
    ~Current() { slot_ = outer_; }
    Current(const Current&) = delete;
    Current& operator=(const Current&) = delete;

private:
    const T*& slot_;
    const T* outer_;
};

int32_t FLT_CALL onRows(uint32_t context, KernelBitmap* bitmap, uint8_t* strip, int32_t flags,
                        int32_t firstRow, int32_t rowCount, uint32_t userData) {
    return (*currentRows)(context, bitmap, strip, flags, firstRow, rowCount, userData);
}

int32_t FLT_CALL onBegin(KernelBitmap* bitmap, uint32_t* context, int32_t bitsPerPixel,
                         uint32_t* flags, uint8_t** rowBuffer, int32_t rowsPerStrip, uint32_t arg1,
                         uint32_t arg2, uint8_t** paletteBlock) {
    return currentSave->begin(bitmap, context, bitsPerPixel, flags, rowBuffer, rowsPerStrip, arg1,
                              arg2, paletteBlock);
}

int32_t FLT_CALL onStrip(KernelBitmap* bitmap, uint32_t context, uint8_t* rowBuffer,
                         int32_t firstRow, int32_t rowsPerStrip, uint32_t flags, uint32_t arg1,
                         uint32_t arg2, uint8_t* paletteBlock) {
    return currentSave->strip(bitmap, context, rowBuffer, firstRow, rowsPerStrip, flags, arg1, arg2,
                              paletteBlock);
}

int32_t FLT_CALL onEnd(KernelBitmap* bitmap, uint32_t* context, uint32_t* flags,
                       uint8_t** rowBuffer, uint8_t** paletteBlock) {
    return currentSave->end(bitmap, context, flags, rowBuffer, paletteBlock);
}

}  // namespace

int32_t callLoad(FltLoadRequest& request, const RowFunction& rows) {
    request.rowCallback = onRows;
    const Current<RowFunction> current(currentRows, &rows);
    return fltLoad(&request);
}

int32_t callSave(FltSaveRequest& request, const SaveFunctions& host, const FltSaveExtras* extras) {
    request.beginCallback = onBegin;
    request.stripCallback = onStrip;
    request.endCallback = onEnd;
    const Current<SaveFunctions> current(currentSave, &host);
    return extras != nullptr ? fltSaveExtended(&request, extras) : fltSave(&request);
}

std::vector<KernelColor> takePalette(const KernelBitmap& bitmap) {
    std::vector<KernelColor> entries;
    if (bitmap.palette == 0) return entries;
    const int32_t count = kernelPaletteSize(bitmap.palette);
    if (count > 0) {
        entries.resize(size_t(count));
        kernelGetPaletteEntries(bitmap.palette, 0, count, entries.data());
    }
    kernelReleasePalette(bitmap.palette);
    return entries;
}

}  // namespace harness
