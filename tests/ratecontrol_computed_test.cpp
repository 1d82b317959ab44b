// CBR and VBR on the simulated chip: the registers computed from a bit rate,
// a buffer and a tuning level for the stream's frame rate, size and GOP, the
// read-back, and a sweep of extreme inputs.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <velt/encoder.h>
#include <velt/ratecontrol.h>
#include <velt/sim.h>
#include <velt/videoports.h>

#include "tests/ratecontrol_support.h"

namespace {

using velt::sim::Call;
using velt::test::kCodingCfg1;
using velt::test::kRateCtrlCfg;
using velt::test::RcStream;

using RcCbr = QV_CSL_ENC_H264ENCODER_RC_CBR;
using RcVbr = QV_CSL_ENC_H264ENCODER_RC_VBR;
using RcAll = QV_CSL_ENC_H264ENCODER_RC_ALL;

// The stream's input as the video-input group leaves it: frame rate in the
// stream table and FrameRateCfg, macroblock rows and columns in FrameSizeCfg,
// field coding in the stream table.
struct Input {
    // The defaults describe 1920 x 1088 at 30 frames per second: 120 x 68 = 8160 macroblocks of 16
    // x 16 pixels, progressive, with a GOP of 30. Tests override just the members they are about,
    // so changing a default moves the expected numbers in much of the file.
    std::uint8_t frameRate = 30;
    std::uint32_t mult = 1;
    std::uint32_t div = 1;
    std::uint32_t cols = 120;  // 1920 pixels
    std::uint32_t rows = 68;   // 1088 lines (per field when field-coded)
    std::uint8_t fieldMode = 0;
    std::uint32_t gop = 30;
};

// A simulated stream whose inputs are written straight into the stream table and the registers, so
// a test can set values without going through the video-input group. The set and get calls come
// from RcStream.
struct Computed : RcStream {
    explicit Computed(const Input &in = {}) { input(in); }

    // Can be called again on the same stream, as the sweep does, to change the input under
    // registers that are already programmed.
    void input(const Input &in)
    {
        entry().frameRate = in.frameRate;
        entry().fieldMode = in.fieldMode;
        chip.setField("FrameRateCfg.frameRateMult", in.mult, kStream);
        chip.setField("FrameRateCfg.frameRateDiv", in.div, kStream);
        // The size registers hold the index of the last column and row, so 120 columns are stored
        // as 119. A count of 0 would wrap around; the smallest used here is 1.
        chip.setField("FrameSizeCfg.maxCol", in.cols - 1, kStream);
        chip.setField("FrameSizeCfg.maxRow", in.rows - 1, kStream);
        gop(in.gop);
        // Drops what the setup itself left in the trace, so later counts of reads and writes cover
        // the call under test alone.
        chip.trace().clear();
    }

    // Port 3, layer 0 feeds n streams; this one among them.
    void layerOf(std::uint32_t n)
    {
        entry().port = 3;
        entry().layer = 0;
        // The register holds the number of streams less one: 2 streams are stored as 1. n has to
        // be at least 1.
        chip.setField("Port3PipCfg.maxStreamPip0", n - 1);
        chip.trace().clear();
    }

