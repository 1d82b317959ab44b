/** @file
 * On-screen display: the text overlay of the encoder's streams and of the
 * decoder's output pictures, the chip's default font and its loading into
 * the chip's font memory. */
#ifndef VELT_OSD_H
#define VELT_OSD_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/** The default font: 256 glyphs of 16 x 16 pixels, one word per row, top row
 * first, so word code * 16 + row. Bit 0 of a word is the leftmost pixel and
 * bit 15 the rightmost; a set bit is ink. Glyphs 33 to 126 are the printable
 * ASCII characters, 2 and 3 triangles pointing right and left, 4 to 7 bars a
 * quarter of the cell wide (leftmost quarter first), 127 a solid block; every
 * other glyph is blank. The chip's font memory has the same layout. */
VELT_API extern const uint16_t usDefaultFont[4096];

/** Copies usDefaultFont into the chip's font memory through osdFont, one write
 * per word in ascending address order, blank glyphs included. The first failed
 * write ends the load and its status is returned; the words written before it
 * stay loaded. Needs no open context; a null handle gives QV_CSL_ERR_NOT_OPEN. */
VELT_API uint32_t QV_CSL_VELT_OSD_loadFont(QV_CSL_HANDLE *handle);

/** @name The text engine
 * The QV_CSL_ENC_OSD_ functions draw on the encoder's
 * streams, the QV_CSL_DEC_OSD_ functions on the decoder's output; each side
 * keeps its mode and text properties in its shared state block.
 *
 * Two modes per side:
 * - per stream: every stream 0 to 31 has 4 lines (0 to 3) of 62 characters
 *   (columns 0 to 61), each line placed on the picture by setLinePosition;
 * - full screen (enable with fullScreen non-zero and enable 1): one grid of
 *   16 x 16-pixel cells over the picture, row and col address a cell and the
 *   stream only chooses whose picture gives the grid's size. On the encoder
 *   side the grid is the stream's frame size in cells (width / 16 columns,
 *   height / 16 rounded up rows), on the decoder side 68 x 120; on both it is
 *   at most 68 rows by 120 columns.
 *
 * Every character is one osdData write; nothing is cached. Characters are
 * bytes 0 to 255. A call on a side whose context is not open (or with a null
 * handle) gives QV_CSL_ERR_NOT_OPEN and reaches no register; a failed
 * register access or frame-size query ends a call with its status, the writes
 * before it stay done. Codes: QV_CSL_OSD_STRING_SHORTENED (the text reaches
 * the last column: written up to it), QV_CSL_OSD_ERR_POSITION,
 * QV_CSL_OSD_ERR_STREAM, QV_CSL_OSD_ERR_LINE_ATTR.
 * @{ */

/** fullScreen non-zero: switches the full-screen display on (enable 1) or off
 * (bit 0 of enable 0); only enable 1 also puts the side into full-screen mode,
 * and stream is not used. fullScreen 0: enable 1 first puts the side back into
 * per-stream mode; then the stream's OSD is switched on (enable non-zero) or
 * off. */
VELT_API uint32_t QV_CSL_ENC_OSD_enable(QV_CSL_HANDLE *handle, uint32_t fullScreen, uint8_t stream,
                                        uint8_t enable);
/** Writes the NUL-terminated text from (row, col) on, in colour. Text that
 * reaches the last column of its line or grid row is cut there and the call
 * gives QV_CSL_OSD_STRING_SHORTENED (also when it ends exactly there). A null
 * text gives QV_CSL_ERR_NULL_POINTER. */
VELT_API uint32_t QV_CSL_ENC_OSD_writeString(QV_CSL_HANDLE *handle, uint8_t stream, uint8_t row, uint8_t col,
                                             uint8_t colour, const char *text);
/** One character, with writeString's checks and codes. */
VELT_API uint32_t QV_CSL_ENC_OSD_writeChar(QV_CSL_HANDLE *handle, uint8_t stream, uint8_t row, uint8_t col,
                                           uint8_t colour, uint8_t character);
