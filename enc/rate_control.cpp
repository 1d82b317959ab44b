// Rate control of one encoder stream: the entry points and their dispatch by
// mode, constant QP, and the register-level record that every computed mode
// ends in.
#include <cstddef>
#include <cstdint>

#include <velt/ratecontrol.h>
#include <velt/regs.h>

#include "enc/encoder_checks.h"
#include "enc/rate_control.h"
#include "enc/rate_control_math.h"
#include "core/state.h"

using RcConstantQ = QV_CSL_ENC_H264ENCODER_RC_ConstantQ;
using RcCbr = QV_CSL_ENC_H264ENCODER_RC_CBR;
using RcVbr = QV_CSL_ENC_H264ENCODER_RC_VBR;
using RcAll = QV_CSL_ENC_H264ENCODER_RC_ALL;

static_assert(sizeof(RcConstantQ) == 12 && offsetof(RcConstantQ, qp) == 8);
static_assert(sizeof(RcCbr) == 24 && offsetof(RcCbr, bitRate) == 8 && offsetof(RcCbr, bufferSize) == 12);
static_assert(offsetof(RcCbr, maxDelay) == 16 && offsetof(RcCbr, tuningLevel) == 20);
static_assert(sizeof(RcVbr) == 20 && offsetof(RcVbr, bufferSize) == 12 && offsetof(RcVbr, tuningLevel) == 16);
static_assert(sizeof(RcAll) == 56);
static_assert(offsetof(RcAll, enableP) == 8 && offsetof(RcAll, mbLimitModeP) == 15);
static_assert(offsetof(RcAll, enableI) == 16 && offsetof(RcAll, mbLimitModeI) == 23);
static_assert(offsetof(RcAll, fixedIFrame) == 24 && offsetof(RcAll, iFrameMultPercent) == 25);
static_assert(offsetof(RcAll, targFrameBitsI) == 28 && offsetof(RcAll, nomFrameBits) == 32);
static_assert(offsetof(RcAll, bufferSizeBits) == 36 && offsetof(RcAll, dropThreshBits) == 40);
static_assert(offsetof(RcAll, recoveryWindow) == 44 && offsetof(RcAll, sliceMbs) == 48);
static_assert(offsetof(RcAll, trackIFrameQp) == 52);

namespace velt::rc {
namespace {

constexpr std::uint32_t kMaxQp = 51;
constexpr std::uint32_t kMax6Bits = 63;
constexpr std::uint32_t kMaxShift = 7;
constexpr std::uint32_t kMaxPercent = 100;

// RateCtrlCfg1/3.mbLimitMode from the record's flag, and back.
constexpr std::uint32_t kLimitModeOff = 1;
constexpr std::uint32_t kLimitModeOn = 3;
constexpr std::uint32_t limitMode(std::uint8_t flag) { return flag ? kLimitModeOn : kLimitModeOff; }
constexpr std::uint8_t limitFlag(std::uint32_t mode) { return mode == kLimitModeOn ? 1 : 0; }

constexpr std::uint8_t low8(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

bool inRange(const RcAll &r)
{
    for (std::uint8_t qp : {r.maxQpP, r.minQpP, r.fixedQpP, r.maxQpI, r.minQpI, r.fixedQpI})
        if (qp > kMaxQp) return false;
    if (r.maxQpP < r.minQpP || r.maxQpI < r.minQpI) return false;
    for (std::uint8_t v : {r.mbLimitQpP, r.frameDampStepQpP, r.mbLimitQpI, r.frameDampStepQpI})
        if (v > kMax6Bits) return false;
    return r.mbShiftP <= kMaxShift && r.mbShiftI <= kMaxShift && r.recoveryWindow <= kMaxRecoveryWindow &&
           r.iFrameMultPercent <= kMaxPercent;
}

}  // namespace

std::uint32_t setParams_RC_ConstantQ(QV_CSL_HANDLE *h, std::uint32_t, void *p)
{
    const RcConstantQ *rc = recordAs<RcConstantQ>(p, kConstantQ);
    if (!rc) return QV_CSL_ENC_ERR_SIZE;
    if (rc->qp > kMaxQp) return QV_CSL_ENC_ERR_RANGE;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg2_enableI_fld(h, 0)) return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg2_mbLevelEnableI_fld(h, 0)) return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg2_fixedQpI_fld(h, rc->qp)) return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg0_enableP_fld(h, 0)) return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg0_mbLevelEnableP_fld(h, 0)) return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg0_fixedQpP_fld(h, rc->qp)) return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg5_mfLevelEnable_fld(h, 0)) return s;
    return QV_CSL_VELT_REGS_set_RateCtrlCfg7_rtcMasterEnable_fld(h, 0);
}

