// Port measurements, the timestamp counter, the colour conversion entry
// points, and the layout of every video-port record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/sim.h>

#include "tests/support/traffic.h"

namespace {

using velt::sim::Call;
using velt::sim::Chip;
using velt::sim::ChipConfig;
using velt::test::read;
using velt::test::Step;
using velt::test::write;

constexpr std::uint32_t kVpType = 0x0060, kTsInit = 0x1810, kTsTrig = 0x1814;
// As with Cfg4, the port number goes in at bit 8: portRes(2) is 0x1240 and frameTime(2) is 0x1244.
constexpr std::uint32_t portRes(std::uint32_t p) { return 0x1040 | p << 8; }
constexpr std::uint32_t frameTime(std::uint32_t p) { return 0x1044 | p << 8; }
constexpr std::uint32_t cfg4(std::uint32_t p) { return 0x1010 | p << 8; }

// Opens the encoder side only and makes ports 4 to 7 output ports. The trace is emptied after the
// init, so the tests can compare whole call lists.
struct Open {
    Open() : chip(ChipConfig{.vpType = 0xF0})
    {
        EXPECT_EQ(QV_CSL_ENC_init(h(), 0, 1, 0), 0u);
        chip.trace().clear();
    }
    QV_CSL_HANDLE *h() { return chip.handle(); }
    Chip chip;
};

TEST(PortInput, MeasuresInputAndReconstructionPortsNotDisplayPorts)
{
    Open o;
    // One register carries two results: the upper half, 0x0780, becomes pixelCnt and the lower
    // half, 0x0438, becomes blkVerStart.
    o.chip.poke(portRes(2), 0x07800438);
    o.chip.poke(frameTime(2), 0x00112233);
    QV_CSL_ENC_VIDEOPORTS_PORT_INPUT in{};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortInputParams(o.h(), 2, &in), 0u);
    EXPECT_EQ(in.pixelCnt, 0x0780);
    EXPECT_EQ(in.blkVerStart, 0x0438);
    EXPECT_EQ(in.frameTime, 0x00112233u);
    EXPECT_EQ(velt::test::hostCalls(o.chip),
              (std::vector<Step>{read(kVpType, 0xF0), read(portRes(2), 0x07800438), read(frameTime(2), 0x00112233)}));

    // Port 4 is an output port in display mode, which has no input to measure. The refusal comes
    // before the record is filled in, so the caller's values remain.
    QV_CSL_ENC_VIDEOPORTS_PORT_INPUT untouched{1, 2, 3};
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortInputParams(o.h(), 4, &untouched), 0x30000005u);
    EXPECT_EQ(untouched.pixelCnt, 1);
    EXPECT_EQ(untouched.frameTime, 3u);
    // Bit 21 of Cfg4 is what turns the refused port into an accepted one; VpType stays the same.
    o.chip.poke(cfg4(4), 1u << 21);  // now a reconstruction port
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortInputParams(o.h(), 4, &untouched), 0u);

    // The null record is reported ahead of the port number, which is out of range as well.
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortInputParams(o.h(), 8, nullptr), 0x10000001u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortInputParams(o.h(), 8, &in), 0x30000001u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortInputParams(nullptr, 0, &in), 0x10000002u);
}

// The resolution is stored before the frame time is read, so a failure of the second read leaves a
// half-filled record: new counts beside the old frame time of 77. Callers must check the result
// before they use any field.
TEST(PortInput, FailedFrameTimeReadKeepsTheResolutionFields)
{
    Open o;
    o.chip.poke(portRes(1), 0x00050006);
    o.chip.failAddress(frameTime(1), 0xE0000042);
    QV_CSL_ENC_VIDEOPORTS_PORT_INPUT in{0, 0, 77};
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortInputParams(o.h(), 1, &in), 0xE0000042u);
    EXPECT_EQ(in.pixelCnt, 5);
    EXPECT_EQ(in.blkVerStart, 6);
    EXPECT_EQ(in.frameTime, 77u);
}

// Neither register is read first: the trigger goes from all ones to exactly 1, losing its upper
// bits. The two middle bytes of the record, 9 and 9, do not reach the chip.
TEST(Timestamp, SetWritesBothRegistersWhole)
{
    Open o;
    o.chip.poke(kTsTrig, 0xFFFFFFFF);
    QV_CSL_ENC_VIDEOPORTS_TIMESTAMP ts{0xCAFEF00D, 9, 9, 1};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setTimestampParams(o.h(), &ts), 0u);
    EXPECT_EQ(velt::test::hostCalls(o.chip), (std::vector<Step>{write(kTsInit, 0xCAFEF00D), write(kTsTrig, 1)}));
    // Only bit 0 of softTrig is used, so 2 is written as 0.
    ts.softTrig = 2;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setTimestampParams(o.h(), &ts), 0u);
    EXPECT_EQ(o.chip.peek(kTsTrig), 0u);
}

