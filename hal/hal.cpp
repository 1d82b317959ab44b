// Hardware access layer: the routing of a register address to the host.
#include <velt/hal.h>
#include <velt/osal.h>

#include "hal/access.h"

using namespace velt;

extern "C" {

uint32_t QV_CSL_HAL_readRegister(QV_CSL_HANDLE *handle, uint32_t address, uint32_t *value)
{
    return regs::read(handle, address, value);
}

uint32_t QV_CSL_HAL_writeRegister(QV_CSL_HANDLE *handle, uint32_t address, uint32_t value)
{
    return regs::write(handle, address, value);
}

uint32_t QV_CSL_HAL_readIndirectRegister(QV_CSL_HANDLE *handle, uint32_t address, uint32_t *value)
{
    return regs::readIndirect(handle, address, value);
}

uint32_t QV_CSL_HAL_writeIndirectRegister(QV_CSL_HANDLE *handle, uint32_t address, uint32_t value)
{
    return regs::writeIndirect(handle, address, value);
}

// The chip has no direct route: say so in the host's log and report it, so
// that no caller takes an unread value for a register's content.
uint32_t QV_CSL_HAL_readDirectRegister(QV_CSL_HANDLE *, uint32_t, uint32_t *)
{
    print_to_file("CSL: How to read direct register???\n");
    return QV_CSL_ERR_NOT_SUPPORTED;
}

uint32_t QV_CSL_HAL_writeDirectRegister(QV_CSL_HANDLE *, uint32_t, uint32_t)
{
    print_to_file("CSL: How to write direct register???\n");
    return QV_CSL_ERR_NOT_SUPPORTED;
}

}  // extern "C"
