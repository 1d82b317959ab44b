/*
 * Calls register accessors of differing signatures through one function. The manifest stores each
 * as a plain function pointer with its argument counts and kind; call() uses these to pick a
 * caller from a table built at compile time, and that caller casts the pointer back and spreads
 * the arrays into arguments. The cast is unchecked, so an entry's counts and kind must match the
 * real signature.
 */
#include "regmap/accessors.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include <velt/regs.h>

namespace velt::regmap {
namespace {

// The number is ignored; it lets a pack of N indices expand to N parameters of one type.
template <std::size_t>
using U32 = std::uint32_t;
template <std::size_t>
using P32 = std::uint32_t *;

using Caller = std::uint32_t (*)(void (*)(), QV_CSL_HANDLE *, const std::uint32_t *, std::uint32_t *);

template <bool Pointers, std::size_t... I, std::size_t... V>
std::uint32_t invoke(void (*fn)(), QV_CSL_HANDLE *h, const std::uint32_t *index, std::uint32_t *values,
                     std::index_sequence<I...>, std::index_sequence<V...>)
{
    if constexpr (Pointers) {
        using F = std::uint32_t (*)(QV_CSL_HANDLE *, U32<I>..., P32<V>...);
        // With one index and two values this is fn(h, index[0], &values[0], &values[1]).
        return reinterpret_cast<F>(fn)(h, index[I]..., &values[V]...);
    } else {
        using F = std::uint32_t (*)(QV_CSL_HANDLE *, U32<I>..., U32<V>...);
        return reinterpret_cast<F>(fn)(h, index[I]..., values[V]...);
    }
}

template <bool Pointers, std::size_t NI, std::size_t NV>
std::uint32_t caller(void (*fn)(), QV_CSL_HANDLE *h, const std::uint32_t *index, std::uint32_t *values)
{
    return invoke<Pointers>(fn, h, index, values, std::make_index_sequence<NI>{}, std::make_index_sequence<NV>{});
}

template <bool Pointers, std::size_t NI, std::size_t... NV>
constexpr std::array<Caller, sizeof...(NV)> callers(std::index_sequence<NV...>)
{
    return {&caller<Pointers, NI, NV>...};
}

template <bool Pointers>
constexpr std::array<std::array<Caller, kMaxValues + 1>, 3> kCallers = {
    callers<Pointers, 0>(std::make_index_sequence<kMaxValues + 1>{}),
    callers<Pointers, 1>(std::make_index_sequence<kMaxValues + 1>{}),
    callers<Pointers, 2>(std::make_index_sequence<kMaxValues + 1>{}),
};

const Accessor kAccessors[] = {
#include "accessor_manifest.inc"
};

}  // namespace

std::span<const Accessor> accessors() { return kAccessors; }

std::uint32_t call(const Accessor &a, QV_CSL_HANDLE *h, const std::uint32_t *index, std::uint32_t *values)
{
    const auto &table = a.getter() ? kCallers<true> : kCallers<false>;
    // Arity 3 with 1 index picks row 1, column 2. at() throws std::out_of_range for more than 2
    // indices or more than kMaxValues values.
    return table.at(a.indices).at(a.values())(a.fn, h, index, values);
}

}  // namespace velt::regmap
