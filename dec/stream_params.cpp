// The decoder's stream dispatchers, start and stop, the ADVANCED group
// (display time, speed and the decoded picture buffer) with the buffer move,
// the VLD group, and the chip-wide parameter entries.
#include <velt/decoder.h>
#include <velt/osal.h>
#include <velt/regs.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "dec/decoder_checks.h"
#include "core/stream_dispatch.h"
#include "core/links.h"
#include "core/state.h"
#include "hal/typed.h"

namespace regs = velt::regs;

static_assert(sizeof(QV_CSL_DEC_H264DECODER_ADVANCED) == 12);
static_assert(offsetof(QV_CSL_DEC_H264DECODER_ADVANCED, displayTime) == 4);
static_assert(offsetof(QV_CSL_DEC_H264DECODER_ADVANCED, speedMb) == 6);
static_assert(offsetof(QV_CSL_DEC_H264DECODER_ADVANCED, numDecodedPictureBuffers) == 8);
static_assert(offsetof(QV_CSL_DEC_H264DECODER_ADVANCED, baseAddress) == 10);
static_assert(sizeof(QV_CSL_DEC_H264DECODER_VLD) == 12);
static_assert(offsetof(QV_CSL_DEC_H264DECODER_VLD, spsPpsClear) == 4);
static_assert(offsetof(QV_CSL_DEC_H264DECODER_VLD, freezeOnMissingNal) == 8);

