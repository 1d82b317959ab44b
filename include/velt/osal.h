/** @file
 * The host platform interface. The host (an application, a driver process or
 * the simulated chip) provides these functions; the library only calls them. */
#ifndef VELT_OSAL_H
#define VELT_OSAL_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/* Every function but print_to_file returns 0 for success; any other status
 * is passed back to the library's caller unchanged. bus is always 1; side is
 * 0 for the encoder, 1 for the decoder. */

/** Reads the 32-bit register at address (below 0x40000) into *value. */
uint32_t OSAL_ReadReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t *value);
/** Writes value to the 32-bit register at address. */
uint32_t OSAL_WriteReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t value);
/** Makes *slot point to the side's shared state block of size bytes (448
 * encoder, 412 decoder), shared by every user of the chip and side and kept
 * while it exists; *existed is always stored, non-zero when the block was
 * there before. */
uint32_t OSAL_MallocShm(QV_CSL_HANDLE *handle, uint32_t side, uint32_t size, void **slot,
                        uint32_t *existed);
/** Gives back the side's block, the pointer from the handle's slot. */
uint32_t OSAL_FreeShm(QV_CSL_HANDLE *handle, uint32_t side, void *block);
/** Selects the stream (0 to 31) whose copy of the per-stream registers later
 * accesses through the handle reach, until the next call. */
uint32_t OSAL_SetSid(QV_CSL_HANDLE *handle, uint32_t stream);
/** Writes one printf-style line to the host's log; the result is ignored. */
int print_to_file(const char *format, ...);

VELT_EXTERN_C_END

#endif
