// Rate control at register level: the records, the dispatch by mode,
// constant QP, and the register-level record with its checks, scaling and
// read-back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <velt/ratecontrol.h>
#include <velt/sim.h>

#include "tests/ratecontrol_support.h"
#include "tests/support/case_name.h"
#include "tests/support/traffic.h"

namespace {

using velt::sim::Call;
using velt::test::kCodingCfg1;
using velt::test::kGopCfg;
using velt::test::kRateCtrlCfg;
using velt::test::RcStream;
using velt::test::read;
using velt::test::Step;
using velt::test::write;

using RcConstantQ = QV_CSL_ENC_H264ENCODER_RC_ConstantQ;
using RcCbr = QV_CSL_ENC_H264ENCODER_RC_CBR;
using RcVbr = QV_CSL_ENC_H264ENCODER_RC_VBR;
using RcAll = QV_CSL_ENC_H264ENCODER_RC_ALL;

// ---- records

TEST(RateControlRecords, SizesAndOffsetsAreTheSameOnEveryHost)
{
    // The size word and the type at offset 4 fill the first eight bytes, so qp lands at 8. It is a
    // single byte, and the record still ends on a four-byte boundary, which rounds nine used bytes
    // up to 12.
    EXPECT_EQ(sizeof(RcConstantQ), 12u);
    EXPECT_EQ(offsetof(RcConstantQ, type), 4u);
    EXPECT_EQ(offsetof(RcConstantQ, qp), 8u);

    EXPECT_EQ(sizeof(RcCbr), 24u);
    EXPECT_EQ(offsetof(RcCbr, bitRate), 8u);
    EXPECT_EQ(offsetof(RcCbr, bufferSize), 12u);
    EXPECT_EQ(offsetof(RcCbr, maxDelay), 16u);
    EXPECT_EQ(offsetof(RcCbr, tuningLevel), 20u);

    EXPECT_EQ(sizeof(RcVbr), 20u);
    EXPECT_EQ(offsetof(RcVbr, bitRate), 8u);
    EXPECT_EQ(offsetof(RcVbr, bufferSize), 12u);
    EXPECT_EQ(offsetof(RcVbr, tuningLevel), 16u);

    EXPECT_EQ(sizeof(RcAll), 56u);
    // The list follows the declared order, because the loop below expects entry i at offset 8 + i.
    // A byte field added or moved in the record shifts what follows it, and the message then names
    // the first index that is off.
    const std::size_t bytes[] = {
        offsetof(RcAll, enableP),     offsetof(RcAll, maxQpP),           offsetof(RcAll, minQpP),
        offsetof(RcAll, fixedQpP),    offsetof(RcAll, mbLimitQpP),       offsetof(RcAll, mbShiftP),
        offsetof(RcAll, frameDampStepQpP), offsetof(RcAll, mbLimitModeP), offsetof(RcAll, enableI),
        offsetof(RcAll, maxQpI),      offsetof(RcAll, minQpI),           offsetof(RcAll, fixedQpI),
        offsetof(RcAll, mbLimitQpI),  offsetof(RcAll, mbShiftI),         offsetof(RcAll, frameDampStepQpI),
        offsetof(RcAll, mbLimitModeI), offsetof(RcAll, fixedIFrame),     offsetof(RcAll, iFrameMultPercent)};
    for (std::size_t i = 0; i < std::size(bytes); ++i) EXPECT_EQ(bytes[i], 8 + i) << "byte field " << i;
    // Eighteen byte fields end at offset 26, so two padding bytes precede this first 32-bit
    // quantity at 28. The words after it are four apart.
    EXPECT_EQ(offsetof(RcAll, targFrameBitsI), 28u);
    EXPECT_EQ(offsetof(RcAll, nomFrameBits), 32u);
    EXPECT_EQ(offsetof(RcAll, bufferSizeBits), 36u);
    EXPECT_EQ(offsetof(RcAll, dropThreshBits), 40u);
    EXPECT_EQ(offsetof(RcAll, recoveryWindow), 44u);
    EXPECT_EQ(offsetof(RcAll, sliceMbs), 48u);
    EXPECT_EQ(offsetof(RcAll, trackIFrameQp), 52u);
}

TEST(RateControlRecords, PresetsHoldTheirModes)
{
    const RcCbr &cbr = stQV_CSL_ENC_H264ENCODER_RC_CBR;
    EXPECT_EQ(cbr.size, 24u);
    EXPECT_EQ(cbr.type, 1u);
    EXPECT_EQ(cbr.bitRate, 4000u);
    EXPECT_EQ(cbr.bufferSize, 466666u);
    EXPECT_EQ(cbr.maxDelay, 117u);
    EXPECT_EQ(cbr.tuningLevel, 3u);

    const RcVbr &vbr = stQV_CSL_ENC_H264ENCODER_RC_VBR;
    EXPECT_EQ(vbr.size, 20u);
    EXPECT_EQ(vbr.type, 2u);
    EXPECT_EQ(vbr.bitRate, 4000u);
    EXPECT_EQ(vbr.bufferSize, 2666666u);
    EXPECT_EQ(vbr.tuningLevel, 0u);

    EXPECT_EQ(stQV_CSL_ENC_H264ENCODER_RC_ConstantQ.size, 12u);
    EXPECT_EQ(stQV_CSL_ENC_H264ENCODER_RC_ConstantQ.type, 3u);
    EXPECT_EQ(stQV_CSL_ENC_H264ENCODER_RC_ConstantQ.qp, 30u);

    const RcAll &a = stQV_CSL_ENC_H264ENCODER_RC_ALL;
    EXPECT_EQ(a.size, 56u);
    EXPECT_EQ(a.type, 4u);
    // Both arrays keep the same field order for P and I, so position n in one matches position n
    // in the other. Comparing them as vectors makes a failure print the whole row.
    const std::uint8_t p[] = {a.enableP, a.maxQpP, a.minQpP, a.fixedQpP, a.mbLimitQpP, a.mbShiftP,
                              a.frameDampStepQpP, a.mbLimitModeP};
    const std::uint8_t i[] = {a.enableI, a.maxQpI, a.minQpI, a.fixedQpI, a.mbLimitQpI, a.mbShiftI,
                              a.frameDampStepQpI, a.mbLimitModeI};
    EXPECT_EQ(std::vector<std::uint8_t>(std::begin(p), std::end(p)),
              (std::vector<std::uint8_t>{1, 51, 12, 39, 14, 4, 6, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(std::begin(i), std::end(i)),
              (std::vector<std::uint8_t>{1, 51, 10, 37, 15, 3, 4, 1}));
    EXPECT_EQ(a.fixedIFrame, 0u);
    EXPECT_EQ(a.iFrameMultPercent, 75u);
    EXPECT_EQ(a.targFrameBitsI, 0u);
    EXPECT_EQ(a.nomFrameBits, 66666u);
    EXPECT_EQ(a.bufferSizeBits, 1266666u);
    EXPECT_EQ(a.dropThreshBits, 1200000u);
    EXPECT_EQ(a.recoveryWindow, 28u);
    // A slice count of 0 is not written as 0. The setter turns it into 8191, the largest value of
    // the CodingCfg1 field.
    EXPECT_EQ(a.sliceMbs, 0u);
    EXPECT_EQ(a.trackIFrameQp, 0u);
}

// ---- dispatch and refusals: nothing reaches the host

struct Refusal {
    const char *what;
    // Size and type go into the first two words of the record, which is what the dispatch looks at
    // before anything else in it.
    std::uint32_t size;
    std::uint32_t type;
    std::uint32_t expected;
};

class RateControlRefusals : public ::testing::TestWithParam<Refusal> {};

// One buffer serves both calls, so the getter also has to refuse from the header alone. RcStream
// clears the trace when it is built, so an empty trace afterwards means that neither call reached
// the chip.
TEST_P(RateControlRefusals, BothSidesRefuseBeforeAnyHostCall)
{
    const Refusal &c = GetParam();
    RcStream s;
    std::uint32_t rec[14] = {c.size, c.type};  // as large as the largest record, zeros after the header
    EXPECT_EQ(s.set(rec), c.expected);
    EXPECT_EQ(s.get(rec), c.expected);
    EXPECT_EQ(s.chip.trace().size(), 0u);
}

// The first three cases have a type outside 1 to 4 and are refused for the type even where the
// size belongs to a real record. The others have a known type with a size that is not its own:
// type 3 needs 12 bytes, type 1 needs 24, type 2 needs 20 and type 4 needs 56.
INSTANTIATE_TEST_SUITE_P(
    ByCase, RateControlRefusals,
    ::testing::Values(Refusal{"type 0", 56, 0, QV_CSL_ERR_NOT_SUPPORTED},
                      Refusal{"type 5", 56, 5, QV_CSL_ERR_NOT_SUPPORTED},
                      Refusal{"type 0xFFFFFFFF", 12, 0xFFFFFFFF, QV_CSL_ERR_NOT_SUPPORTED},
                      Refusal{"constant QP record of CBR size", 24, 3, QV_CSL_ENC_ERR_SIZE},
                      Refusal{"constant QP record of ALL size", 56, 3, QV_CSL_ENC_ERR_SIZE},
                      Refusal{"CBR record of VBR size", 20, 1, QV_CSL_ENC_ERR_SIZE},
                      Refusal{"VBR record of CBR size", 24, 2, QV_CSL_ENC_ERR_SIZE},
                      Refusal{"ALL record one byte short", 55, 4, QV_CSL_ENC_ERR_SIZE}),
    velt::test::ByWhat{});

TEST(RateControlDispatch, DirectCallsAreBoundedAsTheDispatchersBoundThem)
{
    RcStream s;
    RcConstantQ q{sizeof q, 3, 30};
    // Setter and getter share one order of checks: context, then record pointer, then stream
    // index. The last two calls in the loop each carry two bad arguments, which pins that order
    // down.
    for (auto fn : {QV_CSL_ENC_H264ENCODER_setParams_RC, QV_CSL_ENC_H264ENCODER_getParams_RC}) {
        EXPECT_EQ(fn(nullptr, 0, &q), QV_CSL_ERR_NOT_OPEN);
        EXPECT_EQ(fn(s.h, 0, nullptr), QV_CSL_ERR_NULL_POINTER);
        EXPECT_EQ(fn(s.h, 32, &q), QV_CSL_ENC_ERR_STREAM);
        EXPECT_EQ(fn(s.h, 0xFFFFFFFF, &q), QV_CSL_ENC_ERR_STREAM);
        QV_CSL_HANDLE closed{};
        // Attaching ties the handle to the chip, but QV_CSL_ENC_init is not called on it. It
        // therefore counts as not open, just like a null handle.
        s.chip.attach(closed);
        EXPECT_EQ(fn(&closed, 0, &q), QV_CSL_ERR_NOT_OPEN);
        EXPECT_EQ(fn(&closed, 0, nullptr), QV_CSL_ERR_NOT_OPEN) << "the context is checked first";
        EXPECT_EQ(fn(s.h, 32, nullptr), QV_CSL_ERR_NULL_POINTER) << "then the record";
    }
    EXPECT_EQ(s.chip.trace().size(), 0u);
    EXPECT_EQ(s.set(&q), 0u) << "stream 31 and below are accepted";
    // Index 31 is the highest accepted, next to the refused 32 above. The call bypasses the helper
    // because RcStream::set uses its own fixed stream.
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams_RC(s.h, 31, &q), 0u);
}

// ---- constant QP

TEST(ConstantQp, EightFieldUpdatesSwitchTheControllersOffAndKeepTheRest)
{
    RcStream s;
    // Seed values with bits set all over the registers, so that an update which disturbs a
    // neighbouring field shows up in the comparisons below.
    const std::uint32_t before[8] = {0x00331408, 0x0CF40406, 0x40330A25, 0x0CF00304,
                                     0x38123456, 0x901234, 0x80654321, 0xDC0ABCDE};
    // Registers 0 and 2 start with bits 31 and 30 set, because those are the bits the call has to
    // clear. Starting from zero, a missing clear would go unnoticed.
    for (int i = 0; i < 8; ++i) s.chip.poke(kRateCtrlCfg[i], before[i] | (i == 0 || i == 2 ? 0xC0000000u : 0u));
    s.chip.poke(kRateCtrlCfg[5], before[5] | 0x80000000u);
    s.chip.trace().clear();

    RcConstantQ q{sizeof q, 3, 51};
    ASSERT_EQ(s.set(&q), 0u);

    const std::uint32_t cfg0 = before[0] | 0xC0000000u, cfg2 = before[2] | 0xC0000000u;
    // The expected values are built one field at a time, since each update reads what the one
    // before it wrote. For register 2: 0xC0330A25 loses bit 31 to give 0x40330A25, then bit 30 to
    // give 0x00330A25, and then its low six bits become 51, giving 0x00330A33.
    const std::uint32_t cfg2I = cfg2 & ~(1u << 31), cfg2L = cfg2I & ~(1u << 30);
    const std::uint32_t cfg2Q = (cfg2L & ~0x3Fu) | 51;
    // Register 0 takes the same three steps: 0xC0331408, 0x40331408, 0x00331408 and at last
    // 0x00331433.
    const std::uint32_t cfg0P = cfg0 & ~(1u << 31), cfg0L = cfg0P & ~(1u << 30);
    const std::uint32_t cfg0Q = (cfg0L & ~0x3Fu) | 51;
    const std::uint32_t cfg5 = before[5] | 0x80000000u;
    const std::vector<Step> expected = {
        read(kRateCtrlCfg[2], cfg2),   write(kRateCtrlCfg[2], cfg2I),
        read(kRateCtrlCfg[2], cfg2I),  write(kRateCtrlCfg[2], cfg2L),
        read(kRateCtrlCfg[2], cfg2L),  write(kRateCtrlCfg[2], cfg2Q),
        read(kRateCtrlCfg[0], cfg0),   write(kRateCtrlCfg[0], cfg0P),
        read(kRateCtrlCfg[0], cfg0P),  write(kRateCtrlCfg[0], cfg0L),
        read(kRateCtrlCfg[0], cfg0L),  write(kRateCtrlCfg[0], cfg0Q),
        read(kRateCtrlCfg[5], cfg5),   write(kRateCtrlCfg[5], cfg5 & ~(1u << 31)),
        read(kRateCtrlCfg[7], before[7]), write(kRateCtrlCfg[7], before[7] & ~(1u << 31)),
    };
    EXPECT_EQ(velt::test::hostCalls(s.chip), expected);
    // The seed 0x00331408 holds 0x33 and 0x14 in these two bytes, and the call must leave them
    // alone.
    EXPECT_EQ(s.field("RateCtrlCfg0.maxQpP"), 0x33u);
    EXPECT_EQ(s.field("RateCtrlCfg0.minQpP"), 0x14u);
    for (int i : {1, 3, 4, 6}) EXPECT_EQ(s.reg(kRateCtrlCfg[i]), before[i]) << "RateCtrlCfg" << i;

    RcConstantQ back{sizeof back, 3, 0};
    ASSERT_EQ(s.get(&back), 0u);
    EXPECT_EQ(back.qp, 51u);
}

TEST(ConstantQp, QpAbove51IsRefusedAndTheReadBackIsTheIQp)
{
    RcStream s;
    RcConstantQ q{sizeof q, 3, 52};
    EXPECT_EQ(s.set(&q), QV_CSL_ENC_ERR_RANGE);
    EXPECT_EQ(s.chip.trace().size(), 0u);

    s.chip.setField("RateCtrlCfg2.fixedQpI", 33, RcStream::kStream);
    s.chip.setField("RateCtrlCfg0.fixedQpP", 20, RcStream::kStream);
    RcConstantQ back{sizeof back, 3, 0};
    ASSERT_EQ(s.get(&back), 0u);
    EXPECT_EQ(back.qp, 33u);
    // setField makes no host call, so the trace holds just the getter's single read. The other
    // bits of the register are still zero, hence the plain 33.
    EXPECT_EQ(velt::test::hostCalls(s.chip), (std::vector<Step>{read(kRateCtrlCfg[2], 33)}));
}

TEST(ConstantQp, QpAtItsExtremesIsWrittenToBothFieldsOrRefusedUntouched)
{
    // Values from 64 up check that the range test looks at the whole byte. Cut to the six-bit
    // field, 64 and 128 would become 0, which is a valid QP, and 255 would become 63.
    for (std::uint32_t value : {0u, 1u, 51u, 52u, 63u, 64u, 128u, 255u}) {
        const auto qp = static_cast<std::uint8_t>(value);
        RcStream s;
        // The old values 7 and 9 differ from each other and from the accepted inputs, so a refused
        // call that wrote one of the fields, or an accepted one that skipped it, is visible.
        s.chip.setField("RateCtrlCfg2.fixedQpI", 7, RcStream::kStream);
        s.chip.setField("RateCtrlCfg0.fixedQpP", 9, RcStream::kStream);
        RcConstantQ q{sizeof q, 3, qp};
        const std::uint32_t status = s.set(&q);
        EXPECT_EQ(status, qp <= 51 ? 0u : std::uint32_t{QV_CSL_ENC_ERR_RANGE}) << +qp;
        EXPECT_EQ(s.chip.field("RateCtrlCfg2.fixedQpI", RcStream::kStream), qp <= 51 ? qp : 7u) << +qp;
        EXPECT_EQ(s.chip.field("RateCtrlCfg0.fixedQpP", RcStream::kStream), qp <= 51 ? qp : 9u) << +qp;
    }
}

// ---- the register-level record

RcAll preset() { return stQV_CSL_ENC_H264ENCODER_RC_ALL; }

TEST(RateControlAll, PresetOnAProgressiveStreamWritesEveryRegisterWhole)
{
    RcStream s;
    // The slice count takes bits 16 to 28. With the other bits set beforehand, a whole-register
    // write to CodingCfg1 would lose them, while the correct update ends at 0xFFFFFFFF.
    s.chip.poke(kCodingCfg1, 0xE000FFFF, RcStream::kStream);  // bits other than sliceMbs
    s.chip.trace().clear();
    RcAll rc = preset();
    ASSERT_EQ(s.set(&rc), 0u);

    const std::uint32_t targI = (1266666u * 28u) >> 5;
    // The GOP size is fetched before the first write, as a derived flag depends on it. The eight
    // rate-control registers are then written whole, in order and without being read; CodingCfg1
    // needs a read first because it holds other bits. At bit 26, the limit mode goes out as 1 for
    // flag 0 (P) and as 3 for flag 1 (I).
    const std::vector<Step> expected = {
        read(kGopCfg, 30),
        write(kRateCtrlCfg[0], 1u << 31 | 1u << 30 | 51u << 16 | 12u << 8 | 39u),
        write(kRateCtrlCfg[1], 1u << 26 | 14u << 20 | 4u << 8 | 6u),
        write(kRateCtrlCfg[2], 1u << 31 | 1u << 30 | 51u << 16 | 10u << 8 | 37u),
        write(kRateCtrlCfg[3], 3u << 26 | 15u << 20 | 3u << 8 | 4u),
        write(kRateCtrlCfg[4], 1u << 29 | ((75u * 32u) / 100u) << 24 | targI),
        write(kRateCtrlCfg[5], 1u << 31 | 1u << 29 | 1u << 28 | 66666u),
        write(kRateCtrlCfg[6], 1u << 31 | 1266666u),
        write(kRateCtrlCfg[7], 1u << 31 | 28u << 24 | 1200000u),
        read(kCodingCfg1, 0xE000FFFF),
        write(kCodingCfg1, 0xE000FFFF | 8191u << 16),
    };
    EXPECT_EQ(velt::test::hostCalls(s.chip), expected);
    EXPECT_EQ(s.field("RateCtrlCfg4.mfIFrameMult"), 24u);

    RcAll back{};
    // A getter's caller fills in size and type as well, because the dispatch checks them before it
    // reads any register.
    back.size = sizeof back;
    back.type = 4;
    s.chip.trace().clear();
    ASSERT_EQ(s.get(&back), 0u);
    // Eight rate-control registers and CodingCfg1, one read each.
    EXPECT_EQ(s.chip.trace().reads(), 9u);
    EXPECT_EQ(s.chip.trace().writes(), 0u);
    RcAll want = preset();
    want.targFrameBitsI = targI;  // the target the chip was given
    want.sliceMbs = 8191;
    EXPECT_EQ(std::memcmp(&back, &want, sizeof back), 0);  // every field, 75 % included
}

TEST(RateControlAll, FieldCodedStreamCountsNominalBitsPerField)
{
    RcStream s;
    // The setter takes the field mode from the library's state for the stream, not from the
    // record, so the test changes it there.
    s.entry().fieldMode = 1;
    RcAll rc = preset();
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg5.mfNomFrameBits"), 66666u / 2);
    EXPECT_EQ(s.field("RateCtrlCfg5.fieldMode"), 1u);

    RcAll back{};
    back.size = sizeof back;
    back.type = 4;
    ASSERT_EQ(s.get(&back), 0u);
    // The setter halves and the getter doubles. 66666 is even and survives as 33333 * 2; an odd
    // count would come back one lower.
    EXPECT_EQ(back.nomFrameBits, (66666u / 2) * 2);
}

TEST(RateControlAll, DerivedFlags)
{
    RcStream s;
    RcAll rc = preset();
    // P control stays on, so the cleared master enable shows that P control alone does not set it.
    rc.enableI = 0;
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg7.rtcMasterEnable"), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg5.mfPQpEqIQpAfterGop"), 1u);

