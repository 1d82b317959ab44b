/* The host platform interface. The host (an application, a driver process or
 * the simulated chip) provides these functions; the library only calls them. */
#ifndef VELT_OSAL_H
#define VELT_OSAL_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/* bus is always 1; side is 0 for the encoder, 1 for the decoder. */
uint32_t OSAL_ReadReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t *value);
uint32_t OSAL_WriteReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t value);
uint32_t OSAL_MallocShm(QV_CSL_HANDLE *handle, uint32_t side, uint32_t size, void **slot,
                        uint32_t *existed);
uint32_t OSAL_FreeShm(QV_CSL_HANDLE *handle, uint32_t side, void *block);
uint32_t OSAL_SetSid(QV_CSL_HANDLE *handle, uint32_t stream);
int print_to_file(const char *format, ...);

VELT_EXTERN_C_END

#endif
