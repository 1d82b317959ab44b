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

extern "C" {

constinit All stQV_CSL_ENC_H264ENCODER_ALL_1080i =
    wholeStream(&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_30fps, &stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_1080i,
                &stQV_CSL_ENC_H264ENCODER_ADVANCED_INTERLACED);
constinit All stQV_CSL_ENC_H264ENCODER_ALL_720p =
    wholeStream(&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60fps, &stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_720p,
                &stQV_CSL_ENC_H264ENCODER_ADVANCED_PROGRESSIVE);
constinit All stQV_CSL_ENC_H264ENCODER_ALL_480p =
    wholeStream(&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60fps, &stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_480p,
                &stQV_CSL_ENC_H264ENCODER_ADVANCED_PROGRESSIVE);
constinit All stQV_CSL_ENC_H264ENCODER_ALL_D1 =
    wholeStream(&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_30fps, &stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_480p,
                &stQV_CSL_ENC_H264ENCODER_ADVANCED_PROGRESSIVE);

All *const pstQV_CSL_ENC_H264ENCODER_ALL_1080i = &stQV_CSL_ENC_H264ENCODER_ALL_1080i;
All *const pstQV_CSL_ENC_H264ENCODER_ALL_720p = &stQV_CSL_ENC_H264ENCODER_ALL_720p;
All *const pstQV_CSL_ENC_H264ENCODER_ALL_480p = &stQV_CSL_ENC_H264ENCODER_ALL_480p;
All *const pstQV_CSL_ENC_H264ENCODER_ALL_D1 = &stQV_CSL_ENC_H264ENCODER_ALL_D1;

}  // extern "C"