    // The setter reads the GOP size anew on each call, so this change counts from the next set on.
    // The after-GOP flag is 1 with a size of 30 and 0 with a size of 1.
    s.gop(1);
    rc.enableI = 1;
    rc.mbLimitModeP = 2;  // any non-zero flag
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg7.rtcMasterEnable"), 1u);
    EXPECT_EQ(s.field("RateCtrlCfg5.mfPQpEqIQpAfterGop"), 0u);
    // The flag is turned into a mode, not copied: a copied 2 would read back as 2, whereas the
    // field holds 3.
    EXPECT_EQ(s.field("RateCtrlCfg1.mbLimitModeP"), 3u);

    rc.fixedIFrame = 1;
    // With fixedIFrame set, the caller's number goes to the chip in place of the computed 1108332.
    rc.targFrameBitsI = 500000;
    rc.trackIFrameQp = 1;
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg4.mfTargFrameBitsI"), 500000u);
    EXPECT_EQ(s.field("RateCtrlCfg4.mfFixedIFrame"), 1u);
    EXPECT_EQ(s.field("RateCtrlCfg4.mfTrackIFrameQp"), 1u);
}

// A percentage given, the 32nds expected in the register, and the percentage the getter makes of
// them.
struct Multiplier {
    std::uint8_t percent;
    std::uint32_t mult;
    std::uint8_t readBack;
};

