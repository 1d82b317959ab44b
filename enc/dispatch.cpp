// The stream-parameter dispatchers and the encoder's stream control: start,
// stop and the is-started query, the I-frame and frame-drop requests, the ALL
// group, and the chip-wide parameter entry (the intra refresh mode).
#include <velt/encoder.h>
#include <velt/osal.h>
#include <velt/ratecontrol.h>
#include <velt/regs.h>

#include <cstdint>
#include <iterator>

#include "enc/encoder_checks.h"
#include "enc/groups.h"
#include "core/stream_dispatch.h"
#include "core/state.h"
#include "hal/bits.h"
#include "hal/typed.h"

namespace regs = velt::regs;

namespace velt::enc {
namespace {

using All = QV_CSL_ENC_H264ENCODER_ALL;

// A one-write pulse on the stream's bit of a request register, which then
// rests at 0. The registers are written whole, never read.
template <std::uint32_t (*Write)(QV_CSL_HANDLE *, std::uint32_t)>
std::uint32_t request(QV_CSL_HANDLE *h, std::uint32_t stream, void *)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    if (!validStream(stream)) return QV_CSL_ENC_ERR_STREAM;
    if (std::uint32_t s = Write(h, streamBit(stream))) return s;
    return Write(h, 0);
}

// ---- the ALL group

// The stream's entry in the encoder's stream table, null for a closed context.
state::EncoderStream *streamEntry(QV_CSL_HANDLE *h, std::uint32_t stream)
{
    state::EncoderState *enc = state::encoderState(h);
    return enc ? &enc->streams[stream] : nullptr;
}

// The stream's VideoStart bit set or cleared, for a checked handle and stream.
std::uint32_t setStarted(QV_CSL_HANDLE *h, std::uint32_t stream, bool on)
{
    return regs::changeBit<regs::readWord<regs::VideoStart>, regs::writeWord<regs::VideoStart>>(h, stream, on);
}

// The ALL group's writes for a checked handle and stream. Rate control
// computes from the frame rate, the frame size and the GOP length, so the
// VIDEOIN and NAL groups go first; ADVANCED keeps the field mode and the intra
// threshold they wrote; the stream starts last. entry is the stream's entry in
// the encoder's stream table, null for a closed context, which is refused
// where the VIDEOIN and RC groups refuse it, after the groups written before
// them.
std::uint32_t setAll(QV_CSL_HANDLE *h, std::uint32_t stream, state::EncoderStream *entry, const All &rec)
{
    if (!sizeMatches(rec)) return QV_CSL_ENC_ERR_SIZE;
    // Unrolled: three slots, each a load and a test, with no loop state kept across the writes.
#pragma GCC unroll 3
    for (void *videoIn : rec.videoIn)
        if (videoIn) {
            if (!entry) return QV_CSL_ERR_NOT_OPEN;
            if (std::uint32_t s = setVideoInUnchecked(h, *entry, videoIn)) return s;
        }
    if (rec.nal)
        if (std::uint32_t s = setNalUnchecked(h, *rec.nal)) return s;
    if (rec.rc) {
        if (!entry) return QV_CSL_ERR_NOT_OPEN;
        if (std::uint32_t s = setRcUnchecked(h, *entry, rec.rc)) return s;
    }
    if (rec.vui)
        if (std::uint32_t s = setVuiUnchecked(h, *rec.vui)) return s;
    if (rec.advanced)
        if (std::uint32_t s = setAdvancedUnchecked(h, *rec.advanced)) return s;
    return setStarted(h, stream, rec.start != 0);
}

// The stream's VideoStart bit, for a checked handle and stream.
std::uint32_t isStarted(QV_CSL_HANDLE *h, std::uint32_t stream, std::uint8_t &started)
{
    std::uint32_t running = 0;
    if (std::uint32_t s = regs::readField<&regs::VideoStart::EncodeEnable>(h, &running)) return s;
    started = (running & streamBit(stream)) ? 1 : 0;
    return 0;
}

// The ALL group's reads for a checked handle and stream. ADVANCED is read
// before VUI. entry is the stream's entry in the encoder's stream table, null
// for a closed context, which is refused where the VIDEOIN and RC groups
// refuse it, after the groups read before them.
std::uint32_t getAll(QV_CSL_HANDLE *h, std::uint32_t stream, state::EncoderStream *entry, All &rec)
{
    if (!sizeMatches(rec)) return QV_CSL_ENC_ERR_SIZE;
    // Unrolled: three slots, each a load and a test, with no loop state kept across the reads.
#pragma GCC unroll 3
    for (void *videoIn : rec.videoIn)
        if (videoIn) {
            if (!entry) return QV_CSL_ERR_NOT_OPEN;
            if (std::uint32_t s = getVideoInUnchecked(h, *entry, videoIn)) return s;
        }
    if (rec.nal)
        if (std::uint32_t s = getNalUnchecked(h, *rec.nal)) return s;
    if (rec.rc) {
        if (!entry) return QV_CSL_ERR_NOT_OPEN;
        if (std::uint32_t s = getRcUnchecked(h, *entry, rec.rc)) return s;
    }
    if (rec.advanced)
        if (std::uint32_t s = getAdvancedUnchecked(h, *rec.advanced)) return s;
    if (rec.vui)
        if (std::uint32_t s = getVuiUnchecked(h, *rec.vui)) return s;
    return isStarted(h, stream, rec.start);
}

// The ALL rows of the dispatchers, which have already refused a closed
// context, a null record and a stream above 31: the stream's entry is there.
std::uint32_t setAllDispatched(QV_CSL_HANDLE *h, std::uint32_t stream, void *rec)
{
    return setAll(h, stream, &state::encoderState(h)->streams[stream], *static_cast<const All *>(rec));
}
std::uint32_t getAllDispatched(QV_CSL_HANDLE *h, std::uint32_t stream, void *rec)
{
    return getAll(h, stream, &state::encoderState(h)->streams[stream], *static_cast<All *>(rec));
}

// ---- the selector table

std::uint32_t start(QV_CSL_HANDLE *h, std::uint32_t stream, void *)
{
    return QV_CSL_ENC_H264ENCODER_startVideo(h, stream, 1);
}
std::uint32_t stop(QV_CSL_HANDLE *h, std::uint32_t stream, void *)
{
    return QV_CSL_ENC_H264ENCODER_startVideo(h, stream, 0);
}

bool open(QV_CSL_HANDLE *h) { return state::encoderState(h) != nullptr; }

// Indexed by the selector.
constexpr Selector kSet[] = {
    /*  0 SELECT         */ {selectOnly, kRecord},
    /*  1 START          */ {start, kNoRecord},
    /*  2 STOP           */ {stop, kNoRecord},
    /*  3 ADVANCED       */ {group<QV_CSL_ENC_H264ENCODER_setParams_ADVANCED>, kRecord},
    /*  4 VUI            */ {group<QV_CSL_ENC_H264ENCODER_setParams_VUI>, kRecord},
    /*  5 SPSCROP        */ {group<QV_CSL_ENC_H264ENCODER_setParams_SPSCROP>, kRecord},
    /*  6 RC             */ {QV_CSL_ENC_H264ENCODER_setParams_RC, kRecord},
    /*  7 VIDEOIN        */ {QV_CSL_ENC_H264ENCODER_setParams_VIDEOIN, kRecord},
    /*  8 NAL            */ {group<QV_CSL_ENC_H264ENCODER_setParams_NAL>, kRecord},
    /*  9 BLOCKINGWINDOW */ {group<QV_CSL_ENC_H264ENCODER_setParams_BLOCKINGWINDOW>, kRecord},
    /* 10 IFRAME         */ {request<QV_CSL_VELT_REGS_set_EncoderIframeReq_flds>, kNoRecord},
    /* 11 FRAMEDROP      */ {request<QV_CSL_VELT_REGS_set_EncoderFrameDropReq_flds>, kNoRecord},
    /* 12 ALL            */ {setAllDispatched, kRecord},
    /* 13 MDETECT        */ {group<QV_CSL_ENC_H264ENCODER_setParams_MDETECT>, kRecord},
};
constexpr Selector kGet[] = {
    /*  0 SELECT         */ {selectOnly, kRecord},
    /*  1 START          */ {group<QV_CSL_ENC_H264ENCODER_isVideoStarted>, kRecord},
    /*  2 STOP           */ {nullptr, kRecord},
    /*  3 ADVANCED       */ {group<QV_CSL_ENC_H264ENCODER_getParams_ADVANCED>, kRecord},
    /*  4 VUI            */ {group<QV_CSL_ENC_H264ENCODER_getParams_VUI>, kRecord},
    /*  5 SPSCROP        */ {nullptr, kRecord},
    /*  6 RC             */ {QV_CSL_ENC_H264ENCODER_getParams_RC, kRecord},
    /*  7 VIDEOIN        */ {QV_CSL_ENC_H264ENCODER_getParams_VIDEOIN, kRecord},
    /*  8 NAL            */ {group<QV_CSL_ENC_H264ENCODER_getParams_NAL>, kRecord},
    /*  9 BLOCKINGWINDOW */ {group<QV_CSL_ENC_H264ENCODER_getParams_BLOCKINGWINDOW>, kRecord},
    /* 10 IFRAME         */ {nullptr, kRecord},
    /* 11 FRAMEDROP      */ {nullptr, kRecord},
    /* 12 ALL            */ {getAllDispatched, kRecord},
    /* 13 MDETECT        */ {group<QV_CSL_ENC_H264ENCODER_getParams_MDETECT>, kRecord},
};

constexpr StreamSide kSetSide{open, QV_CSL_ENC_ERR_STREAM, kSet};
constexpr StreamSide kGetSide{open, QV_CSL_ENC_ERR_STREAM, kGet};

// ---- the chip-wide parameters

using ModeFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint32_t *);

