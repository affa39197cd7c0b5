#include "ilbm/chunk_writer.h"

#include "ilbm/write_workspace.h"

Result getSaveWorkspace(int32_t* size) {
    *size = WRITE_WORKSPACE_SIZE;
    return SUCCESS;
}
Result prepareSave(PrepareParams*) { return ERR_BAD_FORMAT; }
Result writeHeader(int32_t, CodecState*) { return ERR_BAD_FORMAT; }
Result writePalette(int32_t, PaletteParams*) { return ERR_BAD_FORMAT; }
Result beginWriteRows(int32_t, RowParams*) { return ERR_BAD_FORMAT; }
Result endWriteRows(int32_t, RowParams*) { return ERR_BAD_FORMAT; }
void reduceFraction(int32_t*, int32_t*) {}