std::uint32_t getParams_RC_ConstantQ(QV_CSL_HANDLE *h, std::uint32_t, void *p)
{
    RcConstantQ *rc = recordAs<RcConstantQ>(p, kConstantQ);
    if (!rc) return QV_CSL_ENC_ERR_SIZE;
    std::uint32_t qp = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_RateCtrlCfg2_fixedQpI_fld(h, &qp)) return s;
    rc->qp = low8(qp);
    return QV_CSL_OK;
}

std::uint32_t setParams_RC_ALL(QV_CSL_HANDLE *h, std::uint32_t stream, void *p)
{
    const RcAll *rc = recordAs<RcAll>(p, kAll);
    if (!rc) return QV_CSL_ENC_ERR_SIZE;
    if (!inRange(*rc)) return QV_CSL_ENC_ERR_RANGE;
    const std::uint32_t fieldMode = entryOf(h, stream).fieldMode;
    const std::optional<FrameBudget> bits = frameBudget(rc->dropThreshBits, rc->nomFrameBits, rc->bufferSizeBits,
                                                        rc->fixedIFrame != 0, rc->targFrameBitsI, fieldMode);
    if (!bits) return QV_CSL_ENC_ERR_RANGE;

    std::uint32_t gop = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_GopCfg_gopSize_fld(h, &gop)) return s;
    const std::uint32_t pQpEqIQpAfterGop = gop == 1 ? 0 : 1;
    const std::uint32_t master = rc->enableP && rc->enableI ? 1 : 0;

    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg0_flds(h, rc->enableP, rc->enableP, rc->maxQpP,
                                                                 rc->minQpP, rc->fixedQpP))
        return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg1_flds(h, limitMode(rc->mbLimitModeP), rc->mbLimitQpP,
                                                                 0, 0, 0, rc->mbShiftP, rc->frameDampStepQpP))
        return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg2_flds(h, rc->enableI, rc->enableI, rc->maxQpI,
                                                                 rc->minQpI, rc->fixedQpI))
        return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg3_flds(h, limitMode(rc->mbLimitModeI), rc->mbLimitQpI,
                                                                 0, 0, 0, rc->mbShiftI, rc->frameDampStepQpI))
        return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg4_flds(h, rc->fixedIFrame, rc->trackIFrameQp, 1,
                                                                 iFrameMult(rc->iFrameMultPercent), bits->targI))
        return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg5_flds(h, 1, fieldMode, pQpEqIQpAfterGop, 1, bits->nom))
        return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg6_flds(h, 1, bits->buf)) return s;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_RateCtrlCfg7_flds(h, master, bits->highBitRate, rc->recoveryWindow,
                                                                 bits->drop))
        return s;
    return QV_CSL_VELT_REGS_set_CodingCfg1_sliceMbs_fld(h, sliceField(rc->sliceMbs));
}

