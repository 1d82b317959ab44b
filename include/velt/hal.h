/** @file
 * Hardware access layer: routes a register address to the host. Addresses with
 * bits 31 and 29 both set take the direct route, every other the indirect one. */
#ifndef VELT_HAL_H
#define VELT_HAL_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/** Reads the register at address into *value by the route its address takes. */
VELT_API uint32_t QV_CSL_HAL_readRegister(QV_CSL_HANDLE *handle, uint32_t address, uint32_t *value);
/** Writes value to the register at address by the route its address takes. */
VELT_API uint32_t QV_CSL_HAL_writeRegister(QV_CSL_HANDLE *handle, uint32_t address, uint32_t value);
/** Reads a register through the host's OSAL_ReadReg. */
VELT_API uint32_t QV_CSL_HAL_readIndirectRegister(QV_CSL_HANDLE *handle, uint32_t address,
                                                  uint32_t *value);
/** Writes a register through the host's OSAL_WriteReg. */
VELT_API uint32_t QV_CSL_HAL_writeIndirectRegister(QV_CSL_HANDLE *handle, uint32_t address,
                                                   uint32_t value);
/** @name The direct route
 * The direct route has no transport on this chip: both calls log one line,
 * leave the value alone and report QV_CSL_ERR_NOT_SUPPORTED.
 * @{ */
/** Logs one line and reports QV_CSL_ERR_NOT_SUPPORTED; *value is left alone. */
VELT_API uint32_t QV_CSL_HAL_readDirectRegister(QV_CSL_HANDLE *handle, uint32_t address,
                                                uint32_t *value);
/** Logs one line and reports QV_CSL_ERR_NOT_SUPPORTED; nothing is written. */
VELT_API uint32_t QV_CSL_HAL_writeDirectRegister(QV_CSL_HANDLE *handle, uint32_t address,
                                                 uint32_t value);
/** @} */

VELT_EXTERN_C_END

#endif
