// Port type and port configuration of both sides: the register sequence of
// a whole configuration, the refusals, the reconstruction heights and the
// debug line, HD mode, the shared select registers, the host interface,
// the read-back, and a port handed between the two sides.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/sim.h>

#include "tests/support/case_name.h"
#include "tests/support/traffic.h"

namespace {

using velt::sim::Call;
using velt::sim::Chip;
using velt::sim::ChipConfig;
using velt::test::read;
using velt::test::Step;
using velt::test::write;
using EncCfg = QV_CSL_ENC_VIDEOPORTS_PORT_CFG;
using DecCfg = QV_CSL_DEC_VIDEOPORTS_PORT_CFG;

// Bit p of this register says whether port p is an output: with 0xF0 ports 4 to 7 are outputs and
// ports 0 to 3 inputs.
constexpr std::uint32_t kVpType = 0x0060;
constexpr std::uint32_t kClkIn = 0x1800, kClkOut = 0x1804, kDdr = 0x1808;
// Each port has its own block of 0x100 bytes, and n picks a 32-bit register in it. The shift binds
// tighter than the or, so portReg(3, 4) is 0x1000 | 0x300 | 0x10 = 0x1310. The highest one used
// here, portReg(7, 5) = 0x1714, still lies below the shared registers at 0x1800.
constexpr std::uint32_t portReg(std::uint32_t p, std::uint32_t n) { return 0x1000 | p << 8 | 4 * n; }
constexpr std::uint32_t cfg4(std::uint32_t p) { return portReg(p, 4); }
// Bits of the port's register 4. The tests below also use its low bits as plain numbers: 1 is the
// enable, 2 hsync, 4 vsync and 8 fsync, while bit 31 holds hostIf.
constexpr std::uint32_t kRecon = 1u << 21, kHd = 1u << 22, kSmpte = 1u << 20, k8bit = 1u << 16;

// The trace of one field update: the whole register is read, then written back with the field
// changed. The write is expected even when before and after are equal, so a field that already has
// its value still costs two steps.
std::vector<Step> rmw(std::uint32_t address, std::uint32_t before, std::uint32_t after)
{
    return {read(address, before), write(address, after)};
}

void append(std::vector<Step> &to, const std::vector<Step> &more) { to.insert(to.end(), more.begin(), more.end()); }

// Ports 4 to 7 are output ports; both sides open, trace empty.
struct Ports {
    // Both sides are opened because the setters refuse a side that is not open. The traffic of the
    // two opens is then dropped, so that a test can compare the trace from its first entry. The
    // checks are EXPECT because gtest's ASSERT cannot be used in a constructor.
    explicit Ports(std::uint32_t vpType = 0xF0) : chip(ChipConfig{.vpType = vpType})
    {
        EXPECT_EQ(QV_CSL_ENC_init(h(), 0, 1, 0), 0u);
        EXPECT_EQ(QV_CSL_DEC_init(h(), 0, 0), 0u);
        chip.trace().clear();
    }
    QV_CSL_HANDLE *h() { return chip.handle(); }
    std::uint32_t type(std::uint32_t port)
    {
        // 0xEE is none of the three port types, so a call that succeeds without storing a type
        // shows up. The query itself goes over the bus and adds its reads to the trace, which
        // matters to a test that compares steps afterwards.
        std::uint32_t t = 0xEE;
        EXPECT_EQ(QV_CSL_VELT_getVideoPortType(h(), port, &t), 0u);
        return t;
    }
    std::vector<Step> steps() const { return velt::test::hostCalls(chip); }
    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        for (const auto &e : chip.trace().events())
            if (e.call == Call::Log) lines.push_back(e.text);
        return lines;
    }

    Chip chip;
};

// 720p on an input port, every flag the record has set to something.
EncCfg enc720p()
{
    // Fields not named below stay 0: recon, embeddedSync, interlace, fieldMode and vsyncPolarity.
    // A test that needs one of them sets it on its own copy.
    EncCfg c{};
    c.horRes = 1280, c.verRes = 720, c.cfg3HorRes = 1280, c.cfg3VerRes = 720;
    c.horOffset = 8, c.verOffset = 4;
    c.horBackPorch = 220, c.horFrontPorch = 110, c.verBackPorch = 20, c.verFrontPorch = 5;
    c.smpte = 1, c.interface8bit = 1, c.clkInSel = 1, c.clkOutSel = 1;
    c.fsyncPolarity = 1, c.hsyncPolarity = 1, c.hostIf = 1, c.enable = 1;
    return c;
}

// The second size (cfg3HorRes, cfg3VerRes) stays 0, which the decoder side accepts. The polarities
// are chosen against enc720p: there fsync is 1 and vsync 0, here it is the other way round, so the
// two sequence tests together see both bits set and both left clear.
DecCfg dec480p()
{
    DecCfg c{};
    c.horRes = 720, c.verRes = 480;
    c.horOffset = 16, c.verOffset = 2;
    c.horBackPorch = 60, c.horFrontPorch = 16, c.verBackPorch = 30, c.verFrontPorch = 9;
    c.recon = 1, c.interface8bit = 1, c.clkOutSel = 1, c.vsyncPolarity = 1, c.hsyncPolarity = 1;
    c.hostIf = 1, c.enable = 1;
    return c;
}

