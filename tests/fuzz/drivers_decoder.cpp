// Driver rows of the decoder control and reports entry points.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <velt/decoder.h>
#include <velt/sim.h>

#include "core/state.h"
#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"

// The picture-buffer move pauses 1 ms after each poll that finds the buffer
// memory busy, up to 2000 times. The harness counts the pauses instead of
// sleeping them.
namespace {
// A running total that is never reset. A driver notes it before a call and subtracts afterwards to
// learn how many pauses that one call made.
std::size_t g_pauses = 0;
}  // namespace

// Defined with C linkage and the C library's signature, so calls to usleep that are linked against
// this program come here. Altering the name, linkage or parameter type would bring the real sleeps
// back, and a single busy timeout would then last about two seconds.
extern "C" int usleep(useconds_t)
{
    // The requested duration is ignored, because the checks count pauses and not time. Returning 0
    // tells the caller that the sleep succeeded.
    ++g_pauses;
    return 0;
}

namespace velt::fuzz {
namespace {

using Advanced = QV_CSL_DEC_H264DECODER_ADVANCED;
using Vld = QV_CSL_DEC_H264DECODER_VLD;
using StreamParams = QV_CSL_DEC_H264DECODER_STREAMPARAMS;
using ErrorLog = QV_CSL_DEC_H264DECODER_ERRORLOG;
using NalStatus = QV_CSL_DEC_H264DECODER_NALERRSTATUS;
using MmStatus = QV_CSL_DEC_H264DECODER_MMERRSTATUS;

// The register scriptBusy prepares answers for; its bit 31 is the busy flag kBusy.
constexpr std::uint32_t kMrfMemoryCfg = 0x2404C;
constexpr std::uint32_t kBusy = 0x80000000u;  // MrfMemoryCfg.MrfBusy
// The number of pauses after which a buffer move has to give up. checkAdvancedSet uses it both as
// the upper limit and as the exact count of a timeout.
constexpr std::size_t kBusyPolls = 2000;
constexpr std::uint32_t kLastStream = 31;

// The cast is unchecked: it holds only for handles whose host is a sim::Chip, as the harness has
// to ensure. A null handle gives a null chip, which the callers test for.
sim::Chip *chipOf(QV_CSL_HANDLE *h) { return h ? static_cast<sim::Chip *>(h->host) : nullptr; }

// A caller's record with its size right, mostly.
template <typename T>
T *sized(Args &a)
{
    // 224 of the 256 byte values, seven in eight, correct the size; otherwise the drawn one stays,
    // so size checks get exercised as well. With a null record the size byte is not drawn at all,
    // and the draws after it start one byte earlier.
    T *p = a.record<T>();
    if (p && a.u8() < 224) p->size = sizeof(T);
    return p;
}

// An out-record, each byte kUnwritten but its size, which is right mostly.
template <typename T>
T *sizedOut(Args &a)
{
    // Same odds as sized(), but in the remaining cases the size field keeps the fill pattern,
    // which serves as a wrong size.
    T *p = a.out<T>();
    if (p && a.u8() < 224) p->size = sizeof(T);
    return p;
}

// The buffer memory of the stream stays busy for 0 to 3 polls, then frees
// up, so that a buffer move ends at once whatever MrfMemoryCfg holds.
void scriptBusy(Args &a, std::uint32_t stream)
{
    // Drawn before the early return, unlike the final word below, so a call without a chip or with
    // a stream above 31 consumes fewer bytes.
    const std::uint8_t polls = a.u8() % 4;
    sim::Chip *chip = chipOf(a.h);
    if (!chip || stream > kLastStream) return;
    // With polls at 2 the script is busy, busy, then a drawn word with bit 31 cleared. Clearing
    // that bit is what ends the wait; the other bits stay arbitrary.
    std::vector<std::uint32_t> values(polls, kBusy);
    values.push_back(a.u32() & ~kBusy);
    chip->script(kMrfMemoryCfg, values, stream);
}

// What the ADVANCED setter promises: a bounded poll, the timeout after 2000
// pauses exactly, and on success the table holding the record's values.
void checkAdvancedSet(Args &a, std::uint32_t stream, const Advanced *rec, std::uint32_t status,
                      std::size_t pauses)
{
    // The limit holds for every status, whether or not the call succeeded.
    expect(pauses <= kBusyPolls, "more than 2000 pauses in one buffer move");
    // Together with the check above this makes a timeout mean exactly 2000 pauses: giving up early
    // is as wrong as waiting too long.
    if (status == QV_CSL_DEC_ERR_DPB_BUSY) expect(pauses == kBusyPolls, "a busy timeout before 2000 pauses");
    // Only a success on an existing stream has a table entry to compare; this also keeps the index
    // below inside the table.
    if (status != QV_CSL_OK || !rec || stream > kLastStream) return;
    // The library's own table is read directly and not through the getter, so a fault shared by
    // setter and getter cannot hide here.
    const auto *block = state::decoderState(a.h);
    expect(block != nullptr, "a buffer setting succeeded with the decoder side closed");
    const state::DecoderStream &e = block->streams[stream];
    expect(e.displayTime == rec->displayTime && e.speedMb == rec->speedMb,
           "display time or speed missing from the stream table");
    // The table keeps 5 bits of the buffer count and 10 bits of the base address, so the record is
    // masked alike before comparing. A count of 0x25 is expected as 5, a base address of 0x401 as
    // 1.
    expect(e.numDecodedPictureBuffers == (rec->numDecodedPictureBuffers & 0x1Fu) &&
               e.baseAddress == (rec->baseAddress & 0x3FFu),
           "the stream table does not hold the buffer configuration just set");
}

// A successful call has to leave the chip's stream selection on the stream it was given. Refused
// calls may leave any selection, and without a chip there is nothing to ask.
void expectSelected(Args &a, std::uint32_t stream, std::uint32_t status)
{
    sim::Chip *chip = chipOf(a.h);
    if (status == QV_CSL_OK && chip) expect(chip->selectedStream() == stream, "the stream not left selected");
}

std::uint32_t setStreamParams(Args &a)
{
    const std::uint32_t stream = a.stream();
    // The selector is drawn before the record because it decides which record type is built.
    const auto sel = static_cast<std::int32_t>(a.selector(QV_CSL_DEC_H264DECODER_STREAM_ERRORLOG));
    void *rec = nullptr;
    Advanced *adv = nullptr;
    switch (sel) {
    // The same record is kept twice: untyped for the call, typed for the comparison with the
    // stream table afterwards.
    case QV_CSL_DEC_H264DECODER_STREAM_ADVANCED: rec = adv = sized<Advanced>(a); break;
    case QV_CSL_DEC_H264DECODER_STREAM_VLD: rec = sized<Vld>(a); break;
    default: rec = a.out<std::uint8_t>(sizeof(QV_CSL_H264_VUI)); break;
    }
    // The script has to be in place before the call, since the polls happen inside it. The other
    // selectors draw no script, so their steps consume fewer bytes.
    if (sel == QV_CSL_DEC_H264DECODER_STREAM_ADVANCED) scriptBusy(a, stream);
    // Taken right before the call so that pauses of earlier steps are not charged to this one.
    const std::size_t before = g_pauses;
    const std::uint32_t status = QV_CSL_DEC_H264DECODER_setStreamParams(a.h, stream, rec, sel);
    if (sel == QV_CSL_DEC_H264DECODER_STREAM_ADVANCED) checkAdvancedSet(a, stream, adv, status, g_pauses - before);
    expectSelected(a, stream, status);
    return status;
}

std::uint32_t getStreamParams(Args &a)
{
    const std::uint32_t stream = a.stream();
    const auto sel = static_cast<std::int32_t>(a.selector(QV_CSL_DEC_H264DECODER_STREAM_ERRORLOG));
    std::uint32_t status = 0;
    switch (sel) {
    // The started flag is a bare byte without a size field, so it comes from out() directly and is
    // checked as a bit here.
    case QV_CSL_DEC_H264DECODER_STREAM_START: {
        std::uint8_t *started = a.out<std::uint8_t>();
        status = QV_CSL_DEC_H264DECODER_getStreamParams(a.h, stream, started, sel);
        expectBits(status, started);
        break;
    }
    case QV_CSL_DEC_H264DECODER_STREAM_ADVANCED:
        status = QV_CSL_DEC_H264DECODER_getStreamParams(a.h, stream, sizedOut<Advanced>(a), sel);
        break;
    case QV_CSL_DEC_H264DECODER_STREAM_VUI:
        status = QV_CSL_DEC_H264DECODER_getStreamParams(a.h, stream, sizedOut<QV_CSL_H264_VUI>(a), sel);
        break;
    case QV_CSL_DEC_H264DECODER_STREAM_VLD:
        status = QV_CSL_DEC_H264DECODER_getStreamParams(a.h, stream, sizedOut<Vld>(a), sel);
        break;
    case QV_CSL_DEC_H264DECODER_STREAM_STREAMPARAMS:
        status = QV_CSL_DEC_H264DECODER_getStreamParams(a.h, stream, sizedOut<StreamParams>(a), sel);
        break;
    case QV_CSL_DEC_H264DECODER_STREAM_ERRORLOG:
        status = QV_CSL_DEC_H264DECODER_getStreamParams(a.h, stream, sizedOut<ErrorLog>(a), sel);
        break;
    // Selectors without a record type of their own get a plain buffer as large as the VUI record,
    // with no size filled in.
    default:
        status = QV_CSL_DEC_H264DECODER_getStreamParams(a.h, stream, a.out<std::uint8_t>(sizeof(QV_CSL_H264_VUI)), sel);
        break;
    }
    expectSelected(a, stream, status);
    return status;
}

std::uint32_t setParams(Args &a)
{
    void *rec = a.out<std::uint8_t>(sizeof(QV_CSL_H264_VUI));
    const auto sel = static_cast<std::int32_t>(a.selector(QV_CSL_DEC_H264DECODER_STATUS_MM));
    const std::uint32_t status = QV_CSL_DEC_H264DECODER_setParams(a.h, rec, sel);
    // Whatever the selector, handle or pointer, the two refusals are the only allowed answers; a
    // success counts as a failure here.
    expect(status == QV_CSL_ERR_NULL_POINTER || status == QV_CSL_ERR_NOT_SUPPORTED,
           "the decoder's chip-wide setter did something");
    return status;
}

// Here the selector has to come first, as it picks the record type, whereas setParams draws its
// buffer first. Swapping either order changes what existing inputs mean.
std::uint32_t getParams(Args &a)
{
    const auto sel = static_cast<std::int32_t>(a.selector(QV_CSL_DEC_H264DECODER_STATUS_MM));
    void *rec = nullptr;
    switch (sel) {
    case QV_CSL_DEC_H264DECODER_STATUS_NAL: rec = sizedOut<NalStatus>(a); break;
    case QV_CSL_DEC_H264DECODER_STATUS_MM: rec = sizedOut<MmStatus>(a); break;
    default: rec = a.out<std::uint32_t>(); break;
    }
    return QV_CSL_DEC_H264DECODER_getParams(a.h, rec, sel);
}

// The direct way to the setting that setStreamParams reaches through its selector, with the same
// script and the same checks, except that the selected stream is not checked here.
std::uint32_t setAdvanced(Args &a)
{
    const std::uint32_t stream = a.stream();
    Advanced *rec = sized<Advanced>(a);
    scriptBusy(a, stream);
    const std::size_t before = g_pauses;
    const std::uint32_t status = QV_CSL_DEC_H264DECODER_setParams_ADVANCED(a.h, stream, rec);
    checkAdvancedSet(a, stream, rec, status, g_pauses - before);
    return status;
}

std::uint32_t getAdvanced(Args &a)
{
    // Drawn into a local first, because the record is drawn inside the call and the order of two
    // draws in one argument list is not fixed.
    const std::uint32_t stream = a.stream();
    return QV_CSL_DEC_H264DECODER_getParams_ADVANCED(a.h, stream, sizedOut<Advanced>(a));
}

std::uint32_t setVld(Args &a)
{
    const std::uint32_t stream = a.stream();
    return QV_CSL_DEC_H264DECODER_setParams_VLD(a.h, stream, sized<Vld>(a));
}

std::uint32_t getVld(Args &a)
{
    const std::uint32_t stream = a.stream();
    Vld *rec = sizedOut<Vld>(a);
    const std::uint32_t status = QV_CSL_DEC_H264DECODER_getParams_VLD(a.h, stream, rec);
    // The flags are read only after a success. A refused call may leave the fill pattern in them,
    // which is not a bit.
    if (status == QV_CSL_OK)
        expect(isBit(rec->spsPpsClear) && isBit(rec->spsPpsUnfreeze) && isBit(rec->iSliceUnfreeze) &&
                   isBit(rec->freezeOnCorruptNal) && isBit(rec->freezeOnMissingNal),
               "a VLD flag other than 0 or 1");
    return status;
}

std::uint32_t getVui(Args &a)
{
    const std::uint32_t stream = a.stream();
    return QV_CSL_DEC_H264DECODER_getParams_VUI(a.h, stream, sizedOut<QV_CSL_H264_VUI>(a));
}

std::uint32_t getStreamParamsGroup(Args &a)
{
    const std::uint32_t stream = a.stream();
    StreamParams *rec = sizedOut<StreamParams>(a);
    // The clear field is an input inside an otherwise output record. Without this draw it would
    // keep the fill pattern and the call would never be asked with a plain 0 or 1.
    if (rec) rec->clear = a.flag();
    const std::uint32_t status = QV_CSL_DEC_H264DECODER_getParams_STREAMPARAMS(a.h, stream, rec);
    if (status == QV_CSL_OK)
        expect(isBit(rec->constrainedIntra) && isBit(rec->dbfControl) && isBit(rec->frameOnly) &&
                   isBit(rec->fieldMode),
               "a stream-parameter flag other than 0 or 1");
    return status;
}

std::uint32_t getErrorLog(Args &a)
{
    const std::uint32_t stream = a.stream();
    ErrorLog *rec = sizedOut<ErrorLog>(a);
    const std::uint32_t status = QV_CSL_DEC_H264DECODER_getParams_ERRORLOG(a.h, stream, rec);
    // This is the only field of the error log held to a range; the others are accepted as they
    // come.
    if (status == QV_CSL_OK) expect(isBit(rec->dpbSizeExceeded), "dpbSizeExceeded other than 0 or 1");
    return status;
}

// The flags of a status record, which follow its size word.
template <typename T>
const std::uint8_t *flagsOf(const T *rec)
{
    // Relies on the flags being consecutive single bytes directly behind the size word. A field of
    // another width put between them would make the callers check the wrong bytes.
    return reinterpret_cast<const std::uint8_t *>(rec) + sizeof rec->size;
}

std::uint32_t getNalStatus(Args &a)
{
    NalStatus *rec = sizedOut<NalStatus>(a);
    const std::uint32_t status = QV_CSL_DEC_H264DECODER_getNALERRSTATUS(a.h, rec);
    // The record's nine flags are checked as one array. The count is written by hand, so a flag
    // added to the record needs it raised.
    if (status == QV_CSL_OK) expectBits(status, flagsOf(rec), 9);
    return status;
}

std::uint32_t getVldStatus(Args &a)
{
    // The result is a bare word without a size field, and any value of it is accepted.
    return QV_CSL_DEC_H264DECODER_getVLDERRSTATUS(a.h, a.out<std::uint32_t>());
}

std::uint32_t getMmStatus(Args &a)
{
    MmStatus *rec = sizedOut<MmStatus>(a);
    const std::uint32_t status = QV_CSL_DEC_H264DECODER_getMMERRSTATUS(a.h, rec);
    // Works as in getNalStatus, with four flags behind the size word.
    if (status == QV_CSL_OK) expectBits(status, flagsOf(rec), 4);
    return status;
}

std::uint32_t getSpeedMb(Args &a)
{
    const std::uint32_t refClock = a.u32();
    const std::uint32_t den = a.upTo(8);
    // Half of the byte values give a small numerator and the other half any 32-bit word, so plain
    // frame rates and extreme ratios both reach the calculation.
    const std::uint32_t num = a.u8() < 128 ? a.upTo(8) : a.u32();
    std::uint32_t *speedMb = a.out<std::uint32_t>();
    const std::uint32_t status = QV_CSL_DEC_H264DECODER_getSpeedMb(a.h, refClock, den, num, speedMb);
    // A failed call must leave the word at its fill pattern, so a partial or zero result is
    // caught. The value computed by a successful call is not checked.
    if (status != QV_CSL_OK && speedMb) expect(*speedMb == 0xA5A5A5A5u, "speedMb written by a failed call");
    return status;
}

// These rows are appended after the encoder, video port and rate control groups and before the OSD
// and preset ones, so a row added here also shifts the indices of those last two groups.
constexpr Driver kDecoderDrivers[] = {
    {"QV_CSL_DEC_H264DECODER_setStreamParams", setStreamParams, kPlain},
    {"QV_CSL_DEC_H264DECODER_getStreamParams", getStreamParams, kPlain},
    {"QV_CSL_DEC_H264DECODER_setParams", setParams, kPlain},
    {"QV_CSL_DEC_H264DECODER_getParams", getParams, kPlain},
    {"QV_CSL_DEC_H264DECODER_setParams_ADVANCED", setAdvanced, kPlain},
    {"QV_CSL_DEC_H264DECODER_getParams_ADVANCED", getAdvanced, kPlain},
    {"QV_CSL_DEC_H264DECODER_setParams_VLD", setVld, kPlain},
    {"QV_CSL_DEC_H264DECODER_getParams_VLD", getVld, kPlain},
    {"QV_CSL_DEC_H264DECODER_getParams_VUI", getVui, kPlain},
    {"QV_CSL_DEC_H264DECODER_getParams_STREAMPARAMS", getStreamParamsGroup, kPlain},
    {"QV_CSL_DEC_H264DECODER_getParams_ERRORLOG", getErrorLog, kPlain},
    {"QV_CSL_DEC_H264DECODER_getNALERRSTATUS", getNalStatus, kPlain},
    {"QV_CSL_DEC_H264DECODER_getVLDERRSTATUS", getVldStatus, kPlain},
    {"QV_CSL_DEC_H264DECODER_getMMERRSTATUS", getMmStatus, kPlain},
    {"QV_CSL_DEC_H264DECODER_getSpeedMb", getSpeedMb, kPlain},
};

}  // namespace

// The span points at an array of static storage and stays valid after the return; drivers() copies
// the rows into its own table.
std::span<const Driver> decoderDrivers() { return kDecoderDrivers; }

}  // namespace velt::fuzz
