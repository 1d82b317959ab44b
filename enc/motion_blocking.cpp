// Motion detection (MotionDetectCfg, on for at most one stream of the chip)
// and the two blocking windows of a stream (Blk0Start/End, Blk1Start/End).
#include <velt/encoder.h>
#include <velt/osal.h>
#include <velt/regs.h>

#include <cstdint>
#include <iterator>

#include "enc/encoder_checks.h"
#include "hal/typed.h"

namespace regs = velt::regs;

namespace velt::enc {
namespace {

using Motion = QV_CSL_ENC_H264ENCODER_MDETECT;
using Window = QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW;

static_assert(sizeof(Motion) == 20 && sizeof(Window) == 16);

// mode: 0 SAD only, 1 motion vectors only, 2 both; any other: neither.
struct Enables {
    std::uint32_t sad;
    std::uint32_t mv;
};
constexpr Enables kModes[] = {
    {1, 0},
    {0, 1},
    {1, 1},
};
constexpr Enables kNoDetection = {0, 0};

constexpr Enables enablesOf(std::uint32_t mode) { return mode < std::size(kModes) ? kModes[mode] : kNoDetection; }

// Neither enable reads back as 1, like motion vectors only.
constexpr std::uint32_t modeOf(std::uint32_t sad, std::uint32_t mv) { return sad && mv ? 2 : sad ? 0 : 1; }

// Is motion detection on for another stream? Visits every other stream's bank
// and leaves `stream` selected again, unless a host call fails on the way.
std::uint32_t otherStreamDetects(QV_CSL_HANDLE *h, std::uint32_t stream, bool &found)
{
    found = false;
    for (std::uint32_t other = 0; other < kStreams && !found; ++other) {
        if (other == stream) continue;
        if (std::uint32_t s = OSAL_SetSid(h, other)) return s;
        std::uint32_t rate = 0;
        if (std::uint32_t s = regs::readField<&regs::MotionDetectCfg::frame_rate>(h, &rate)) return s;
        found = rate != 0;
    }
    return OSAL_SetSid(h, stream);
}

// The window's two registers, start then end; both have fields startX 31:16
// and startY 15:0.
using SetPair = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint32_t, std::uint32_t);
using GetPair = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint32_t *, std::uint32_t *);
struct WindowRegisters {
    SetPair setStart, setEnd;
    GetPair getStart, getEnd;
};
constexpr WindowRegisters kWindows[] = {
    {QV_CSL_VELT_REGS_set_Blk0Start_flds, QV_CSL_VELT_REGS_set_Blk0End_flds, QV_CSL_VELT_REGS_get_Blk0Start_flds,
     QV_CSL_VELT_REGS_get_Blk0End_flds},
    {QV_CSL_VELT_REGS_set_Blk1Start_flds, QV_CSL_VELT_REGS_set_Blk1End_flds, QV_CSL_VELT_REGS_get_Blk1Start_flds,
     QV_CSL_VELT_REGS_get_Blk1End_flds},
};

// The checks both window functions make, in their order.
std::uint32_t checkWindow(QV_CSL_HANDLE *h, const Window *rec)
{
    if (std::uint32_t s = checkHandleAndRecord(h, rec)) return s;
    if (!sizeMatches(*rec)) return QV_CSL_ENC_ERR_SIZE;
    if (rec->window >= std::size(kWindows)) return QV_CSL_ENC_ERR_RANGE;
    return 0;
}

constexpr std::uint16_t even(std::uint16_t v) { return static_cast<std::uint16_t>(v & ~1u); }

}  // namespace
}  // namespace velt::enc

using namespace velt::enc;

extern "C" {

// frameRate is tested as a whole word; its low 8 bits reach the register.
uint32_t QV_CSL_ENC_H264ENCODER_setParams_MDETECT(QV_CSL_HANDLE *handle, uint32_t stream, QV_CSL_ENC_H264ENCODER_MDETECT *rec)
{
    if (std::uint32_t s = checkHandleRecordAndStream(handle, rec, stream)) return s;
    const Motion &m = *rec;
    if (!sizeMatches(m)) return QV_CSL_ENC_ERR_SIZE;
    if (m.frameRate != 0) {
        bool busy = false;
        if (std::uint32_t s = otherStreamDetects(handle, stream, busy)) return s;
        if (busy) return QV_CSL_ENC_ERR_MOTION_BUSY;
    }
    const Enables e = enablesOf(m.mode);
    return regs::write(handle, regs::MotionDetectCfg{.sad_enable = e.sad,
                                                     .mv_enable = e.mv,
                                                     .frame_rate = m.frameRate,
                                                     .hsize = m.hsize,
                                                     .vsize = m.vsize});
}

uint32_t QV_CSL_ENC_H264ENCODER_getParams_MDETECT(QV_CSL_HANDLE *handle, uint32_t, QV_CSL_ENC_H264ENCODER_MDETECT *rec)
{
    if (std::uint32_t s = checkHandleAndRecord(handle, rec)) return s;
    Motion &m = *rec;
    if (!sizeMatches(m)) return QV_CSL_ENC_ERR_SIZE;
    regs::MotionDetectCfg cfg;
    if (std::uint32_t s = regs::read(handle, cfg)) return s;
    m.mode = modeOf(cfg.sad_enable, cfg.mv_enable);
    m.hsize = cfg.hsize;
    m.vsize = cfg.vsize;
    m.frameRate = cfg.frame_rate;
    return 0;
}

// The registers get the coordinates as given; the caller's record is then
// rounded down to even coordinates.
uint32_t QV_CSL_ENC_H264ENCODER_setParams_BLOCKINGWINDOW(QV_CSL_HANDLE *handle, uint32_t,
                                                        QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW *rec)
{
    if (std::uint32_t s = checkWindow(handle, rec)) return s;
    Window &w = *rec;
    const WindowRegisters &regs = kWindows[w.window];
    if (std::uint32_t s = regs.setStart(handle, w.startX, w.startY)) return s;
    if (std::uint32_t s = regs.setEnd(handle, w.endX, w.endY)) return s;
    w.startY = even(w.startY);
    w.startX = even(w.startX);
    w.endY = even(w.endY);
    w.endX = even(w.endX);
    return 0;
}

uint32_t QV_CSL_ENC_H264ENCODER_getParams_BLOCKINGWINDOW(QV_CSL_HANDLE *handle, uint32_t,
                                                        QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW *rec)
{
    if (std::uint32_t s = checkWindow(handle, rec)) return s;
    Window &w = *rec;
    const WindowRegisters &regs = kWindows[w.window];
    std::uint32_t x = 0, y = 0;
    if (std::uint32_t s = regs.getStart(handle, &x, &y)) return s;
    w.startY = static_cast<std::uint16_t>(y);
    w.startX = static_cast<std::uint16_t>(x);
    if (std::uint32_t s = regs.getEnd(handle, &x, &y)) return s;
    w.endY = static_cast<std::uint16_t>(y);
    w.endX = static_cast<std::uint16_t>(x);
    return 0;
}

}  // extern "C"
