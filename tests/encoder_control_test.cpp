// Stream dispatch and control: the dispatchers' check order and codes, start
// and stop, the request pulses, the ALL group and the chip-wide parameters.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/osal.h>
#include <velt/sim.h>

#include "tests/support/traffic.h"

namespace {

using velt::sim::Call;
using velt::sim::Chip;
using velt::test::read;
using velt::test::Step;
using velt::test::write;

// This chip-wide register holds one start bit per stream, stream n at bit n. Starting or stopping
// one stream therefore has to read it first and write the other bits back unchanged.
constexpr std::uint32_t kVideoStart = 0x18004;
// The two request registers take 1 << stream followed by 0. They are written without being read,
// so no other stream's state is carried over.
constexpr std::uint32_t kIframeReq = 0x18008;
constexpr std::uint32_t kFrameDropReq = 0x1800C;
constexpr std::uint32_t kIipCfg = 0x10008;
// Injected as the status of a failing host call. Tests expect exactly this value back, which shows
// that a host error is passed on and not replaced by one of the library's own codes.
constexpr std::uint32_t kFault = 0x0BADF00D;

// A fresh simulated chip with an initialised handle. Tests drive it through set and get, or call
// the library directly on h, then compare the recorded host calls and the register contents.
struct Encoder {
    Chip chip;
    // Taken from chip, so chip has to stay declared above it: members are initialised in
    // declaration order.
    QV_CSL_HANDLE *h = chip.handle();
    Encoder()
    {
        EXPECT_EQ(QV_CSL_ENC_init(h, 0, 1, 0), 0u);
        // Initialisation makes host calls of its own. Dropping them lets a test compare the whole
        // trace with the calls it caused itself.
        chip.trace().clear();
    }
    std::uint32_t set(std::uint32_t stream, void *rec, std::int32_t sel)
    {
        return QV_CSL_ENC_H264ENCODER_setStreamParams(h, stream, rec, sel);
    }
    std::uint32_t get(std::uint32_t stream, void *rec, std::int32_t sel)
    {
        return QV_CSL_ENC_H264ENCODER_getStreamParams(h, stream, rec, sel);
    }
    // The list holds stream selections as well as register reads and writes, so an expected
    // sequence for a dispatcher call starts with setSid.
    std::vector<Step> calls() const { return velt::test::hostCalls(chip); }
};

// A selection has no register address, so the address is 0 and the stream number sits in the
// value.
Step setSid(std::uint32_t stream) { return {Call::SetSid, 0, stream}; }

TEST(StreamDispatch, StreamNumberIsCheckedBeforeTheSelection)
{
    Encoder e;
    std::uint8_t started = 0;
    // The record is null as well, yet the stream error is returned: the stream number is checked
    // before the record.
    EXPECT_EQ(e.set(32, nullptr, QV_CSL_ENC_H264ENCODER_STREAM_START), QV_CSL_ENC_ERR_STREAM);
    EXPECT_EQ(e.get(32, &started, QV_CSL_ENC_H264ENCODER_STREAM_START), QV_CSL_ENC_ERR_STREAM);
    EXPECT_EQ(e.set(0xFFFFFFFF, &started, QV_CSL_ENC_H264ENCODER_STREAM_SELECT), QV_CSL_ENC_ERR_STREAM);
    EXPECT_TRUE(e.calls().empty());

    // The select group does nothing beyond the selection the dispatcher makes for each group
    // anyway, so the trace holds a single step.
    EXPECT_EQ(e.set(31, &started, QV_CSL_ENC_H264ENCODER_STREAM_SELECT), 0u);
    EXPECT_EQ(e.calls(), std::vector<Step>{setSid(31)});
    EXPECT_EQ(e.chip.selectedStream(), 31u) << "the selection outlives the call";
}

TEST(StreamDispatch, NullRecordOnlyForTheGroupsThatTakeNone)
{
    Encoder e;
    // Runs from one below to one above the selectors 0 to 13. The two outside values also give the
    // null-pointer code here, so the record is checked before the selector is looked up.
    for (std::int32_t sel = -1; sel <= 14; ++sel) {
        SCOPED_TRACE(sel);
        e.chip.trace().clear();
        // The start, stop, I-frame and frame-drop selectors: their setters work from the stream
        // number alone.
        const bool noRecord = sel == 1 || sel == 2 || sel == 10 || sel == 11;
        const std::uint32_t set = e.set(3, nullptr, sel);
        if (noRecord) {
            EXPECT_EQ(set, 0u);
            EXPECT_EQ(e.calls().front(), setSid(3));
        } else {
            EXPECT_EQ(set, QV_CSL_ERR_NULL_POINTER);
        }
        // The getter needs somewhere to store its result, so it refuses null even for selector 1,
        // whose setter accepts it.
        EXPECT_EQ(e.get(3, nullptr, sel), QV_CSL_ERR_NULL_POINTER);
        // For the four groups without a record the trace already holds the setter's calls. For the
        // rest it must be empty, because both refusals come before the stream is selected.
        if (!noRecord) {
            EXPECT_TRUE(e.calls().empty());
        }
    }
}

TEST(StreamDispatch, SelectorsOutsideTheTableOrWithoutAGetterAreRefusedAfterTheSelection)
{
    Encoder e;
    std::uint8_t rec[64] = {};
    // 14 is the first value past the table. The negative values and the two extremes check that a
    // signed selector is never used as an index without a check at both ends.
    for (std::int32_t sel : {14, -1, 0x7FFFFFFF, INT32_MIN}) {
        SCOPED_TRACE(sel);
        e.chip.trace().clear();
        EXPECT_EQ(e.set(6, rec, sel), QV_CSL_ERR_NOT_SUPPORTED);
        EXPECT_EQ(e.get(7, rec, sel), QV_CSL_ERR_NOT_SUPPORTED);
        // Two different streams show that each dispatcher made its own selection. An unknown
        // selector is found only after that, so a refused call still changes the selected stream.
        EXPECT_EQ(e.calls(), (std::vector<Step>{setSid(6), setSid(7)}));
    }
    // These lie inside the table but have no getter. They give the same code as an unknown
    // selector, again after the selection.
    for (std::int32_t sel : {2, 5, 10, 11}) {
        SCOPED_TRACE(sel);
        e.chip.trace().clear();
        EXPECT_EQ(e.get(8, rec, sel), QV_CSL_ERR_NOT_SUPPORTED);
        EXPECT_EQ(e.calls(), std::vector<Step>{setSid(8)});
    }
}

TEST(StreamDispatch, ClosedContextAndFailedSelection)
{
    Encoder e;
    // Attached to the chip but never initialised, so it counts as not open. Being attached, it
    // would leave its host calls in the same trace if a call got past the check.
    QV_CSL_HANDLE closed{};
    e.chip.attach(closed);
    std::uint8_t rec = 0;
    // Stream 40 and the null record are wrong too, but the handle is judged first. The full order
    // is handle, stream number, record, selection, selector.
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setStreamParams(&closed, 40, nullptr, 0), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getStreamParams(&closed, 0, &rec, 1), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setStreamParams(nullptr, 0, &rec, 0), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getStreamParams(nullptr, 0, &rec, 0), QV_CSL_ERR_NOT_OPEN);
    EXPECT_TRUE(e.calls().empty());

