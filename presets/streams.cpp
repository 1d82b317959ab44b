// One ALL record per format: every group of a stream, and the stream started.
#include <velt/encoder.h>
#include <velt/presets.h>
#include <velt/ratecontrol.h>

namespace {

using Advanced = QV_CSL_ENC_H264ENCODER_ADVANCED;
using FrameRate = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE;
using FrameSize = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE;
using All = QV_CSL_ENC_H264ENCODER_ALL;

// Frame rate first, frame size second; the NAL preset, constant QP 30, no VUI; started.
constexpr All wholeStream(FrameRate *rate, FrameSize *size, Advanced *adv)
{
    return {.size = sizeof(All), .videoIn = {rate, size, nullptr}, .nal = &stQV_CSL_ENC_H264ENCODER_NAL,
            .rc = &stQV_CSL_ENC_H264ENCODER_RC_ConstantQ, .vui = nullptr, .advanced = adv, .start = 1};
}

}  // namespace

// The records, one call of the builder above per row of the list.
#include "presets/streams.inc"
