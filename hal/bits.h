// One bit of a register that holds a bit per port, pin or stream.
#pragma once

#include <cstdint>

#include <velt/types.h>

namespace velt::regs {

constexpr std::uint32_t bit(std::uint32_t n) { return std::uint32_t{1} << n; }

// Read-modify-write of bit n: one Get, the bit cleared and set again if on,
// one Set; every other bit keeps the value read. Get and Set are the call
// site's own pair (the whole register or its field accessors), so they decide
// what is read and written.
template <auto Get, auto Set>
std::uint32_t changeBit(QV_CSL_HANDLE *h, std::uint32_t n, bool on)
{
    std::uint32_t reg = 0;
    if (std::uint32_t s = Get(h, &reg)) return s;
    reg &= ~bit(n);
    if (on) reg |= bit(n);
    return Set(h, reg);
}

}  // namespace velt::regs