TEST(PortType, FromVpTypeAndRecon)
{
    // 0x81 makes ports 0 and 7 outputs and the other six inputs.
    Ports p(0x81);
    p.chip.poke(cfg4(7), kRecon);
    p.chip.poke(cfg4(1), kRecon);  // an input port with recon set stays an input port
    // The three types: 0 is an input, 1 an output with the recon bit set (reconstruction), 2 an
    // output without it (display).
    EXPECT_EQ(p.type(0), 2u);
    EXPECT_EQ(p.type(1), 0u);
    EXPECT_EQ(p.type(7), 1u);
    // An output costs two reads, the type register and then the port's register 4 for recon. Port
    // 1 costs one: the recon bit of an input is not even looked at.
    EXPECT_EQ(p.steps(), (std::vector<Step>{read(kVpType, 0x81), read(cfg4(0), 0), read(kVpType, 0x81),
                                            read(kVpType, 0x81), read(cfg4(7), kRecon)}));
}

TEST(PortType, RefusalsAndAFailedReadLeaveTheTypeAlone)
{
    Ports p;
    std::uint32_t t = 0xEE;
    EXPECT_EQ(QV_CSL_VELT_getVideoPortType(nullptr, 0, &t), 0x10000002u);
    EXPECT_EQ(QV_CSL_VELT_getVideoPortType(p.h(), 0, nullptr), 0x10000001u);
    // The first port number past the end; valid ports are 0 to 7.
    EXPECT_EQ(QV_CSL_VELT_getVideoPortType(p.h(), 8, &t), 0x30000001u);
    EXPECT_EQ(p.chip.trace().size(), 0u);
    // Port 4 is an output, so its type needs the second read, and that is the one made to fail.
    // The first read has succeeded by then, yet t must keep its 0xEE.
    p.chip.failAddress(cfg4(4), 0xE00000FF, Call::Read);
    EXPECT_EQ(QV_CSL_VELT_getVideoPortType(p.h(), 4, &t), 0xE00000FFu);
    EXPECT_EQ(t, 0xEEu);
    ASSERT_EQ(QV_CSL_ENC_delete(p.h()), 0u);
    ASSERT_EQ(QV_CSL_DEC_delete(p.h()), 0u);
    EXPECT_EQ(p.type(2), 0u);  // needs no open context
}

TEST(EncoderPort, WholeConfigurationOfAnInputPortInOrder)
{
    Ports p;
    EncCfg c = enc720p();
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 3, &c), 0u);
    const std::uint32_t r4 = cfg4(3);
    // Porches and sizes go to the chip less one: 220 becomes 219, 110 becomes 109, and 1280 by 720
    // becomes 1279 by 719. The offsets further down are written as they are. An input port needs
    // only the one type read.
    std::vector<Step> s{read(kVpType, 0xF0),
                        write(portReg(3, 0), 219u << 16 | 109), write(portReg(3, 1), 19u << 16 | 4),
                        write(portReg(3, 2), 1279u << 16 | 719), write(portReg(3, 3), 1279u << 16 | 719)};
    append(s, rmw(r4, 0, kSmpte));                      // smpte
    append(s, rmw(r4, kSmpte, kSmpte));                 // hd 0
    for (int i = 0; i < 4; ++i) append(s, rmw(r4, kSmpte, kSmpte));  // embeddedSync, recon, interlace, fieldMode
    append(s, rmw(r4, kSmpte, kSmpte | k8bit));
    s.push_back(write(portReg(3, 5), 8u << 16 | 4));
    append(s, rmw(kClkIn, 0, 0));                       // clkSelRaw0
    append(s, rmw(kClkIn, 0, 0));                       // clkSelRaw4
    append(s, rmw(r4, kSmpte | k8bit, kSmpte | k8bit)); // hostIf of a port without one
    const std::uint32_t f = kSmpte | k8bit;
    // Of the three polarities fsync and hsync are 1 in the record, so bit 3 and then bit 1 appear:
    // 8, 8 again for vsync, then 8 | 2 = 10.
    append(s, rmw(r4, f, f | 8));                       // fsync, vsync, hsync
    append(s, rmw(r4, f | 8, f | 8));
    append(s, rmw(r4, f | 8, f | 10));
    append(s, rmw(kClkIn, 0, 1u << 3));                 // the port's input clock bit
    // The enable comes after every other field, so the port does not start with half a
    // configuration. It reads the type again, the same way a separate setPortEnableFlag call does.
    s.push_back(read(kVpType, 0xF0));                   // the enable, last
    append(s, rmw(r4, f | 10, f | 11));
    EXPECT_EQ(p.steps(), s);
    EXPECT_TRUE(p.log().empty());
}

struct RangeCase {
    const char *what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(EncCfg &);
    std::uint32_t enc, dec;  // 0: accepted
};

class PortRange : public ::testing::TestWithParam<RangeCase> {};

// Carries over only what the range checks look at: sizes, offsets and porches. The flags stay 0,
// so both sides are given the same numbers and differ only in how they judge them.
DecCfg asDecoder(const EncCfg &e)
{
    DecCfg d{};
    d.horRes = e.horRes, d.verRes = e.verRes, d.cfg3HorRes = e.cfg3HorRes, d.cfg3VerRes = e.cfg3VerRes;
    d.horOffset = e.horOffset, d.verOffset = e.verOffset;
    d.horBackPorch = e.horBackPorch, d.horFrontPorch = e.horFrontPorch;
    d.verBackPorch = e.verBackPorch, d.verFrontPorch = e.verFrontPorch;
    return d;
}