/** Per-stream mode: places a line at vpos 16-line rows and hpos 16-pixel
 * columns; in full-screen mode it does nothing and gives 0. */
VELT_API uint32_t QV_CSL_ENC_OSD_setLinePosition(QV_CSL_HANDLE *handle, uint8_t stream, uint8_t line,
                                                 uint8_t vpos, uint8_t hpos);
/** Keeps textAttr, attrA and attrB (0 to 7) for the stream (per-stream mode)
 * or the full screen, and sends them to the chip: in per-stream mode to all
 * 32 streams, each with its own flags. */
VELT_API uint32_t QV_CSL_ENC_OSD_setTextProperties(QV_CSL_HANDLE *handle, uint8_t stream, uint8_t textAttr,
                                                   uint8_t attrA, uint8_t attrB);
/** Keeps the encode flag (bit 0 of flag counts) of the stream, or of the full
 * screen in full-screen mode, and sends its kept text properties again. */
VELT_API uint32_t QV_CSL_ENC_OSD_encodeOSD(QV_CSL_HANDLE *handle, uint8_t stream, uint8_t flag);
/** Keeps the statistics flag (bit 0 of flag counts) of the stream, or of the
 * full screen in full-screen mode, and sends its kept text properties again. */
VELT_API uint32_t QV_CSL_ENC_OSD_displayStats(QV_CSL_HANDLE *handle, uint8_t stream, uint8_t flag);
/** Per-stream mode: ends each of the stream's 4 lines at column 0 (character
 * 0x0A). Full-screen mode: writes character 0 in colour 0xD7 to every cell of
 * the grid, row by row. */
VELT_API uint32_t QV_CSL_ENC_OSD_clearScreen(QV_CSL_HANDLE *handle, uint8_t stream);

/* The decoder side: the same, without the encode flag. */

/** QV_CSL_ENC_OSD_enable on the decoder side. */
VELT_API uint32_t QV_CSL_DEC_OSD_enable(QV_CSL_HANDLE *handle, uint32_t fullScreen, uint8_t stream,
                                        uint8_t enable);
/** QV_CSL_ENC_OSD_writeString on the decoder side. */
VELT_API uint32_t QV_CSL_DEC_OSD_writeString(QV_CSL_HANDLE *handle, uint8_t stream, uint8_t row, uint8_t col,
                                             uint8_t colour, const char *text);
/** QV_CSL_ENC_OSD_writeChar on the decoder side. */
VELT_API uint32_t QV_CSL_DEC_OSD_writeChar(QV_CSL_HANDLE *handle, uint8_t stream, uint8_t row, uint8_t col,
                                           uint8_t colour, uint8_t character);
/** QV_CSL_ENC_OSD_setLinePosition on the decoder side. */
VELT_API uint32_t QV_CSL_DEC_OSD_setLinePosition(QV_CSL_HANDLE *handle, uint8_t stream, uint8_t line,
                                                 uint8_t vpos, uint8_t hpos);
/** QV_CSL_ENC_OSD_setTextProperties on the decoder side. */
VELT_API uint32_t QV_CSL_DEC_OSD_setTextProperties(QV_CSL_HANDLE *handle, uint8_t stream, uint8_t textAttr,
                                                   uint8_t attrA, uint8_t attrB);
/** QV_CSL_ENC_OSD_displayStats on the decoder side. */
VELT_API uint32_t QV_CSL_DEC_OSD_displayStats(QV_CSL_HANDLE *handle, uint8_t stream, uint8_t flag);
/** QV_CSL_ENC_OSD_clearScreen on the decoder side. */
VELT_API uint32_t QV_CSL_DEC_OSD_clearScreen(QV_CSL_HANDLE *handle, uint8_t stream);
/** @} */

VELT_EXTERN_C_END

#endif
