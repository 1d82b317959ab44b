// The register-level rate-control record (ALL) and its mapping to the eight
// rate-control registers, P and I controllers alike. The getter is defined
// here, in view of its callers, because the computed modes read their state
// back through it and use only a few of its members: seeing the body, the
// compiler drops the members nobody reads instead of unpacking and storing
// all of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <velt/ratecontrol.h>
#include <velt/regs.h>

#include "enc/rate_control.h"
#include "enc/rate_control_math.h"
#include "core/links.h"
#include "core/state.h"
#include "hal/typed.h"

#pragma GCC visibility push(hidden)

namespace velt::rc {

using RcAll = QV_CSL_ENC_H264ENCODER_RC_ALL;

static_assert(sizeof(RcAll) == 56);
static_assert(offsetof(RcAll, enableP) == 8 && offsetof(RcAll, mbLimitModeP) == 15);
static_assert(offsetof(RcAll, enableI) == 16 && offsetof(RcAll, mbLimitModeI) == 23);
static_assert(offsetof(RcAll, fixedIFrame) == 24 && offsetof(RcAll, iFrameMultPercent) == 25);
static_assert(offsetof(RcAll, targFrameBitsI) == 28 && offsetof(RcAll, nomFrameBits) == 32);
static_assert(offsetof(RcAll, bufferSizeBits) == 36 && offsetof(RcAll, dropThreshBits) == 40);
static_assert(offsetof(RcAll, recoveryWindow) == 44 && offsetof(RcAll, sliceMbs) == 48);
static_assert(offsetof(RcAll, trackIFrameQp) == 52);

// Each file that reads the record has its own copy of what follows, so that
// the compiler inlines the walkers and folds the member pointers of the
// description into constant offsets, as it does for a file's own functions.
namespace {

// One rate controller of the ALL record, P or I: its record members and the
// two registers that hold them. The P and I registers carry the same fields
// at the same bits under their own names, so one description and one pair of
// walkers serve both.
template <typename Cfg, typename Limit>
struct Controller {
    links::Link<RcAll, Cfg> cfg[4];   // enable, maxQp, minQp, fixedQp
    std::uint32_t Cfg::*levelEnable;  // written as the enable flag, not read back
    links::Link<RcAll, Limit> limit[3];  // mbLimitQp, mbShift, frameDampStepQp
    std::uint8_t RcAll::*limitFlag;   // register mode "on" when set, "off" when 0
    std::uint32_t Limit::*limitMode;
    std::uint32_t limitOff, limitOn;
};

constexpr Controller<regs::RateCtrlCfg0, regs::RateCtrlCfg1> kP{
    {{&RcAll::enableP, &regs::RateCtrlCfg0::enableP},
     {&RcAll::maxQpP, &regs::RateCtrlCfg0::maxQpP},
     {&RcAll::minQpP, &regs::RateCtrlCfg0::minQpP},
     {&RcAll::fixedQpP, &regs::RateCtrlCfg0::fixedQpP}},
    &regs::RateCtrlCfg0::mbLevelEnableP,
    {{&RcAll::mbLimitQpP, &regs::RateCtrlCfg1::mbLimitQpP},
     {&RcAll::mbShiftP, &regs::RateCtrlCfg1::mbShiftP},
     {&RcAll::frameDampStepQpP, &regs::RateCtrlCfg1::frameDampStepQpP}},
    &RcAll::mbLimitModeP, &regs::RateCtrlCfg1::mbLimitModeP, regs::RateCtrlCfg1::mbLimitModeP_off,
    regs::RateCtrlCfg1::mbLimitModeP_on};

constexpr Controller<regs::RateCtrlCfg2, regs::RateCtrlCfg3> kI{
    {{&RcAll::enableI, &regs::RateCtrlCfg2::enableI},
     {&RcAll::maxQpI, &regs::RateCtrlCfg2::maxQpI},
     {&RcAll::minQpI, &regs::RateCtrlCfg2::minQpI},
     {&RcAll::fixedQpI, &regs::RateCtrlCfg2::fixedQpI}},
    &regs::RateCtrlCfg2::mbLevelEnableI,
    {{&RcAll::mbLimitQpI, &regs::RateCtrlCfg3::mbLimitQpI},
     {&RcAll::mbShiftI, &regs::RateCtrlCfg3::mbShiftI},
     {&RcAll::frameDampStepQpI, &regs::RateCtrlCfg3::frameDampStepQpI}},
    &RcAll::mbLimitModeI, &regs::RateCtrlCfg3::mbLimitModeI, regs::RateCtrlCfg3::mbLimitModeI_off,
    regs::RateCtrlCfg3::mbLimitModeI_on};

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

// The worker of the ALL mode's read-back (the dispatch table names it).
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

}  // namespace
}  // namespace velt::rc

#pragma GCC visibility pop