TEST_P(PortRange, CodesOfBothSidesBeforeAnyAccess)
{
    const RangeCase &rc = GetParam();
    Ports p;
    EncCfg e = enc720p();
    rc.change(e);
    DecCfg d = asDecoder(e);
    p.chip.trace().clear();
    // Port 2 is an input and port 6 an output, so each side gets a port it accepts by type and a
    // refusal can only come from the range.
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 2, &e), rc.enc);
    if (rc.enc) {
        EXPECT_EQ(p.chip.trace().size(), 0u);
    }
    // An accepted encoder call has left its traffic in the trace; without this the decoder's check
    // for an empty trace would count it.
    p.chip.trace().clear();
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(p.h(), 6, &d), rc.dec);
    if (rc.dec) {
        EXPECT_EQ(p.chip.trace().size(), 0u);
    }
}

// Sizes run from 1 to 2048 and offsets from 0 to 2047. On the encoder side the second size must
// also lie between 1 and the first, so 1281 against 1280 is refused. The decoder side takes the
// same record, since it writes 0 for the second size whatever the record holds. The same fault has
// a code of its own on each side, 0x30000003 and 0x31000003.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortRange,
    ::testing::Values(
        RangeCase{"horRes 2048 accepted", [](EncCfg &c) { c.horRes = 2048; }, 0, 0},
        RangeCase{"horRes 2049", [](EncCfg &c) { c.horRes = 2049; }, 0x30000003, 0x31000003},
        RangeCase{"horRes 0", [](EncCfg &c) { c.horRes = 0; c.cfg3HorRes = 0; }, 0x30000003, 0x31000003},
        RangeCase{"verRes 2049", [](EncCfg &c) { c.verRes = 2049; }, 0x30000003, 0x31000003},
        RangeCase{"verRes 0", [](EncCfg &c) { c.verRes = 0; c.cfg3VerRes = 0; }, 0x30000003, 0x31000003},
        RangeCase{"cfg3HorRes above horRes", [](EncCfg &c) { c.cfg3HorRes = 1281; }, 0x30000003, 0},
        RangeCase{"cfg3VerRes above verRes", [](EncCfg &c) { c.cfg3VerRes = 721; }, 0x30000003, 0},
        RangeCase{"cfg3HorRes 0", [](EncCfg &c) { c.cfg3HorRes = 0; }, 0x30000003, 0},
        RangeCase{"cfg3VerRes 0", [](EncCfg &c) { c.cfg3VerRes = 0; }, 0x30000003, 0},
        RangeCase{"horOffset 2047 accepted", [](EncCfg &c) { c.horOffset = 2047; }, 0, 0},
        RangeCase{"horOffset 2048", [](EncCfg &c) { c.horOffset = 2048; }, 0x30000003, 0x31000003},
        RangeCase{"verOffset 2048", [](EncCfg &c) { c.verOffset = 2048; }, 0x30000003, 0x31000003},
        RangeCase{"zero porches accepted", [](EncCfg &c) { c.horBackPorch = 0; c.verFrontPorch = 0; }, 0, 0}),
    velt::test::ByWhat{});

TEST(EncoderPort, SizeLimitsReachTheChip)
{
    Ports p;
    EncCfg c = enc720p();
    // The largest accepted size and offset, and the smallest porch. Size 2048 is stored as 2047,
    // while the offset 2047 goes in unchanged, so both fields end at the same value.
    c.horRes = 2048, c.horOffset = 2047, c.horBackPorch = 0;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 1, &c), 0u);
    EXPECT_EQ(p.chip.field("Port1Cfg2.horRes"), 2047u);
    EXPECT_EQ(p.chip.field("Port1Cfg5.horOffset"), 2047u);
    // Zero less one wraps round to all ones in the 16-bit field. Reading adds one again and wraps
    // back to 0.
    EXPECT_EQ(p.chip.field("Port1Cfg0.horBackPorch"), 0xFFFFu);
    EncCfg back{};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(p.h(), 1, &back), 0u);
    EXPECT_EQ(back.horBackPorch, 0);  // a zero porch comes back as zero
}

// A record changed by another thread while the call runs (here at its first
// host call, after the range checks): the chip gets the record as checked.
TEST(EncoderPort, WritesTheRecordAsCheckedWhateverChangesItMeanwhile)
{
    Ports p;
    EncCfg c = enc720p();
    // The observer runs inside the setter's host calls, so it changes the record at a fixed moment
    // without a real second thread. A setter that went back to the caller's record after its
    // checks would write 3999 as the width here, not 1279.
    p.chip.observeCalls([&c](Call) { c.horRes = 4000, c.horOffset = 4000; });  // both refused
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 1, &c), 0u);
    // The observer refers to the local record, so it is taken off as soon as the call is over.
    p.chip.observeCalls({});
    EXPECT_EQ(p.chip.peek(portReg(1, 2)), 1279u << 16 | 719);
    EXPECT_EQ(p.chip.peek(portReg(1, 5)), 8u << 16 | 4);
}

