// Encoder parameter groups for the common formats.
#include <cstdint>

#include <velt/encoder.h>
#include <velt/presets.h>

namespace {

using Advanced = QV_CSL_ENC_H264ENCODER_ADVANCED;
using Nal = QV_CSL_ENC_H264ENCODER_NAL;
using FrameRate = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE;
using FrameSize = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE;
using VideoInAdvanced = QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED;
using VideoInAll = QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL;

// The level is the one choice left to a preset: coding(40) and coding(31) differ in levelIdc and
// share the other nine values, so a constant changed here changes in all groups built this way.
constexpr Advanced coding(std::uint8_t levelIdc)
{
    // Designated initializers must follow the record's declaration order, and a member left out
    // would silently become 0.
    return {.size = sizeof(Advanced), .fieldRefMode = 0, .profileIdc = 0, .levelIdc = levelIdc,
            .constrIntra = 0, .intraRefreshCount = 20, .spatialFilterEnable = 0,
            .temporalFilterEnable = 0, .dbfDisable = 0, .present = 1};
}

// The four values go in unchecked, and nothing here relates fixedSliceEnable to bytesPerSlice. The
// latter has 16 bits, so 65535 is the largest that fits.
constexpr Nal slicing(std::uint16_t spsGop, std::uint16_t gopSize, std::uint8_t fixedSliceEnable,
                      std::uint16_t bytesPerSlice)
{
    return {.size = sizeof(Nal), .spsGop = spsGop, .gopSize = gopSize, .fixedSliceEnable = fixedSliceEnable,
            .bytesPerSlice = bytesPerSlice};
}

// size and type are set together, so the tag matches the layout and a row cannot mix them up.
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

constexpr VideoInAdvanced inputTiming(std::uint8_t encodeThreshold, std::uint16_t streamOffset)
{
    return {.size = sizeof(VideoInAdvanced), .type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ADVANCED,
            .encodeThreshold = encodeThreshold, .streamOffset = streamOffset};
}

// Carries the values of the three input records above in one. All eight arguments are integers, so
// two swapped ones can still compile.
constexpr VideoInAll wholeInput(std::uint8_t rate, std::uint8_t mult, std::uint8_t div, std::uint32_t width,
                                std::uint32_t height, std::uint8_t fieldMode, std::uint8_t encodeThreshold,
                                std::uint16_t streamOffset)
{
    return {.size = sizeof(VideoInAll), .type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL,
            .frameRate = rate, .frameRateMult = mult, .frameRateDiv = div, .width = width, .height = height,
            .fieldMode = fieldMode, .encodeThreshold = encodeThreshold, .streamOffset = streamOffset};
}

}  // namespace

// The records, one call of the builders above per row of the list.
#include "presets/encoder.inc"