    e.chip.failNth(Call::SetSid, 1, kFault);
    EXPECT_EQ(e.set(2, nullptr, QV_CSL_ENC_H264ENCODER_STREAM_START), kFault);
    // The failed selection itself is recorded. Running the group after it would have changed the
    // start bit while the wrong stream might be selected.
    EXPECT_EQ(e.calls().size(), 1u) << "no group after a failed selection";
}

TEST(StreamControl, StartAndStopChangeOnlyTheirStreamsBit)
{
    Encoder e;
    // Stream 0 is already running, so starting stream 5 must give 0x01 | 0x20 = 0x21. A plain
    // write of the new bit would stop stream 0.
    e.chip.poke(kVideoStart, 0x00000001);
    EXPECT_EQ(e.set(5, nullptr, QV_CSL_ENC_H264ENCODER_STREAM_START), 0u);
    EXPECT_EQ(e.chip.peek(kVideoStart), 0x00000021u);
    EXPECT_EQ(e.set(0, nullptr, QV_CSL_ENC_H264ENCODER_STREAM_STOP), 0u);
    EXPECT_EQ(e.chip.peek(kVideoStart), 0x00000020u);
    // Bit 31 is the top bit of the register: 0x20 | 0x80000000 = 0x80000020.
    EXPECT_EQ(e.set(31, nullptr, QV_CSL_ENC_H264ENCODER_STREAM_START), 0u);
    EXPECT_EQ(e.chip.peek(kVideoStart), 0x80000020u);
    // Each call is a selection, a read and a write, and each read returns what the previous call
    // wrote.
    EXPECT_EQ(e.calls(), (std::vector<Step>{setSid(5), read(kVideoStart, 1), write(kVideoStart, 0x21),
                                            setSid(0), read(kVideoStart, 0x21), write(kVideoStart, 0x20),
                                            setSid(31), read(kVideoStart, 0x20), write(kVideoStart, 0x80000020)}));

    // Starting a started stream writes the same value again.
    e.chip.trace().clear();
    // The last argument is a flag and 7 just means start. Shifted in as a number it would set bits
    // 5 to 7 and start streams 6 and 7 too. A direct call makes no selection.
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_startVideo(e.h, 5, 7), 0u);
    EXPECT_EQ(e.calls(), (std::vector<Step>{read(kVideoStart, 0x80000020), write(kVideoStart, 0x80000020)}));

    // Preset to a value that is neither 0 nor 1, so both results must really be stored. Stream 31
    // has to come back as 1, not as its bit mask.
    std::uint8_t started = 0xA5;
    EXPECT_EQ(e.get(31, &started, QV_CSL_ENC_H264ENCODER_STREAM_START), 0u);
    EXPECT_EQ(started, 1u);
    EXPECT_EQ(e.get(30, &started, QV_CSL_ENC_H264ENCODER_STREAM_START), 0u);
    EXPECT_EQ(started, 0u);
}

