// The records, callbacks and values that cross the boundary between the host and the module.
//
// Every record is byte-packed and little-endian. On the 32-bit host ABI (i686 Linux, 32-bit
// Windows) pointers are 4 bytes and the offsets asserted below are the host's exact layout.
// On 64-bit builds the records keep the same field order, but each pointer is 8 bytes, so the
// fields after a pointer lie further on; no 64-bit host shares records with a 32-bit one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "abi/call_convention.h"
#include "abi/kernel_records.h"

enum : int32_t {
    FORMAT_ILBM = 111,      // one "FORM" of type "ILBM"
    FORMAT_ILBM_CAT = 112,  // a "CAT " of "FORM ILBM" pages
};

enum : int32_t {
    COLOR_KIND_MAPPED = 0,
    COLOR_KIND_TRUECOLOR = 1,
    COLOR_KIND_DEFAULT_PALETTE = 2,
};

enum : uint32_t {
    SAVE_FLAG_NO_PLACEMENT = 0x4,
    SAVE_FLAG_24BIT = 0x1000,
};

enum : uint32_t {
    PAGE_REPLACE = 0x400,
    PAGE_INSERT = 0x800,
};

enum : int32_t {
    STRIP_ALWAYS = 0x3,  // every strip flags value has both low bits set
    STRIP_FIRST = 0x4,
    STRIP_LAST = 0x8,
};

constexpr int32_t COMPRESSION_NAME_LENGTH = 20;

// The operation that fltCallWithReason runs: the ordinal of its export.
enum : int32_t {
    FLT_OPERATION_INFO = 100,           // fltInfo, with a FltInfoRequest
    FLT_OPERATION_LOAD = 101,           // fltLoad, with a FltLoadRequest
    FLT_OPERATION_SAVE = 102,           // fltSave, with a FltSaveRequest
    FLT_OPERATION_DELETE_PAGE = 103,    // fltDeletePage, with a FltDeleteRequest
    FLT_OPERATION_SAVE_EXTENDED = 105,  // fltSaveExtended, with a FltSaveRequest and `extras`
};

// Host callbacks.
using RowCallback = int32_t(FLT_CALL*)(uint32_t callbackContext, KernelBitmap* bitmap,
                                       uint8_t* strip, int32_t flags, int32_t firstRow,
                                       int32_t rowCount, uint32_t callbackUserData);

using SaveBeginCallback = int32_t(FLT_CALL*)(KernelBitmap* bitmap, uint32_t* context,
                                             int32_t bitsPerPixel, uint32_t* flags,
                                             uint8_t** rowBuffer, int32_t rowsPerStrip,
                                             uint32_t callbackArg1, uint32_t callbackArg2,
                                             uint8_t** paletteBlock);

using SaveStripCallback = int32_t(FLT_CALL*)(KernelBitmap* bitmap, uint32_t context,
                                             uint8_t* rowBuffer, int32_t firstRow,
                                             int32_t rowsPerStrip, uint32_t flags,
                                             uint32_t callbackArg1, uint32_t callbackArg2,
                                             uint8_t* paletteBlock);

using SaveEndCallback = int32_t(FLT_CALL*)(KernelBitmap* bitmap, uint32_t* context, uint32_t* flags,
                                           uint8_t** rowBuffer, uint8_t** paletteBlock);

// Palette block handed back by SaveBeginCallback: colour entries start at byte 8.
constexpr int32_t PALETTE_BLOCK_ENTRIES_OFFSET = 8;

#pragma pack(push, 1)

struct FltFileInfo {
    int32_t format;  // 0x00
    uint8_t hostReserved0[0x14 - 0x04];
    int32_t width;         // 0x14
    int32_t height;        // 0x18
    int32_t bitsPerPixel;  // 0x1C
    uint8_t hostReserved1[0x24 - 0x20];
    uint32_t imageSize;                             // 0x24
    char compressionName[COMPRESSION_NAME_LENGTH];  // 0x28
    int32_t colorOrder;                             // 0x3C
    int32_t colorKind;                              // 0x40
    uint32_t pageNumber;                            // 0x44
    int32_t pageCount;                              // 0x48
};

struct FltInfoRequest {
    uint8_t hostReserved0[0x04];
    int32_t fileHandle;     // 0x04
    FltFileInfo* fileInfo;  // 0x08
    uint8_t hostReserved1[0x110 - 0x0C];
    uint32_t pageNumber;  // 0x110
};

struct FltLoadRequest {
    const char* fileName;       // 0x00
    KernelBitmap* bitmap;       // 0x04
    RowCallback rowCallback;    // 0x08
    uint32_t callbackUserData;  // 0x0C
    uint8_t hostReserved0[0x5C - 0x10];
    uint32_t callbackContext;  // 0x5C
    uint8_t hostReserved1[0x5AC - 0x60];
    uint32_t pageNumber;  // 0x5AC
};

struct FltSaveRequest {
    const char* fileName;   // 0x00
    KernelBitmap* bitmap;   // 0x04
    int32_t bitsPerPixel;   // 0x08
    int32_t format;         // 0x0C
    uint32_t flags;         // 0x10
    uint32_t callbackArg1;  // 0x14
    uint32_t callbackArg2;  // 0x18
    uint8_t hostReserved0[0x38 - 0x1C];
    uint32_t pageFlags;  // 0x38
    uint8_t hostReserved1[0x40 - 0x3C];
    uint32_t pageNumber;  // 0x40
    uint8_t hostReserved2[0x69E - 0x44];
    SaveBeginCallback beginCallback;  // 0x69E
    SaveEndCallback endCallback;      // 0x6A2
    SaveStripCallback stripCallback;  // 0x6A6
};

