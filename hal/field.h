// The one field-placement core. A field is data: its most and least
// significant bit. Every accessor and every logic function that builds a
// register value goes through take and put.
#pragma once

#include <cstdint>

namespace velt::regs {

struct Field {
    std::uint8_t msb;
    std::uint8_t lsb;

    constexpr std::uint32_t width() const { return msb - lsb + 1u; }
    // Bits lsb to msb set: everything up to msb, less everything below lsb.
    constexpr std::uint32_t mask() const { return (~0u >> (31u - msb)) & (~0u << lsb); }
    constexpr bool whole() const { return width() >= 32; }
};

// The field's bits of a register value, right-aligned.
constexpr std::uint32_t take(std::uint32_t reg, Field f) { return (reg & f.mask()) >> f.lsb; }

// The register value with the field's bits replaced by value, cut to the field's width.
constexpr std::uint32_t put(std::uint32_t reg, Field f, std::uint32_t value)
{
    return (reg & ~f.mask()) | ((value << f.lsb) & f.mask());
}

// The value as the field holds it: its low bits, as many as the field has.
constexpr std::uint32_t cut(Field f, std::uint32_t value) { return take(put(0, f, value), f); }

// A field's mask and shift made once, for a field picked from a table at run
// time, where its mask would otherwise be built on every use.
struct Placed {
    std::uint32_t mask;
    std::uint32_t lsb;
};

constexpr Placed placed(Field f) { return {f.mask(), f.lsb}; }
constexpr std::uint32_t take(std::uint32_t reg, Placed f) { return (reg & f.mask) >> f.lsb; }
constexpr std::uint32_t put(std::uint32_t reg, Placed f, std::uint32_t value)
{
    return (reg & ~f.mask) | ((value << f.lsb) & f.mask);
}

}  // namespace velt::regs