TEST(StreamControl, FailedReadOfVideoStartWritesNothing)
{
    Encoder e;
    // Only reads fail here. Without the old value the other streams' bits are unknown, so the
    // start must end before it writes.
    e.chip.failAddress(kVideoStart, kFault, Call::Read);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_startVideo(e.h, 3, 1), kFault);
    std::uint8_t started = 0xA5;
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_isVideoStarted(e.h, 3, &started), kFault);
    EXPECT_EQ(started, 0xA5u);
    EXPECT_EQ(e.chip.trace().writes(), 0u);
}

TEST(StreamControl, DirectCallsRefuseStreamsThatWouldShiftTooFar)
{
    Encoder e;
    std::uint8_t started = 0;
    // Direct calls bypass the dispatcher and so need their own stream check. Shifting a 32-bit
    // value by 32 is undefined in C++.
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_startVideo(e.h, 32, 1), QV_CSL_ENC_ERR_STREAM);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_isVideoStarted(e.h, 32, &started), QV_CSL_ENC_ERR_STREAM);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_isVideoStarted(e.h, 0, nullptr), QV_CSL_ERR_NULL_POINTER);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_startVideo(nullptr, 0, 1), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_isVideoStarted(nullptr, 0, &started), QV_CSL_ERR_NOT_OPEN);
    EXPECT_TRUE(e.calls().empty());
}

