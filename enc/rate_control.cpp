// Rate control of one encoder stream: the entry points and their dispatch by
// mode, constant QP, and the register-level record that every computed mode
// ends in.
#include <cstddef>
#include <cstdint>

#include <velt/ratecontrol.h>
#include <velt/regs.h>

#include "enc/encoder_checks.h"
#include "enc/groups.h"
#include "enc/rate_control.h"
#include "enc/rate_control_math.h"
#include "core/links.h"
#include "core/state.h"
#include "hal/typed.h"

namespace regs = velt::regs;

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

using links::Link;

// One rate controller of the ALL record, P or I: its record members and the
// two registers that hold them. The P and I registers carry the same fields
// at the same bits under their own names, so one description and one pair of
// walkers serve both.
template <typename Cfg, typename Limit>
struct Controller {
    Link<RcAll, Cfg> cfg[4];          // enable, maxQp, minQp, fixedQp
    std::uint32_t Cfg::*levelEnable;  // written as the enable flag, not read back
    Link<RcAll, Limit> limit[3];      // mbLimitQp, mbShift, frameDampStepQp
    std::uint8_t RcAll::*limitFlag;   // register mode "on" when set, "off" when 0
    std::uint32_t Limit::*limitMode;
    std::uint32_t limitOff, limitOn;
};

using regs::RateCtrlCfg0;
using regs::RateCtrlCfg1;
using regs::RateCtrlCfg2;
using regs::RateCtrlCfg3;

constexpr Controller<RateCtrlCfg0, RateCtrlCfg1> kP{
    {{&RcAll::enableP, &RateCtrlCfg0::enableP},
     {&RcAll::maxQpP, &RateCtrlCfg0::maxQpP},
     {&RcAll::minQpP, &RateCtrlCfg0::minQpP},
     {&RcAll::fixedQpP, &RateCtrlCfg0::fixedQpP}},
    &RateCtrlCfg0::mbLevelEnableP,
    {{&RcAll::mbLimitQpP, &RateCtrlCfg1::mbLimitQpP},
     {&RcAll::mbShiftP, &RateCtrlCfg1::mbShiftP},
     {&RcAll::frameDampStepQpP, &RateCtrlCfg1::frameDampStepQpP}},
    &RcAll::mbLimitModeP, &RateCtrlCfg1::mbLimitModeP, RateCtrlCfg1::mbLimitModeP_off, RateCtrlCfg1::mbLimitModeP_on};

constexpr Controller<RateCtrlCfg2, RateCtrlCfg3> kI{
    {{&RcAll::enableI, &RateCtrlCfg2::enableI},
     {&RcAll::maxQpI, &RateCtrlCfg2::maxQpI},
     {&RcAll::minQpI, &RateCtrlCfg2::minQpI},
     {&RcAll::fixedQpI, &RateCtrlCfg2::fixedQpI}},
    &RateCtrlCfg2::mbLevelEnableI,
    {{&RcAll::mbLimitQpI, &RateCtrlCfg3::mbLimitQpI},
     {&RcAll::mbShiftI, &RateCtrlCfg3::mbShiftI},
     {&RcAll::frameDampStepQpI, &RateCtrlCfg3::frameDampStepQpI}},
    &RcAll::mbLimitModeI, &RateCtrlCfg3::mbLimitModeI, RateCtrlCfg3::mbLimitModeI_off, RateCtrlCfg3::mbLimitModeI_on};

// Both registers written whole; the fixed-point fields (fpEnable, fpMin, fpShift) are written 0.
template <typename Cfg, typename Limit>
std::uint32_t writeController(QV_CSL_HANDLE *h, const RcAll &rc, const Controller<Cfg, Limit> &c)
{
    Cfg cfg;
    links::pack(cfg, rc, c.cfg);
    cfg.*c.levelEnable = cfg.*c.cfg[0].field;
    if (std::uint32_t s = regs::write(h, cfg)) return s;
    Limit limit;
    links::pack(limit, rc, c.limit);
    limit.*c.limitMode = rc.*c.limitFlag ? c.limitOn : c.limitOff;
    return regs::write(h, limit);
}