TEST(EncoderPort, ChecksComeInTheirOrder)
{
    Ports p;
    EncCfg bad = enc720p();
    bad.horRes = 4000;
    // Each call below breaks several rules at once, and the code returned shows which check runs
    // first: handle, then record pointer, then port number, then range. With port 8 and a width of
    // 4000, for example, the port's code comes back.
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(nullptr, 9, &bad), 0x10000002u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 9, nullptr), 0x10000001u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 8, &bad), 0x30000001u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(p.h(), 8, nullptr), 0x10000001u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(p.h(), 8, &bad), 0x30000001u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag(p.h(), 8, 1), 0x30000001u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag(nullptr, 0, 1), 0x10000002u);
    EXPECT_EQ(p.chip.trace().size(), 0u);
    // Closing the encoder side gives the same code as a null handle, although the decoder side is
    // still open on this handle.
    ASSERT_EQ(QV_CSL_ENC_delete(p.h()), 0u);
    p.chip.trace().clear();
    EncCfg good = enc720p();
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 0, &good), 0x10000002u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag(p.h(), 0, 1), 0x10000002u);
    EXPECT_EQ(p.chip.trace().size(), 0u);
}

TEST(EncoderPort, DisplayPortNeedsReconAndThenBecomesAReconstructionPort)
{
    Ports p;
    EncCfg c = enc720p();
    // The refusal depends on the type, so unlike the range checks it costs the two type reads.
    // Nothing is written.
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 5, &c), 0x30000005u);
    EXPECT_EQ(p.steps(), (std::vector<Step>{read(kVpType, 0xF0), read(cfg4(5), 0)}));

    // Port 0's bit is set beforehand to show that the update keeps the others: 0x01 | 1 << 5 =
    // 0x21.
    p.chip.poke(kDdr, 0x01);
    c.recon = 1;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 5, &c), 0u);
    EXPECT_EQ(p.chip.peek(kDdr), 0x21u);
    EXPECT_EQ(p.type(5), 1u);
    EXPECT_EQ(p.chip.peek(portReg(5, 3)), 0u);  // no second size for a reconstruction

    // The check looks at the type the port has before the call. Port 5 is still a reconstruction
    // port, so recon 0 passes once. That call clears the recon bit, the port becomes a display
    // port, and the next identical call is refused.
    c.recon = 0;  // back to display mode from the encoder side: accepted once
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 5, &c), 0u);
    EXPECT_EQ(p.type(5), 2u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 5, &c), 0x30000005u);
    EXPECT_EQ(p.chip.peek(kDdr), 0x21u);  // the bank bit stays set
}

struct ReconCase {
    const char *what;
    std::uint16_t verRes;
    // The value in the register, which is the visible height less one.
    std::uint32_t written;
    const char *line;  // null: nothing logged
};

class ReconHeights : public ::testing::TestWithParam<ReconCase> {};

TEST_P(ReconHeights, VisibleHeightAndDebugLine)
{
    const ReconCase &rc = GetParam();
    Ports p;
    EncCfg c = enc720p();
    // The second size follows the first, otherwise a height of 608 with the 720 of enc720p would
    // fail the range check before the height is looked at.
    c.recon = 1, c.horRes = 800, c.verRes = rc.verRes, c.cfg3HorRes = 800, c.cfg3VerRes = rc.verRes;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 6, &c), 0u);
    EXPECT_EQ(p.chip.field("Port6Cfg2.verRes"), rc.written);
    EXPECT_EQ(p.chip.field("Port6Cfg2.horRes"), 799u);
    EXPECT_EQ(p.chip.peek(portReg(6, 3)), 0u);
    // The zero must have been written, not just left from the start: a port that was configured
    // with a second size before would otherwise keep it.
    EXPECT_EQ(p.chip.trace().writesTo(portReg(6, 3)), 1u);
    const auto log = p.log();
    if (rc.line) {
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], rc.line);
        // Printed after the porches, before the active size.
        const auto &events = p.chip.trace().events();
        // The search ends because exactly one log entry was asserted above. Its neighbours are
        // then the write of the vertical porches and the write of the size.
        std::size_t at = 0;
        while (events[at].call != Call::Log) ++at;
        EXPECT_EQ(events[at - 1].address, portReg(6, 1));
        EXPECT_EQ(events[at + 1].address, portReg(6, 2));
    } else {
        EXPECT_TRUE(log.empty());
    }
    EncCfg back{};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(p.h(), 6, &back), 0u);
    // The getter returns the visible height and not the one passed in: for 608 the register holds
    // 599 and 600 comes back. The zero in the second size register reads back as 1 by 1 for the
    // same reason.
    EXPECT_EQ(back.verRes, rc.written + 1);
    EXPECT_EQ(back.cfg3HorRes, 1);
    EXPECT_EQ(back.cfg3VerRes, 1);
}

// 1088, 608, 912 and 1056 are replaced by the visible height, and the last three of them also log
// a line. The line carries the sizes of the record as passed, so it says 608 where 600 is shown.
INSTANTIATE_TEST_SUITE_P(
    Ports, ReconHeights,
    ::testing::Values(ReconCase{"1088 shows 1080", 1088, 1079, nullptr},
                      ReconCase{"608 shows 600", 608, 599, "QV_CSL_ENC_VIDEOPORTS_setPortCfgParams:306 800 608 800 608\n"},
                      ReconCase{"912 shows 900", 912, 899, "QV_CSL_ENC_VIDEOPORTS_setPortCfgParams:318 800 912 800 912\n"},
                      ReconCase{"1056 shows 1050", 1056, 1049, "QV_CSL_ENC_VIDEOPORTS_setPortCfgParams:330 800 1056 800 1056\n"},
                      ReconCase{"other heights as they are", 720, 719, nullptr}),
    velt::test::ByWhat{});