TEST(StreamControl, RequestsAreOneWritePulses)
{
    struct Case {
        std::int32_t sel;
        std::uint32_t address;
    };
    for (const Case &c : {Case{QV_CSL_ENC_H264ENCODER_STREAM_IFRAME, kIframeReq},
                          Case{QV_CSL_ENC_H264ENCODER_STREAM_FRAMEDROP, kFrameDropReq}}) {
        SCOPED_TRACE(c.sel);
        Encoder e;
        EXPECT_EQ(e.set(3, nullptr, c.sel), 0u);
        // Stream 3 gives 1 << 3 = 8, then 0 to end the pulse. No read comes before either write.
        EXPECT_EQ(e.calls(), (std::vector<Step>{setSid(3), write(c.address, 0x00000008), write(c.address, 0)}));
        e.chip.trace().clear();
        EXPECT_EQ(e.set(31, nullptr, c.sel), 0u);
        EXPECT_EQ(e.chip.trace().valuesWrittenTo(c.address), (std::vector<std::uint32_t>{0x80000000u, 0}));

        // A failed first write ends the pulse.
        e.chip.trace().clear();
        e.chip.failNth(Call::Write, 1, kFault);
        EXPECT_EQ(e.set(3, nullptr, c.sel), kFault);
        // The one write counted is the failed one. The write of 0 that would normally follow is
        // not sent.
        EXPECT_EQ(e.chip.trace().writes(), 1u);
    }
}

// ---- the ALL group

struct Groups {
    // Each record starts with its own size, which the library checks. The member all points at its
    // sibling members, so a copied Groups would still refer to the records of the object it was
    // copied from.
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE rate{sizeof rate, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE, 60, 1, 2};
    // 1080 is not a multiple of 16: it takes 67.5 macroblock rows, rounded up to 68, and so reads
    // back as 1088.
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE frame{sizeof frame, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE, 1920, 1080, 1};
    QV_CSL_ENC_H264ENCODER_NAL nal{sizeof nal, 300, 150, 1, 1400};
    QV_CSL_ENC_H264ENCODER_ADVANCED advanced{sizeof advanced, 2, 9, 41, 1, 20, 1, 0, 2, 1};
    // Null entries are groups to leave alone. The final 1 asks for the stream to be started once
    // the groups are written.
    QV_CSL_ENC_H264ENCODER_ALL all{sizeof all, {&rate, &frame, nullptr}, &nal, nullptr, nullptr, &advanced, 1};
};