    // The rate-control words in the order of kRateCtrlCfg, followed by the slice field of
    // CodingCfg1. Expected lists must keep this order, with the slice count last.
    std::vector<std::uint32_t> registers() const
    {
        std::vector<std::uint32_t> r;
        for (std::uint32_t a : kRateCtrlCfg) r.push_back(reg(a));
        r.push_back(field("CodingCfg1.sliceMbs"));
        return r;
    }
};

// Builds a request in kbit/s, bits and milliseconds. It also makes the record for a read-back,
// where the size and type select the CBR form and the other values are fillers that the read has
// to replace.
RcCbr cbr(std::uint32_t bitRate, std::uint32_t buffer, std::uint32_t delay, std::uint8_t level)
{
    return {sizeof(RcCbr), QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR, bitRate, buffer, delay, level};
}

// The VBR form has no delay, so nothing but the margin reduces its buffer.
RcVbr vbr(std::uint32_t bitRate, std::uint32_t buffer, std::uint8_t level)
{
    return {sizeof(RcVbr), QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR, bitRate, buffer, level};
}

// 4000 kbit/s at 30 frames per second, and the 1920 x 1088 picture's x.
constexpr std::uint32_t kBits = 4000u * 1000u / 30u;
// Bits per frame scaled to a picture of 2560 pixels: 133333 x 2560 / 2088960 = 163 after
// truncation.
constexpr std::uint32_t kX = kBits * 2560ull / (1920u * 1088u);  // 163
// The first row of the QP table applies, as 163 is not above 384: 163 / 26 = 6, and 47 - 6 = 41.
constexpr std::uint32_t kInitialQp = 47 - kX / 26;                // 41
// Two percent of the buffer is held back as a margin: 466666 becomes 457332. The delay allows 4000
// x 117 = 468000 bits, which is more, so the margin and not the delay decides the CBR buffer.
constexpr std::uint32_t kCbrBuffer = 466666u * 98u / 100u;         // below 4000 x 117
constexpr std::uint32_t kVbrBuffer = 2666666u * 98u / 100u;
static_assert(kInitialQp == 41 && kCbrBuffer < 4000u * 117u);

// Checks whole register words, so a stray bit outside the named fields fails as well. The
// read-back then works from those words alone, which is why it returns slightly less than was
// asked for.
TEST(CbrComputation, PresetOn1080p30)
{
    Computed s;
    RcCbr rc = stQV_CSL_ENC_H264ENCODER_RC_CBR;
    ASSERT_EQ(s.set(&rc), 0u);

    // The I-frame target is 28/32 of the buffer, 400165 bits, which is 3 frames of 133333 bits.
    // The recovery window is widened only when this count exceeds it, and 3 does not exceed 7.
    const std::uint32_t iFrames = ((kCbrBuffer * 28u) >> 5) / kBits;  // 3: the level's window 30 / 4 stays
    ASSERT_LT(iFrames, 30u / 4);
    const std::vector<std::uint32_t> expected = {
        1u << 31 | 1u << 30 | 51u << 16 | 15u << 8 | kInitialQp,
        3u << 26 | 15u << 20 | 1u << 8 | 0u,
        1u << 31 | 1u << 30 | 51u << 16 | 15u << 8 | kInitialQp,
        3u << 26 | 15u << 20 | 0u << 8 | 0u,
        1u << 30 | 1u << 29 | ((87u * 32u) / 100u) << 24 | ((kCbrBuffer * 28u) >> 5),
        1u << 31 | 1u << 29 | 1u << 28 | kBits,
        1u << 31 | kCbrBuffer,
        1u << 31 | (30u / 4) << 24 | 0xFFFFFFu,
        8191,
    };
    EXPECT_EQ(s.registers(), expected);
    EXPECT_EQ(s.field("RateCtrlCfg4.mfIFrameMult"), 27u);
    EXPECT_EQ(s.field("RateCtrlCfg7.mfRecoveryWindow"), 7u);

    // The level starts at 0xFF, which no tuning level uses, so the 3 expected below can only come
    // from the registers.
    RcCbr back = cbr(0, 0, 0, 0xFF);
    ASSERT_EQ(s.get(&back), 0u);
    EXPECT_EQ(back.bitRate, kBits * 30u / 1000u);  // 3999: one less through the two roundings
    EXPECT_EQ(back.bitRate, 3999u);
    EXPECT_EQ(back.bufferSize, kCbrBuffer * 100u / 98u);  // 466665
    EXPECT_EQ(back.bufferSize, 466665u);
    EXPECT_EQ(back.tuningLevel, 3u);
    EXPECT_EQ(back.maxDelay, kCbrBuffer / 3999u);  // the buffer's delay in ms: 114
}

// Ties the poked setup of the other tests to the public entry points: both routes must end in the
// same rate-control words.
TEST(CbrComputation, ThroughTheDispatcherAfterTheVideoInputGroup)
{
    // The same stream described through the video-input group rather than
    // poked: 1080 lines are 68 macroblock rows, read back as 1088.
    RcStream s;
    QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL in{sizeof in, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL, 30, 1, 1, 1920, 1080, 0,
                                          67, 0};
    ASSERT_EQ(QV_CSL_ENC_H264ENCODER_setStreamParams(s.h, 5, &in, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN), 0u);
    // The GOP length is written directly, because the video-input record above does not carry the
    // value the recovery window is computed from.
    s.chip.setField("GopCfg.gopSize", 30, 5);
    RcCbr rc = stQV_CSL_ENC_H264ENCODER_RC_CBR;
    ASSERT_EQ(QV_CSL_ENC_H264ENCODER_setStreamParams(s.h, 5, &rc, QV_CSL_ENC_H264ENCODER_STREAM_RC), 0u);

    Computed poked;
    ASSERT_EQ(poked.set(&rc), 0u);
    for (std::uint32_t a : kRateCtrlCfg) EXPECT_EQ(s.chip.peek(a, 5), poked.reg(a)) << std::hex << a;

    RcCbr back = cbr(0, 0, 0, 0);
    ASSERT_EQ(QV_CSL_ENC_H264ENCODER_getStreamParams(s.h, 5, &back, QV_CSL_ENC_H264ENCODER_STREAM_RC), 0u);
    EXPECT_EQ(back.bitRate, 3999u);
}

TEST(CbrComputation, Level6SlicesTheFrameAndFixesTheQp)
{
    Computed s;
    RcCbr rc = stQV_CSL_ENC_H264ENCODER_RC_CBR;
    rc.tuningLevel = 6;
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg0.fixedQpP"), 32u);
    EXPECT_EQ(s.field("RateCtrlCfg2.fixedQpI"), 32u);
    EXPECT_EQ(s.field("RateCtrlCfg1.mbLimitQpP"), 36u);
    EXPECT_EQ(s.field("RateCtrlCfg3.mbLimitQpI"), 36u);
    EXPECT_EQ(s.field("RateCtrlCfg1.mbShiftP"), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg3.mbShiftI"), 0u);
    EXPECT_EQ(s.field("CodingCfg1.sliceMbs"), 11468u / (kBits / (120u * 68u)));  // 11468 / 16
    EXPECT_EQ(s.field("CodingCfg1.sliceMbs"), 716u);
}

// The frame rate is divided by the number of streams on the layer before the bits per frame are
// computed, so 60 frames shared by two streams must give the very registers of one stream at 30.
// The read-back has to apply the same division, or it would report twice the rate.
TEST(CbrComputation, EachStreamOfALayerGetsItsShareOfTheFrameRate)
{
    Computed alone;
    RcCbr rc = stQV_CSL_ENC_H264ENCODER_RC_CBR;
    ASSERT_EQ(alone.set(&rc), 0u);

    Input in;
    in.frameRate = 60;
    Computed shared(in);
    shared.layerOf(2);  // 60 / 2: 30 frames per second for each
    ASSERT_EQ(shared.set(&rc), 0u);
    EXPECT_EQ(shared.registers(), alone.registers());
    EXPECT_EQ(shared.chip.trace().readsOf(0x1070 | 3u << 8), 1u) << "the layer's PortPipCfg";

    RcCbr back = cbr(0, 0, 0, 0);
    ASSERT_EQ(shared.get(&back), 0u);
    EXPECT_EQ(back.bitRate, kBits * 60u / (2u * 1000u));
}

// The preset uses level 0, whose window is the whole GOP. Its buffer after the margin is 2613332
// bits, and the drop threshold lies one frame below that: 2613332 - 133333 = 2479999.
TEST(VbrComputation, PresetOn1080p30)
{
    Computed s;
    RcVbr rc = stQV_CSL_ENC_H264ENCODER_RC_VBR;
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg6.mfBufferSizeBits"), kVbrBuffer);
    EXPECT_EQ(s.field("RateCtrlCfg7.mfDropThreshBits"), kVbrBuffer - kBits);
    EXPECT_EQ(s.field("RateCtrlCfg7.mfRecoveryWindow"), 30u);  // the GOP: above the I budget of 17 frames
    EXPECT_EQ(s.field("RateCtrlCfg4.mfTrackIFrameQp"), 0u);   // 8160 macroblocks, frames, level 0
    EXPECT_EQ(s.field("RateCtrlCfg0.minQpP"), 5u);
    EXPECT_EQ(s.field("RateCtrlCfg2.minQpI"), 5u);
    EXPECT_EQ(s.field("RateCtrlCfg1.mbLimitQpP"), 2u);
    EXPECT_EQ(s.field("RateCtrlCfg3.mbLimitQpI"), 3u);
    EXPECT_EQ(s.field("RateCtrlCfg1.mbShiftP"), 2u);
    EXPECT_EQ(s.field("RateCtrlCfg3.mbShiftI"), 1u);
    EXPECT_EQ(s.field("RateCtrlCfg1.mbLimitModeP"), 1u);
    EXPECT_EQ(s.field("RateCtrlCfg4.mfIFrameMult"), 27u);  // 19 frames in the buffer
    // All the frame budgets fit their 24-bit fields unscaled, so the flag for values stored in
    // sixteenths stays clear.
    EXPECT_EQ(s.field("RateCtrlCfg7.mfHighBitRateFlag"), 0u);

    RcVbr back = vbr(0, 0, 0xFF);
    ASSERT_EQ(s.get(&back), 0u);
    EXPECT_EQ(back.bitRate, 3999u);
    EXPECT_EQ(back.bufferSize, kVbrBuffer * 100u / 98u);
    EXPECT_EQ(back.tuningLevel, 0u);
}

// With field coding the nominal size and the drop threshold are counted per field, 66666 bits
// instead of 133333.
TEST(VbrComputation, Level1OnAFieldCodedStream)
{
    Input in;
    in.rows = 34;  // 540 lines a field
    in.fieldMode = 1;
    Computed s(in);
    RcVbr rc = vbr(4000, 2666666, 1);
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg5.mfNomFrameBits"), kBits / 2);  // 66666
    EXPECT_EQ(s.field("RateCtrlCfg5.fieldMode"), 1u);
    EXPECT_EQ(s.field("RateCtrlCfg7.mfDropThreshBits"), kVbrBuffer - kBits / 2);
    EXPECT_EQ(s.field("RateCtrlCfg7.mfRecoveryWindow"), (3u * 30u) / 4u);  // 22
    // Level 1 leaves this bit clear for a large progressive picture with a GOP of 30; field coding
    // alone is enough to set it.
    EXPECT_EQ(s.field("RateCtrlCfg4.mfTrackIFrameQp"), 1u);
    EXPECT_EQ(s.field("CodingCfg1.sliceMbs"), 8191u);

    RcVbr back = vbr(0, 0, 0);
    ASSERT_EQ(s.get(&back), 0u);
    // Halving 133333 drops a bit, and doubling gives 133332, which still comes to 3999 kbit/s.
    EXPECT_EQ(back.bitRate, (kBits / 2 * 2) * 30u / 1000u);
    EXPECT_EQ(back.tuningLevel, 1u);
}

// The tuning table as the chip receives it, level by level, with a GOP of 30.
struct Level {
    std::uint8_t level;
    std::uint32_t minQp, limitP, limitI, shiftP, shiftI, dampP, dampI, modeP, modeI, window, fixedQp, slices;
    // The level that the read-back derives from damping and minimum QP. From level 3 up there is
    // no damping and the minimum QP is 15 or 20, so levels 3 to 8 cannot be told apart and all
    // read as 3.
    std::uint32_t readBack;
};

TEST(CbrComputation, EveryTuningLevelReachesTheRegisters)
{
    const Level levels[] = {
        // level minQp limits  shifts damping modes window      QP          slices readBack
        {0,  5,  2,  3, 2, 1, 0, 0, 1, 1, 30,          kInitialQp, 8191, 0},
        {1, 10,  4,  5, 2, 1, 3, 4, 1, 3, (3 * 30) / 4, kInitialQp, 8191, 1},
        {2, 15, 13, 15, 2, 1, 5, 6, 1, 3, 30 / 2,      kInitialQp, 8191, 2},
        {3, 15, 15, 15, 1, 0, 0, 0, 3, 3, 30 / 4,      kInitialQp, 8191, 3},
        {4, 15, 36, 36, 0, 0, 0, 0, 3, 3, 30 / 4,      32,         8191, 3},
        {5, 20, 31, 31, 0, 0, 0, 0, 3, 3, 30 / 4,      32,         8191, 3},
        {6, 15, 36, 36, 0, 0, 0, 0, 3, 3, 30 / 4,      32,         716,  3},
        {7, 20, 31, 31, 0, 0, 0, 0, 3, 3, 30 / 4,      32,         716,  3},
        {8, 20, 10, 31, 0, 0, 0, 0, 3, 3, 30 / 4,      32,         716,  3},
    };
    for (const Level &l : levels) {
        // The cast makes the message show a number; a std::uint8_t would be printed as a
        // character.
        SCOPED_TRACE(int(l.level));
        // A new chip for each level, so a field that the call fails to write cannot pass with the
        // value of the level before.
        Computed s;
        RcCbr rc = cbr(4000, 466666, 117, l.level);
        ASSERT_EQ(s.set(&rc), 0u);
        EXPECT_EQ(s.field("RateCtrlCfg0.maxQpP"), 51u);
        EXPECT_EQ(s.field("RateCtrlCfg2.maxQpI"), 51u);
        EXPECT_EQ(s.field("RateCtrlCfg0.minQpP"), l.minQp);
        EXPECT_EQ(s.field("RateCtrlCfg2.minQpI"), l.minQp);
        EXPECT_EQ(s.field("RateCtrlCfg1.mbLimitQpP"), l.limitP);
        EXPECT_EQ(s.field("RateCtrlCfg3.mbLimitQpI"), l.limitI);
        EXPECT_EQ(s.field("RateCtrlCfg1.mbShiftP"), l.shiftP);
        EXPECT_EQ(s.field("RateCtrlCfg3.mbShiftI"), l.shiftI);
        EXPECT_EQ(s.field("RateCtrlCfg1.frameDampStepQpP"), l.dampP);
        EXPECT_EQ(s.field("RateCtrlCfg3.frameDampStepQpI"), l.dampI);
        EXPECT_EQ(s.field("RateCtrlCfg1.mbLimitModeP"), l.modeP);
        EXPECT_EQ(s.field("RateCtrlCfg3.mbLimitModeI"), l.modeI);
        EXPECT_EQ(s.field("RateCtrlCfg7.mfRecoveryWindow"), l.window);
        EXPECT_EQ(s.field("RateCtrlCfg0.fixedQpP"), l.fixedQp);
        EXPECT_EQ(s.field("RateCtrlCfg2.fixedQpI"), l.fixedQp);
        EXPECT_EQ(s.field("CodingCfg1.sliceMbs"), l.slices);
        // For this picture and GOP only levels 0 and 1 leave the bit clear.
        EXPECT_EQ(s.field("RateCtrlCfg4.mfTrackIFrameQp"), l.level <= 1 ? 0u : 1u);
        RcCbr back = cbr(0, 0, 0, 0xFF);
        ASSERT_EQ(s.get(&back), 0u);
        EXPECT_EQ(back.tuningLevel, l.readBack);
    }
}

TEST(CbrComputation, InputChecksComeBeforeAnyHostCall)
{
    Computed s;
    struct Case {
        std::uint32_t bitRate;
        std::uint8_t level;
        std::uint32_t expected;
    };
    // Both sides of each limit: 1 and 200000 kbit/s are accepted, 0 and 200001 are not; level 8 is
    // the last valid one.
    const Case cases[] = {{200000, 3, 0}, {1, 3, 0}, {200001, 3, QV_CSL_ENC_ERR_RANGE},
                          {0, 3, QV_CSL_ENC_ERR_RANGE}, {4000, 8, 0}, {4000, 9, QV_CSL_ENC_ERR_RANGE},
                          {4000, 255, QV_CSL_ENC_ERR_RANGE}};
    for (const Case &c : cases) {
        RcCbr rc = cbr(c.bitRate, 466666, 117, c.level);
        // VBR refuses a buffer below one frame, which would hide the check under test. Here
        // 9800000 bits remain after the margin, against 200000000 / 30 = 6666666 bits a frame.
        RcVbr rv = vbr(c.bitRate, 10000000, c.level);  // more than a frame at 200000 kbit/s
        s.chip.trace().clear();
        EXPECT_EQ(s.set(&rc), c.expected) << c.bitRate << " " << int(c.level);
        EXPECT_EQ(s.set(&rv), c.expected) << c.bitRate << " " << int(c.level);
        if (c.expected) {
            // The trace must be wholly empty, reads included: both checks use the request alone
            // and need nothing from the chip.
            EXPECT_EQ(s.chip.trace().size(), 0u) << c.bitRate << " " << int(c.level);
        }
    }
}

TEST(CbrComputation, ABufferOfMoreThan30FramesLowersTheIFrameShare)
{
    Computed s;
    // 31 frames of 133333 bits after the margin: 31 x 133333 x 100 / 98, rounded up.
    const std::uint32_t buffer = (31u * kBits * 100u + 97u) / 98u;
    // VBR is used because its buffer is not capped by a delay; CBR with 117 ms would cut it to
    // 468000 bits, about 3 frames.
    RcVbr rc = vbr(4000, buffer, 3);
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg4.mfIFrameMult"), (62u * 32u) / 100u);  // 19
    // The budget that widens the window keeps the 28/32 share: 4133323 bits give 3616657, or 27
    // whole frames. That exceeds the 7 of level 3, so the window becomes 28.
    const std::uint32_t iFrames = ((buffer * 98ull / 100 * 28) >> 5) / kBits;  // 27 frames: the window widens
    EXPECT_EQ(s.field("RateCtrlCfg7.mfRecoveryWindow"), iFrames + 1);

    // After the margin this is 3999989 bits, one short of 30 frames, so the larger share applies
    // again.
    rc.bufferSize = 30u * kBits * 100u / 98u;
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg4.mfIFrameMult"), 27u);
}

// Levels 0 and 1 are the telling cases, since from level 2 up the bit is set whatever the GOP is.
TEST(CbrComputation, AGopOfOnePictureTracksTheIQp)
{
    Input in;
    in.gop = 1;
    for (std::uint8_t level = 0; level <= 8; ++level) {
        Computed s(in);
        RcCbr rc = cbr(4000, 466666, 117, level);
        ASSERT_EQ(s.set(&rc), 0u);
        EXPECT_EQ(s.field("RateCtrlCfg4.mfTrackIFrameQp"), 1u) << int(level);
        EXPECT_EQ(s.field("RateCtrlCfg5.mfPQpEqIQpAfterGop"), 0u) << int(level);
    }
}

TEST(CbrComputation, RatesWithoutFramesOrFramesWithoutABitAreRefusedBeforeAnyWrite)
{
    struct Case {
        const char *what;
        Input in;
        std::uint32_t bitRate;
    };
    const Case cases[] = {
        {"input frame rate 0", {.frameRate = 0}, 4000},
        {"multiplier 0", {.mult = 0}, 4000},
        {"divisor 0", {.div = 0}, 4000},
        {"less than a bit a frame", {.frameRate = 255, .mult = 255}, 1},  // 1000 / 65025
    };
    for (const Case &c : cases) {
        Computed s(c.in);
        RcCbr rc = cbr(c.bitRate, 466666, 117, 3);
        RcVbr rv = vbr(c.bitRate, 466666, 3);
        EXPECT_EQ(s.set(&rc), QV_CSL_ENC_ERR_RANGE) << c.what;
        EXPECT_EQ(s.set(&rv), QV_CSL_ENC_ERR_RANGE) << c.what;
        // Reads are allowed here, unlike in the range checks above, because the frame rate has to
        // be fetched before it can be refused. The registers must stay untouched.
        EXPECT_EQ(s.chip.trace().writes(), 0u) << c.what;
    }
    // The read-back of a stream whose divisor is 0 reports 0 and succeeds.
    Computed s;
    RcCbr rc = stQV_CSL_ENC_H264ENCODER_RC_CBR;
    ASSERT_EQ(s.set(&rc), 0u);
    // The divisor changes after a valid set, so the rate-control words are sound and only the
    // conversion back to a rate lacks a divisor. With a rate of 0 the delay has no divisor either
    // and is reported as 0, while the buffer size does not depend on the rate.
    s.chip.setField("FrameRateCfg.frameRateDiv", 0, RcStream::kStream);
    RcCbr back = cbr(1, 1, 1, 1);
    ASSERT_EQ(s.get(&back), 0u);
    EXPECT_EQ(back.bitRate, 0u);
    EXPECT_EQ(back.maxDelay, 0u);
    EXPECT_EQ(back.bufferSize, kCbrBuffer * 100u / 98u);
}

TEST(VbrComputation, ABufferSmallerThanOneFrameIsRefused)
{
    // After the margin: 136054 x 98 / 100 = 133332, one bit short; 136055 gives 133333.
    static_assert(136054u * 98u / 100u == kBits - 1 && 136055u * 98u / 100u == kBits);
    Computed s;
    RcVbr rc = vbr(4000, 136054, 0);
    EXPECT_EQ(s.set(&rc), QV_CSL_ENC_ERR_RANGE);
    EXPECT_EQ(s.chip.trace().writes(), 0u);
    rc.bufferSize = 136055;
    ASSERT_EQ(s.set(&rc), 0u);
    // A buffer of exactly one frame leaves nothing above it, so the threshold is 0 and is still
    // accepted.
    EXPECT_EQ(s.field("RateCtrlCfg7.mfDropThreshBits"), 0u);

    // Field coding: one field's bits are the bound.
    Input in;
    in.rows = 34;
    in.fieldMode = 1;
    Computed f(in);
    // 66666 x 100 / 98 truncates to 68026, which the margin would reduce to 66665; adding 1 gives
    // 68027 and exactly 66666 bits, one field.
    rc.bufferSize = (kBits / 2) * 100u / 98u + 1;  // just one field
    ASSERT_EQ(f.set(&rc), 0u);
    EXPECT_EQ(f.field("RateCtrlCfg7.mfDropThreshBits"), rc.bufferSize * 98u / 100u - kBits / 2);
    rc.bufferSize = 0;
    EXPECT_EQ(f.set(&rc), QV_CSL_ENC_ERR_RANGE);
}

// CBR takes the smaller of the buffer after the margin and bit rate times delay, so a delay of 0
// gives a buffer of 0. Unlike VBR, it does not demand room for a frame.
TEST(CbrComputation, ABufferOfNoDelayIsAccepted)
{
    Computed s;
    RcCbr rc = cbr(4000, 466666, 0, 3);
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg6.mfBufferSizeBits"), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg4.mfTargFrameBitsI"), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg7.mfRecoveryWindow"), 30u / 4);
    RcCbr back = cbr(0, 1, 1, 0);
    ASSERT_EQ(s.get(&back), 0u);
    EXPECT_EQ(back.bufferSize, 0u);
    EXPECT_EQ(back.maxDelay, 0u);

    // The delay caps the buffer: 4000 kbit/s for 100 ms.
    rc.maxDelay = 100;
    ASSERT_EQ(s.set(&rc), 0u);
    // 400000 bits is below the 457332 left by the margin, so this time the delay decides.
    EXPECT_EQ(s.field("RateCtrlCfg6.mfBufferSizeBits"), 4000u * 100u);
    ASSERT_EQ(s.get(&back), 0u);
    // Divides by the 3999 kbit/s read back, not the 4000 requested; truncation still gives 100 ms.
    EXPECT_EQ(back.maxDelay, 4000u * 100u / 3999u);
}

TEST(CbrComputation, RichStreamsScaleOrAreRefusedAndStartAtQp0)
{
    // 200 Mbit/s at one frame per second on a single macroblock: x = 2e8 x 2560 / 256,
    // far past the last row of the QP table, which would go below 0.
    Input in;
    in.frameRate = 1;
    in.cols = 1;
    in.rows = 1;
    Computed s(in);
    // The buffer becomes 98000000 bits and a frame has 200000000, both beyond a 24-bit field. In
    // sixteenths they are 6125000 and 12500000, which fit, so the call succeeds with the scaling
    // flag set.
    RcCbr rc = cbr(200000, 100000000, 1000, 0);
    ASSERT_EQ(s.set(&rc), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg0.fixedQpP"), 0u);
    EXPECT_EQ(s.field("RateCtrlCfg7.mfHighBitRateFlag"), 1u);
    EXPECT_EQ(s.field("RateCtrlCfg5.mfNomFrameBits"), (200000u * 1000u) >> 4);
    RcCbr back = cbr(0, 0, 0, 0xFF);
    ASSERT_EQ(s.get(&back), 0u);
    // The read-back multiplies by 16 again when the flag is set; 200000000 is a multiple of 16, so
    // nothing is lost.
    EXPECT_EQ(back.bitRate, ((200000u * 1000u) >> 4 << 4) / 1000u);

    // Two seconds a frame: 4e8 bits do not fit even in 16ths.
    s.chip.setField("FrameRateCfg.frameRateDiv", 2, RcStream::kStream);
    s.chip.trace().clear();
    EXPECT_EQ(s.set(&rc), QV_CSL_ENC_ERR_RANGE);
    EXPECT_EQ(s.chip.trace().writes(), 0u);
}

// Level 6 asks for slicing, and the whole bits per macroblock are the divisor. A result of 0 must
// not be divided by, and a count too large for the field is held at 8191.
TEST(CbrComputation, SlicesAtTheFewestBitsPerMacroblock)
{
    struct Case {
        std::uint32_t bitRate;
        std::uint32_t slices;
    };
    const Case cases[] = {
        {244, 8191},                                      // 8133 bits over 8160 macroblocks: no slicing
        {245, 8191},                                      // one bit each: 11468, beyond the field
        {490, 11468u / ((490u * 1000u / 30u) / 8160u)},  // two bits each: 5734
    };
    for (const Case &c : cases) {
        Computed s;
        RcCbr rc = cbr(c.bitRate, 466666, 117, 6);
        ASSERT_EQ(s.set(&rc), 0u) << c.bitRate;
        EXPECT_EQ(s.field("CodingCfg1.sliceMbs"), c.slices) << c.bitRate;
    }
}

TEST(CbrComputation, AFailedQueryEndsTheCallBeforeAnyWrite)
{
    Computed s;
    // Puts the stream on a layer, without which the three layer reads counted below would not take
    // place.
    s.layerOf(2);
    RcCbr rc = stQV_CSL_ENC_H264ENCODER_RC_CBR;
    for (std::uint64_t n = 1; n <= 9; ++n) {  // 2 frame-rate, 3 layer, 2 frame-size reads, GopCfg, tuning
        // Each read fails with its own status, so the value returned also proves which read ended
        // the call. A call making fewer than nine reads would return 0 and fail the test.
        s.chip.failNth(Call::Read, n, 0x0BAD0000u + std::uint32_t(n));
        s.chip.trace().clear();
        EXPECT_EQ(s.set(&rc), 0x0BAD0000u + n) << "read " << n;
        EXPECT_EQ(s.chip.trace().writes(), 0u) << "read " << n;
        s.chip.clearFaults();
    }
}

// The read-back's reads, each failing in turn: its status ends the call at
// once and the caller's record keeps what it held.
TEST(CbrComputation, AFailedReadEndsTheReadBackAndLeavesTheRecord)
{
    Computed s;
    s.layerOf(2);
    RcCbr rc = stQV_CSL_ENC_H264ENCODER_RC_CBR;
    // Programs valid registers first, so every failure below comes from the injected fault and not
    // from the state of the chip.
    ASSERT_EQ(s.set(&rc), 0u);
    for (std::uint64_t n = 1; n <= 14; ++n) {  // 2 frame-rate, 3 layer, 8 rate-control words, CodingCfg1
        RcCbr back = cbr(0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5, 0xA5);
        s.chip.failNth(Call::Read, n, 0x0BAD0000u + std::uint32_t(n));
        s.chip.trace().clear();
        EXPECT_EQ(s.get(&back), 0x0BAD0000u + n) << "read " << n;
        // Exactly n reads means that nothing more was fetched after the failing one.
        EXPECT_EQ(s.chip.trace().reads(), n) << "read " << n;
        EXPECT_EQ(back.bitRate, 0xA5A5A5A5u) << "read " << n;
        EXPECT_EQ(back.bufferSize, 0xA5A5A5A5u) << "read " << n;
        EXPECT_EQ(back.maxDelay, 0xA5A5A5A5u) << "read " << n;
        EXPECT_EQ(back.tuningLevel, 0xA5u) << "read " << n;
        s.chip.clearFaults();
    }
}

// ---- the sweep: no input crashes, overflows or divides by zero

TEST(RateControlSweep, ExtremeInputsGiveARegisterSettingOrARefusal)
{
    const std::uint32_t bitRates[] = {0, 1, 200000, 200001, 0xFFFFFFFF};
    const std::uint32_t buffers[] = {0, 466666, 0xFFFFFFFF};
    const std::uint32_t delays[] = {0, 0xFFFFFFFF};
    const std::uint8_t levels[] = {0, 3, 6, 9};
    const std::uint8_t frameRates[] = {0, 1, 255};
    const std::uint32_t factors[] = {0, 1, 255};
    const std::uint32_t sides[] = {1, 128};
    const std::uint32_t gops[] = {0, 1, 65535};
    const std::uint8_t fieldModes[] = {0, 1, 255};  // 255: no setter writes it, but no shift may break

    // One stream serves the whole sweep, so each read-back meets whatever the last accepted call
    // left, combined with an input that may have changed since, including a divisor of 0.
    Computed s;
    std::size_t accepted = 0, refused = 0;
    for (std::uint8_t frameRate : frameRates)
    for (std::uint32_t mult : factors)
    for (std::uint32_t div : factors)
    for (std::uint32_t side : sides)
    for (std::uint8_t fieldMode : fieldModes)
    for (std::uint32_t gop : gops)
    for (std::uint32_t share : {0u, 32u}) {
        Input in{frameRate, mult, div, side, side, fieldMode, gop};
        s.input(in);
        // A share of 0 stands for port and layer 0xFF with no layer register written; otherwise
        // the stream is one of 32 on port 0, layer 3, which divides its frame rate by 32.
        s.entry().port = share ? 0 : 0xFF;
        s.entry().layer = share ? 3 : 0xFF;
        if (share) s.chip.setField("Port0PipCfg.maxStreamPip3", share - 1);
        for (std::uint32_t bitRate : bitRates)
        for (std::uint32_t buffer : buffers)
        for (std::uint8_t level : levels) {
            for (std::uint32_t delay : delays) {
                RcCbr rc = cbr(bitRate, buffer, delay, level);
                const std::uint32_t status = s.set(&rc);
                ASSERT_TRUE(status == 0 || status == QV_CSL_ENC_ERR_RANGE) << status;
                // Both counters have the same type, so the conditional yields the chosen counter
                // itself and the increment reaches it.
                ++(status ? refused : accepted);
            }
            RcVbr rv = vbr(bitRate, buffer, level);
            const std::uint32_t status = s.set(&rv);
            ASSERT_TRUE(status == 0 || status == QV_CSL_ENC_ERR_RANGE) << status;
            ++(status ? refused : accepted);
        }
        RcCbr back = cbr(0, 0, 0, 0);
        // Reading back has to succeed even where the set calls were refused for this input.
        ASSERT_EQ(s.get(&back), 0u);
        EXPECT_LE(back.tuningLevel, 3u);
        RcVbr vback = vbr(0, 0, 0);
        ASSERT_EQ(s.get(&vback), 0u);
        EXPECT_LE(s.field("RateCtrlCfg0.fixedQpP"), 51u);
        EXPECT_LE(s.field("RateCtrlCfg0.minQpP"), s.field("RateCtrlCfg0.maxQpP"));
    }
    // Guards the sweep itself: if every input were refused, or every one accepted, the status
    // check in the loops would prove little.
    EXPECT_GT(accepted, 0u);
    EXPECT_GT(refused, 0u);
}

TEST(RateControlSweep, EveryFieldOfTheRegisterRecordAtItsExtremes)
{
    Computed s;
    const RcAll base = stQV_CSL_ENC_H264ENCODER_RC_ALL;
    const std::uint32_t values[] = {0, 1, 2, 7, 8, 31, 32, 51, 52, 63, 64, 100, 101, 255,
                                    0xFFFFFF, 0x1000000, 0xFFFFFFF, 0x10000000, 0xFFFFFFFF};
    // Access through std::uint8_t lets one loop reach members by offset. The offsets below follow
    // the record's layout, so a member that moves needs its offset changed, or the loop would
    // silently test something else.
    auto bytes = [](RcAll &r) { return reinterpret_cast<std::uint8_t *>(&r); };
    const std::size_t byteFields[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 44, 52};
    const std::size_t wordFields[] = {28, 32, 36, 40, 48};
    // From 32 on, shifting a 32-bit value by the field mode would be undefined in C++, so values
    // on both sides of that bound are tried.
    for (std::uint32_t fieldMode : {0u, 1u, 2u, 31u, 32u, 255u}) {
        s.entry().fieldMode = static_cast<std::uint8_t>(fieldMode);
        for (std::uint32_t gop : {0u, 1u, 65535u}) {
            s.gop(gop);
            for (std::size_t at : byteFields)
                for (std::uint32_t v : values) {
                    RcAll rc = base;
                    // Only the low byte is kept, so the wide values repeat small ones: 0x1000000
                    // becomes 0 and 0xFFFFFF becomes 255.
                    bytes(rc)[at] = static_cast<std::uint8_t>(v);
                    const std::uint32_t status = s.set(&rc);
                    ASSERT_TRUE(status == 0 || status == QV_CSL_ENC_ERR_RANGE) << at << " " << v;
                    RcAll back{};
                    back.size = sizeof back;
                    back.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL;
                    ASSERT_EQ(s.get(&back), 0u);
                }
            for (std::size_t at : wordFields)
                for (std::uint32_t v : values)
                    for (std::uint32_t fixedIFrame : {0u, 1u}) {
                        RcAll rc = base;
                        rc.fixedIFrame = static_cast<std::uint8_t>(fixedIFrame);
                        std::memcpy(bytes(rc) + at, &v, sizeof v);
                        const std::uint32_t status = s.set(&rc);
                        ASSERT_TRUE(status == 0 || status == QV_CSL_ENC_ERR_RANGE) << at << " " << v;
                        RcAll back{};
                        back.size = sizeof back;
                        back.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL;
                        ASSERT_EQ(s.get(&back), 0u);
                        EXPECT_LE(back.sliceMbs, 8191u);
                    }
        }
    }
}

}  // namespace
