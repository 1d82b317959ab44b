// Argument checks of the decoder's group and report functions, which are
// exported and may be called directly, without the dispatchers' checks.
#pragma once

#include <cstdint>

#include <velt/types.h>

#include "core/checks.h"

namespace velt::dec {

// A null handle counts as a closed context, then a null record, then a size
// word that is not the record's size.
template <typename Record>
std::uint32_t checkRecord(QV_CSL_HANDLE *h, const Record *rec)
{
    if (std::uint32_t s = checkHandleAndRecord(h, rec)) return s;
    return sizeMatches(*rec) ? QV_CSL_OK : QV_CSL_DEC_ERR_SIZE;
}

}  // namespace velt::dec