TEST(EncoderPort, Height608WithoutReconIsWrittenAsItIs)
{
    Ports p;
    EncCfg c = enc720p();
    // 608 is replaced only for a reconstruction. An input port keeps it, so both size registers
    // hold 607.
    c.verRes = 608, c.cfg3VerRes = 608;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 2, &c), 0u);
    EXPECT_EQ(p.chip.field("Port2Cfg2.verRes"), 607u);
    EXPECT_EQ(p.chip.field("Port2Cfg3.verRes"), 607u);
    EXPECT_TRUE(p.log().empty());
}

struct HdCase {
    const char *what;
    std::uint16_t horRes;
    std::uint8_t embeddedSync, smpte, fieldMode;
    std::uint32_t encHd, encSmpte, decHd, decSmpte;
};

class HdMode : public ::testing::TestWithParam<HdCase> {};

TEST_P(HdMode, BothSides)
{
    const HdCase &c = GetParam();
    Ports p;
    // Starting with the bit set makes an expected 0 meaningful: it can only come from a write.
    p.chip.poke(cfg4(2), kHd);  // hd is always written
    EncCfg e = enc720p();
    e.horRes = c.horRes, e.cfg3HorRes = c.horRes, e.embeddedSync = c.embeddedSync, e.smpte = c.smpte;
    e.fieldMode = c.fieldMode;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 2, &e), 0u);
    EXPECT_EQ(p.chip.field("Port2Cfg4.hd"), c.encHd);
    EXPECT_EQ(p.chip.field("Port2Cfg4.smpte"), c.encSmpte);
    DecCfg d = dec480p();
    d.horRes = c.horRes, d.embeddedSync = c.embeddedSync, d.smpte = c.smpte, d.fieldMode = c.fieldMode;
    ASSERT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(p.h(), 4, &d), 0u);
    EXPECT_EQ(p.chip.field("Port4Cfg4.hd"), c.decHd);
    EXPECT_EQ(p.chip.field("Port4Cfg4.smpte"), c.decSmpte);
}

// In these cases the encoder side sets hd only for embedded sync at 1280, and smpte is then 1
// although the record says 0. The decoder side does the same and also sets hd for 720 with
// separate sync and fieldMode 0. Width alone is not enough: 1920 with separate sync leaves hd
// clear on both sides.
INSTANTIATE_TEST_SUITE_P(
    Ports, HdMode,
    ::testing::Values(HdCase{"embedded sync at 720 is not HD", 720, 1, 0, 1, 0, 0, 0, 0},
                      HdCase{"embedded sync at 1280 is HD and SMPTE", 1280, 1, 0, 0, 1, 1, 1, 1},
                      HdCase{"separate sync at 1920", 1920, 0, 1, 0, 0, 1, 0, 1},
                      HdCase{"progressive 720 is HD on the decoder side only", 720, 0, 0, 0, 0, 0, 1, 0},
                      HdCase{"interlaced 720 is not", 720, 0, 1, 1, 0, 1, 0, 1}),
    velt::test::ByWhat{});

TEST(EncoderPort, InputClockBitOfThePortOnly)
{
    Ports p;
    p.chip.poke(kClkIn, 0x0F7);  // every other port's bit set, port 3's clear
    EncCfg c = enc720p();
    c.hostIf = 0;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 3, &c), 0u);
    // 0xF7 | 1 << 3 = 0xFF. The second call clears the same bit, which brings back 0xF7 with the
    // other ports' bits untouched.
    EXPECT_EQ(p.chip.field("VpClkInSelect.clkSel"), 0xFFu);
    c.clkInSel = 0;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 3, &c), 0u);
    EXPECT_EQ(p.chip.field("VpClkInSelect.clkSel"), 0xF7u);
}

TEST(EncoderPort, OutputClockBitOnlyForReconstructionAndOnlyThePortsOwn)
{
    Ports p;
    // The bits of ports 0 and 7. Port 4 then adds its own, 0x81 | 0x10 = 0x91, and port 7 clears
    // its own, leaving 0x11.
    p.chip.poke(kClkOut, 0x81);
    EncCfg c = enc720p();
    c.clkOutSel = 2;  // any non-zero value sets the port's own bit and nothing else
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 2, &c), 0u);  // no recon: untouched
    // Without recon the register is not even read, so the bit of port 2 stays whatever it was.
    EXPECT_EQ(p.chip.trace().readsOf(kClkOut) + p.chip.trace().writesTo(kClkOut), 0u);
    c.recon = 1;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 4, &c), 0u);
    EXPECT_EQ(p.chip.peek(kClkOut), 0x91u);
    c.clkOutSel = 0;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 7, &c), 0u);
    EXPECT_EQ(p.chip.peek(kClkOut), 0x11u);
}

struct HostCase {
    const char *what;
    std::uint32_t vpType, port;
    std::uint32_t encHostIf, encRaw0, encRaw4;  // after the encoder side with hostIf 1
    std::uint32_t decHostIf, decRaw0, decRaw4;  // after the decoder side with hostIf 1 (output ports)
};

