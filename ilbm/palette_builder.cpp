#include "ilbm/palette_builder.h"

Result getPalette(int32_t, PaletteParams*) { return ERR_BAD_FORMAT; }
