// The arithmetic of rate control as small pure functions: what the CBR and
// VBR modes derive from a bit rate, a buffer and the stream's frame rate,
// size and GOP, what the register-level setter prepares from its record, and
// what the read-back reverses. No register access here; every product that
// can leave 32 bits is formed in 64.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace velt::rc {

constexpr std::uint32_t kMaxBitRate = 200000;        // kbit/s
constexpr std::uint32_t kField24 = 0xFFFFFF;          // the largest 24-bit register quantity
constexpr std::uint32_t kScaledLimit = 0xFFFFFFF;     // the largest quantity that fits 24 bits after / 16
constexpr std::uint32_t kCbrDropThreshold = 0xFFFFFF; // CBR never drops for a full buffer
constexpr std::uint32_t kSliceThresholdMbs = 5039;    // frames above this many macroblocks are sliced
constexpr std::uint32_t kSliceBudgetBits = 11468;     // bits an average slice carries
constexpr std::uint32_t kMaxSliceMbs = 8191;          // the largest count CodingCfg1.sliceMbs holds
constexpr std::uint32_t kMaxRecoveryWindow = 31;
constexpr std::uint32_t kMaxIFrameMult = 31;          // RateCtrlCfg4.mfIFrameMult is five bits
constexpr std::uint32_t kSaturated = 0xFFFFFFFF;      // a figure that does not fit 32 bits

constexpr std::uint32_t saturate32(std::uint64_t v) { return v > kSaturated ? kSaturated : static_cast<std::uint32_t>(v); }

// Shifts by a stream's field-mode byte, whatever its value.
constexpr std::uint32_t shiftRight(std::uint32_t v, std::uint32_t n) { return n >= 32 ? 0 : v >> n; }
constexpr std::uint32_t shiftLeftSaturated(std::uint32_t v, std::uint32_t n)
{
    if (v == 0) return 0;
    if (n >= 32) return kSaturated;
    return saturate32(std::uint64_t{v} << n);
}

// ---- bits per frame

// Frames per second the stream is encoded at: the input rate converted by
// the stream's multiplier and divisor, shared among the streams of its layer.
// 0 when any of the factors is 0: the caller refuses such a rate.
constexpr double encodedFps(std::uint32_t frameRate, std::uint32_t mult, std::uint32_t div)
{
    if (frameRate == 0 || mult == 0 || div == 0) return 0.0;
    return static_cast<double>(mult * frameRate) / static_cast<double>(div);
}

// The bit rate in kbit/s spread over the frames of a second, truncated; a
// quotient of 2^32 or more saturates. fps must be above 0.
constexpr std::uint32_t bitsPerFrame(std::uint32_t bitRate, double fps)
{
    const double bits = static_cast<double>(bitRate) * 1000.0 / fps;
    return bits >= 4294967296.0 ? kSaturated : static_cast<std::uint32_t>(bits);
}

// ---- initial QP from the bits per pixel

// x is 2560 times the bits per pixel; each row holds up to its bound.
struct InitialQpRow {
    std::uint64_t upTo;
    std::int64_t base;
    std::int64_t divisor;
};

constexpr InitialQpRow kInitialQp[] = {
    {384, 47, 26},
    {1152, 37, 77},
    {2304, 32, 115},
    {~std::uint64_t{0}, 13, 2586},
};

// Past 13 x 2586 the last row goes below 0: such a rich stream starts at QP 0.
constexpr std::uint8_t computeInitialQp(std::uint32_t bitsPerFrame, std::uint32_t pixels)
{
    const std::uint64_t x = pixels == 0 ? 0 : std::uint64_t{bitsPerFrame} * 2560u / pixels;
    for (const InitialQpRow &row : kInitialQp) {
        if (x > row.upTo) continue;
        const std::int64_t qp = row.base - static_cast<std::int64_t>(x / static_cast<std::uint64_t>(row.divisor));
        return static_cast<std::uint8_t>(qp < 0 ? 0 : qp);
    }
    return 0;
}

// ---- slices

// Large progressive frames are cut into slices of about kSliceBudgetBits
// each; less than one bit per macroblock gives 0 (no slicing by count). The
// register-level setter bounds the count to what the field holds.
constexpr std::uint32_t slicedMbs(std::uint32_t bitsPerFrame, std::uint32_t mbs, std::uint32_t fieldMode)
{
    if (mbs <= kSliceThresholdMbs || fieldMode != 0) return 0;
    const std::uint32_t bitsPerMb = bitsPerFrame / mbs;
    return bitsPerMb == 0 ? 0 : kSliceBudgetBits / bitsPerMb;
}