class HostInterface : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostInterface, FlagsAndRawClockBits)
{
    const HostCase &c = GetParam();
    Ports p(c.vpType);
    p.chip.poke(kClkIn, 0x300);  // both raw bits set beforehand
    // Bit 31 is the hostIf flag. It starts set, like the raw bits, so that each 0 in the table
    // stands for a bit the call cleared.
    p.chip.poke(cfg4(c.port), 1u << 31);
    EncCfg e = enc720p();
    // Needed for the output ports in the table, which the encoder side refuses as display ports.
    // On an input port recon does not change the type.
    e.recon = 1;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), c.port, &e), 0u);
    EXPECT_EQ(p.chip.peek(cfg4(c.port)) >> 31, c.encHostIf);
    EXPECT_EQ(p.chip.field("VpClkInSelect.clkSelRaw0"), c.encRaw0);
    EXPECT_EQ(p.chip.field("VpClkInSelect.clkSelRaw4"), c.encRaw4);
    // The decoder side refuses input ports, so the run ends here for them and the last three
    // columns of their rows are not used.
    if (!(c.vpType >> c.port & 1)) return;
    // Set up afresh, because the encoder half may have cleared these bits.
    p.chip.poke(kClkIn, 0x300);
    p.chip.poke(cfg4(c.port), 1u << 31);
    DecCfg d = dec480p();
    ASSERT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(p.h(), c.port, &d), 0u);
    EXPECT_EQ(p.chip.peek(cfg4(c.port)) >> 31, c.decHostIf);
    EXPECT_EQ(p.chip.field("VpClkInSelect.clkSelRaw0"), c.decRaw0);
    EXPECT_EQ(p.chip.field("VpClkInSelect.clkSelRaw4"), c.decRaw4);
}

// On the encoder side only port 0, and port 4 as an output, keep the flag, and each keeps just its
// own raw bit. On the decoder side only port 4 keeps the flag. The decoder side does not write
// clkSelRaw0, so that bit stays 1 in each of its rows.
INSTANTIATE_TEST_SUITE_P(
    Ports, HostInterface,
    ::testing::Values(HostCase{"input port 0 keeps its flag", 0x00, 0, 1, 1, 0, 0, 0, 0},
                      HostCase{"output port 0", 0x01, 0, 1, 1, 0, 0, 1, 0},
                      HostCase{"output port 4", 0x10, 4, 1, 0, 1, 1, 1, 1},
                      HostCase{"input port 4", 0x00, 4, 0, 0, 0, 0, 0, 0},
                      HostCase{"output port 2", 0x04, 2, 0, 0, 0, 0, 1, 0},
                      HostCase{"input port 6", 0x00, 6, 0, 0, 0, 0, 0, 0}),
    velt::test::ByWhat{});

TEST(EncoderPort, ReadBackOfAnInputPort)
{
    Ports p;
    p.chip.poke(kClkOut, 1u << 2);  // only reconstruction ports write it; the getter reports it
    EncCfg c = enc720p();
    c.interlace = 1, c.fieldMode = 1, c.vsyncPolarity = 1, c.clkOutSel = 0;
    c.smpte = 3, c.interface8bit = 5;  // flags of 2 or more: bit 0 lands
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 2, &c), 0u);
    EncCfg back{};
    // A marker for a field the getter does not fill: it must still be there afterwards.
    back.hostIf = 0x5A;
    p.chip.trace().clear();
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(p.h(), 2, &back), 0u);
    EncCfg want = c;
    // Where the read-back differs from the record: 3 and 5 come back as their bit 0, clkOutSel
    // comes from the bit set by hand above and not from the 0 in the record, and hostIf keeps the
    // marker.
    want.smpte = 1, want.interface8bit = 1, want.clkOutSel = 1, want.hostIf = 0x5A;
    EXPECT_EQ((std::vector<std::uint32_t>{back.horRes, back.verRes, back.cfg3HorRes, back.cfg3VerRes, back.horOffset,
                                          back.verOffset, back.horBackPorch, back.horFrontPorch, back.verBackPorch,
                                          back.verFrontPorch, back.recon, back.smpte, back.interlace, back.fieldMode,
                                          back.embeddedSync, back.interface8bit, back.clkInSel, back.clkOutSel,
                                          back.fsyncPolarity, back.vsyncPolarity, back.hsyncPolarity, back.hostIf,
                                          back.enable}),
              (std::vector<std::uint32_t>{want.horRes, want.verRes, want.cfg3HorRes, want.cfg3VerRes, want.horOffset,
                                          want.verOffset, want.horBackPorch, want.horFrontPorch, want.verBackPorch,
                                          want.verFrontPorch, want.recon, want.smpte, want.interlace, want.fieldMode,
                                          want.embeddedSync, want.interface8bit, want.clkInSel, want.clkOutSel,
                                          want.fsyncPolarity, want.vsyncPolarity, want.hsyncPolarity, want.hostIf,
                                          want.enable}));
    // Type, PortCfg0 to 3, PortCfg4 whole, the two offsets, clkOut, three polarities, clkIn.
    EXPECT_EQ(p.chip.trace().reads(), 1u + 4 + 1 + 2 + 1 + 3 + 1);
    EXPECT_EQ(p.chip.trace().writes(), 0u);
}

TEST(EncoderPort, FailuresStopTheSequenceBeforeTheEnable)
{
    // The configuration of an input port takes 20 writes and the enable is the last. Up to n = 19
    // the enable is not reached, and at n = 20 it is the write that fails, so the port stays off
    // every time.
    for (std::uint64_t n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        Ports p;
        EncCfg c = enc720p();
        p.chip.failNth(Call::Write, n, 0xE0000042);
        EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 1, &c), 0xE0000042u);
        EXPECT_EQ(p.chip.field("Port1Cfg4.enable"), 0u);
        EXPECT_EQ(p.chip.trace().events().back().status, 0xE0000042u);
    }
}

