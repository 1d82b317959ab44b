// The rate-control workers, one per mode and side. The exported entry points
// check the context, the record and the stream and dispatch by the record's
// type, handing each worker the stream's entry of the stream table; each
// worker checks that size and type are its own before anything else.
#pragma once

#include <cstdint>

#include <velt/ratecontrol.h>

#include "enc/encoder_checks.h"
#include "core/state.h"

#pragma GCC visibility push(hidden)

namespace velt::rc {

enum Mode : std::uint32_t {
    kCbr = QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR,
    kVbr = QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR,
    kConstantQ = QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ,
    kAll = QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL,
};

// The record as R when its size and type are R's, else null.
template <typename R>
R *recordAs(void *rec, Mode type)
{
    const enc::Header hd = enc::headerOf(rec);
    return hd.size == sizeof(R) && hd.type == type ? static_cast<R *>(rec) : nullptr;
}

std::uint32_t setParams_RC_ConstantQ(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec);
std::uint32_t getParams_RC_ConstantQ(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec);
std::uint32_t setParams_RC_ALL(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec);
// getParams_RC_ALL: in enc/rate_control_all.h, where the computed modes see its body.
std::uint32_t setParams_RC_CBR(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec);
std::uint32_t getParams_RC_CBR(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec);
std::uint32_t setParams_RC_VBR(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec);
std::uint32_t getParams_RC_VBR(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec);

}  // namespace velt::rc

#pragma GCC visibility pop