// A closed context is reported with the null-record code here, as on the decoder side.
std::uint32_t chipWide(QV_CSL_HANDLE *h, void *rec, std::int32_t sel, ModeFn intraRefreshMode)
{
    if (!state::encoderState(h) || !rec) return QV_CSL_ERR_NULL_POINTER;
    if (sel != QV_CSL_ENC_H264ENCODER_INTRAREFRESHMODE) return QV_CSL_ERR_NOT_SUPPORTED;
    return intraRefreshMode(h, static_cast<std::uint32_t *>(rec));
}

}  // namespace
}  // namespace velt::enc

using namespace velt::enc;

extern "C" {

uint32_t QV_CSL_ENC_H264ENCODER_setStreamParams(QV_CSL_HANDLE *handle, uint32_t stream, void *rec, int32_t sel)
{
    return velt::dispatch(kSetSide, handle, stream, rec, sel);
}

uint32_t QV_CSL_ENC_H264ENCODER_getStreamParams(QV_CSL_HANDLE *handle, uint32_t stream, void *rec, int32_t sel)
{
    return velt::dispatch(kGetSide, handle, stream, rec, sel);
}

uint32_t QV_CSL_ENC_H264ENCODER_setParams(QV_CSL_HANDLE *handle, void *rec, int32_t sel)
{
    return chipWide(handle, rec, sel, QV_CSL_ENC_H264ENCODER_setIntraRefreshMode);
}

uint32_t QV_CSL_ENC_H264ENCODER_getParams(QV_CSL_HANDLE *handle, void *rec, int32_t sel)
{
    return chipWide(handle, rec, sel, QV_CSL_ENC_H264ENCODER_getIntraRefreshMode);
}

// VideoStart is this one field, one bit per stream.
uint32_t QV_CSL_ENC_H264ENCODER_startVideo(QV_CSL_HANDLE *handle, uint32_t stream, uint8_t enable)
{
    if (!handle) return QV_CSL_ERR_NOT_OPEN;
    if (!validStream(stream)) return QV_CSL_ENC_ERR_STREAM;
    return setStarted(handle, stream, enable != 0);
}

uint32_t QV_CSL_ENC_H264ENCODER_isVideoStarted(QV_CSL_HANDLE *handle, uint32_t stream, uint8_t *started)
{
    if (std::uint32_t s = checkHandleRecordAndStream(handle, started, stream)) return s;
    return isStarted(handle, stream, *started);
}

uint32_t QV_CSL_ENC_H264ENCODER_setParams_ALL(QV_CSL_HANDLE *handle, uint32_t stream, QV_CSL_ENC_H264ENCODER_ALL *rec)
{
    if (std::uint32_t s = checkHandleRecordAndStream(handle, rec, stream)) return s;
    return setAll(handle, stream, streamEntry(handle, stream), *rec);
}

uint32_t QV_CSL_ENC_H264ENCODER_getParams_ALL(QV_CSL_HANDLE *handle, uint32_t stream, QV_CSL_ENC_H264ENCODER_ALL *rec)
{
    if (std::uint32_t s = checkHandleRecordAndStream(handle, rec, stream)) return s;
    return getAll(handle, stream, streamEntry(handle, stream), *rec);
}

}  // extern "C"
