// A record-to-register mapping written once: each link pairs a record member
// with the member of a typed register value it goes to. The setter packs the
// record into the value through the table and the getter unpacks it through
// the same table, so the two cannot disagree. A link with a bias stores
// member - bias (a size of 1 to n held as 0 to n - 1) and reads back field + bias.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hal/typed.h"

namespace velt::links {

template <typename Record, typename Reg, typename T = std::uint8_t>
struct Link {
    T Record::*member;
    std::uint32_t Reg::*field;
    std::uint32_t bias = 0;
};

template <typename Record, typename Reg, typename T, std::size_t N>
constexpr void pack(Reg &value, const Record &r, const Link<Record, Reg, T> (&links)[N])
{
    for (const auto &l : links) value.*l.field = r.*l.member - l.bias;
}

// Each member keeps the field's low bits, as many as the member holds.
template <typename Record, typename Reg, typename T, std::size_t N>
constexpr void unpack(Record &r, const Reg &value, const Link<Record, Reg, T> (&links)[N])
{
    for (const auto &l : links) r.*l.member = static_cast<T>(value.*l.field + l.bias);
}

// The register written whole from the linked members; its other fields are 0.
template <typename Record, typename Reg, typename T, std::size_t N, typename... I>
std::uint32_t write(QV_CSL_HANDLE *h, const Record &r, const Link<Record, Reg, T> (&links)[N], I... index)
{
    Reg value;
    pack(value, r, links);
    return regs::write(h, value, index...);
}

// The register read once into the linked members; nothing is stored on a failed read.
template <typename Record, typename Reg, typename T, std::size_t N, typename... I>
std::uint32_t read(QV_CSL_HANDLE *h, Record &r, const Link<Record, Reg, T> (&links)[N], I... index)
{
    Reg value;
    if (std::uint32_t s = regs::read(h, value, index...)) return s;
    unpack(r, value, links);
    return QV_CSL_OK;
}

}  // namespace velt::links
