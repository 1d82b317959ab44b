// The rate-control presets: one ready-made record per mode.
#include <cstdint>

#include <velt/ratecontrol.h>

namespace {

using Cbr = QV_CSL_ENC_H264ENCODER_RC_CBR;
using Vbr = QV_CSL_ENC_H264ENCODER_RC_VBR;
using ConstantQ = QV_CSL_ENC_H264ENCODER_RC_ConstantQ;
using EveryField = QV_CSL_ENC_H264ENCODER_RC_ALL;

// The initializers are positional and must keep the record's declaration order. bitRate,
// bufferSize and maxDelay share one type, so a swap would still compile.
constexpr Cbr cbr(std::uint32_t bitRate, std::uint32_t bufferSize, std::uint32_t maxDelay, std::uint8_t tuningLevel)
{
    return {sizeof(Cbr), QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR, bitRate, bufferSize, maxDelay, tuningLevel};
}

// This record takes no maxDelay: tuningLevel follows bufferSize directly, so the arguments of a
// cbr row do not fit here.
constexpr Vbr vbr(std::uint32_t bitRate, std::uint32_t bufferSize, std::uint8_t tuningLevel)
{
    return {sizeof(Vbr), QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR, bitRate, bufferSize, tuningLevel};
}

constexpr ConstantQ constantQp(std::uint8_t qp)
{
    return {sizeof(ConstantQ), QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ, qp};
}

// The control of one picture type, in the record's order.
struct PictureControl {
    // A braced row fills these eight in this order; as they share one type, a swap goes unnoticed.
    std::uint8_t enable, maxQp, minQp, fixedQp, mbLimitQp, mbShift, frameDampStepQp, mbLimitMode;
};

constexpr EveryField everyField(PictureControl p, PictureControl i, std::uint8_t fixedIFrame,
                                std::uint8_t iFrameMultPercent, std::uint32_t targFrameBitsI,
                                std::uint32_t nomFrameBits, std::uint32_t bufferSizeBits,
                                std::uint32_t dropThreshBits, std::uint8_t recoveryWindow, std::uint32_t sliceMbs,
                                std::uint8_t trackIFrameQp)
{
    // Size and type come first, then eight values from p, the same eight from i and nine single
    // ones, 27 in all. One dropped in the middle would shift each later value into its neighbour's
    // member.
    return {sizeof(EveryField), QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL,
            p.enable, p.maxQp, p.minQp, p.fixedQp, p.mbLimitQp, p.mbShift, p.frameDampStepQp, p.mbLimitMode,
            i.enable, i.maxQp, i.minQp, i.fixedQp, i.mbLimitQp, i.mbShift, i.frameDampStepQp, i.mbLimitMode,
            fixedIFrame, iFrameMultPercent, targFrameBitsI, nomFrameBits, bufferSizeBits, dropThreshBits,
            recoveryWindow, sliceMbs, trackIFrameQp};
}

}  // namespace

// The records, one call of the builders above per row of the list.
#include "presets/rate_control.inc"
