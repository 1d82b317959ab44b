// The arithmetic pieces of rate control, at their bounds and past them.
#include <cstdint>

#include <gtest/gtest.h>

#include "enc/rate_control_math.h"

namespace {

using namespace velt::rc;

// The rows change above x = 384, 1152 and 2304, and each bound is tested with its successor. The
// QP is held at 0 from below: 13 - 14 would be -1 at x = 14 x 2586.
TEST(RateControlMath, InitialQpRowsMeetAtTheirBounds)
{
    // With 2560 pixels, x is the bits per frame itself.
    struct Case {
        std::uint32_t x;
        int qp;
    };
    const Case cases[] = {
        {0, 47},          {163, 47 - 163 / 26},   {384, 47 - 384 / 26},  {385, 37 - 385 / 77},
        {1152, 37 - 1152 / 77}, {1153, 32 - 1153 / 115}, {2304, 32 - 2304 / 115}, {2305, 13 - 2305 / 2586},
        {13 * 2586, 0},   {14 * 2586 - 1, 0},     {14 * 2586, 0},        {0xFFFFFFFF, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(computeInitialQp(c.x, 2560), c.qp) << "x " << c.x;
    EXPECT_EQ(computeInitialQp(163, 2560), 41);
    EXPECT_EQ(computeInitialQp(2304, 2560), 12);
    // The QP rises by one here, from 12 at 2304 to 13, because the last row starts afresh with a
    // much larger divisor.
    EXPECT_EQ(computeInitialQp(2305, 2560), 13);
    // 4 Mbit/s at 30 frames per second on 1920 x 1088: x = 133333 x 2560 / 2088960 = 163.
    EXPECT_EQ(computeInitialQp(4000u * 1000u / 30u, 1920u * 1088u), 41);
    // The product leaves 32 bits above 2^32 / 2560 bits per frame.
    EXPECT_EQ(computeInitialQp(0xFFFFFFFF, 0xFFFFFFFF), 13 - 2560 / 2586);
    EXPECT_EQ(computeInitialQp(1500000, 1920u * 1088u), 32 - (1500000ull * 2560 / (1920 * 1088)) / 115);
    // Just past the 32-bit limit: x is 2450 and the QP 13. A product wrapped to 32 bits would give
    // x = 394 and a QP of 32.
    EXPECT_EQ(computeInitialQp(2000000, 1920u * 1088u), 13 - (2000000ull * 2560 / (1920 * 1088)) / 2586);
}

// A zero in the rate, multiplier or divisor gives 0 frames per second instead of a division by
// zero. The comparisons of doubles can be exact, since all these results are whole numbers.
TEST(RateControlMath, BitsPerFrameTruncatesAndSaturates)
{
    EXPECT_EQ(encodedFps(30, 1, 1), 30.0);
    EXPECT_EQ(encodedFps(60, 1, 2), 30.0);
    EXPECT_EQ(encodedFps(0, 1, 1), 0.0);
    EXPECT_EQ(encodedFps(60, 0, 1), 0.0);
    EXPECT_EQ(encodedFps(60, 1, 0), 0.0);
    EXPECT_EQ(encodedFps(255, 255, 1), 65025.0);

    EXPECT_EQ(bitsPerFrame(4000, 30.0), 4000u * 1000u / 30u);
    EXPECT_EQ(bitsPerFrame(200000, 1.0), 200000u * 1000u);
    // One frame every 8160 seconds: the result is held at the largest 32-bit value, so later range
    // checks see a huge frame and not a wrapped one.
    EXPECT_EQ(bitsPerFrame(200000, 1.0 / (255 * 32)), 0xFFFFFFFFu);  // 1.632e12 bits
    EXPECT_EQ(bitsPerFrame(1, 65025.0), 0u);                           // less than one bit a frame
}

TEST(RateControlMath, SlicesOnlyForLargeProgressiveFrames)
{
    const std::uint32_t bits = 4000u * 1000u / 30u;
    EXPECT_EQ(slicedMbs(bits, 120 * 68, 0), 11468u / (bits / (120 * 68)));  // 11468 / 16 = 716
    EXPECT_EQ(slicedMbs(bits, 120 * 68, 0), 716u);
    EXPECT_EQ(slicedMbs(bits, 120 * 68, 1), 0u);
    EXPECT_EQ(slicedMbs(bits, 5039, 0), 0u);
    // 5040 macroblocks is the smallest picture that is sliced: 133333 / 5040 = 26 bits each, and
    // 11468 / 26 = 441.
    EXPECT_EQ(slicedMbs(bits, 5040, 0), 11468u / (bits / 5040));
    EXPECT_EQ(slicedMbs(8159, 8160, 0), 0u) << "less than a bit per macroblock: no slicing by count";
    EXPECT_EQ(slicedMbs(8160, 8160, 0), 11468u);
    EXPECT_EQ(sliceField(11468), 8191u);
    // No slicing, a count of 0, is written as the field's maximum of 8191, the same value that an
    // oversized count gets.
    EXPECT_EQ(sliceField(0), 8191u);
    EXPECT_EQ(sliceField(8191), 8191u);
    EXPECT_EQ(sliceField(716), 716u);
}

// Level 0 takes the whole GOP, level 1 three quarters, level 2 half and the levels from 3 a
// quarter, truncated and capped at 31. The pairs sit around the cap: 3 x 41 / 4 = 30, while 3 x 42
// / 4 = 31.
TEST(RateControlMath, RecoveryWindowFollowsTheGopUpTo31)
{
    struct Case {
        std::uint32_t level;
        std::uint32_t gop;
        std::uint32_t window;
    };
    const Case cases[] = {
        {0, 0, 0},  {0, 30, 30}, {0, 31, 31},  {0, 32, 31}, {0, 65535, 31},
        {1, 30, (3 * 30) / 4},   {1, 41, (3 * 41) / 4},    {1, 42, 31},   {1, 0xFFFFFFFF, 31},
        {2, 30, 30 / 2},         {2, 61, 61 / 2},          {2, 62, 31},
        {3, 30, 30 / 4},         {3, 123, 123 / 4},        {3, 124, 31},
        {8, 1, 0},               {8, 123, 30},             {8, 124, 31},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recoveryWindowOf(kTuning[c.level].window, c.gop), c.window) << c.level << " " << c.gop;

    EXPECT_EQ(widenedRecoveryWindow(7, 3), 7);
    EXPECT_EQ(widenedRecoveryWindow(7, 7), 7);
    // A budget larger than the window replaces it with one frame more than the budget; an equal
    // budget leaves it alone.
    EXPECT_EQ(widenedRecoveryWindow(7, 8), 8 + 1);
    EXPECT_EQ(widenedRecoveryWindow(0, 30), 31);
    EXPECT_EQ(widenedRecoveryWindow(0, 31), 31);
    // Adding one to this budget in 32 bits would wrap to 0, so the cap must hold before the
    // addition can do harm.
    EXPECT_EQ(widenedRecoveryWindow(0, 0xFFFFFFFF), 31);
}

// The arguments are macroblocks, field mode, level and GOP. The first two cases give 0; each later
// one changes a single condition, which alone is enough to give 1.
TEST(RateControlMath, TrackingTheIFrameQp)
{
    EXPECT_EQ(trackIFrameQpOf(8160, 0, 0, 30), 0);
    EXPECT_EQ(trackIFrameQpOf(8160, 0, 1, 30), 0);
    EXPECT_EQ(trackIFrameQpOf(8160, 0, 2, 30), 1);
    EXPECT_EQ(trackIFrameQpOf(8160, 1, 0, 30), 1);
    EXPECT_EQ(trackIFrameQpOf(5039, 0, 0, 30), 1);
    EXPECT_EQ(trackIFrameQpOf(8160, 0, 0, 1), 1);
}

TEST(RateControlMath, BufferShares)
{
    EXPECT_EQ(bufferWithMargin(466666), 466666u * 98 / 100);
    EXPECT_EQ(bufferWithMargin(0xFFFFFFFF), static_cast<std::uint32_t>(0xFFFFFFFFull * 98 / 100));
    EXPECT_EQ(cbrBuffer(457332, 4000, 117), 457332u);
    EXPECT_EQ(cbrBuffer(457332, 4000, 100), 4000u * 100);
    EXPECT_EQ(cbrBuffer(457332, 200000, 0xFFFFFFFF), 457332u) << "the delay product leaves 32 bits";
    EXPECT_EQ(cbrBuffer(457332, 4000, 0), 0u);
    EXPECT_EQ(iFrameTarget(0xFFFFFFFF), static_cast<std::uint32_t>(0xFFFFFFFFull * 28 >> 5));
    EXPECT_EQ(iFrameBudget(457332, 133333), ((457332u * 28) >> 5) / 133333);
    EXPECT_EQ(iFrameSharePercent(30 * 100, 100), (28 * 100) >> 5);
    EXPECT_EQ(iFrameSharePercent(31 * 100, 100), (20 * 100) >> 5);
    // 100 percent would be 32, one more than a 5-bit field holds, so it is capped at 31.
    EXPECT_EQ(iFrameMult(100), 31u);
    EXPECT_EQ(iFrameMult(99), 99u * 32 / 100);
}

// Values up to 0xFFFFFF are stored as they are. If one is larger, they are stored in sixteenths
// with highBitRate set, which reaches 0xFFFFFFF; the next value, 0x10000000, is refused.
TEST(RateControlMath, FrameBudgetScalesOrRefuses)
{
    auto b = frameBudget(1200000, 66666, 1266666, false, 0, 1);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->nom, 66666u >> 1);
    EXPECT_EQ(b->targI, (1266666u * 28) >> 5);
    EXPECT_EQ(b->highBitRate, 0u);

    b = frameBudget(0xFFFFFF, 0xFFFFFF, 0xFFFFFF, true, 0xFFFFFF, 0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->highBitRate, 0u);
    b = frameBudget(0xFFFFFFF, 0, 0, false, 0, 0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->drop, 0xFFFFFFu);
    EXPECT_EQ(b->highBitRate, 1u);
    EXPECT_FALSE(frameBudget(0x10000000, 0, 0, false, 0, 0));
    EXPECT_FALSE(frameBudget(0, 0, 0, true, 0x10000000, 0));
    // The field shift comes before the limit: 0x1FFFFFFF halved is 0xFFFFFFF, the largest value
    // that still fits in sixteenths.
    EXPECT_TRUE(frameBudget(0, 0x1FFFFFFF, 0, false, 0, 1)) << "per field it fits";
    EXPECT_TRUE(frameBudget(0, 0xFFFFFFFF, 0, false, 0, 200)) << "any field-mode byte shifts safely";
}

TEST(RateControlMath, ReadBackFigures)
{
    // 133333 bits a frame at 30 frames per second: 3999 kbit/s.
    EXPECT_EQ(readBackBitRate(133333, 1, 30, 1), 133333u * 30 / 1000);
    EXPECT_EQ(readBackBitRate(133333, 1, 60, 2), 133333u * 60 / 2000);
    EXPECT_EQ(readBackBitRate(133333, 1, 30, 0), 0u);
    // The product is computed beyond 32 bits and the result held at the maximum, so an extreme
    // register value cannot wrap into a small, plausible rate.
    EXPECT_EQ(readBackBitRate(0xFFFFFFFF, 255, 255, 1), 0xFFFFFFFFu);
    EXPECT_EQ(readBackBitRate(0xFFFFFFF, 255, 255, 255 * 32), static_cast<std::uint32_t>(
                                                                   0xFFFFFFFull * 255 * 255 / (255 * 32 * 1000)));
    EXPECT_EQ(readBackBufferSize(457332), 457332u * 100 / 98);
    EXPECT_EQ(readBackBufferSize(0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(readBackMaxDelay(457332, 3999), 457332u / 3999);
    EXPECT_EQ(readBackMaxDelay(457332, 0), 0u);
    // The arguments are the two damping steps and the minimum QP. Without damping the QP decides:
    // 5 means level 0 and 20 means level 3.
    EXPECT_EQ(readBackTuningLevel(0, 0, 5), 0);
    EXPECT_EQ(readBackTuningLevel(3, 4, 10), 1);
    EXPECT_EQ(readBackTuningLevel(5, 6, 15), 2);
    EXPECT_EQ(readBackTuningLevel(0, 0, 20), 3);
    EXPECT_EQ(shiftLeftSaturated(0xFFFFFF, 1), 0x1FFFFFEu);
    // 24 set bits shifted by 9 need 33 bits, so the result saturates. Zero stays zero for any
    // shift, as no bit is lost.
    EXPECT_EQ(shiftLeftSaturated(0xFFFFFF, 9), 0xFFFFFFFFu);
    EXPECT_EQ(shiftLeftSaturated(1, 255), 0xFFFFFFFFu);
    EXPECT_EQ(shiftLeftSaturated(0, 255), 0u);
    // C++ leaves a 32-bit shift by 32 undefined, so the helper has to give 0 for it explicitly.
    EXPECT_EQ(shiftRight(0xFFFFFFFF, 32), 0u);
}

}  // namespace
