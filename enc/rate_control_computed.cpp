// CBR and VBR: the register-level rate control of a stream computed from a
// bit rate, a buffer, a tuning level and what the chip holds for the stream
// (encoded frame rate, frame size, field coding, GOP), and read back.
#include <cstdint>
#include <optional>

#include <velt/encoder.h>
#include <velt/ratecontrol.h>
#include <velt/regs.h>
#include <velt/videoports.h>

#include "enc/groups.h"
#include "enc/rate_control.h"
#include "enc/rate_control_all.h"
#include "enc/rate_control_math.h"
#include "core/state.h"
#include "hal/typed.h"

namespace regs = velt::regs;

namespace velt::rc {
namespace {

using FrameSize = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE;

// What the caller asks of a computed mode; the modes differ in the buffer
// limit (CBR: a delay) and so in the drop threshold.
struct Demand {
    std::uint32_t bitRate;
    std::uint32_t bufferSize;
    std::optional<std::uint32_t> maxDelay;  // CBR only
    std::uint8_t tuningLevel;
};

// Where the read-back goes; maxDelay is null for VBR.
struct Report {
    std::uint32_t *bitRate;
    std::uint32_t *bufferSize;
    std::uint32_t *maxDelay;
    std::uint8_t *tuningLevel;
};

// The stream's frame-rate multiplier, and its divisor times the number of
// streams that share its layer: each stream of a layer fed by N streams is
// budgeted at 1/N of the layer's frame rate.
std::uint32_t getEncodedFrameRate(QV_CSL_HANDLE *h, const state::EncoderStream &e, std::uint32_t *mult,
                                  std::uint32_t *div)
{
    if (std::uint32_t s = regs::readField<&regs::FrameRateCfg::frameRateDiv>(h, div)) return s;
    if (std::uint32_t s = regs::readField<&regs::FrameRateCfg::frameRateMult>(h, mult)) return s;
    std::uint32_t share = 1;
    if (e.port != state::kNone && e.layer != state::kNone) {
        QV_CSL_VIDEOPORTS_LAYER layer{};
        if (std::uint32_t s = QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams(h, e.port, e.layer, &layer)) return s;
        if (layer.numStreams != 0) share = layer.numStreams;
    }
    *div *= share;
    return QV_CSL_OK;
}

// The level's row of the tuning table, the recovery window from the GOP and
// whether the I-frame QP tracks the P QP. The caller has refused a level
// beyond the table.
[[gnu::noinline]] void computeTuning(std::uint8_t level, std::uint32_t macroblocks, std::uint32_t gop,
                                     std::uint32_t fieldMode, RcAll *rc)
{
    rc->trackIFrameQp = trackIFrameQpOf(macroblocks, fieldMode, level, gop);

    const TuningRow &row = kTuning[level];
    rc->maxQpP = row.maxQpP;
    rc->maxQpI = row.maxQpI;
    rc->minQpP = row.minQpP;
    rc->minQpI = row.minQpI;
    rc->mbLimitModeP = row.mbLimitModeP;
    rc->mbLimitModeI = row.mbLimitModeI;
    rc->mbLimitQpP = row.mbLimitQpP;
    rc->mbLimitQpI = row.mbLimitQpI;
    rc->mbShiftP = row.mbShiftP;
    rc->mbShiftI = row.mbShiftI;
    rc->frameDampStepQpP = row.frameDampStepQpP;
    rc->frameDampStepQpI = row.frameDampStepQpI;
    rc->recoveryWindow = recoveryWindowOf(row.window, gop);
    if (row.fixedQp != kKept) rc->fixedQpP = rc->fixedQpI = row.fixedQp;
    if (!row.keepSlices) rc->sliceMbs = 0;
}

// The arithmetic of the computed modes is kept out of line, apart from the
// reads it needs, so that its cost can be counted on its own (compute*).

// Bits per frame, with the initial QP and slice size they give, from the
// encoded frame rate and the frame size. 0 refuses the rate: one without
// frames, or frames without a bit.
[[gnu::noinline]] std::uint32_t computeFrameBits(const state::EncoderStream &e, std::uint32_t mult, std::uint32_t div,
                                                 const FrameSize &frame, std::uint32_t bitRate, RcAll *rc)
{
    const double fps = encodedFps(e.frameRate, mult, div);
    if (fps == 0.0) return 0;
    const std::uint32_t bits = bitsPerFrame(bitRate, fps);
    const std::uint64_t pixels = std::uint64_t{frame.width} * frame.height;
    if (bits == 0 || pixels == 0) return 0;
    const auto mbs = static_cast<std::uint16_t>(std::uint64_t{frame.width / 16} * (frame.height / 16));
    rc->fixedQpP = rc->fixedQpI = computeInitialQp(bits, saturate32(pixels));
    rc->sliceMbs = slicedMbs(bits, mbs, e.fieldMode);
    return bits;
}

// The buffer, the drop threshold and the I-frame share; VBR refuses a buffer
// smaller than one frame (one field's bits under field coding).
[[gnu::noinline]] std::uint32_t computeBuffer(const Demand &d, std::uint32_t bits, std::uint32_t fieldMode,
                                              RcAll *rc)
{
    const std::uint32_t buf98 = bufferWithMargin(d.bufferSize);
    std::uint32_t buf = buf98;
    std::uint32_t drop = kCbrDropThreshold;
    if (d.maxDelay) {
        buf = cbrBuffer(buf98, d.bitRate, *d.maxDelay);
    } else {
        const std::uint32_t frameBits = shiftRight(bits, fieldMode);
        if (buf98 < frameBits) return QV_CSL_ENC_ERR_RANGE;
        drop = buf98 - frameBits;
    }
    rc->recoveryWindow = widenedRecoveryWindow(rc->recoveryWindow, iFrameBudget(buf, bits));
    rc->iFrameMultPercent = iFrameSharePercent(buf, bits);

    rc->size = sizeof *rc;
    rc->type = kAll;
    rc->enableP = 1;
    rc->enableI = 1;
    rc->fixedIFrame = 0;
    rc->targFrameBitsI = 0;
    rc->nomFrameBits = bits;
    rc->bufferSizeBits = buf;
    rc->dropThreshBits = drop;
    return QV_CSL_OK;
}

std::uint32_t setComputed(QV_CSL_HANDLE *h, state::EncoderStream &e, const Demand &d)
{
    if (d.tuningLevel >= kTuningLevels || d.bitRate == 0 || d.bitRate > kMaxBitRate) return QV_CSL_ENC_ERR_RANGE;

    std::uint32_t mult = 0, div = 0;
    if (std::uint32_t s = getEncodedFrameRate(h, e, &mult, &div)) return s;
    FrameSize frame{};
    frame.size = sizeof frame;
    frame.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE;
    // The frame-size getter without the entry checks the dispatch has made.
    if (std::uint32_t s = enc::getVideoInUnchecked(h, e, &frame)) return s;
    std::uint32_t gop = 0;
    if (std::uint32_t s = regs::readField<&regs::GopCfg::gopSize>(h, &gop)) return s;

    // Nothing is written before the record is complete.
    RcAll rc{};
    const std::uint32_t bits = computeFrameBits(e, mult, div, frame, d.bitRate, &rc);
    if (bits == 0) return QV_CSL_ENC_ERR_RANGE;
    std::uint32_t maxRow = 0, maxCol = 0;
    if (std::uint32_t s = regs::readField<&regs::FrameSizeCfg::maxRow>(h, &maxRow)) return s;
    if (std::uint32_t s = regs::readField<&regs::FrameSizeCfg::maxCol>(h, &maxCol)) return s;
    computeTuning(d.tuningLevel, (maxRow + 1) * (maxCol + 1), gop, e.fieldMode, &rc);
    if (std::uint32_t s = computeBuffer(d, bits, e.fieldMode, &rc)) return s;
    return setParams_RC_ALL(h, e, &rc);
}

std::uint32_t getComputed(QV_CSL_HANDLE *h, state::EncoderStream &e, const Report &r)
{
    std::uint32_t mult = 0, div = 0;
    if (std::uint32_t s = getEncodedFrameRate(h, e, &mult, &div)) return s;
    const std::uint32_t frameRate = e.frameRate;
    RcAll all{};
    all.size = sizeof all;
    all.type = kAll;
    if (std::uint32_t s = getParams_RC_ALL(h, e, &all)) return s;

    *r.bitRate = readBackBitRate(all.nomFrameBits, mult, frameRate, div);
    *r.bufferSize = readBackBufferSize(all.bufferSizeBits);
    *r.tuningLevel = readBackTuningLevel(all.frameDampStepQpP, all.frameDampStepQpI, all.minQpI);
    if (r.maxDelay) *r.maxDelay = readBackMaxDelay(all.bufferSizeBits, *r.bitRate);
    return QV_CSL_OK;
}

}  // namespace

std::uint32_t setParams_RC_CBR(QV_CSL_HANDLE *h, state::EncoderStream &e, void *p)
{
    const auto *rc = recordAs<QV_CSL_ENC_H264ENCODER_RC_CBR>(p, kCbr);
    if (!rc) return QV_CSL_ENC_ERR_SIZE;
    return setComputed(h, e, {rc->bitRate, rc->bufferSize, rc->maxDelay, rc->tuningLevel});
}

std::uint32_t setParams_RC_VBR(QV_CSL_HANDLE *h, state::EncoderStream &e, void *p)
{
    const auto *rc = recordAs<QV_CSL_ENC_H264ENCODER_RC_VBR>(p, kVbr);
    if (!rc) return QV_CSL_ENC_ERR_SIZE;
    return setComputed(h, e, {rc->bitRate, rc->bufferSize, std::nullopt, rc->tuningLevel});
}

std::uint32_t getParams_RC_CBR(QV_CSL_HANDLE *h, state::EncoderStream &e, void *p)
{
    auto *rc = recordAs<QV_CSL_ENC_H264ENCODER_RC_CBR>(p, kCbr);
    if (!rc) return QV_CSL_ENC_ERR_SIZE;
    return getComputed(h, e, {&rc->bitRate, &rc->bufferSize, &rc->maxDelay, &rc->tuningLevel});
}

std::uint32_t getParams_RC_VBR(QV_CSL_HANDLE *h, state::EncoderStream &e, void *p)
{
    auto *rc = recordAs<QV_CSL_ENC_H264ENCODER_RC_VBR>(p, kVbr);
    if (!rc) return QV_CSL_ENC_ERR_SIZE;
    return getComputed(h, e, {&rc->bitRate, &rc->bufferSize, nullptr, &rc->tuningLevel});
}

}  // namespace velt::rc