template <typename Cfg, typename Limit>
std::uint32_t readController(QV_CSL_HANDLE *h, RcAll &rc, const Controller<Cfg, Limit> &c)
{
    if (std::uint32_t s = links::read(h, rc, c.cfg)) return s;
    Limit limit;
    if (std::uint32_t s = regs::read(h, limit)) return s;
    links::unpack(rc, limit, c.limit);
    rc.*c.limitFlag = limit.*c.limitMode == c.limitOn ? 1 : 0;
    return QV_CSL_OK;
}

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

std::uint32_t setParams_RC_ConstantQ(QV_CSL_HANDLE *h, state::EncoderStream &, void *p)
{
    const RcConstantQ *rc = recordAs<RcConstantQ>(p, kConstantQ);
    if (!rc) return QV_CSL_ENC_ERR_SIZE;
    if (rc->qp > kMaxQp) return QV_CSL_ENC_ERR_RANGE;
    if (std::uint32_t s = regs::setField<&regs::RateCtrlCfg2::enableI>(h, 0)) return s;
    if (std::uint32_t s = regs::setField<&regs::RateCtrlCfg2::mbLevelEnableI>(h, 0)) return s;
    if (std::uint32_t s = regs::setField<&regs::RateCtrlCfg2::fixedQpI>(h, rc->qp)) return s;
    if (std::uint32_t s = regs::setField<&regs::RateCtrlCfg0::enableP>(h, 0)) return s;
    if (std::uint32_t s = regs::setField<&regs::RateCtrlCfg0::mbLevelEnableP>(h, 0)) return s;
    if (std::uint32_t s = regs::setField<&regs::RateCtrlCfg0::fixedQpP>(h, rc->qp)) return s;
    if (std::uint32_t s = regs::setField<&regs::RateCtrlCfg5::mfLevelEnable>(h, 0)) return s;
    return regs::setField<&regs::RateCtrlCfg7::rtcMasterEnable>(h, 0);
}

std::uint32_t getParams_RC_ConstantQ(QV_CSL_HANDLE *h, state::EncoderStream &, void *p)
{
    RcConstantQ *rc = recordAs<RcConstantQ>(p, kConstantQ);
    if (!rc) return QV_CSL_ENC_ERR_SIZE;
    std::uint32_t qp = 0;
    if (std::uint32_t s = regs::readField<&regs::RateCtrlCfg2::fixedQpI>(h, &qp)) return s;
    rc->qp = low8(qp);
    return QV_CSL_OK;
}

std::uint32_t setParams_RC_ALL(QV_CSL_HANDLE *h, state::EncoderStream &e, void *p)
{
    const RcAll *rc = recordAs<RcAll>(p, kAll);
    if (!rc) return QV_CSL_ENC_ERR_SIZE;
    if (!inRange(*rc)) return QV_CSL_ENC_ERR_RANGE;
    const std::uint32_t fieldMode = e.fieldMode;
    const std::optional<FrameBudget> bits = frameBudget(rc->dropThreshBits, rc->nomFrameBits, rc->bufferSizeBits,
                                                        rc->fixedIFrame != 0, rc->targFrameBitsI, fieldMode);
    if (!bits) return QV_CSL_ENC_ERR_RANGE;

    std::uint32_t gop = 0;
    if (std::uint32_t s = regs::readField<&regs::GopCfg::gopSize>(h, &gop)) return s;

    if (std::uint32_t s = writeController(h, *rc, kP)) return s;
    if (std::uint32_t s = writeController(h, *rc, kI)) return s;
    if (std::uint32_t s = regs::write(h, regs::RateCtrlCfg4{.mfFixedIFrame = rc->fixedIFrame,
                                                            .mfTrackIFrameQp = rc->trackIFrameQp,
                                                            .mfIQpGtePQp = 1,
                                                            .mfIFrameMult = iFrameMult(rc->iFrameMultPercent),
                                                            .mfTargFrameBitsI = bits->targI}))
        return s;
    if (std::uint32_t s = regs::write(h, regs::RateCtrlCfg5{.mfLevelEnable = 1,
                                                            .fieldMode = fieldMode,
                                                            .mfPQpEqIQpAfterGop = gop == 1 ? 0u : 1u,
                                                            .mfDisableFrameQpCorr = 1,
                                                            .mfNomFrameBits = bits->nom}))
        return s;
    if (std::uint32_t s = regs::write(h, regs::RateCtrlCfg6{.mfIFrameSizeEqBufferAvail = 1,
                                                            .mfBufferSizeBits = bits->buf}))
        return s;
    if (std::uint32_t s = regs::write(h, regs::RateCtrlCfg7{.rtcMasterEnable = rc->enableP && rc->enableI ? 1u : 0u,
                                                            .mfHighBitRateFlag = bits->highBitRate,
                                                            .mfRecoveryWindow = rc->recoveryWindow,
                                                            .mfDropThreshBits = bits->drop}))
        return s;
    return regs::setField<&regs::CodingCfg1::sliceMbs>(h, sliceField(rc->sliceMbs));
}

