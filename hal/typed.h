// Reading and writing the typed register values of regs_typed.h: each call is
// one host read, one host write, or one read followed by one write, inline on
// top of the access core, with every field taken or placed by name.
//
// The word a host read fills is not zeroed first: it is used only after the
// read succeeded, and a failed read returns before it is looked at, so
// nothing unread is ever taken from it.
#pragma once

#include <concepts>
#include <cstdint>

#include "hal/access.h"
#include "regs_typed.h"

#pragma GCC visibility push(hidden)

namespace velt::regs {

template <typename R>
concept Register = requires(const R &v, std::uint32_t word) {
    { v.pack() } -> std::same_as<std::uint32_t>;
    { R::unpack(word) } -> std::same_as<R>;
    R::kAddress;
};

// The register's address for its index arguments: none, a port, or a port and a layer.
template <Register R>
constexpr std::uint32_t addressOf() requires(R::kIndex == Index::None)
{
    return R::kAddress;
}
template <Register R>
constexpr std::uint32_t addressOf(std::uint32_t port) requires(R::kIndex == Index::Port)
{
    return portAddress(R::kAddress, port);
}
template <Register R>
constexpr std::uint32_t addressOf(std::uint32_t port, std::uint32_t pip) requires(R::kIndex == Index::Pip)
{
    return pipAddress(R::kAddress, port, pip);
}

// One read; value is left as it was when the read fails. Always inline, so
// that a caller which takes a few fields of the register unpacks only those.
template <Register R, typename... I>
[[gnu::always_inline]] inline std::uint32_t read(QV_CSL_HANDLE *h, R &value, I... index) requires(R::kReadable)
{
    std::uint32_t word;
    if (std::uint32_t s = read(h, addressOf<R>(index...), &word)) return s;
    value = R::unpack(word);
    return QV_CSL_OK;
}

// One write of every field, from the register's constant bits up.
template <Register R, typename... I>
std::uint32_t write(QV_CSL_HANDLE *h, const R &value, I... index) requires(R::kWritable)
{
    return write(h, addressOf<R>(index...), value.pack());
}

// One read, the change, one write; a failed read writes nothing. The change
// sees every field as read; every bit it leaves alone, inside the fields or
// between them, is written back as read, as the single-field setters do.
template <Register R, typename Change, typename... I>
std::uint32_t modify(QV_CSL_HANDLE *h, Change change, I... index) requires(R::kReadable && R::kWritable)
{
    const std::uint32_t address = addressOf<R>(index...);
    std::uint32_t word;
    if (std::uint32_t s = read(h, address, &word)) return s;
    R value = R::unpack(word);
    change(value);
    return write(h, address, value.pack(word));
}

// One read-modify-write through the field core, given as the register bits
// kept and the bits put in their place; a failed read writes nothing. The
// route is chosen here, inline, so that an address known to be off the direct
// route (a fixed one, or a port index held in 8 bits) takes the core's
// indirect form without a check.
template <Register R, typename... I>
std::uint32_t changeBits(QV_CSL_HANDLE *h, std::uint32_t keep, std::uint32_t bits, I... index)
    requires(R::kReadable && R::kWritable)
{
    const std::uint32_t address = addressOf<R>(index...);
    if (isDirect(address)) return change(h, address, keep, bits);
    return changeIndirect(h, address, keep, bits);
}

// Bit n of a register that holds a bit per port, pin or stream, by
// read-modify-write: every other bit is written back as read.
template <Register R>
std::uint32_t changeWordBit(QV_CSL_HANDLE *h, std::uint32_t n, bool on) requires(R::kIndex == Index::None)
{
    const std::uint32_t bit = std::uint32_t{1} << n;
    return changeBits<R>(h, ~bit, on ? bit : 0);
}

template <typename M>
struct RegisterOf;
template <typename R>
struct RegisterOf<std::uint32_t R::*> {
    using type = R;
};

// One field by name, setField<&R::field>(h, value, index...), inline, with the
// traffic of the field's setter: a field narrower than its readable register
// is read, modified and written (a failed read writes nothing); a field that
// covers the register, or one of a write-only register, is written without
// reading, every other bit 0.
template <auto Member, typename... I>
std::uint32_t setField(QV_CSL_HANDLE *h, std::uint32_t value, I... index)
{
    using R = typename RegisterOf<decltype(Member)>::type;
    constexpr Field field = R::fieldOf(Member);
    const std::uint32_t address = addressOf<R>(index...);
    if constexpr (field.whole() || !R::kReadable) {
        return write(h, address, put(0, field, value));
    } else {
        std::uint32_t word;
        if (std::uint32_t s = read(h, address, &word)) return s;
        return write(h, address, put(word, field, value));
    }
}

// The same read-modify-write of a field narrower than its register, made by
// the field core out of line: for a field update that ends its caller, which
// then jumps into the core and keeps nothing of its own across the read.
template <auto Member, typename... I>
std::uint32_t changeField(QV_CSL_HANDLE *h, std::uint32_t value, I... index)
{
    using R = typename RegisterOf<decltype(Member)>::type;
    constexpr Field field = R::fieldOf(Member);
    static_assert(!field.whole() && R::kReadable, "a whole or write-only field is written, not changed");
    return changeBits<R>(h, ~field.mask(), put(0, field, value), index...);
}

// One field by name, readField<&R::field>(h, &value, index...): one read, the
// field right-aligned into value; value is left as it was when the read fails.
template <auto Member, typename... I>
std::uint32_t readField(QV_CSL_HANDLE *h, std::uint32_t *value, I... index)
{
    using R = typename RegisterOf<decltype(Member)>::type;
    static_assert(R::kReadable, "the register cannot be read");
    if (!value) return QV_CSL_ERR_NULL_POINTER;
    std::uint32_t word;
    if (std::uint32_t s = read(h, addressOf<R>(index...), &word)) return s;
    *value = take(word, R::fieldOf(Member));
    return QV_CSL_OK;
}

// The register written whole from one field's value, every other bit its
// constant bits, without reading: what the _flds setter of a register with
// this one field writes, inline.
template <auto Member, typename... I>
std::uint32_t writeOnly(QV_CSL_HANDLE *h, std::uint32_t value, I... index)
{
    using R = typename RegisterOf<decltype(Member)>::type;
    R v{};
    v.*Member = value;
    return write(h, v, index...);
}

// The whole register as one word, read or written inline, for code that
// handles it bit by bit: the traffic of the whole-register accessors.
template <Register R>
std::uint32_t readWord(QV_CSL_HANDLE *h, std::uint32_t *word) requires(R::kReadable && R::kIndex == Index::None)
{
    return read(h, R::kAddress, word);
}
template <Register R>
std::uint32_t writeWord(QV_CSL_HANDLE *h, std::uint32_t word) requires(R::kWritable && R::kIndex == Index::None)
{
    return write(h, R::kAddress, word);
}

// The same for a field picked at run time among a register's fields, its
// mask made beforehand (the read-modify-write form only), and the one read
// of such a field.
template <Register R, typename... I>
std::uint32_t updateField(QV_CSL_HANDLE *h, Placed field, std::uint32_t value, I... index)
    requires(R::kReadable && R::kWritable)
{
    const std::uint32_t address = addressOf<R>(index...);
    std::uint32_t word;
    if (std::uint32_t s = read(h, address, &word)) return s;
    return write(h, address, put(word, field, value));
}
template <Register R, typename... I>
std::uint32_t readWord(QV_CSL_HANDLE *h, std::uint32_t *word, I... index) requires(R::kReadable && sizeof...(I) > 0)
{
    return read(h, addressOf<R>(index...), word);
}

}  // namespace velt::regs

#pragma GCC visibility pop