struct FltDeleteRequest {
    const char* fileName;  // 0x00
    int32_t pageNumber;    // 0x04
};

// Argument of fltCallWithReason: the operation to run, its own request record, and the exact
// reason of its result, written by the call (abi/result_codes.h).
struct FltReasonRequest {
    int32_t operation;  // 0x00: FLT_OPERATION_INFO, _LOAD, _SAVE, _DELETE_PAGE or _SAVE_EXTENDED
    void* request;      // 0x04: the operation's request record
    int32_t reason;     // 0x08: out: SUCCESS, the exact reason, or a callback's value
    // 0x0C: FLT_OPERATION_SAVE_EXTENDED only: the FltSaveExtras that fltSaveExtended takes
    // (abi/save_extras.h), or null; not read for the other operations.
    const void* extras;
};

#pragma pack(pop)

// FltFileInfo has no pointers: its layout is the same on every target.
static_assert(offsetof(FltFileInfo, width) == 0x14, "FltFileInfo.width");
static_assert(offsetof(FltFileInfo, height) == 0x18, "FltFileInfo.height");
static_assert(offsetof(FltFileInfo, bitsPerPixel) == 0x1C, "FltFileInfo.bitsPerPixel");
static_assert(offsetof(FltFileInfo, imageSize) == 0x24, "FltFileInfo.imageSize");
static_assert(offsetof(FltFileInfo, compressionName) == 0x28, "FltFileInfo.compressionName");
static_assert(offsetof(FltFileInfo, colorOrder) == 0x3C, "FltFileInfo.colorOrder");
static_assert(offsetof(FltFileInfo, colorKind) == 0x40, "FltFileInfo.colorKind");
static_assert(offsetof(FltFileInfo, pageNumber) == 0x44, "FltFileInfo.pageNumber");
static_assert(offsetof(FltFileInfo, pageCount) == 0x48, "FltFileInfo.pageCount");

#if FLT_HOST_ABI_32
static_assert(offsetof(FltInfoRequest, fileHandle) == 0x04, "FltInfoRequest.fileHandle");
static_assert(offsetof(FltInfoRequest, fileInfo) == 0x08, "FltInfoRequest.fileInfo");
static_assert(offsetof(FltInfoRequest, pageNumber) == 0x110, "FltInfoRequest.pageNumber");

static_assert(offsetof(FltLoadRequest, fileName) == 0x00, "FltLoadRequest.fileName");
static_assert(offsetof(FltLoadRequest, bitmap) == 0x04, "FltLoadRequest.bitmap");
static_assert(offsetof(FltLoadRequest, rowCallback) == 0x08, "FltLoadRequest.rowCallback");
static_assert(offsetof(FltLoadRequest, callbackUserData) == 0x0C, "FltLoadRequest.userData");
static_assert(offsetof(FltLoadRequest, callbackContext) == 0x5C, "FltLoadRequest.context");
static_assert(offsetof(FltLoadRequest, pageNumber) == 0x5AC, "FltLoadRequest.pageNumber");

static_assert(offsetof(FltSaveRequest, bitmap) == 0x04, "FltSaveRequest.bitmap");
static_assert(offsetof(FltSaveRequest, bitsPerPixel) == 0x08, "FltSaveRequest.bitsPerPixel");
static_assert(offsetof(FltSaveRequest, format) == 0x0C, "FltSaveRequest.format");
static_assert(offsetof(FltSaveRequest, flags) == 0x10, "FltSaveRequest.flags");
static_assert(offsetof(FltSaveRequest, callbackArg1) == 0x14, "FltSaveRequest.callbackArg1");
static_assert(offsetof(FltSaveRequest, callbackArg2) == 0x18, "FltSaveRequest.callbackArg2");
static_assert(offsetof(FltSaveRequest, pageFlags) == 0x38, "FltSaveRequest.pageFlags");
static_assert(offsetof(FltSaveRequest, pageNumber) == 0x40, "FltSaveRequest.pageNumber");
static_assert(offsetof(FltSaveRequest, beginCallback) == 0x69E, "FltSaveRequest.begin");
static_assert(offsetof(FltSaveRequest, endCallback) == 0x6A2, "FltSaveRequest.end");
static_assert(offsetof(FltSaveRequest, stripCallback) == 0x6A6, "FltSaveRequest.strip");

static_assert(offsetof(FltDeleteRequest, pageNumber) == 0x04, "FltDeleteRequest.pageNumber");

static_assert(offsetof(FltReasonRequest, request) == 0x04, "FltReasonRequest.request");
static_assert(offsetof(FltReasonRequest, reason) == 0x08, "FltReasonRequest.reason");
static_assert(offsetof(FltReasonRequest, extras) == 0x0C, "FltReasonRequest.extras");
static_assert(sizeof(FltReasonRequest) == 0x10, "FltReasonRequest size");

static_assert(offsetof(KernelBitmap, bytesPerLine) == 0x34, "KernelBitmap kernel fields");
#endif
