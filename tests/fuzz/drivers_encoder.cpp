// Driver rows of the encoder stream control entry points.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <velt/encoder.h>

#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"

namespace velt::fuzz {
namespace {

using Advanced = QV_CSL_ENC_H264ENCODER_ADVANCED;
using Nal = QV_CSL_ENC_H264ENCODER_NAL;
using Crop = QV_CSL_ENC_H264ENCODER_SPSCROP;
using FrameRate = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE;
using FrameSize = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE;
using VideoInAdvanced = QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED;
using VideoInAll = QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL;
using Motion = QV_CSL_ENC_H264ENCODER_MDETECT;
using Window = QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW;
using All = QV_CSL_ENC_H264ENCODER_ALL;
using Vui = QV_CSL_H264_VUI;
using RateControlBlob = std::uint8_t[56];  // as large as any rate-control record

// A record from the step, mostly with the right size word so that the
// function gets past its size check.
template <typename T>
T *sized(Args &a)
{
    // The record may come back null, which the driver passes on to the entry point as it is, so
    // every helper that fills one tests it first.
    T *r = a.record<T>();
    // 224 of the 256 byte values set the right size; the other 32 leave the size word as the step
    // drew it. A null record skips the byte draw too.
    if (r && a.u8() < 224) r->size = sizeof(T);
    return r;
}

// The same, with the type word of a VIDEOIN record.
template <typename T>
T *typed(Args &a, std::uint32_t type)
{
    T *r = sized<T>(a);
    // This byte is drawn apart from the one in sized, so size and type can each be wrong while the
    // other is right.
    if (r && a.u8() < 224) r->type = type;
    return r;
}

// Mostly a frame size the chip takes: up to about 2100 x 4200, field mode 0 or 1 (or any byte).
template <typename T>
void plausibleFrame(Args &a, T *r)
{
    // The record is left as drawn when the byte is 192 or more, a quarter of the values.
    if (!r || a.u8() >= 192) return;
    // The remainders run to 2099 and 4199, a little past the 2048 columns and the 4096 lines (2048
    // in each half with field mode 1) that checkFrameSize accepts, so sizes just over the limit
    // come up as well. Nothing here rounds to 16.
    r->width = a.u16() % 2100u;
    r->height = a.u16() % 4200u;
    r->fieldMode = a.flag();
}

// A VIDEOIN record of one of the four types, or of none.
void *videoIn(Args &a)
{
    switch (a.u8() % 5) {
    case 0: return typed<FrameRate>(a, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE);
    case 1: {
        FrameSize *r = typed<FrameSize>(a, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE);
        plausibleFrame(a, r);
        return r;
    }
    case 2: return typed<VideoInAdvanced>(a, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ADVANCED);
    case 3: {
        // This record carries its own width, height and field mode, so it needs the same treatment
        // as the FRAMESIZE one to get past the size checks.
        VideoInAll *r = typed<VideoInAll>(a, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL);
        plausibleFrame(a, r);
        return r;
    }
    default: return a.record<VideoInAll>();  // the largest record, any size and type words
    }
}

// Calls make for 96 of the 256 byte values, three in eight, and otherwise returns null. The maker
// runs only when chosen, so a skipped record costs the step a single byte.
template <typename T>
T *sometimes(Args &a, T *(*make)(Args &))
{
    return a.u8() < 96 ? make(a) : nullptr;
}

// An ALL record whose pointers are the driver's; rate control only now and
// then, since a rate-control refusal ends the group.
All *allRecord(Args &a)
{
    All *r = a.record<All>();
    if (!r) return nullptr;
    if (a.u8() < 224) r->size = sizeof(All);
    // The record's bytes come from the step, so each pointer in it has to be overwritten before
    // the call; one left as drawn would point anywhere. The slots are filled independently, so two
    // of them may hold the same VIDEOIN type.
    for (void *&v : r->videoIn) v = a.u8() < 160 ? videoIn(a) : nullptr;
    r->nal = sometimes<Nal>(a, sized<Nal>);
    // Only byte values below 16, one in sixteen, attach a rate-control record. Its size and type
    // words stay as drawn.
    r->rc = a.u8() < 16 ? static_cast<void *>(a.record<RateControlBlob>()) : nullptr;
    r->vui = sometimes<Vui>(a, sized<Vui>);
    r->advanced = sometimes<Advanced>(a, sized<Advanced>);
    r->start = a.flag();
    return r;
}

// The record a dispatcher call gets for its selector.
void *recordFor(Args &a, std::int32_t sel, bool set)
{
    // The cases must agree with the casts in streamParams, which takes the returned pointer to be
    // the type picked here for the same selector.
    switch (sel) {
    case QV_CSL_ENC_H264ENCODER_STREAM_START:
        // A getter gets a byte to write its answer to, which streamParams then checks as a single
        // std::uint8_t. A setter gets null for half the byte values.
        return set ? (a.u8() < 128 ? nullptr : a.out<std::uint8_t>()) : a.out<std::uint8_t>();
    case QV_CSL_ENC_H264ENCODER_STREAM_ADVANCED: return sized<Advanced>(a);
    case QV_CSL_ENC_H264ENCODER_STREAM_VUI: return sized<Vui>(a);
    case QV_CSL_ENC_H264ENCODER_STREAM_SPSCROP: return sized<Crop>(a);
    case QV_CSL_ENC_H264ENCODER_STREAM_RC: return a.record<RateControlBlob>();
    case QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN: return videoIn(a);
    case QV_CSL_ENC_H264ENCODER_STREAM_NAL: return sized<Nal>(a);
    case QV_CSL_ENC_H264ENCODER_STREAM_BLOCKINGWINDOW: return sized<Window>(a);
    case QV_CSL_ENC_H264ENCODER_STREAM_ALL: return allRecord(a);
    case QV_CSL_ENC_H264ENCODER_STREAM_MDETECT: return sized<Motion>(a);
    default: return a.u8() < 128 ? nullptr : a.out<std::uint8_t>(4);  // no record, or any
    }
}

// MDETECT is the bound handed to a.selector. Any value that recordFor has no case for ends in its
// default branch.
std::int32_t selector(Args &a) { return static_cast<std::int32_t>(a.selector(QV_CSL_ENC_H264ENCODER_STREAM_MDETECT)); }

// ---- checks of what a getter reports

void checkFrameSize(std::uint32_t width, std::uint32_t height, std::uint8_t fieldMode)
{
    // The mode is checked first because it is the shift count for the height below.
    expect(isBit(fieldMode), "a field mode other than 0 or 1 read back");
    expect(width % 16 == 0 && width >= 16 && width <= 2048, "a width that is no whole macroblock count of 1 to 128");
    // With field mode 1 the limits apply to half the height: 1088 gives 544 lines, 34 macroblocks,
    // and passes, while 1080 gives 540, which leaves 12 over 16 and fails. The largest height that
    // passes is thus 2048 in mode 0 and 4096 in mode 1.
    const std::uint32_t lines = height >> fieldMode;
    expect(lines % 16 == 0 && lines >= 16 && lines <= 2048, "a height that is no whole macroblock count of 1 to 128");
}

void checkVideoIn(std::uint32_t status, const void *rec)
{
    // After a refusal the record holds whatever the step put there, so there is nothing to check.
    if (status != QV_CSL_OK) return;
    expect(rec != nullptr, "success with a null record");
    std::uint32_t type = 0;
    // Which struct this is can be told only from its type word, so the word is copied from byte
    // offset 4 before any cast. That offset has to hold for each VIDEOIN record.
    std::memcpy(&type, static_cast<const std::uint8_t *>(rec) + 4, sizeof type);
    // The type picks the struct to read through, so fields are never read from a record of another
    // type. A FRAMERATE record has no check of its own and passes on its status alone.
    if (type == QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE) {
        const auto *r = static_cast<const FrameSize *>(rec);
        checkFrameSize(r->width, r->height, r->fieldMode);
    } else if (type == QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL) {
        const auto *r = static_cast<const VideoInAll *>(rec);
        checkFrameSize(r->width, r->height, r->fieldMode);
        // 127 is the top of a seven-bit field and 1023 that of a ten-bit one.
        expect(r->encodeThreshold <= 127 && r->streamOffset <= 1023, "a threshold or offset wider than its field");
    } else if (type == QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ADVANCED) {
        const auto *r = static_cast<const VideoInAdvanced *>(rec);
        expect(r->encodeThreshold <= 127 && r->streamOffset <= 1023, "a threshold or offset wider than its field");
    }
}

// On QV_CSL_OK the record is read without a null test, so r must not be null then.
void checkAdvanced(std::uint32_t status, const Advanced *r)
{
    if (status != QV_CSL_OK) return;
    // The limits are those of two, four and two bits.
    expect(r->fieldRefMode <= 3 && r->profileIdc <= 15 && r->dbfDisable <= 3, "a coding field wider than its register field");
    expect(isBit(r->constrIntra) && isBit(r->spatialFilterEnable) && isBit(r->temporalFilterEnable) && isBit(r->present),
           "a coding flag other than 0 or 1");
}

// ---- the rows

template <bool Set>
std::uint32_t streamParams(Args &a)
{
    // Each draw has a statement of its own. C++ leaves the order of argument evaluation open, so
    // two draws inside one call could split the same step differently from one compiler to the
    // next.
    const std::uint32_t stream = a.stream();
    const std::int32_t sel = selector(a);
    void *rec = recordFor(a, sel, Set);
    if constexpr (Set) {
        return QV_CSL_ENC_H264ENCODER_setStreamParams(a.h, stream, rec, sel);
    } else {
        const std::uint32_t status = QV_CSL_ENC_H264ENCODER_getStreamParams(a.h, stream, rec, sel);
        // Only these three selectors have their answer looked at here; the ALL record is checked
        // in allGroup and the motion record in getMotion.
        if (sel == QV_CSL_ENC_H264ENCODER_STREAM_START) expectBits(status, static_cast<std::uint8_t *>(rec));
        if (sel == QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN) checkVideoIn(status, rec);
        if (sel == QV_CSL_ENC_H264ENCODER_STREAM_ADVANCED) checkAdvanced(status, static_cast<Advanced *>(rec));
        return status;
    }
}

// One driver for both directions: Fn is the entry point, and Get says whether mode is a buffer to
// be written and checked or an input word from the step.
template <std::uint32_t (*Fn)(QV_CSL_HANDLE *, void *, std::int32_t), bool Get>
std::uint32_t chipParams(Args &a)
{
    const std::int32_t sel = static_cast<std::int32_t>(a.selector(1));
    std::uint32_t *mode = Get ? a.out<std::uint32_t>() : a.record<std::uint32_t>();
    const std::uint32_t status = Fn(a.h, mode, sel);
    if (Get) expectBits(status, mode);
    return status;
}

// As chipParams, for the pair of entry points that take no selector.
template <std::uint32_t (*Fn)(QV_CSL_HANDLE *, std::uint32_t *), bool Get>
std::uint32_t intraRefreshMode(Args &a)
{
    std::uint32_t *mode = Get ? a.out<std::uint32_t>() : a.record<std::uint32_t>();
    const std::uint32_t status = Fn(a.h, mode);
    if (Get) expectBits(status, mode);
    return status;
}

std::uint32_t startVideo(Args &a)
{
    // Drawn ahead of the call because the flag is drawn among the arguments.
    const std::uint32_t stream = a.stream();
    return QV_CSL_ENC_H264ENCODER_startVideo(a.h, stream, a.flag());
}

std::uint32_t isVideoStarted(Args &a)
{
    const std::uint32_t stream = a.stream();
    std::uint8_t *started = a.out<std::uint8_t>();
    const std::uint32_t status = QV_CSL_ENC_H264ENCODER_isVideoStarted(a.h, stream, started);
    expectBits(status, started);
    // a.out hands over a byte holding kUnwritten, so any other value after a failure shows that
    // the query wrote before it refused.
    if (status != QV_CSL_OK && started) expect(*started == Args::kUnwritten, "a failed query wrote its answer");
    return status;
}

template <std::uint32_t (*Fn)(QV_CSL_HANDLE *, std::uint32_t, All *), bool Get>
std::uint32_t allGroup(Args &a)
{
    const std::uint32_t stream = a.stream();
    All *r = allRecord(a);
    // The flag comes from the step and not from a.out, so there is no fixed filler to compare
    // with; its value has to be kept before the call.
    const std::uint8_t startBefore = r ? r->start : 0;
    const std::uint32_t status = Fn(a.h, stream, r);
    if (Get && r) {
        if (status == QV_CSL_OK) {
            expect(isBit(r->start), "a started flag other than 0 or 1");
            // Each attached VIDEOIN record is checked by its own type word, whatever slot it sits
            // in.
            for (void *v : r->videoIn)
                if (v) checkVideoIn(status, v);  // a null pointer skips its group
            if (r->advanced) checkAdvanced(status, r->advanced);
        } else {
            expect(r->start == startBefore, "a failed ALL read wrote the started flag");
        }
    }
    return status;
}

// T and Fn are tied by the signature, so a record type that does not fit the entry point fails to
// compile. The status is returned without a look at the record.
template <typename T, std::uint32_t (*Fn)(QV_CSL_HANDLE *, std::uint32_t, T *)>
std::uint32_t group(Args &a)
{
    const std::uint32_t stream = a.stream();
    return Fn(a.h, stream, sized<T>(a));
}

template <std::uint32_t (*Fn)(QV_CSL_HANDLE *, std::uint32_t, void *), bool Get>
std::uint32_t videoInGroup(Args &a)
{
    const std::uint32_t stream = a.stream();
    // The record may be of any VIDEOIN type; checkVideoIn reads the type word again after the
    // call.
    void *rec = videoIn(a);
    const std::uint32_t status = Fn(a.h, stream, rec);
    if (Get) checkVideoIn(status, rec);
    return status;
}

std::uint32_t getAdvanced(Args &a)
{
    const std::uint32_t stream = a.stream();
    Advanced *r = sized<Advanced>(a);
    const std::uint32_t status = QV_CSL_ENC_H264ENCODER_getParams_ADVANCED(a.h, stream, r);
    checkAdvanced(status, r);
    return status;
}

std::uint32_t getMotion(Args &a)
{
    const std::uint32_t stream = a.stream();
    Motion *r = sized<Motion>(a);
    const std::uint32_t status = QV_CSL_ENC_H264ENCODER_getParams_MDETECT(a.h, stream, r);
    // The bounds stand for seven bits in the two sizes and eight in the frame rate, while mode has
    // three values, 0 to 2.
    if (status == QV_CSL_OK)
        expect(r->mode <= 2 && r->hsize <= 127 && r->vsize <= 127 && r->frameRate <= 255,
               "a motion-detection field wider than its register field");
    return status;
}

std::uint32_t setWindow(Args &a)
{
    const std::uint32_t stream = a.stream();
    Window *r = sized<Window>(a);
    const std::uint32_t status = QV_CSL_ENC_H264ENCODER_setParams_BLOCKINGWINDOW(a.h, stream, r);
    // The setter rounds the coordinates in the caller's own record. One OR tests all four: with 6
    // and 3 among them the low bit of the result is set and the check fails.
    if (status == QV_CSL_OK)
        expect(((r->startX | r->startY | r->endX | r->endY) & 1u) == 0, "a window set but its record not rounded to even");
    return status;
}

// The name, the function and the bool of a row must be kept in step by hand, since a setter and a
// getter of the same signature fit the same template. kEarlierGroupsOnRefusal marks the setters
// whose record can hold several groups, where a refusal may leave earlier ones applied.
constexpr Driver kDrivers[] = {
    {"QV_CSL_ENC_H264ENCODER_setStreamParams", streamParams<true>, kEarlierGroupsOnRefusal},
    {"QV_CSL_ENC_H264ENCODER_getStreamParams", streamParams<false>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_setParams", chipParams<QV_CSL_ENC_H264ENCODER_setParams, false>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_getParams", chipParams<QV_CSL_ENC_H264ENCODER_getParams, true>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_startVideo", startVideo, kPlain},
    {"QV_CSL_ENC_H264ENCODER_isVideoStarted", isVideoStarted, kPlain},
    {"QV_CSL_ENC_H264ENCODER_setParams_ALL", allGroup<QV_CSL_ENC_H264ENCODER_setParams_ALL, false>, kEarlierGroupsOnRefusal},
    {"QV_CSL_ENC_H264ENCODER_getParams_ALL", allGroup<QV_CSL_ENC_H264ENCODER_getParams_ALL, true>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_setParams_ADVANCED", group<Advanced, QV_CSL_ENC_H264ENCODER_setParams_ADVANCED>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_getParams_ADVANCED", getAdvanced, kPlain},
    {"QV_CSL_ENC_H264ENCODER_setParams_NAL", group<Nal, QV_CSL_ENC_H264ENCODER_setParams_NAL>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_getParams_NAL", group<Nal, QV_CSL_ENC_H264ENCODER_getParams_NAL>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_setParams_SPSCROP", group<Crop, QV_CSL_ENC_H264ENCODER_setParams_SPSCROP>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_setIntraRefreshMode", intraRefreshMode<QV_CSL_ENC_H264ENCODER_setIntraRefreshMode, false>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_getIntraRefreshMode", intraRefreshMode<QV_CSL_ENC_H264ENCODER_getIntraRefreshMode, true>, kPlain},
    // A type-4 record refused in its frame size has already set the frame rate.
    {"QV_CSL_ENC_H264ENCODER_setParams_VIDEOIN", videoInGroup<QV_CSL_ENC_H264ENCODER_setParams_VIDEOIN, false>, kEarlierGroupsOnRefusal},
    {"QV_CSL_ENC_H264ENCODER_getParams_VIDEOIN", videoInGroup<QV_CSL_ENC_H264ENCODER_getParams_VIDEOIN, true>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_setParams_VUI", group<Vui, QV_CSL_ENC_H264ENCODER_setParams_VUI>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_getParams_VUI", group<Vui, QV_CSL_ENC_H264ENCODER_getParams_VUI>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_setParams_MDETECT", group<Motion, QV_CSL_ENC_H264ENCODER_setParams_MDETECT>, kPlain},
    {"QV_CSL_ENC_H264ENCODER_getParams_MDETECT", getMotion, kPlain},
    {"QV_CSL_ENC_H264ENCODER_setParams_BLOCKINGWINDOW", setWindow, kPlain},
    {"QV_CSL_ENC_H264ENCODER_getParams_BLOCKINGWINDOW", group<Window, QV_CSL_ENC_H264ENCODER_getParams_BLOCKINGWINDOW>, kPlain},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const Driver> encoderDrivers() { return kDrivers; }

}  // namespace velt::fuzz