namespace {

using velt::kNoRecord;
using velt::kRecord;
using velt::selectOnly;
using velt::Selector;
using velt::StreamSide;
using velt::dec::checkRecord;
using velt::group;
using velt::state::DecoderStream;
using velt::state::kStreams;

using Advanced = QV_CSL_DEC_H264DECODER_ADVANCED;
using Vld = QV_CSL_DEC_H264DECODER_VLD;

// The buffer move waits for the memory manager: up to 2000 reads of
// MrfMemoryCfg.MrfBusy, each one that finds it set followed by 1 ms.
constexpr std::uint32_t kBusyPolls = 2000;
constexpr useconds_t kBusyPause = 1000;


std::uint32_t getVldEnable(QV_CSL_HANDLE *h, std::uint32_t, std::uint8_t *started)
{
    std::uint32_t enable = 0;
    if (std::uint32_t s = regs::readField<&regs::VldConfig::Enable>(h, &enable)) return s;
    *started = static_cast<std::uint8_t>(enable);
    return QV_CSL_OK;
}

// Waits until the selected stream's buffer memory is idle.
std::uint32_t waitWhileBusy(QV_CSL_HANDLE *h)
{
    for (std::uint32_t poll = 0; poll < kBusyPolls; ++poll) {
        std::uint32_t busy = 0;
        if (std::uint32_t s = regs::readField<&regs::MrfMemoryCfg::MrfBusy>(h, &busy)) return s;
        if (!busy) return QV_CSL_OK;
        usleep(kBusyPause);
    }
    return QV_CSL_DEC_ERR_DPB_BUSY;
}

// Moves the stream's decoded picture buffer to count buffers at base (each
// within its field): every stream's decoding stops, the buffer configuration
// is written once the memory is idle, and every stream gets back the decode
// enable it had. Nothing is undone on a failure.
std::uint32_t moveBuffer(QV_CSL_HANDLE *h, std::uint32_t stream, std::uint32_t count, std::uint32_t base,
                         DecoderStream &entry)
{
    std::uint32_t decoding = 0;  // bit s: stream s was decoding
    for (std::uint32_t s = 0; s < kStreams; ++s) {
        if (std::uint32_t st = OSAL_SetSid(h, s)) return st;
        std::uint32_t enable = 0;
        if (std::uint32_t st = regs::readField<&regs::VldConfig::Enable>(h, &enable)) return st;
        decoding |= (enable & 1u) << s;
        if (std::uint32_t st = regs::setField<&regs::VldConfig::Enable>(h, 0)) return st;
    }
    if (std::uint32_t st = OSAL_SetSid(h, stream)) return st;
    if (std::uint32_t st = waitWhileBusy(h)) return st;
    if (std::uint32_t st = regs::write(h, regs::MrfMemoryCfg{.MrfBusy = 0,
                                                                         .NumDecodedPictureBuffers = count,
                                                                         .BaseAddress = base}))
        return st;
    // The table follows the chip, so that a later request for this
    // configuration, the bring-up one included, is recognised.
    entry.numDecodedPictureBuffers = static_cast<std::uint8_t>(count);
    entry.baseAddress = static_cast<std::uint16_t>(base);
    for (std::uint32_t s = 0; s < kStreams; ++s) {
        if (std::uint32_t st = OSAL_SetSid(h, s)) return st;
        if (std::uint32_t st = regs::setField<&regs::VldConfig::Enable>(h, decoding >> s & 1u)) return st;
    }
    return OSAL_SetSid(h, stream);  // the call's own stream selected again
}

// ---- the dispatchers -----------------------------------------------------------

std::uint32_t start(QV_CSL_HANDLE *h, std::uint32_t, void *) { return regs::setField<&regs::VldConfig::Enable>(h, 1); }
std::uint32_t stop(QV_CSL_HANDLE *h, std::uint32_t, void *) { return regs::setField<&regs::VldConfig::Enable>(h, 0); }

bool open(QV_CSL_HANDLE *h) { return velt::state::decoderState(h) != nullptr; }

// Indexed by the selector.
constexpr Selector kSet[] = {
    /* 0 SELECT       */ {selectOnly, kRecord},
    /* 1 START        */ {start, kNoRecord},
    /* 2 STOP         */ {stop, kNoRecord},
    /* 3 ADVANCED     */ {group<QV_CSL_DEC_H264DECODER_setParams_ADVANCED>, kRecord},
    /* 4 VUI          */ {nullptr, kRecord},
    /* 5 VLD          */ {group<QV_CSL_DEC_H264DECODER_setParams_VLD>, kRecord},
    /* 6 STREAMPARAMS */ {nullptr, kRecord},
    /* 7 ERRORLOG     */ {nullptr, kRecord},
};
constexpr Selector kGet[] = {
    /* 0 SELECT       */ {selectOnly, kRecord},
    /* 1 START        */ {group<getVldEnable>, kRecord},
    /* 2 STOP         */ {nullptr, kRecord},
    /* 3 ADVANCED     */ {group<QV_CSL_DEC_H264DECODER_getParams_ADVANCED>, kRecord},
    /* 4 VUI          */ {group<QV_CSL_DEC_H264DECODER_getParams_VUI>, kRecord},
    /* 5 VLD          */ {group<QV_CSL_DEC_H264DECODER_getParams_VLD>, kRecord},
    /* 6 STREAMPARAMS */ {group<QV_CSL_DEC_H264DECODER_getParams_STREAMPARAMS>, kRecord},
    /* 7 ERRORLOG     */ {group<QV_CSL_DEC_H264DECODER_getParams_ERRORLOG>, kRecord},
};

constexpr StreamSide kSetSide{open, QV_CSL_DEC_ERR_STREAM, kSet};
constexpr StreamSide kGetSide{open, QV_CSL_DEC_ERR_STREAM, kGet};

// The checks of the ADVANCED pair, which index the decoder stream table.
std::uint32_t checkAdvanced(QV_CSL_HANDLE *h, std::uint32_t stream, const Advanced *rec)
{
    if (!velt::state::decoderState(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!rec) return QV_CSL_ERR_NULL_POINTER;
    if (stream >= kStreams) return QV_CSL_DEC_ERR_STREAM;
    if (!velt::sizeMatches(*rec)) return QV_CSL_DEC_ERR_SIZE;
    return QV_CSL_OK;
}

}  // namespace

extern "C" {

std::uint32_t QV_CSL_DEC_H264DECODER_setStreamParams(QV_CSL_HANDLE *h, std::uint32_t stream, void *rec,
                                                     std::int32_t sel)
{
    return velt::dispatch(kSetSide, h, stream, rec, sel);
}

std::uint32_t QV_CSL_DEC_H264DECODER_getStreamParams(QV_CSL_HANDLE *h, std::uint32_t stream, void *rec,
                                                     std::int32_t sel)
{
    return velt::dispatch(kGetSide, h, stream, rec, sel);
}

// The chip-wide entries report a closed context with the null-record code.
std::uint32_t QV_CSL_DEC_H264DECODER_setParams(QV_CSL_HANDLE *h, void *rec, std::int32_t)
{
    if (!velt::state::decoderState(h) || !rec) return QV_CSL_ERR_NULL_POINTER;
    return QV_CSL_ERR_NOT_SUPPORTED;
}

std::uint32_t QV_CSL_DEC_H264DECODER_getParams(QV_CSL_HANDLE *h, void *rec, std::int32_t sel)
{
    if (!velt::state::decoderState(h) || !rec) return QV_CSL_ERR_NULL_POINTER;
    switch (sel) {
    case QV_CSL_DEC_H264DECODER_STATUS_NAL:
        return QV_CSL_DEC_H264DECODER_getNALERRSTATUS(h, static_cast<QV_CSL_DEC_H264DECODER_NALERRSTATUS *>(rec));
    case QV_CSL_DEC_H264DECODER_STATUS_VLD:
        return QV_CSL_DEC_H264DECODER_getVLDERRSTATUS(h, static_cast<std::uint32_t *>(rec));
    case QV_CSL_DEC_H264DECODER_STATUS_MM:
        return QV_CSL_DEC_H264DECODER_getMMERRSTATUS(h, static_cast<QV_CSL_DEC_H264DECODER_MMERRSTATUS *>(rec));
    default: return QV_CSL_ERR_NOT_SUPPORTED;
    }
}

std::uint32_t QV_CSL_DEC_H264DECODER_setParams_ADVANCED(QV_CSL_HANDLE *h, std::uint32_t stream, Advanced *rec)
{
    if (std::uint32_t s = checkAdvanced(h, stream, rec)) return s;
    DecoderStream &entry = velt::state::decoderState(h)->streams[stream];
    // DcdStreamConfigData is write-only: the table is its only copy, kept
    // even when the write fails.
    entry.displayTime = rec->displayTime;
    entry.speedMb = rec->speedMb;
    if (std::uint32_t s = regs::write(h, regs::DcdStreamConfigData{.displayTime = rec->displayTime,
                                                                               .speedMb = rec->speedMb}))
        return s;
    // The buffer configuration as MrfMemoryCfg holds it.
    using Fields = regs::MrfMemoryCfg::Fields;
    const std::uint32_t count = regs::cut(Fields::NumDecodedPictureBuffers, rec->numDecodedPictureBuffers);
    const std::uint32_t base = regs::cut(Fields::BaseAddress, rec->baseAddress);
    if (entry.numDecodedPictureBuffers == count && entry.baseAddress == base) return QV_CSL_OK;
    return moveBuffer(h, stream, count, base, entry);
}

std::uint32_t QV_CSL_DEC_H264DECODER_getParams_ADVANCED(QV_CSL_HANDLE *h, std::uint32_t stream, Advanced *rec)
{
    if (std::uint32_t s = checkAdvanced(h, stream, rec)) return s;
    const DecoderStream &entry = velt::state::decoderState(h)->streams[stream];
    rec->displayTime = entry.displayTime;
    rec->speedMb = entry.speedMb;
    regs::MrfMemoryCfg memory;
    if (std::uint32_t s = regs::read(h, memory)) return s;
    rec->numDecodedPictureBuffers = static_cast<std::uint8_t>(memory.NumDecodedPictureBuffers);
    rec->baseAddress = static_cast<std::uint16_t>(memory.BaseAddress);
    return QV_CSL_OK;
}

// The VLD group's record members in VldConfig; Enable is the decoder's start
// and stop, which the group keeps as the chip holds it.
constexpr velt::links::Link<Vld, regs::VldConfig> kVldLinks[] = {
    {&Vld::spsPpsClear, &regs::VldConfig::SpsPpsClear},
    {&Vld::spsPpsUnfreeze, &regs::VldConfig::SpsPpsUnfreeze},
    {&Vld::iSliceUnfreeze, &regs::VldConfig::ISliceUnfreeze},
    {&Vld::freezeOnCorruptNal, &regs::VldConfig::FreezeOnCorruptNal},
    {&Vld::freezeOnMissingNal, &regs::VldConfig::FreezeOnMissingNal},
};

std::uint32_t QV_CSL_DEC_H264DECODER_setParams_VLD(QV_CSL_HANDLE *h, std::uint32_t, Vld *rec)
{
    if (std::uint32_t s = checkRecord(h, rec)) return s;
    regs::VldConfig cfg;
    if (std::uint32_t s = regs::readField<&regs::VldConfig::Enable>(h, &cfg.Enable)) return s;
    velt::links::pack(cfg, *rec, kVldLinks);
    return regs::write(h, cfg);
}

std::uint32_t QV_CSL_DEC_H264DECODER_getParams_VLD(QV_CSL_HANDLE *h, std::uint32_t, Vld *rec)
{
    if (std::uint32_t s = checkRecord(h, rec)) return s;
    return velt::links::read(h, *rec, kVldLinks);
}

}  // extern "C"
