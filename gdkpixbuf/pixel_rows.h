// Decoded rows as a pixbuf holds them: 8-bit red, green, blue and, where the page has a mask
// plane or a transparent colour, alpha.
#pragma once
#include <cstdint>

#include "gdkpixbuf/page_decoder.h"

// Whether the decoder's page delivers pixels this loader can show: 1 to 8 bits per pixel
// through its palette, or 24-bit colour.
bool rowsConvertible(const PageDecoder& decoder);
// Whether the page's pixels carry transparency.
bool rowsHaveAlpha(const PageDecoder& decoder);
// Writes row `index` of the decoder's current strip as `width` pixels of 3 or 4 bytes.
void convertRow(const PageDecoder& decoder, int32_t index, bool alpha, uint8_t* out);
