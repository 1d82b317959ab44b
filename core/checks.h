// Argument checks that the encoder's and the decoder's group functions share.
// Every group function is exported and may be called directly, so each one
// refuses a null handle and a null record by itself, before any host call.
#pragma once

#include <cstdint>

#include <velt/types.h>

namespace velt {

// A null handle counts as a closed context, then a null record.
inline std::uint32_t checkHandleAndRecord(QV_CSL_HANDLE *h, const void *rec)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    if (!rec) return QV_CSL_ERR_NULL_POINTER;
    return 0;
}

// Whether the record's size word is its type's size.
template <typename Record>
constexpr bool sizeMatches(const Record &r)
{
    return r.size == sizeof(Record);
}

}  // namespace velt
