// The stream dispatcher of both sides: the side's open check, its stream
// code and its selector table are data; the checks, the stream selection and
// the call are this one engine.
#pragma once

#include <cstdint>
#include <span>

#include <velt/osal.h>
#include <velt/types.h>

#include "core/group.h"
#include "core/state.h"

namespace velt {

// What a selector runs on one side (null: the side does not offer it), and
// whether the call needs a record.
struct Selector {
    Group run;
    bool takesRecord;
};

constexpr bool kRecord = true;     // the call needs a record
constexpr bool kNoRecord = false;  // the record is not used and may be null

// The SELECT row of both sides: the dispatcher's stream selection is the whole call.
inline std::uint32_t selectOnly(QV_CSL_HANDLE *, std::uint32_t, void *) { return QV_CSL_OK; }

struct StreamSide {
    bool (*open)(QV_CSL_HANDLE *h);  // false for a null handle
    std::uint32_t streamCode;         // the stream is above 31
    std::span<const Selector> selectors;  // indexed by the selector
};

// In order: the side open, the record (unless the selector runs without
// one), the stream, its selection. A selector the side does not offer is
// refused only after the stream is selected: the selection is made whatever
// the selector.
inline std::uint32_t dispatch(const StreamSide &side, QV_CSL_HANDLE *h, std::uint32_t stream, void *rec,
                              std::int32_t sel)
{
    const auto index = static_cast<std::uint32_t>(sel);  // negative selectors compare as large
    const Selector *row = index < side.selectors.size() ? &side.selectors[index] : nullptr;
    if (!side.open(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!rec && (!row || row->takesRecord)) return QV_CSL_ERR_NULL_POINTER;
    if (stream >= state::kStreams) return side.streamCode;
    if (std::uint32_t s = OSAL_SetSid(h, stream)) return s;
    if (!row || !row->run) return QV_CSL_ERR_NOT_SUPPORTED;
    return row->run(h, stream, rec);
}

}  // namespace velt