std::uint32_t getParams_RC_ALL(QV_CSL_HANDLE *h, std::uint32_t stream, void *p)
{
    RcAll *rc = recordAs<RcAll>(p, kAll);
    if (!rc) return QV_CSL_ENC_ERR_SIZE;
    const std::uint32_t fieldMode = entryOf(h, stream).fieldMode;

    std::uint32_t enable = 0, levelEnable = 0, maxQp = 0, minQp = 0, fixedQp = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_RateCtrlCfg0_flds(h, &enable, &levelEnable, &maxQp, &minQp, &fixedQp))
        return s;
    rc->enableP = low8(enable);
    rc->maxQpP = low8(maxQp);
    rc->minQpP = low8(minQp);
    rc->fixedQpP = low8(fixedQp);

    std::uint32_t mode = 0, limitQp = 0, fpEnable = 0, fpMin = 0, fpShift = 0, shift = 0, damp = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_RateCtrlCfg1_flds(h, &mode, &limitQp, &fpEnable, &fpMin, &fpShift,
                                                                 &shift, &damp))
        return s;
    rc->mbLimitQpP = low8(limitQp);
    rc->mbShiftP = low8(shift);
    rc->frameDampStepQpP = low8(damp);
    rc->mbLimitModeP = limitFlag(mode);

    if (std::uint32_t s = QV_CSL_VELT_REGS_get_RateCtrlCfg2_flds(h, &enable, &levelEnable, &maxQp, &minQp, &fixedQp))
        return s;
    rc->enableI = low8(enable);
    rc->maxQpI = low8(maxQp);
    rc->minQpI = low8(minQp);
    rc->fixedQpI = low8(fixedQp);

    if (std::uint32_t s = QV_CSL_VELT_REGS_get_RateCtrlCfg3_flds(h, &mode, &limitQp, &fpEnable, &fpMin, &fpShift,
                                                                 &shift, &damp))
        return s;
    rc->mbLimitQpI = low8(limitQp);
    rc->mbShiftI = low8(shift);
    rc->frameDampStepQpI = low8(damp);
    rc->mbLimitModeI = limitFlag(mode);

    std::uint32_t fixedIFrame = 0, track = 0, iQpGtePQp = 0, mult = 0, targI = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_RateCtrlCfg4_flds(h, &fixedIFrame, &track, &iQpGtePQp, &mult, &targI))
        return s;
    rc->fixedIFrame = low8(fixedIFrame);
    rc->trackIFrameQp = low8(track);
    rc->iFrameMultPercent = iFrameMultPercent(mult);

    std::uint32_t levelOn = 0, field = 0, pEqI = 0, noCorr = 0, nom = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_RateCtrlCfg5_flds(h, &levelOn, &field, &pEqI, &noCorr, &nom))
        return s;
    std::uint32_t sizeEqAvail = 0, buf = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_RateCtrlCfg6_flds(h, &sizeEqAvail, &buf)) return s;
    std::uint32_t master = 0, highBitRate = 0, window = 0, drop = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_RateCtrlCfg7_flds(h, &master, &highBitRate, &window, &drop))
        return s;
    rc->recoveryWindow = low8(window);
    rc->nomFrameBits = scaledBack(shiftLeftSaturated(nom, fieldMode), highBitRate);
    rc->targFrameBitsI = scaledBack(targI, highBitRate);
    rc->bufferSizeBits = scaledBack(buf, highBitRate);
    rc->dropThreshBits = scaledBack(drop, highBitRate);

    std::uint32_t sliceMbs = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_CodingCfg1_sliceMbs_fld(h, &sliceMbs)) return s;
    rc->sliceMbs = sliceMbs;
    return QV_CSL_OK;
}

namespace {

using Worker = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint32_t, void *);

// The worker of each mode, in the order of the type numbers 1 to 4.
struct Workers {
    Worker set;
    Worker get;
};

constexpr Workers kWorkers[] = {
    {setParams_RC_CBR, getParams_RC_CBR},
    {setParams_RC_VBR, getParams_RC_VBR},
    {setParams_RC_ConstantQ, getParams_RC_ConstantQ},
    {setParams_RC_ALL, getParams_RC_ALL},
};

// Called directly, the entry points bound what the stream dispatchers bound.
std::uint32_t dispatch(QV_CSL_HANDLE *h, std::uint32_t stream, void *rec, Worker Workers::*side)
{
    if (std::uint32_t s = enc::checkOpenRecordAndStream(h, rec, stream)) return s;
    const std::uint32_t type = enc::headerOf(rec).type;
    if (type < kCbr || type > kAll) return QV_CSL_ERR_NOT_SUPPORTED;
    return (kWorkers[type - kCbr].*side)(h, stream, rec);
}

}  // namespace
}  // namespace velt::rc

extern "C" {

uint32_t QV_CSL_ENC_H264ENCODER_setParams_RC(QV_CSL_HANDLE *handle, uint32_t stream, void *rec)
{
    return velt::rc::dispatch(handle, stream, rec, &velt::rc::Workers::set);
}

uint32_t QV_CSL_ENC_H264ENCODER_getParams_RC(QV_CSL_HANDLE *handle, uint32_t stream, void *rec)
{
    return velt::rc::dispatch(handle, stream, rec, &velt::rc::Workers::get);
}

}