TEST(RateControlAll, IFrameMultiplierIsKeptIn32nds)
{
    // Both conversions round down, so a read-back can be lower than what was set: 87 gives 27
    // (from 27.84), and 27 gives 84 (from 84.375). Setting the read-back value again can lose
    // another step, as 84 gives 26. Of the cases here, 75 and 0 come back exactly.
    const Multiplier cases[] = {
        {75, (75 * 32) / 100, (24 * 100) >> 5},  // 24, back as 75
        {87, (87 * 32) / 100, (27 * 100) >> 5},  // 27, back as 84
        {62, (62 * 32) / 100, (19 * 100) >> 5},  // 19, back as 59
        {0, 0, 0},
        {100, 31, (31 * 100) >> 5},              // 32 does not fit five bits: the largest that does
    };
    for (const Multiplier &c : cases) {
        RcStream s;
        RcAll rc = preset();
        rc.iFrameMultPercent = c.percent;
        // The cast makes the message show a number; a std::uint8_t would be streamed as a
        // character.
        ASSERT_EQ(s.set(&rc), 0u) << int(c.percent);
        EXPECT_EQ(s.field("RateCtrlCfg4.mfIFrameMult"), c.mult) << int(c.percent);
        RcAll back{};
        back.size = sizeof back;
        back.type = 4;
        ASSERT_EQ(s.get(&back), 0u);
        EXPECT_EQ(back.iFrameMultPercent, c.readBack) << int(c.percent);
    }
}

