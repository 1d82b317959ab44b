/* Hardware access layer: routes a register address to the host. Addresses with
 * bits 31 and 29 both set take the direct route, every other the indirect one. */
#ifndef VELT_HAL_H
#define VELT_HAL_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

VELT_API uint32_t QV_CSL_HAL_readRegister(QV_CSL_HANDLE *handle, uint32_t address, uint32_t *value);
VELT_API uint32_t QV_CSL_HAL_writeRegister(QV_CSL_HANDLE *handle, uint32_t address, uint32_t value);
VELT_API uint32_t QV_CSL_HAL_readIndirectRegister(QV_CSL_HANDLE *handle, uint32_t address,
                                                  uint32_t *value);
VELT_API uint32_t QV_CSL_HAL_writeIndirectRegister(QV_CSL_HANDLE *handle, uint32_t address,
                                                   uint32_t value);
/* The direct route has no transport on this chip: both calls log one line,
 * leave the value alone and report QV_CSL_ERR_NOT_SUPPORTED. */
VELT_API uint32_t QV_CSL_HAL_readDirectRegister(QV_CSL_HANDLE *handle, uint32_t address,
                                                uint32_t *value);
VELT_API uint32_t QV_CSL_HAL_writeDirectRegister(QV_CSL_HANDLE *handle, uint32_t address,
                                                 uint32_t value);

VELT_EXTERN_C_END

#endif