// The record to read into: sizes and types set, values not.
struct Readback {
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE rate{sizeof rate, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE, 0, 0, 0};
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE frame{sizeof frame, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE, 0, 0, 0};
    QV_CSL_ENC_H264ENCODER_NAL nal{sizeof nal, 0, 0, 0, 0};
    QV_CSL_ENC_H264ENCODER_ADVANCED advanced{sizeof advanced, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // A start value of 7 can't come from the getter, which stores 0 or 1, so a 7 found afterwards
    // means the flag was not written.
    QV_CSL_ENC_H264ENCODER_ALL all{sizeof all, {&rate, &frame, nullptr}, &nal, nullptr, nullptr, &advanced, 7};
};

TEST(AllGroup, StreamConfiguredThroughAllReadsBackEveryValue)
{
    Encoder e;
    Groups in;
    ASSERT_EQ(e.set(6, &in.all, QV_CSL_ENC_H264ENCODER_STREAM_ALL), 0u);
    e.chip.trace().clear();
    ASSERT_EQ(OSAL_SetSid(e.h, 0), 0u);  // the get dispatcher selects the stream again

    Readback out;
    ASSERT_EQ(e.get(6, &out.all, QV_CSL_ENC_H264ENCODER_STREAM_ALL), 0u);
    EXPECT_EQ(out.all.start, 1u);
    EXPECT_EQ(out.rate.frameRate, 60u);
    EXPECT_EQ(out.rate.frameRateMult, 1u);
    EXPECT_EQ(out.rate.frameRateDiv, 2u);
    EXPECT_EQ(out.frame.width, 1920u);
    EXPECT_EQ(out.frame.height, 1088u) << "whole macroblocks";
    EXPECT_EQ(out.frame.fieldMode, 1u);
    EXPECT_EQ(out.nal.spsGop, 300u);
    EXPECT_EQ(out.nal.gopSize, 150u);
    EXPECT_EQ(out.nal.fixedSliceEnable, 1u);
    EXPECT_EQ(out.nal.bytesPerSlice, 1400u);
    EXPECT_EQ(out.advanced.fieldRefMode, 2u);
    EXPECT_EQ(out.advanced.profileIdc, 9u);
    EXPECT_EQ(out.advanced.levelIdc, 41u);
    EXPECT_EQ(out.advanced.constrIntra, 1u);
    EXPECT_EQ(out.advanced.intraRefreshCount, 0u) << "write-only: never read back";
    EXPECT_EQ(out.advanced.spatialFilterEnable, 1u);
    EXPECT_EQ(out.advanced.temporalFilterEnable, 0u);
    EXPECT_EQ(out.advanced.dbfDisable, 2u);
    EXPECT_EQ(out.advanced.present, 1u);

    // ADVANCED came after the frame size and NAL and kept what they wrote.
    EXPECT_EQ(e.chip.field("CodingCfg0.fieldMode", 6), 1u);
    // 1400 bytes per slice plus 64. The ADVANCED group writes the same register, so it must change
    // its own fields alone.
    EXPECT_EQ(e.chip.field("CodingCfg0.intThresh", 6), 1464u);
    EXPECT_EQ(e.chip.peek(kVideoStart), 1u << 6);
}

TEST(AllGroup, EmptyRecordOnlyStartsOrStopsTheStream)
{
    Encoder e;
    // With no groups to write, the start flag still acts. It is not optional: 1 sets bit 2 of the
    // start register, and 0 clears it and stops the stream.
    QV_CSL_ENC_H264ENCODER_ALL all{sizeof all, {nullptr, nullptr, nullptr}, nullptr, nullptr, nullptr, nullptr, 1};
    EXPECT_EQ(e.set(2, &all, QV_CSL_ENC_H264ENCODER_STREAM_ALL), 0u);
    EXPECT_EQ(e.calls(), (std::vector<Step>{setSid(2), read(kVideoStart, 0), write(kVideoStart, 4)}));
    all.start = 0;
    e.chip.trace().clear();
    EXPECT_EQ(e.set(2, &all, QV_CSL_ENC_H264ENCODER_STREAM_ALL), 0u);
    EXPECT_EQ(e.calls(), (std::vector<Step>{setSid(2), read(kVideoStart, 4), write(kVideoStart, 0)}));
}

TEST(AllGroup, WrongSizeWritesNothing)
{
    Encoder e;
    Groups in;
    in.all.size = sizeof in.all - 1;
    EXPECT_EQ(e.set(2, &in.all, QV_CSL_ENC_H264ENCODER_STREAM_ALL), QV_CSL_ENC_ERR_SIZE);
    EXPECT_EQ(e.get(2, &in.all, QV_CSL_ENC_H264ENCODER_STREAM_ALL), QV_CSL_ENC_ERR_SIZE);
    // The size is checked inside the group, after the dispatcher has selected the stream, so each
    // call leaves one selection and no register access.
    EXPECT_EQ(e.calls(), (std::vector<Step>{setSid(2), setSid(2)}));
}

TEST(AllGroup, RefusedGroupEndsTheCallAfterTheEarlierGroups)
{
    Encoder e;
    e.chip.poke(kVideoStart, 0x10);
    Groups in;
    // The NAL record comes after the two VIDEOIN records, so its wrong size is found when those
    // are already on the chip. Nothing is rolled back.
    in.nal.size = 11;
    EXPECT_EQ(e.set(4, &in.all, QV_CSL_ENC_H264ENCODER_STREAM_ALL), QV_CSL_ENC_ERR_SIZE);
    EXPECT_EQ(e.chip.field("FrameRateCfg.frameRateDiv", 4), 2u) << "the VIDEOIN groups were written";
    // 1088 lines are 68 macroblock rows. In field mode each field has 34 of them, and counted from
    // 0 the last is 33.
    EXPECT_EQ(e.chip.field("FrameSizeCfg.maxRow", 4), 33u);
    // Comparing the register alone would miss a write of the same value. With no read there was no
    // start or stop attempt.
    EXPECT_EQ(e.chip.trace().readsOf(kVideoStart), 0u) << "neither started nor stopped";
    EXPECT_EQ(e.chip.peek(kVideoStart), 0x10u);
    EXPECT_EQ(e.chip.trace().readsOf(0x1300C) + e.chip.trace().writesTo(0x1300C), 0u) << "no GOP write";
}

TEST(AllGroup, RateControlIsCalledBetweenNalAndVui)
{
    // A rate-control record of no known type is refused by the rate-control
    // group: the ALL record stops there, after the NAL group.
    Encoder e;
    Groups in;
    std::uint8_t rc[56] = {};
    in.all.rc = rc;
    EXPECT_EQ(e.set(4, &in.all, QV_CSL_ENC_H264ENCODER_STREAM_ALL), QV_CSL_ERR_NOT_SUPPORTED);
    EXPECT_EQ(e.chip.field("GopCfg.gopSize", 4), 150u);
    EXPECT_EQ(e.chip.field("CodingCfg0.profileIdc", 4), 0u) << "ADVANCED comes after it";
}

TEST(AllGroup, GetterReadsAdvancedBeforeVui)
{
    Encoder e;
    QV_CSL_ENC_H264ENCODER_ADVANCED advanced{};
    advanced.size = sizeof advanced;
    QV_CSL_H264_VUI vui{};
    vui.size = sizeof vui;
    // With all other groups null, the trace shows the order of these two and of the start flag.
    QV_CSL_ENC_H264ENCODER_ALL all{sizeof all, {nullptr, nullptr, nullptr}, nullptr, nullptr, &vui, &advanced, 0};
    ASSERT_EQ(QV_CSL_ENC_H264ENCODER_getParams_ALL(e.h, 0, &all), 0u);
    std::vector<std::uint32_t> order;
    for (const Step &s : e.calls()) order.push_back(s.address);
    // Three coding and filter registers come first, then nine consecutive VUI registers from
    // 0x13048 to 0x13068, and the start register last.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0x13014, 0x13018, 0x1301C, 0x13048, 0x1304C, 0x13050, 0x13054,
                                                 0x13058, 0x1305C, 0x13060, 0x13064, 0x13068, kVideoStart}));
}