TEST(RateControlAll, SliceCountsBeyondTheFieldAreItsLargest)
{
    // Too large a count is held at 8191, not cut to 13 bits, which would turn 8192 into 0 and
    // 11468 into 3276. Zero also gives 8191.
    const std::uint32_t cases[][2] = {{0, 8191}, {1, 1}, {716, 716}, {8191, 8191}, {8192, 8191}, {11468, 8191},
                                      {0xFFFFFFFF, 8191}};
    RcStream s;
    for (const auto &c : cases) {
        RcAll rc = preset();
        rc.sliceMbs = c[0];
        ASSERT_EQ(s.set(&rc), 0u);
        EXPECT_EQ(s.field("CodingCfg1.sliceMbs"), c[1]) << c[0];
    }
}

TEST(RateControlAll, QuantitiesAbove24BitsAreWrittenIn16thsAndReadBackAsMultiples)
{
    RcStream s;
    RcAll rc = preset();
    // The smallest value that does not fit in 24 bits.
    rc.bufferSizeBits = 0x1000000;
    ASSERT_EQ(s.set(&rc), 0u);
    const std::uint32_t targI = (0x1000000u * 28u) >> 5;
    // One flag covers all four quantities, so the small ones are divided by 16 too as soon as a
    // single one is too large. They lose their low four bits: the nominal 66666 is stored as 4166
    // and reads back as 66656, while 1200000 is a multiple of 16 and stays exact.
    EXPECT_EQ(s.field("RateCtrlCfg7.mfHighBitRateFlag"), 1u);
    EXPECT_EQ(s.field("RateCtrlCfg6.mfBufferSizeBits"), 0x1000000u / 16);
    EXPECT_EQ(s.field("RateCtrlCfg7.mfDropThreshBits"), 1200000u / 16);
    EXPECT_EQ(s.field("RateCtrlCfg5.mfNomFrameBits"), 66666u / 16);
    EXPECT_EQ(s.field("RateCtrlCfg4.mfTargFrameBitsI"), targI / 16);

    RcAll back{};
    back.size = sizeof back;
    back.type = 4;
    ASSERT_EQ(s.get(&back), 0u);
    EXPECT_EQ(back.bufferSizeBits, 0x1000000u);
    EXPECT_EQ(back.dropThreshBits, 1200000u / 16 * 16);
    EXPECT_EQ(back.nomFrameBits, 66666u / 16 * 16);
    EXPECT_EQ(back.targFrameBitsI, targI / 16 * 16);

    // The computed I target alone can trigger the scaling; a 24-bit buffer cannot.
    rc.bufferSizeBits = 0xFFFFFF;
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg7.mfHighBitRateFlag"), 0u);
    // The buffer still fits here. The flag comes from the caller's own target, which is used
    // because fixedIFrame is set.
    rc.fixedIFrame = 1;
    rc.targFrameBitsI = 0x1000000;
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg7.mfHighBitRateFlag"), 1u);
}