// What CodingCfg1.sliceMbs gets: 0 and counts beyond the field are its largest.
constexpr std::uint32_t sliceField(std::uint32_t sliceMbs)
{
    return sliceMbs == 0 || sliceMbs > kMaxSliceMbs ? kMaxSliceMbs : sliceMbs;
}

// ---- tuning levels

// The recovery window a level derives from the GOP: num x gop / den while
// num x gop stays within limit, else the largest window.
struct WindowRule {
    std::uint32_t num;
    std::uint32_t den;
    std::uint32_t limit;
};

constexpr std::uint8_t kKept = 0xFF;  // the row leaves the computed value

struct TuningRow {
    std::uint8_t maxQpP, maxQpI;
    std::uint8_t minQpP, minQpI;
    std::uint8_t mbLimitModeP, mbLimitModeI;
    std::uint8_t mbLimitQpP, mbLimitQpI;
    std::uint8_t mbShiftP, mbShiftI;
    std::uint8_t frameDampStepQpP, frameDampStepQpI;
    WindowRule window;
    std::uint8_t fixedQp;    // P and I; kKept: the initial QP stays
    bool keepSlices;         // false: no slicing by macroblock count
};

constexpr WindowRule kWholeGop{1, 1, 31};
constexpr WindowRule kThreeQuartersGop{3, 4, 123};
constexpr WindowRule kHalfGop{1, 2, 61};
constexpr WindowRule kQuarterGop{1, 4, 123};

// level: maxQp P/I, minQp P/I, mbLimitMode P/I, mbLimitQp P/I, mbShift P/I, frameDampStepQp P/I,
//        recovery window, fixed QP, slices
constexpr TuningRow kTuning[] = {
    {51, 51,  5,  5, 0, 0,  2,  3, 2, 1, 0, 0, kWholeGop,         kKept, false},
    {51, 51, 10, 10, 0, 1,  4,  5, 2, 1, 3, 4, kThreeQuartersGop, kKept, false},
    {51, 51, 15, 15, 0, 1, 13, 15, 2, 1, 5, 6, kHalfGop,          kKept, false},
    {51, 51, 15, 15, 1, 1, 15, 15, 1, 0, 0, 0, kQuarterGop,       kKept, false},
    {51, 51, 15, 15, 1, 1, 36, 36, 0, 0, 0, 0, kQuarterGop,       32,    false},
    {51, 51, 20, 20, 1, 1, 31, 31, 0, 0, 0, 0, kQuarterGop,       32,    false},
    {51, 51, 15, 15, 1, 1, 36, 36, 0, 0, 0, 0, kQuarterGop,       32,    true},
    {51, 51, 20, 20, 1, 1, 31, 31, 0, 0, 0, 0, kQuarterGop,       32,    true},
    {51, 51, 20, 20, 1, 1, 10, 31, 0, 0, 0, 0, kQuarterGop,       32,    true},
};
constexpr std::uint32_t kTuningLevels = sizeof kTuning / sizeof kTuning[0];

constexpr std::uint8_t recoveryWindowOf(const WindowRule &rule, std::uint32_t gop)
{
    const std::uint64_t scaled = std::uint64_t{rule.num} * gop;
    if (scaled > rule.limit) return kMaxRecoveryWindow;
    return static_cast<std::uint8_t>(scaled / rule.den);
}

// The I-frame QP tracks the P QP, except for large progressive frames at the
// two loosest levels, and always with a GOP of one picture.
constexpr std::uint8_t trackIFrameQpOf(std::uint32_t macroblocks, std::uint32_t fieldMode, std::uint32_t level,
                                       std::uint32_t gop)
{
    if (gop == 1) return 1;
    return macroblocks > kSliceThresholdMbs && fieldMode == 0 && level <= 1 ? 0 : 1;
}

// ---- buffer, drop threshold, recovery window, I-frame share

// The buffer less a 2 % margin.
constexpr std::uint32_t bufferWithMargin(std::uint32_t bufferSize)
{
    return static_cast<std::uint32_t>(std::uint64_t{bufferSize} * 98u / 100u);
}

// CBR: no more than maxDelay ms at the bit rate.
constexpr std::uint32_t cbrBuffer(std::uint32_t buf98, std::uint32_t bitRate, std::uint32_t maxDelay)
{
    const std::uint64_t byDelay = std::uint64_t{bitRate} * maxDelay;
    return byDelay < buf98 ? static_cast<std::uint32_t>(byDelay) : buf98;
}

// Seven eighths of the buffer, the I frame's default target.
constexpr std::uint32_t iFrameTarget(std::uint32_t buffer)
{
    return static_cast<std::uint32_t>((std::uint64_t{buffer} * 28u) >> 5);
}

