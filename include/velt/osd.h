/* On-screen display: the chip's default font and its loading into the
 * chip's font memory. */
#ifndef VELT_OSD_H
#define VELT_OSD_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/* The default font: 256 glyphs of 16 x 16 pixels, one word per row, top row
 * first, so word code * 16 + row. Bit 0 of a word is the leftmost pixel and
 * bit 15 the rightmost; a set bit is ink. Glyphs 33 to 126 are the printable
 * ASCII characters, 2 and 3 triangles pointing right and left, 4 to 7 bars a
 * quarter of the cell wide (leftmost quarter first), 127 a solid block; every
 * other glyph is blank. The chip's font memory has the same layout. */
VELT_API extern const uint16_t usDefaultFont[4096];

/* Copies usDefaultFont into the chip's font memory through osdFont, one write
 * per word in ascending address order, blank glyphs included. The first failed
 * write ends the load and its status is returned; the words written before it
 * stay loaded. Needs no open context; a null handle gives QV_CSL_ERR_NOT_OPEN. */
VELT_API uint32_t QV_CSL_VELT_OSD_loadFont(QV_CSL_HANDLE *handle);

VELT_EXTERN_C_END

#endif
