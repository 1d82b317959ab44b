// The accessor core: every generated register accessor is one call into these
// functions, and they are the only code that builds or takes apart a register
// value on its way to the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <velt/hal.h>
#include <velt/osal.h>

#include "hal/field.h"

// Internal to the library: calls into the core bind locally, without going
// through the dynamic linker (on PowerPC that saves the GOT set-up per accessor).
#pragma GCC visibility push(hidden)

namespace velt::regs {

// Register addresses with bits 31 and 29 both set take the host's direct route.
constexpr std::uint32_t kDirectRoute = 0xA0000000u;
constexpr std::uint32_t kBus = 1;

constexpr bool isDirect(std::uint32_t address) { return (address & kDirectRoute) == kDirectRoute; }

// Per-port banks sit 0x100 apart, layer controls 4 apart; the indices are not checked.
constexpr std::uint32_t portAddress(std::uint32_t base, std::uint32_t port) { return base | (port << 8); }
constexpr std::uint32_t pipAddress(std::uint32_t base, std::uint32_t port, std::uint32_t pip)
{
    return portAddress(base, port) + (pip << 2);
}

inline std::uint32_t readIndirect(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t *value)
{
    if (!value) return QV_CSL_ERR_NULL_POINTER;
    return OSAL_ReadReg(h, kBus, address, value);
}

inline std::uint32_t writeIndirect(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t value)
{
    return OSAL_WriteReg(h, kBus, address, value);
}

inline std::uint32_t read(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t *value)
{
    if (isDirect(address)) return QV_CSL_HAL_readDirectRegister(h, address, value);
    return readIndirect(h, address, value);
}

inline std::uint32_t write(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t value)
{
    if (isDirect(address)) return QV_CSL_HAL_writeDirectRegister(h, address, value);
    return writeIndirect(h, address, value);
}

// The field core proper lives out of line (hal/access.cpp), so that each of
// the thousands of generated accessors is one short call into it.

// Whole register: one access, the value unchanged.
std::uint32_t get(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t *value);
std::uint32_t set(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t value);

// One field: one read, the field right-aligned. On a failed read the output
// holds an unspecified value; callers stop at the status.
std::uint32_t getField(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t *value);

// One field by read-modify-write, given as the register bits kept and the bits
// put in their place; a failed read writes nothing. The accessors call it
// through update(), which folds both to constants in each accessor.
std::uint32_t change(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t keep, std::uint32_t bits);

// One field by read-modify-write; a failed read writes nothing.
inline std::uint32_t update(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t value)
{
    return change(h, address, ~f.mask(), put(0, f, value));
}

// One field without reading: the field covers the register, or the register
// is write-only and every other bit is written 0.
std::uint32_t writeField(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t value);

// The same for an address known to take the indirect route (every register
// at a fixed address): no route check. The whole-register pair takes the host
// call's own arguments, so that its body is the null check and one jump.
std::uint32_t getIndirect(QV_CSL_HANDLE *h, std::uint32_t bus, std::uint32_t address, std::uint32_t *value);
std::uint32_t setIndirect(QV_CSL_HANDLE *h, std::uint32_t bus, std::uint32_t address, std::uint32_t value);
std::uint32_t getFieldIndirect(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t *value);
std::uint32_t changeIndirect(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t keep, std::uint32_t bits);
inline std::uint32_t updateIndirect(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t value)
{
    return changeIndirect(h, address, ~f.mask(), put(0, f, value));
}
std::uint32_t writeFieldIndirect(QV_CSL_HANDLE *h, std::uint32_t address, Field f, std::uint32_t value);

// The whole-register read of the _flds getters, either route.
inline std::uint32_t getRouted(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t *value)
{
    return get(h, address, value);
}
inline std::uint32_t getOnBus(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t *value)
{
    return getIndirect(h, kBus, address, value);
}


// Every field at once, most significant first: one read. Inline, like
// place(), so that each field's mask folds into the accessor. A null
// out-pointer is refused before the read; on a failed read the outputs hold an
// unspecified value, and callers stop at the status.
template <std::size_t N, auto Get = getRouted>
std::uint32_t getFields(QV_CSL_HANDLE *h, std::uint32_t address, const Field (&fields)[N],
                        const std::array<std::uint32_t *, N> &values)
{
    for (std::uint32_t *v : values)
        if (!v) return QV_CSL_ERR_NULL_POINTER;
    std::uint32_t reg = 0;
    const std::uint32_t status = Get(h, address, &reg);
    for (std::size_t i = 0; i < N; ++i) *values[i] = take(reg, fields[i]);
    return status;
}

// The value a whole-register field setter writes: every field put in place,
// starting from the register's constant bits. Inline, so that an accessor's
// fields fold into a few instructions and its one call is the write.
template <std::size_t N>
constexpr std::uint32_t place(const Field (&fields)[N], const std::array<std::uint32_t, N> &values,
                              std::uint32_t constBits = 0)
{
    std::uint32_t reg = constBits;
    for (std::size_t i = 0; i < N; ++i) reg = put(reg, fields[i], values[i]);
    return reg;
}

}  // namespace velt::regs

#pragma GCC visibility pop