TEST(AllGroup, FailedReadLeavesTheStartedFlag)
{
    Encoder e;
    Readback out;
    e.chip.failAddress(0x1300C, kFault, Call::Read);  // GopCfg, the NAL getter
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getParams_ALL(e.h, 0, &out.all), kFault);
    // The flag is read after all the groups, so a failure in any of them leaves it as the caller
    // set it.
    EXPECT_EQ(out.all.start, 7u);
    // The record held 0 and no rate was set on this stream, so 60 is what the getter reports for
    // an untouched stream.
    EXPECT_EQ(out.rate.frameRate, 60u) << "the groups before it are filled";
}

TEST(AllGroup, DirectCallsRefuseBeforeAnyHostCall)
{
    Encoder e;
    Groups in;
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams_ALL(e.h, 32, &in.all), QV_CSL_ENC_ERR_STREAM);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getParams_ALL(e.h, 32, &in.all), QV_CSL_ENC_ERR_STREAM);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams_ALL(e.h, 0, nullptr), QV_CSL_ERR_NULL_POINTER);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams_ALL(nullptr, 0, &in.all), QV_CSL_ERR_NOT_OPEN);
    QV_CSL_HANDLE closed{};
    e.chip.attach(closed);
    Readback out;
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getParams_ALL(&closed, 0, &out.all), QV_CSL_ERR_NOT_OPEN)
        << "the frame-rate record needs the stream table";
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams_ALL(&closed, 0, &in.all), QV_CSL_ERR_NOT_OPEN)
        << "the frame-rate record needs the stream table";
    // Without VIDEOIN and NAL records rate control is the first group, and it needs the stream table too.
    QV_CSL_ENC_H264ENCODER_RC_ConstantQ qp{sizeof qp, QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ, 30};
    // The size and type are valid, so the refusal comes from the closed handle and not from the
    // record.
    QV_CSL_ENC_H264ENCODER_ALL rcOnly{sizeof rcOnly, {nullptr, nullptr, nullptr}, nullptr, &qp, nullptr, nullptr, 0};
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams_ALL(&closed, 0, &rcOnly), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getParams_ALL(&closed, 0, &rcOnly), QV_CSL_ERR_NOT_OPEN);
    EXPECT_TRUE(e.calls().empty());
}

