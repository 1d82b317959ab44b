// The field core of the register accessors.
#include "hal/access.h"

namespace velt::regs {

std::uint32_t get(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t *value)
{
    return read(h, address, value);
}

std::uint32_t set(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t value)
{
    return write(h, address, value);
}

std::uint32_t getField(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t *value)
{
    if (!value) return QV_CSL_ERR_NULL_POINTER;
    std::uint32_t reg = 0;
    const std::uint32_t status = read(h, address, &reg);
    *value = take(reg, f);
    return status;
}

std::uint32_t update(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t value)
{
    std::uint32_t reg = 0;
    if (std::uint32_t s = read(h, address, &reg)) return s;
    return write(h, address, put(reg, f, value));
}

std::uint32_t writeField(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t value)
{
    return write(h, address, put(0, f, value));
}

}  // namespace velt::regs
