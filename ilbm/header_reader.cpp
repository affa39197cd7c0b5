#include "ilbm/header_reader.h"

#include "ilbm/read_workspace.h"

Result getLoadWorkspace(int32_t* size) {
    *size = READ_WORKSPACE_SIZE;
    return SUCCESS;
}
Result readHeader(int32_t, CodecState*) { return ERR_BAD_FORMAT; }
Result readGroupHeader(int32_t, int32_t*) { return ERR_READ; }
Result parseIlbmForm(int32_t, CodecState*) { return ERR_BAD_FORMAT; }