TEST(Timestamp, GetClearsTheMiddleBytesAndKeepsSoftTrigOnAFailedRead)
{
    Open o;
    o.chip.poke(kTsInit, 1234);
    o.chip.poke(kTsTrig, 0xFFFFFFFF);
    QV_CSL_ENC_VIDEOPORTS_TIMESTAMP ts{0, 7, 7, 7};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_getTimestampParams(o.h(), &ts), 0u);
    EXPECT_EQ(ts.initVal, 1234u);
    EXPECT_EQ(ts.unused0, 0);
    EXPECT_EQ(ts.unused1, 0);
    // The register holds all ones, but only its lowest bit is returned.
    EXPECT_EQ(ts.softTrig, 1);

    // The initial value is already stored when the trigger read fails, so the record is partly new
    // and softTrig keeps its 7.
    QV_CSL_ENC_VIDEOPORTS_TIMESTAMP failed{0, 7, 7, 7};
    o.chip.failAddress(kTsTrig, 0xE0000042);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getTimestampParams(o.h(), &failed), 0xE0000042u);
    EXPECT_EQ(failed.initVal, 1234u);
    EXPECT_EQ(failed.softTrig, 7);

    // When the first read fails the record is not touched at all; even the middle bytes, which a
    // good call clears, keep their 7.
    QV_CSL_ENC_VIDEOPORTS_TIMESTAMP first{5, 7, 7, 7};
    o.chip.clearFaults();
    o.chip.failAddress(kTsInit, 0xE0000043);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getTimestampParams(o.h(), &first), 0xE0000043u);
    EXPECT_EQ(first.initVal, 5u);
    EXPECT_EQ(first.unused0, 7);
}

// Unlike setTimestampParams this is a read-modify-write, so the upper bits survive: an argument of
// 2 has bit 0 clear and gives 0xFFFFFFFE, and 3 sets the bit again.
TEST(Timestamp, StartUpdatesOnlyTheTriggerBitAndNeedsNoContext)
{
    Open o;
    o.chip.poke(kTsTrig, 0xFFFFFFFF);
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_startTimestampCounter(o.h(), 2), 0u);
    EXPECT_EQ(velt::test::hostCalls(o.chip), (std::vector<Step>{read(kTsTrig, 0xFFFFFFFF), write(kTsTrig, 0xFFFFFFFE)}));
    ASSERT_EQ(QV_CSL_ENC_delete(o.h()), 0u);
    // Still works with the encoder deleted, because only the handle itself is needed. The set and
    // get calls below refuse the same handle.
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_startTimestampCounter(o.h(), 3), 0u);
    EXPECT_EQ(o.chip.peek(kTsTrig), 0xFFFFFFFFu);
    o.chip.trace().clear();
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_startTimestampCounter(nullptr, 1), 0x10000002u);
    QV_CSL_ENC_VIDEOPORTS_TIMESTAMP ts{};
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setTimestampParams(o.h(), &ts), 0x10000002u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getTimestampParams(o.h(), &ts), 0x10000002u);
    EXPECT_EQ(o.chip.trace().size(), 0u);
}

TEST(Rgb2yuv, ChecksOnlyAndTouchesNothing)
{
    Open o;
    std::uint8_t rec[12];
    // Filled with a pattern so that a single byte written by either call would show.
    std::memset(rec, 0x5A, sizeof rec);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setRgb2yuvCfgParams(o.h(), rec), 0u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getRgb2yuvCfgParams(o.h(), rec), 0u);
    for (std::uint8_t b : rec) EXPECT_EQ(b, 0x5A);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setRgb2yuvCfgParams(o.h(), nullptr), 0x10000001u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getRgb2yuvCfgParams(nullptr, rec), 0x10000002u);
    EXPECT_EQ(o.chip.trace().size(), 0u);
}

// ---- layouts (natively and on the 32-bit big-endian target)

struct Member {
    const char *name;
    std::size_t offset, expected;
};
// A macro because offsetof and the # operator need the member's name itself, which a function
// could not take.
#define VP_MEMBER(type, member, at) Member{#member, offsetof(type, member), at}

// Goes on after a mismatch and names the member, so one run lists all the fields that have moved.
void expectMembers(const std::vector<Member> &members)
{
    for (const Member &m : members) EXPECT_EQ(m.offset, m.expected) << m.name;
}