TEST(RateControlAll, QuantitiesBeyondWhatTheScaledFieldsHoldAreRefused)
{
    RcStream s;
    struct Case {
        const char *what;
        void (*apply)(RcAll &);
        bool accepted;
    };
    const Case cases[] = {
        {"drop 0xFFFFFFF", [](RcAll &r) { r.dropThreshBits = 0xFFFFFFF; }, true},
        {"drop 0x10000000", [](RcAll &r) { r.dropThreshBits = 0x10000000; }, false},
        {"buffer 0x10000000", [](RcAll &r) { r.bufferSizeBits = 0x10000000; }, false},
        {"buffer 0xFFFFFFFF", [](RcAll &r) { r.bufferSizeBits = 0xFFFFFFFF; }, false},
        {"nominal 0x10000000", [](RcAll &r) { r.nomFrameBits = 0x10000000; }, false},
        {"fixed I target 0x10000000", [](RcAll &r) { r.fixedIFrame = 1; r.targFrameBitsI = 0x10000000; }, false},
        {"unused I target 0xFFFFFFFF", [](RcAll &r) { r.targFrameBitsI = 0xFFFFFFFF; }, true},
    };
    for (const Case &c : cases) {
        RcAll rc = preset();
        c.apply(rc);
        s.chip.trace().clear();
        const std::uint32_t status = s.set(&rc);
        EXPECT_EQ(status, c.accepted ? 0u : std::uint32_t{QV_CSL_ENC_ERR_RANGE}) << c.what;
        if (!c.accepted) {
            EXPECT_EQ(s.chip.trace().size(), 0u) << c.what;
        }
    }
    // A field-coded stream halves the nominal bits before the test.
    s.entry().fieldMode = 1;
    RcAll rc = preset();
    // Halved, this is 0xFFFFFFF, the largest accepted quantity, and it is stored as 0xFFFFFF.
    // Tested before halving, it would be refused.
    rc.nomFrameBits = 0x1FFFFFFF;
    EXPECT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg5.mfNomFrameBits"), 0xFFFFFFFu >> 4);
}

