#include "container/page_index.h"

int32_t findPage(int32_t, int32_t, int32_t*, int32_t*) { return ERR_READ; }
