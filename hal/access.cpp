// The field core of the register accessors.
#include "hal/access.h"

namespace velt::regs {

namespace {

// The field operations on a route: Read and Write are either the routed pair
// or the indirect one.
template <auto Read>
std::uint32_t getFieldOn(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t *value)
{
    if (!value) return QV_CSL_ERR_NULL_POINTER;
    std::uint32_t reg = 0;
    const std::uint32_t status = Read(h, address, &reg);
    *value = take(reg, f);
    return status;
}

template <auto Read, auto Write>
std::uint32_t changeOn(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t keep, std::uint32_t bits)
{
    // One record in the frame, the read's target among its members: the
    // arguments are reloaded from it after the read instead of being held in
    // saved registers, which costs fewer instructions per update.
    struct Pending {
        QV_CSL_HANDLE *h;
        std::uint32_t address, keep, bits, reg;
    } p{h, address, keep, bits, 0};
    if (std::uint32_t s = Read(p.h, p.address, &p.reg)) return s;
    return Write(p.h, p.address, (p.reg & p.keep) | p.bits);
}

}  // namespace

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
    return getFieldOn<read>(h, address, f, value);
}

std::uint32_t change(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t keep, std::uint32_t bits)
{
    return changeOn<read, write>(h, address, keep, bits);
}

std::uint32_t writeField(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t value)
{
    return write(h, address, put(0, f, value));
}

std::uint32_t getIndirect(QV_CSL_HANDLE *h, std::uint32_t bus, std::uint32_t address, std::uint32_t *value)
{
    if (!value) return QV_CSL_ERR_NULL_POINTER;
    return OSAL_ReadReg(h, bus, address, value);
}

std::uint32_t setIndirect(QV_CSL_HANDLE *h, std::uint32_t bus, std::uint32_t address, std::uint32_t value)
{
    return OSAL_WriteReg(h, bus, address, value);
}

std::uint32_t getFieldIndirect(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t *value)
{
    return getFieldOn<readIndirect>(h, address, f, value);
}

std::uint32_t changeIndirect(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t keep, std::uint32_t bits)
{
    return changeOn<readIndirect, writeIndirect>(h, address, keep, bits);
}

std::uint32_t writeFieldIndirect(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t value)
{
    return writeIndirect(h, address, put(0, f, value));
}

}  // namespace velt::regs
