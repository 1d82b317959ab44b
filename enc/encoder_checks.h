// Argument checks shared by the encoder's stream-control functions. Every
// group function is exported and may be called directly, without the
// dispatchers' checks, so each one refuses a null handle, a null record and,
// where the stream indexes the stream table or a stream bit, a stream above
// 31 by itself, before any host call. The typed records (VIDEOIN, RC) are
// told apart by the size and type words they begin with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <velt/types.h>

#include "core/checks.h"
#include "core/state.h"

namespace velt::enc {

using state::kStreams;

constexpr bool validStream(std::uint32_t stream) { return stream < kStreams; }

// The stream's bit in the registers that hold one bit per stream.
constexpr std::uint32_t streamBit(std::uint32_t stream) { return 1u << stream; }

// A null handle counts as a closed context, then a null record.
using velt::checkHandleAndRecord;
using velt::sizeMatches;

// The handle and the record as above, then the stream, for the functions that
// use it as an index or a shift.
inline std::uint32_t checkHandleRecordAndStream(QV_CSL_HANDLE *h, const void *rec, std::uint32_t stream)
{
    if (std::uint32_t s = checkHandleAndRecord(h, rec)) return s;
    if (!validStream(stream)) return QV_CSL_ENC_ERR_STREAM;
    return 0;
}

// The entry check of the typed-record dispatchers, which index the stream
// table: an open encoder context, then the record, then the stream.
inline std::uint32_t checkOpenRecordAndStream(QV_CSL_HANDLE *h, const void *rec, std::uint32_t stream)
{
    if (!state::encoderState(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!rec) return QV_CSL_ERR_NULL_POINTER;
    if (!validStream(stream)) return QV_CSL_ENC_ERR_STREAM;
    return 0;
}

// The first two words of a typed record (VIDEOIN, RC), whatever its type.
struct Header {
    std::uint32_t size;
    std::uint32_t type;
};

inline Header headerOf(const void *rec)
{
    Header hd{};
    std::memcpy(&hd.size, rec, sizeof hd.size);
    std::memcpy(&hd.type, static_cast<const std::byte *>(rec) + sizeof hd.size, sizeof hd.type);
    return hd;
}

}  // namespace velt::enc
