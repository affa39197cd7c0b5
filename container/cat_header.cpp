#include "container/cat_header.h"

Result writeCatHeader(int32_t) { return ERR_WRITE; }
Result fixCatSize(int32_t) { return ERR_WRITE; }
