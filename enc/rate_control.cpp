// Rate control of one encoder stream: the entry points and their dispatch by
// mode, constant QP, and the setter of the register-level record that every
// computed mode ends in (the record's mapping and getter:
// enc/rate_control_all.h).
#include <cstddef>
#include <cstdint>

#include <velt/ratecontrol.h>
#include <velt/regs.h>

#include "enc/encoder_checks.h"
#include "enc/groups.h"
#include "enc/rate_control.h"
#include "enc/rate_control_all.h"
#include "enc/rate_control_math.h"
#include "core/state.h"
#include "hal/typed.h"

namespace regs = velt::regs;

using RcConstantQ = QV_CSL_ENC_H264ENCODER_RC_ConstantQ;
using RcCbr = QV_CSL_ENC_H264ENCODER_RC_CBR;
using RcVbr = QV_CSL_ENC_H264ENCODER_RC_VBR;

// Moves rate-control settings between a caller's record and the rate-control registers of one
// stream. An entry point checks handle, record and stream, the type number in the record's header
// picks a row of a worker table, and that row's setter or getter does the work. The CBR and VBR
// setters compute a register-level record and pass it to the ALL setter here, so its range checks
// cover them too, while constant QP sets its few fields itself. Both setters in this file finish
// their range checks before the first register write, but a host call that fails later leaves the
// earlier writes in place.
static_assert(sizeof(RcConstantQ) == 12 && offsetof(RcConstantQ, qp) == 8);
static_assert(sizeof(RcCbr) == 24 && offsetof(RcCbr, bitRate) == 8 && offsetof(RcCbr, bufferSize) == 12);
static_assert(offsetof(RcCbr, maxDelay) == 16 && offsetof(RcCbr, tuningLevel) == 20);
static_assert(sizeof(RcVbr) == 20 && offsetof(RcVbr, bufferSize) == 12 && offsetof(RcVbr, tuningLevel) == 16);
namespace velt::rc {
namespace {

// H.264 quantisers for 8-bit video end at 51.
constexpr std::uint32_t kMaxQp = 51;
constexpr std::uint32_t kMax6Bits = 63;
constexpr std::uint32_t kMaxShift = 7;
constexpr std::uint32_t kMaxPercent = 100;

// Bounds the record's small fields before they are packed into registers. Bit quantities are left
// to frameBudget and the slice count to sliceField. The fixed QP need not lie between the minimum
// and maximum.
bool inRange(const RcAll &r)
{
    for (std::uint8_t qp : {r.maxQpP, r.minQpP, r.fixedQpP, r.maxQpI, r.minQpI, r.fixedQpI})
        if (qp > kMaxQp) return false;
    // Equal limits pass and pin the QP to one value.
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
    // The master enable is cleared last, after both fixed QPs are in place.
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

    // Read ahead of the writes, so a failure here leaves the registers as they were.
    std::uint32_t gop = 0;
    if (std::uint32_t s = regs::readField<&regs::GopCfg::gopSize>(h, &gop)) return s;

    if (std::uint32_t s = writeController(h, *rc, kP)) return s;
    if (std::uint32_t s = writeController(h, *rc, kI)) return s;
    // The percentage becomes 32nds, rounded down: 87 gives 27, which reads back as 84.
    if (std::uint32_t s = regs::write(h, regs::RateCtrlCfg4{.mfFixedIFrame = rc->fixedIFrame,
                                                            .mfTrackIFrameQp = rc->trackIFrameQp,
                                                            .mfIQpGtePQp = 1,
                                                            .mfIFrameMult = iFrameMult(rc->iFrameMultPercent),
                                                            .mfTargFrameBitsI = bits->targI}))
        return s;
    // With a GOP of one picture mfPQpEqIQpAfterGop is cleared; any other GOP size sets it.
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
    // A count of 0 is stored as 8191, so the getter then returns 8191 rather than 0.
    return regs::setField<&regs::CodingCfg1::sliceMbs>(h, sliceField(rc->sliceMbs));
}

namespace {

using Worker = std::uint32_t (*)(QV_CSL_HANDLE *, state::EncoderStream &, void *);

// The worker of each mode, in the order of the type numbers 1 to 4.
struct Workers {
    Worker set;
    Worker get;
};

// Indexed by type minus kCbr, so the rows must keep the order of the type numbers: type 3 takes
// row 2, constant QP.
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
    // The lower bound matters as well: type 0 would wrap around in the unsigned subtraction below
    // and index far outside the table.
    if (type < kCbr || type > kAll) return QV_CSL_ERR_NOT_SUPPORTED;
    return (kWorkers[type - kCbr].*side)(h, e, rec);
}

// Called directly, the entry points bound what the stream dispatchers bound;
// the stream's entry is then taken once for the worker.
std::uint32_t dispatch(QV_CSL_HANDLE *h, std::uint32_t stream, void *rec, Worker Workers::*side)
{
    // Must come first, because the stream number indexes the table on the next line.
    if (std::uint32_t s = enc::checkOpenRecordAndStream(h, rec, stream)) return s;
    return dispatchUnchecked(h, state::encoderState(h)->streams[stream], rec, side);
}

}  // namespace
}  // namespace velt::rc

// For callers that already hold the stream's entry. Handle and record must have been checked, as
// the header is read straight away; type and size are still verified further down.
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