std::uint32_t getParams_RC_ALL(QV_CSL_HANDLE *h, state::EncoderStream &e, void *p)
{
    RcAll *rc = recordAs<RcAll>(p, kAll);
    if (!rc) return QV_CSL_ENC_ERR_SIZE;
    const std::uint32_t fieldMode = e.fieldMode;

    if (std::uint32_t s = readController(h, *rc, kP)) return s;
    if (std::uint32_t s = readController(h, *rc, kI)) return s;
    regs::RateCtrlCfg4 cfg4;
    if (std::uint32_t s = regs::read(h, cfg4)) return s;
    rc->fixedIFrame = low8(cfg4.mfFixedIFrame);
    rc->trackIFrameQp = low8(cfg4.mfTrackIFrameQp);
    rc->iFrameMultPercent = iFrameMultPercent(cfg4.mfIFrameMult);

    regs::RateCtrlCfg5 cfg5;
    regs::RateCtrlCfg6 cfg6;
    regs::RateCtrlCfg7 cfg7;
    if (std::uint32_t s = regs::read(h, cfg5)) return s;
    if (std::uint32_t s = regs::read(h, cfg6)) return s;
    if (std::uint32_t s = regs::read(h, cfg7)) return s;
    const std::uint32_t high = cfg7.mfHighBitRateFlag;
    rc->recoveryWindow = low8(cfg7.mfRecoveryWindow);
    rc->nomFrameBits = scaledBack(shiftLeftSaturated(cfg5.mfNomFrameBits, fieldMode), high);
    rc->targFrameBitsI = scaledBack(cfg4.mfTargFrameBitsI, high);
    rc->bufferSizeBits = scaledBack(cfg6.mfBufferSizeBits, high);
    rc->dropThreshBits = scaledBack(cfg7.mfDropThreshBits, high);

    std::uint32_t sliceMbs = 0;
    if (std::uint32_t s = regs::readField<&regs::CodingCfg1::sliceMbs>(h, &sliceMbs)) return s;
    rc->sliceMbs = sliceMbs;
    return QV_CSL_OK;
}

namespace {

using Worker = std::uint32_t (*)(QV_CSL_HANDLE *, state::EncoderStream &, void *);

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

// The worker of the record's type, given the stream's entry of the stream table.
std::uint32_t dispatchUnchecked(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec, Worker Workers::*side)
{
    const std::uint32_t type = enc::headerOf(rec).type;
    if (type < kCbr || type > kAll) return QV_CSL_ERR_NOT_SUPPORTED;
    return (kWorkers[type - kCbr].*side)(h, e, rec);
}

// Called directly, the entry points bound what the stream dispatchers bound;
// the stream's entry is then taken once for the worker.
std::uint32_t dispatch(QV_CSL_HANDLE *h, std::uint32_t stream, void *rec, Worker Workers::*side)
{
    if (std::uint32_t s = enc::checkOpenRecordAndStream(h, rec, stream)) return s;
    return dispatchUnchecked(h, state::encoderState(h)->streams[stream], rec, side);
}

}  // namespace
}  // namespace velt::rc

std::uint32_t velt::enc::setRcUnchecked(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec)
{
    return rc::dispatchUnchecked(h, e, rec, &rc::Workers::set);
}

std::uint32_t velt::enc::getRcUnchecked(QV_CSL_HANDLE *h, state::EncoderStream &e, void *rec)
{
    return rc::dispatchUnchecked(h, e, rec, &rc::Workers::get);
}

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
