// What a port measures, the chip's timestamp counter, and the colour
// conversion entry points (which the chip has no registers for).
#include <cstddef>

#include <velt/regs.h>
#include <velt/videoports.h>

#include "hal/typed.h"
#include "videoports/side.h"

namespace regs = velt::regs;

namespace {

using velt::vp::kEncoder;

// Reads a port's measurements into the caller's record and moves the timestamp settings between a
// record and the registers; the two colour conversion calls only check their arguments. Except for
// the counter start, which needs just a non-null handle, each entry point first requires an open
// encoder context and then a non-null pointer. Register accesses run in sequence and the first
// nonzero status ends the call, so earlier writes, to the chip or the caller's record, stay in
// place. The asserts pin the record layouts that callers share.
static_assert(sizeof(QV_CSL_ENC_VIDEOPORTS_PORT_INPUT) == 8 &&
              offsetof(QV_CSL_ENC_VIDEOPORTS_PORT_INPUT, frameTime) == 4);
static_assert(sizeof(QV_CSL_ENC_VIDEOPORTS_TIMESTAMP) == 8 &&
              offsetof(QV_CSL_ENC_VIDEOPORTS_TIMESTAMP, softTrig) == 6);

}  // namespace

extern "C" {

std::uint32_t QV_CSL_ENC_VIDEOPORTS_getPortInputParams(QV_CSL_HANDLE *h, std::uint32_t port,
                                                       QV_CSL_ENC_VIDEOPORTS_PORT_INPUT *out)
{
    if (!kEncoder.open(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!out) return QV_CSL_ERR_NULL_POINTER;
    // Must come before checkedPort, which narrows to 8 bits: port 256 would otherwise become port
    // 0 and pass as valid.
    if (port > velt::vp::kLastPort) return QV_CSL_ENC_VP_ERR_PORT;
    std::uint32_t type = 0;
    if (std::uint32_t s = velt::vp::portType(h, velt::vp::checkedPort(port), &type)) return s;
    if (type == velt::vp::kDisplay) return QV_CSL_VP_ERR_PORT_TYPE;  // the decoder's, nothing to measure
    regs::PortRes res;
    if (std::uint32_t s = regs::read(h, res, port)) return s;
    out->pixelCnt = static_cast<std::uint16_t>(res.pixelCnt);
    out->blkVerStart = static_cast<std::uint16_t>(res.blkVerStart);
    std::uint32_t frameTime = 0;
    // The record already holds pixelCnt and blkVerStart here, so a failure leaves it partly
    // updated, with the caller's old frameTime.
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_PortFrameTime_frameTime_fld(h, port, &frameTime)) return s;
    out->frameTime = frameTime;
    return 0;
}

std::uint32_t QV_CSL_ENC_VIDEOPORTS_setTimestampParams(QV_CSL_HANDLE *h, QV_CSL_ENC_VIDEOPORTS_TIMESTAMP *ts)
{
    if (!kEncoder.open(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!ts) return QV_CSL_ERR_NULL_POINTER;
    // The initial value goes first: if this write fails, the trigger field is not touched.
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_TimestampInit_flds(h, ts->initVal)) return s;
    return QV_CSL_VELT_REGS_set_TimestampTrig_flds(h, ts->softTrig);
}

// A failed trigger read leaves softTrig as the caller had it.
std::uint32_t QV_CSL_ENC_VIDEOPORTS_getTimestampParams(QV_CSL_HANDLE *h, QV_CSL_ENC_VIDEOPORTS_TIMESTAMP *ts)
{
    if (!kEncoder.open(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!ts) return QV_CSL_ERR_NULL_POINTER;
    std::uint32_t initVal = 0, softTrig = 0;
    if (std::uint32_t s = regs::readField<&regs::TimestampInit::val>(h, &initVal)) return s;
    ts->initVal = initVal;
    // Cleared before the trigger read, so both are zero even if that read fails.
    ts->unused0 = 0;
    ts->unused1 = 0;
    if (std::uint32_t s = regs::readField<&regs::TimestampTrig::softTrig>(h, &softTrig)) return s;
    ts->softTrig = static_cast<std::uint8_t>(softTrig);
    return 0;
}

// Works without an open context: any process bound to the chip may start the counter.
std::uint32_t QV_CSL_ENC_VIDEOPORTS_startTimestampCounter(QV_CSL_HANDLE *h, std::uint8_t trigger)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    return regs::setField<&regs::TimestampTrig::softTrig>(h, trigger);
}

std::uint32_t QV_CSL_ENC_VIDEOPORTS_setRgb2yuvCfgParams(QV_CSL_HANDLE *h, void *params)
{
    if (!kEncoder.open(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!params) return QV_CSL_ERR_NULL_POINTER;
    // The record's contents are never looked at; success means only that both checks passed.
    return 0;
}

std::uint32_t QV_CSL_ENC_VIDEOPORTS_getRgb2yuvCfgParams(QV_CSL_HANDLE *h, void *params)
{
    if (!kEncoder.open(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!params) return QV_CSL_ERR_NULL_POINTER;
    // Nothing is stored through params, so the caller's buffer keeps what it held.
    return 0;
}

}  // extern "C"