struct Limit {
    const char *what;
    void (*apply)(RcAll &, int);  // sets the field to its limit + by
};

TEST(RateControlAll, EveryRangeCheckHoldsAtItsLimitAndRefusesOnePast)
{
    // Each entry puts one field at its limit for by = 0 and one step outside for by = 1. The two
    // max-at-min entries subtract, because there the limit is a lower one: 21 against a minimum of
    // 21 passes and 20 does not. A maximum equal to its minimum is therefore valid.
    const Limit limits[] = {
        {"maxQpP 51", [](RcAll &r, int by) { r.maxQpP = std::uint8_t(51 + by); }},
        {"minQpP 51", [](RcAll &r, int by) { r.maxQpP = 51; r.minQpP = std::uint8_t(51 + by); }},
        {"fixedQpP 51", [](RcAll &r, int by) { r.fixedQpP = std::uint8_t(51 + by); }},
        {"maxQpI 51", [](RcAll &r, int by) { r.maxQpI = std::uint8_t(51 + by); }},
        {"minQpI 51", [](RcAll &r, int by) { r.maxQpI = 51; r.minQpI = std::uint8_t(51 + by); }},
        {"fixedQpI 51", [](RcAll &r, int by) { r.fixedQpI = std::uint8_t(51 + by); }},
        {"maxQpP at minQpP", [](RcAll &r, int by) { r.minQpP = 21; r.maxQpP = std::uint8_t(21 - by); }},
        {"maxQpI at minQpI", [](RcAll &r, int by) { r.minQpI = 21; r.maxQpI = std::uint8_t(21 - by); }},
        {"mbLimitQpP 63", [](RcAll &r, int by) { r.mbLimitQpP = std::uint8_t(63 + by); }},
        {"frameDampStepQpP 63", [](RcAll &r, int by) { r.frameDampStepQpP = std::uint8_t(63 + by); }},
        {"mbLimitQpI 63", [](RcAll &r, int by) { r.mbLimitQpI = std::uint8_t(63 + by); }},
        {"frameDampStepQpI 63", [](RcAll &r, int by) { r.frameDampStepQpI = std::uint8_t(63 + by); }},
        {"mbShiftP 7", [](RcAll &r, int by) { r.mbShiftP = std::uint8_t(7 + by); }},
        {"mbShiftI 7", [](RcAll &r, int by) { r.mbShiftI = std::uint8_t(7 + by); }},
        {"recoveryWindow 31", [](RcAll &r, int by) { r.recoveryWindow = std::uint8_t(31 + by); }},
        {"iFrameMultPercent 100", [](RcAll &r, int by) { r.iFrameMultPercent = std::uint8_t(100 + by); }},
    };
    RcStream s;
    for (const Limit &l : limits) {
        RcAll rc = preset();
        l.apply(rc, 0);
        EXPECT_EQ(s.set(&rc), 0u) << l.what;
        // Starts from the preset again, so the refusal comes from this entry's field alone.
        rc = preset();
        l.apply(rc, 1);
        s.chip.trace().clear();
        EXPECT_EQ(s.set(&rc), QV_CSL_ENC_ERR_RANGE) << l.what;
        EXPECT_EQ(s.chip.trace().size(), 0u) << l.what;
    }
}