TEST(EncoderPort, GetterStopsAtTheFailedReadWithTheFieldsFilledSoFar)
{
    Ports p;
    EncCfg c = enc720p();
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 1, &c), 0u);
    EncCfg back{};
    // The count starts when the fault is armed, so the reads the setter made before do not matter.
    p.chip.failNth(Call::Read, 4, 0xE0000042);  // type, PortCfg0, PortCfg1, then PortCfg2
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(p.h(), 1, &back), 0xE0000042u);
    // What was read before the failure stays in the record, already with the one added back (219 +
    // 1). Width and height come from the failed read and keep their initial 0.
    EXPECT_EQ(back.horBackPorch, 220);
    EXPECT_EQ(back.verFrontPorch, 5);
    EXPECT_EQ(back.horRes, 0);
}

// Each side's setter and getter on an output port (every step taken): a
// failure of any one of their reads or writes ends the call with its status,
// and nothing crosses the bus after it.
struct FailedCallCase {
    const char *what;
    std::uint32_t (*run)(QV_CSL_HANDLE *h);
};

std::uint32_t setReconstructionPort(QV_CSL_HANDLE *h)
{
    EncCfg c = enc720p();
    // Port 4 is an output, so without recon the encoder side would refuse it before most of the
    // steps.
    c.recon = 1;
    return QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(h, 4, &c);
}
// Runs on a port that nobody has configured, so its type is display. The getter accepts that,
// while the encoder's setter does not without recon.
std::uint32_t getEncoderPort(QV_CSL_HANDLE *h)
{
    EncCfg c{};
    return QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(h, 4, &c);
}
std::uint32_t setDisplayPort(QV_CSL_HANDLE *h)
{
    DecCfg c = dec480p();
    return QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(h, 4, &c);
}
std::uint32_t getDecoderPort(QV_CSL_HANDLE *h)
{
    DecCfg c{};
    return QV_CSL_DEC_VIDEOPORTS_getPortCfgParams(h, 4, &c);
}

class FailedCall : public ::testing::TestWithParam<FailedCallCase> {};

TEST_P(FailedCall, EveryReadAndWriteEndsTheCallWithItsStatus)
{
    // A run without a fault first counts the reads and writes, so the loops below cover each of
    // them and follow along when a call gains or loses a step.
    Ports clean;
    ASSERT_EQ(GetParam().run(clean.h()), 0u);
    const std::uint64_t reads = clean.chip.trace().reads(), writes = clean.chip.trace().writes();
    for (Call kind : {Call::Read, Call::Write}) {
        for (std::uint64_t n = 1; n <= (kind == Call::Read ? reads : writes); ++n) {
            SCOPED_TRACE(testing::Message() << (kind == Call::Read ? "read " : "write ") << n);
            // A new chip for each fault, because a failed setter leaves its earlier writes in
            // place and they would change what the next run reads.
            Ports p;
            p.chip.failNth(kind, n, 0xE0000042);
            EXPECT_EQ(GetParam().run(p.h()), 0xE0000042u);
            EXPECT_EQ(p.chip.trace().events().back().status, 0xE0000042u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, FailedCall,
                         ::testing::Values(FailedCallCase{"encoderSet", setReconstructionPort},
                                           FailedCallCase{"encoderGet", getEncoderPort},
                                           FailedCallCase{"decoderSet", setDisplayPort},
                                           FailedCallCase{"decoderGet", getDecoderPort}),
                         velt::test::ByWhat{});

TEST(EnableFlag, TypeReadThenTheEnableBit)
{
    Ports p;
    // Everything but the enable bit is set, so a write that lost another bit would show. The recon
    // bit is among them, which makes port 6 a reconstruction port.
    p.chip.poke(cfg4(6), 0xFFFFFFFE);
    // Any non-zero flag turns the port on: 2 sets bit 0. The decoder's configuration treats the
    // same value differently, see below.
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag(p.h(), 6, 2), 0u);
    EXPECT_EQ(p.steps(), (std::vector<Step>{read(kVpType, 0xF0), read(cfg4(6), 0xFFFFFFFE),
                                            read(cfg4(6), 0xFFFFFFFE), write(cfg4(6), 0xFFFFFFFF)}));
    p.chip.trace().clear();
    p.chip.failAddress(kVpType, 0xE0000042);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag(p.h(), 6, 0), 0xE0000042u);
    EXPECT_EQ(p.chip.trace().writes(), 0u);
}

TEST(DecoderPort, WholeConfigurationOfAnOutputPortInOrder)
{
    Ports p;
    DecCfg c = dec480p();
    ASSERT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(p.h(), 5, &c), 0u);
    const std::uint32_t r4 = cfg4(5);
    // An output port takes two reads for its type. The decoder side then sets the port's bit in
    // the bank register before the porches and sizes, and writes 0 as the second size.
    std::vector<Step> s{read(kVpType, 0xF0), read(r4, 0)};
    append(s, rmw(kDdr, 0, 1u << 5));
    append(s, {write(portReg(5, 0), 59u << 16 | 15), write(portReg(5, 1), 29u << 16 | 8),
               write(portReg(5, 2), 719u << 16 | 479), write(portReg(5, 3), 0)});
    append(s, rmw(r4, 0, 0));    // smpte
    append(s, rmw(r4, 0, 0));    // hd 0
    // hd is first written as 0 and then set in a second update, so the chip sees both values in
    // turn.
    append(s, rmw(r4, 0, kHd));  // hd for 720 progressive
    for (int i = 0; i < 3; ++i) append(s, rmw(r4, kHd, kHd));  // embeddedSync, interlace, fieldMode
    const std::uint32_t f = kHd | k8bit;
    append(s, rmw(r4, kHd, f));
    append(s, rmw(r4, f, f));          // fsync
    append(s, rmw(r4, f, f | 4));      // vsync
    append(s, rmw(r4, f | 4, f | 6));  // hsync
    // The offsets follow the polarities here, while the encoder side writes them before.
    s.push_back(write(portReg(5, 5), 16u << 16 | 2));
    append(s, rmw(r4, f | 6, f | 6));  // hostIf of a port without one
    append(s, rmw(kClkIn, 0, 0));      // clkSelRaw4
    append(s, rmw(r4, f | 6, f | 6));  // recon 0
    append(s, rmw(kClkOut, 0, 0));     // the port's output clock bit cleared
    // The enable is again the last write, but without the second type read that the encoder side
    // makes. The port's output clock bit was cleared just before although the record has clkOutSel
    // 1.
    append(s, rmw(r4, f | 6, f | 7));  // the record's enable
    EXPECT_EQ(p.steps(), s);
}

