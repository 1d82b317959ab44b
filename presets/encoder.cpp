// Encoder parameter groups for the common formats.
#include <velt/encoder.h>
#include <velt/presets.h>

#include <cstdint>

namespace {

using Advanced = QV_CSL_ENC_H264ENCODER_ADVANCED;
using Nal = QV_CSL_ENC_H264ENCODER_NAL;
using FrameRate = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE;
using FrameSize = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE;
using VideoInAdvanced = QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED;
using VideoInAll = QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL;

constexpr Advanced coding(std::uint8_t levelIdc)
{
    return {.size = sizeof(Advanced), .fieldRefMode = 0, .profileIdc = 0, .levelIdc = levelIdc,
            .constrIntra = 0, .intraRefreshCount = 20, .spatialFilterEnable = 0,
            .temporalFilterEnable = 0, .dbfDisable = 0, .present = 1};
}

constexpr FrameRate inputRate(std::uint8_t rate, std::uint8_t mult, std::uint8_t div)
{
    return {.size = sizeof(FrameRate), .type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE,
            .frameRate = rate, .frameRateMult = mult, .frameRateDiv = div};
}

constexpr FrameSize inputSize(std::uint32_t width, std::uint32_t height, std::uint8_t fieldMode)
{
    return {.size = sizeof(FrameSize), .type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE,
            .width = width, .height = height, .fieldMode = fieldMode};
}

}  // namespace

extern "C" {

constinit Advanced stQV_CSL_ENC_H264ENCODER_ADVANCED_PROGRESSIVE = coding(40);
constinit Advanced stQV_CSL_ENC_H264ENCODER_ADVANCED_INTERLACED = coding(41);

constinit Nal stQV_CSL_ENC_H264ENCODER_NAL = {.size = sizeof(Nal), .spsGop = 300, .gopSize = 300,
                                              .fixedSliceEnable = 1, .bytesPerSlice = 1400};

//                                                                                    rate mult div
constinit FrameRate stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60_to_30fps = inputRate(60, 1, 2);
constinit FrameRate stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60fps       = inputRate(60, 1, 1);
constinit FrameRate stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_30fps       = inputRate(30, 1, 1);

//                                                                       width  height  fieldMode
constinit FrameSize stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_1080i = inputSize(1920, 1080, 1);
constinit FrameSize stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_1080p = inputSize(1920, 1080, 0);
constinit FrameSize stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_720p  = inputSize(1280, 720, 0);
constinit FrameSize stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_480p  = inputSize(720, 480, 0);

constinit VideoInAdvanced stQV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED = {
    .size = sizeof(VideoInAdvanced), .type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ADVANCED,
    .encodeThreshold = 0, .streamOffset = 0};

constinit VideoInAll stQV_CSL_ENC_H264ENCODER_VIDEOIN_ALL_1080p30 = {
    .size = sizeof(VideoInAll), .type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL,
    .frameRate = 60, .frameRateMult = 1, .frameRateDiv = 2, .width = 1920, .height = 1080, .fieldMode = 0,
    .encodeThreshold = 0, .streamOffset = 0};

}  // extern "C"