// ---- the chip-wide parameters

TEST(ChipWideParams, IntraRefreshModeIsTheOnlySelector)
{
    Encoder e;
    // Any non-zero mode is stored as 1, so 7 reads back as 1 below. The value 9 set before the
    // getter shows that it really writes its result.
    std::uint32_t mode = 7;
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams(e.h, &mode, QV_CSL_ENC_H264ENCODER_INTRAREFRESHMODE), 0u);
    EXPECT_EQ(e.chip.field("IipCfg.randomRefresh"), 1u);
    EXPECT_EQ(e.chip.trace().count(Call::SetSid), 0u) << "chip-wide: no stream";
    mode = 9;
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getParams(e.h, &mode, QV_CSL_ENC_H264ENCODER_INTRAREFRESHMODE), 0u);
    EXPECT_EQ(mode, 1u);
    mode = 0;
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams(e.h, &mode, 1), 0u);
    EXPECT_EQ(e.chip.field("IipCfg.randomRefresh"), 0u);
    // One read for each of the three calls. The setter reads too, because it changes one field of
    // a register and keeps the rest.
    EXPECT_EQ(e.chip.trace().readsOf(kIipCfg), 3u);

    e.chip.trace().clear();
    // 2 and 0 are the neighbours of the one valid selector, 1.
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams(e.h, &mode, 2), QV_CSL_ERR_NOT_SUPPORTED);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getParams(e.h, &mode, 0), QV_CSL_ERR_NOT_SUPPORTED);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams(e.h, nullptr, 1), QV_CSL_ERR_NULL_POINTER);
    // Unlike the stream dispatchers, this pair answers a null or closed handle with the
    // null-pointer code, so callers can't tell it from a null record.
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getParams(nullptr, &mode, 1), QV_CSL_ERR_NULL_POINTER);
    QV_CSL_HANDLE closed{};
    e.chip.attach(closed);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams(&closed, &mode, 1), QV_CSL_ERR_NULL_POINTER);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getParams(&closed, &mode, 1), QV_CSL_ERR_NULL_POINTER);
    EXPECT_TRUE(e.calls().empty());
}

TEST(ChipWideParams, FailedReadLeavesTheMode)
{
    Encoder e;
    e.chip.failAddress(kIipCfg, kFault, Call::Read);
    std::uint32_t mode = 5;
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getIntraRefreshMode(e.h, &mode), kFault);
    EXPECT_EQ(mode, 5u);
    // The setter has to read the register before changing its field, so the same read fault stops
    // it before any write.
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setIntraRefreshMode(e.h, &mode), kFault);
    EXPECT_EQ(e.chip.trace().writes(), 0u);
}

}  // namespace