TEST(RateControlAll, AFailedAccessEndsTheCallWithItsStatus)
{
    RcStream s;
    RcAll rc = preset();
    // The fourth write is the one to RateCtrlCfg3, as the setter writes the registers in order.
    // The first three keep their new values; nothing is rolled back.
    s.chip.failNth(Call::Write, 4, 0x0BAD0004);
    EXPECT_EQ(s.set(&rc), 0x0BAD0004u);
    EXPECT_EQ(s.chip.trace().writes(), 4u) << "three writes done, the fourth failed, nothing after it";

    // A getter keeps the fields it filled before the failed read.
    RcAll back{};
    // Filler bytes mark the fields the getter has not reached. The header is put back afterwards,
    // or the dispatch would refuse the record.
    std::memset(&back, 0xA5, sizeof back);
    back.size = sizeof back;
    back.type = 4;
    // The count starts when the fault is set up: the set above already read GopCfg, yet the third
    // read from here is RateCtrlCfg2.
    s.chip.failNth(Call::Read, 3, 0x0BAD0003);
    EXPECT_EQ(s.get(&back), 0x0BAD0003u);
    EXPECT_EQ(back.maxQpP, 51u);
    EXPECT_EQ(back.mbLimitQpP, 14u);
    EXPECT_EQ(back.maxQpI, 0xA5u) << "RateCtrlCfg2's read failed";
    EXPECT_EQ(back.nomFrameBits, 0xA5A5A5A5u);

    // The GOP read comes before the writes, so a failure there leaves the registers as they were.
    s.chip.failAddress(kGopCfg, 0x0BAD0001, Call::Read);
    s.chip.trace().clear();
    EXPECT_EQ(s.set(&rc), 0x0BAD0001u);
    EXPECT_EQ(s.chip.trace().writes(), 0u);
}

}  // namespace