// These offsets are what callers and library must agree on, so a moved field would be read from
// the wrong place. From 24 on, several fields sit on multiples of four, which leaves gaps after
// the single bytes such as clkInSel at 33, and the total is rounded up to 56.
TEST(VideoPortLayout, EncoderPortRecord)
{
    using R = QV_CSL_ENC_VIDEOPORTS_PORT_CFG;
    EXPECT_EQ(sizeof(R), 56u);
    expectMembers({VP_MEMBER(R, horRes, 0), VP_MEMBER(R, verRes, 2), VP_MEMBER(R, cfg3HorRes, 4),
                   VP_MEMBER(R, cfg3VerRes, 6), VP_MEMBER(R, horOffset, 8), VP_MEMBER(R, verOffset, 10),
                   VP_MEMBER(R, horBackPorch, 12), VP_MEMBER(R, horFrontPorch, 14), VP_MEMBER(R, verBackPorch, 16),
                   VP_MEMBER(R, verFrontPorch, 18), VP_MEMBER(R, recon, 20), VP_MEMBER(R, smpte, 21),
                   VP_MEMBER(R, interlace, 22), VP_MEMBER(R, fieldMode, 24), VP_MEMBER(R, embeddedSync, 28),
                   VP_MEMBER(R, interface8bit, 32), VP_MEMBER(R, clkInSel, 33), VP_MEMBER(R, clkOutSel, 36),
                   VP_MEMBER(R, fsyncPolarity, 40), VP_MEMBER(R, vsyncPolarity, 44), VP_MEMBER(R, hsyncPolarity, 48),
                   VP_MEMBER(R, hostIf, 52), VP_MEMBER(R, enable, 53)});
}

// Matches the encoder's record up to interlace at 22 and then departs from it: fieldMode follows
// directly at 23, and there is no clkInSel. The two cannot stand in for each other, as enable is
// at 45 here and at 53 there.
TEST(VideoPortLayout, DecoderPortRecord)
{
    using R = QV_CSL_DEC_VIDEOPORTS_PORT_CFG;
    EXPECT_EQ(sizeof(R), 48u);
    expectMembers({VP_MEMBER(R, horRes, 0), VP_MEMBER(R, verRes, 2), VP_MEMBER(R, cfg3HorRes, 4),
                   VP_MEMBER(R, cfg3VerRes, 6), VP_MEMBER(R, horOffset, 8), VP_MEMBER(R, verOffset, 10),
                   VP_MEMBER(R, horBackPorch, 12), VP_MEMBER(R, horFrontPorch, 14), VP_MEMBER(R, verBackPorch, 16),
                   VP_MEMBER(R, verFrontPorch, 18), VP_MEMBER(R, recon, 20), VP_MEMBER(R, smpte, 21),
                   VP_MEMBER(R, interlace, 22), VP_MEMBER(R, fieldMode, 23), VP_MEMBER(R, embeddedSync, 24),
                   VP_MEMBER(R, interface8bit, 25), VP_MEMBER(R, clkOutSel, 28), VP_MEMBER(R, fsyncPolarity, 32),
                   VP_MEMBER(R, vsyncPolarity, 36), VP_MEMBER(R, hsyncPolarity, 40), VP_MEMBER(R, hostIf, 44),
                   VP_MEMBER(R, enable, 45)});
}

TEST(VideoPortLayout, LayerWholePortInputAndTimestampRecords)
{
    using L = QV_CSL_VIDEOPORTS_LAYER;
    // Seven single bytes without padding.
    EXPECT_EQ(sizeof(L), 7u);
    expectMembers({VP_MEMBER(L, firstStream, 0), VP_MEMBER(L, numStreams, 1), VP_MEMBER(L, vertMbOffset, 2),
                   VP_MEMBER(L, horzOffset, 3), VP_MEMBER(L, mbRows, 4), VP_MEMBER(L, mbCols, 5),
                   VP_MEMBER(L, enable, 6)});

    using A = QV_CSL_ENC_VIDEOPORTS_ALL;
    // The whole-port record holds only pointers, one for the port and four for the layers, so its
    // size follows the target: 20 bytes with 32-bit pointers, 40 with 64-bit ones.
    const std::size_t ptr = sizeof(void *);
    EXPECT_EQ(sizeof(A), 5 * ptr);
    expectMembers({VP_MEMBER(A, portCfg, 0), VP_MEMBER(A, layers, ptr)});
    EXPECT_EQ(sizeof(A{}.layers) / sizeof(A{}.layers[0]), 4u);

    using I = QV_CSL_ENC_VIDEOPORTS_PORT_INPUT;
    EXPECT_EQ(sizeof(I), 8u);
    expectMembers({VP_MEMBER(I, pixelCnt, 0), VP_MEMBER(I, blkVerStart, 2), VP_MEMBER(I, frameTime, 4)});

    using T = QV_CSL_ENC_VIDEOPORTS_TIMESTAMP;
    EXPECT_EQ(sizeof(T), 8u);
    expectMembers({VP_MEMBER(T, initVal, 0), VP_MEMBER(T, unused0, 4), VP_MEMBER(T, unused1, 5),
                   VP_MEMBER(T, softTrig, 6)});
}

}  // namespace
