// The member groups of the ALL group without their entry checks, both ways.
// The ALL functions check the handle, the record and the stream once and take
// the stream's entry once; each path here keeps the checks of its own record
// (size, type, ranges) and makes the same host calls as the exported
// function, which is these checks and then the path.
#pragma once

#include <cstdint>

#include <velt/encoder.h>

#include "core/checks.h"
#include "core/state.h"

#pragma GCC visibility push(hidden)

namespace velt::enc {

std::uint32_t setVideoInUnchecked(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec);
std::uint32_t setNalUnchecked(QV_CSL_HANDLE *h, const QV_CSL_ENC_H264ENCODER_NAL &rec);
std::uint32_t setRcUnchecked(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec);
std::uint32_t setAdvancedUnchecked(QV_CSL_HANDLE *h, const QV_CSL_ENC_H264ENCODER_ADVANCED &rec);
std::uint32_t setVuiUnchecked(QV_CSL_HANDLE *h, const QV_CSL_H264_VUI &rec);

std::uint32_t getVideoInUnchecked(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec);
std::uint32_t getNalUnchecked(QV_CSL_HANDLE *h, QV_CSL_ENC_H264ENCODER_NAL &rec);
std::uint32_t getRcUnchecked(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec);
std::uint32_t getAdvancedUnchecked(QV_CSL_HANDLE *h, QV_CSL_ENC_H264ENCODER_ADVANCED &rec);
std::uint32_t getVuiUnchecked(QV_CSL_HANDLE *h, QV_CSL_H264_VUI &rec);

// An exported group of one record: the handle and the record checked, then its path.
template <auto Path, typename Record>
std::uint32_t checkedGroup(QV_CSL_HANDLE *h, Record *rec)
{
    if (std::uint32_t s = checkHandleAndRecord(h, rec)) return s;
    return Path(h, *rec);
}

}  // namespace velt::enc

#pragma GCC visibility pop
