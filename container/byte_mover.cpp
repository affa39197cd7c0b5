#include "container/byte_mover.h"

Result moveFileBytes(int32_t, int32_t, int32_t) { return ERR_READ; }