// The I-frame budget counted in nominal frames. bitsPerFrame must be above 0.
constexpr std::uint32_t iFrameBudget(std::uint32_t buffer, std::uint32_t bitsPerFrame)
{
    return iFrameTarget(buffer) / bitsPerFrame;
}

// The window is widened to let an I frame's budget drain.
constexpr std::uint8_t widenedRecoveryWindow(std::uint8_t window, std::uint32_t iFrames)
{
    if (window >= iFrames) return window;
    return iFrames >= kMaxRecoveryWindow ? static_cast<std::uint8_t>(kMaxRecoveryWindow)
                                         : static_cast<std::uint8_t>(iFrames + 1);
}

// 28/32 of the buffer for an I frame (87 %), 20/32 (62 %) when the buffer
// holds more than 30 frames. bitsPerFrame must be above 0.
constexpr std::uint8_t iFrameSharePercent(std::uint32_t buffer, std::uint32_t bitsPerFrame)
{
    const std::uint32_t share = buffer / bitsPerFrame > 30 ? 20 : 28;
    return static_cast<std::uint8_t>((share * 100u) >> 5);
}

// RateCtrlCfg4.mfIFrameMult in 32nds; 100 % is the largest the field holds.
constexpr std::uint32_t iFrameMult(std::uint32_t percent)
{
    const std::uint32_t mult = percent * 32u / 100u;
    return mult > kMaxIFrameMult ? kMaxIFrameMult : mult;
}

constexpr std::uint8_t iFrameMultPercent(std::uint32_t mult) { return static_cast<std::uint8_t>((mult * 100u) >> 5); }

// ---- the register-level record's bit quantities

// What the registers get: nominal bits per field for a field-coded stream,
// and every quantity divided by 16 with the high-bit-rate flag when one of
// them leaves 24 bits. Quantities that would not fit even then are refused.
struct FrameBudget {
    std::uint32_t drop;
    std::uint32_t nom;
    std::uint32_t buf;
    std::uint32_t targI;
    std::uint32_t highBitRate;
};

constexpr std::optional<FrameBudget> frameBudget(std::uint32_t dropThreshBits, std::uint32_t nomFrameBits,
                                                 std::uint32_t bufferSizeBits, bool fixedIFrame,
                                                 std::uint32_t targFrameBitsI, std::uint32_t fieldMode)
{
    FrameBudget b{dropThreshBits, shiftRight(nomFrameBits, fieldMode), bufferSizeBits,
                  fixedIFrame ? targFrameBitsI : iFrameTarget(bufferSizeBits), 0};
    const std::uint32_t largest = std::max({b.drop, b.nom, b.buf, b.targI});
    if (largest > kScaledLimit) return std::nullopt;
    if (largest > kField24) b = {b.drop >> 4, b.nom >> 4, b.buf >> 4, b.targI >> 4, 1};
    return b;
}

// A register quantity as the caller counts it.
constexpr std::uint32_t scaledBack(std::uint32_t bits, std::uint32_t highBitRate)
{
    return highBitRate ? saturate32(std::uint64_t{bits} * 16u) : bits;
}

// ---- read-back

// kbit/s from the nominal bits per frame; 0 when the divisor is 0.
constexpr std::uint32_t readBackBitRate(std::uint32_t nomFrameBits, std::uint32_t mult, std::uint32_t frameRate,
                                        std::uint32_t div)
{
    if (div == 0) return 0;
    return saturate32(std::uint64_t{nomFrameBits} * (std::uint64_t{mult} * frameRate) / (std::uint64_t{div} * 1000u));
}

// The caller's buffer before the 2 % margin.
constexpr std::uint32_t readBackBufferSize(std::uint32_t bufferSizeBits)
{
    return saturate32(std::uint64_t{bufferSizeBits} * 100u / 98u);
}

// The delay of the buffer in ms at the bit rate; 0 when the bit rate is 0.
constexpr std::uint32_t readBackMaxDelay(std::uint32_t bufferSizeBits, std::uint32_t bitRate)
{
    return bitRate == 0 ? 0 : bufferSizeBits / bitRate;
}

// Levels 0 to 2 read back as themselves, the others as 3.
constexpr std::uint8_t readBackTuningLevel(std::uint8_t frameDampStepQpP, std::uint8_t frameDampStepQpI,
                                           std::uint8_t minQpI)
{
    if (frameDampStepQpI == 0) return minQpI == 5 ? 0 : 3;
    return frameDampStepQpP == 3 ? 1 : 2;
}

}  // namespace velt::rc
