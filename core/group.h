// A parameter-group function as a row of a stream dispatcher's table: the
// table holds every group with its record untyped, and the row gives the
// record back its type.
#pragma once

#include <cstdint>

#include <velt/types.h>

namespace velt {

using Group = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint32_t, void *);

template <typename F>
struct RecordOf;
template <typename R>
struct RecordOf<std::uint32_t (*)(QV_CSL_HANDLE *, std::uint32_t, R *)> {
    using type = R;
};

template <auto Fn>
std::uint32_t group(QV_CSL_HANDLE *h, std::uint32_t stream, void *rec)
{
    return Fn(h, stream, static_cast<typename RecordOf<decltype(Fn)>::type *>(rec));
}

}  // namespace velt