TEST(DecoderPort, InputPortsAreNotTheDecodersButRangeComesFirst)
{
    Ports p;
    DecCfg c = dec480p();
    // One read of the type register is enough to refuse an input port.
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(p.h(), 0, &c), 0x30000005u);
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_getPortCfgParams(p.h(), 0, &c), 0x30000005u);
    EXPECT_EQ(p.steps(), (std::vector<Step>{read(kVpType, 0xF0), read(kVpType, 0xF0)}));
    // Port 0 is still an input, yet the range code comes back: the record is checked before the
    // type is read. With port 8 the port number is checked earlier still.
    c.horRes = 2049;
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(p.h(), 0, &c), 0x31000003u);
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(p.h(), 8, &c), 0x31000001u);
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_getPortCfgParams(p.h(), 8, &c), 0x31000001u);
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(p.h(), 8, nullptr), 0x10000001u);
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(nullptr, 8, &c), 0x10000002u);
    // Only the first two calls reached the bus, with one read each; the five after them were
    // refused before any access.
    EXPECT_EQ(p.chip.trace().size(), 2u);
}

TEST(DecoderPort, EnableByteIsWrittenUnreducedAndTheClockBitCleared)
{
    Ports p;
    p.chip.poke(kClkOut, 0xFF);
    DecCfg c = dec480p();
    c.enable = 2;  // bit 0 clear: the port ends off
    // The port starts enabled, so the 0 expected below has to come from the write of the 2.
    p.chip.poke(cfg4(7), 1);
    ASSERT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(p.h(), 7, &c), 0u);
    EXPECT_EQ(p.chip.field("Port7Cfg4.enable"), 0u);
    EXPECT_EQ(p.chip.peek(kClkOut), 0x7Fu);
    DecCfg back{};
    // A value the getter must replace: the clock bit of port 7 was cleared, so 0 comes back
    // although the record that configured the port had 1.
    back.clkOutSel = 9;
    ASSERT_EQ(QV_CSL_DEC_VIDEOPORTS_getPortCfgParams(p.h(), 7, &back), 0u);
    EXPECT_EQ(back.clkOutSel, 0u);
    EXPECT_EQ(back.horRes, 720);
    EXPECT_EQ(back.verRes, 480);
    EXPECT_EQ(back.verBackPorch, 30);
    EXPECT_EQ(back.interface8bit, 1);
    EXPECT_EQ(back.enable, 0);
    EXPECT_EQ(back.horOffset, 0);  // not filled
}

// Port 5 is handed from the encoder (reconstruction) to the decoder (display)
// and back.
TEST(Handover, ReconstructionToDisplayAndBack)
{
    Ports p;
    EncCfg e = enc720p();
    e.recon = 1;
    e.clkOutSel = 1;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 5, &e), 0u);
    EXPECT_EQ(p.type(5), 1u);
    EXPECT_EQ(p.chip.peek(kClkOut), 1u << 5);
    QV_CSL_ENC_VIDEOPORTS_PORT_INPUT in{};
    // This getter accepts port 5 only while it is a reconstruction port. After the decoder side
    // takes the port over, the same call is refused.
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortInputParams(p.h(), 5, &in), 0u);

    DecCfg d = dec480p();
    ASSERT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(p.h(), 5, &d), 0u);
    EXPECT_EQ(p.type(5), 2u);
    // Taking over the port also clears the output clock bit the encoder side had set, and the
    // encoder's next configuration sets it again.
    EXPECT_EQ(p.chip.peek(kClkOut), 0u);
    EXPECT_EQ(p.chip.peek(portReg(5, 3)), 0u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortInputParams(p.h(), 5, &in), 0x30000005u);

    // The encoder side cannot take the port back as a display port. It has to ask for
    // reconstruction, and the refusal leaves the decoder's configuration as it is.
    e.recon = 0;
    p.chip.trace().clear();
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 5, &e), 0x30000005u);
    EXPECT_EQ(p.chip.trace().writes(), 0u);
    e.recon = 1;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 5, &e), 0u);
    EXPECT_EQ(p.type(5), 1u);
    EXPECT_EQ(p.chip.peek(kClkOut), 1u << 5);
    EXPECT_EQ(p.chip.peek(kDdr), 1u << 5);

    // The decoder side never takes an input port, whatever the encoder did with it.
    e.recon = 1;
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(p.h(), 1, &e), 0u);
    EXPECT_EQ(p.type(1), 0u);
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(p.h(), 1, &d), 0x30000005u);
}

}  // namespace
