/** @file
 * Device contexts: opening and closing the encoder and decoder sides of a
 * chip, the global resets and the library identity query. */
#ifndef VELT_CONTEXT_H
#define VELT_CONTEXT_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/** Opens the encoder side. The first open of a chip (or a forced one) fills
 * the shared state block, loads the lookup tables, the default font when the
 * handle's fontLoad word is 1, and every stream's initial registers. A
 * non-zero reset first resets the chip and sets up its PLLs and DRAM. Bit 0 of
 * endian goes to VlcEndian.bigEndian, bit 0 of frameDrop to FrameDropCfg.data. */
VELT_API uint32_t QV_CSL_ENC_init(QV_CSL_HANDLE *handle, uint8_t reset, uint32_t endian,
                                  uint8_t frameDrop);
/** Opens the encoder side like QV_CSL_ENC_init, but fills the shared state
 * block and repeats the whole first-open bring-up even when the block existed. */
VELT_API uint32_t QV_CSL_ENC_forcedInit(QV_CSL_HANDLE *handle, uint8_t reset, uint32_t endian,
                                        uint8_t frameDrop);
/** Closes the encoder side: gives its shared state block back through
 * OSAL_FreeShm (side 0). */
VELT_API uint32_t QV_CSL_ENC_delete(QV_CSL_HANDLE *handle);

/** Opens the decoder side: obtains its shared state block, fills it when it
 * is new; a non-zero reset first resets the chip and sets up its PLLs and
 * DRAM. NalEndianCfg.endian_type is 1 when endian is 0. */
VELT_API uint32_t QV_CSL_DEC_init(QV_CSL_HANDLE *handle, uint8_t reset, uint32_t endian);
/** Opens the decoder side like QV_CSL_DEC_init, but fills the shared state
 * block even when it existed. */
VELT_API uint32_t QV_CSL_DEC_forcedInit(QV_CSL_HANDLE *handle, uint8_t reset, uint32_t endian);
/** Closes the decoder side: gives its shared state block back through
 * OSAL_FreeShm (side 1). */
VELT_API uint32_t QV_CSL_DEC_delete(QV_CSL_HANDLE *handle);

/** Soft reset of the chip through the open encoder side; nothing else is touched. */
VELT_API uint32_t QV_CSL_ENC_GLOBAL_reset(QV_CSL_HANDLE *handle);
/** Soft reset of the chip through the open decoder side; nothing else is touched. */
VELT_API uint32_t QV_CSL_DEC_GLOBAL_reset(QV_CSL_HANDLE *handle);

/** Stores 1 in *isVelt; the handle is not used. */
VELT_API uint32_t QV_CSL_isVeltLib(QV_CSL_HANDLE *handle, uint8_t *isVelt);

VELT_EXTERN_C_END

#endif
