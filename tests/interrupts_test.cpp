// Interrupt controller and GPIO pins, and the side entries that do nothing.
#include <velt/global.h>
#include <velt/sim.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/traffic.h"

namespace {

using velt::sim::Call;
using velt::sim::Chip;

constexpr std::uint32_t kIntStatus = 0x0100;
constexpr std::uint32_t kIntMask = 0x0104;
constexpr std::uint32_t kIntConfig = 0x0108;
constexpr std::uint32_t kGpioConfig = 0x2000;
constexpr std::uint32_t kGpioData = 0x2020;
// A status made up for these tests. Seeing it come back from an entry shows that the host call's
// own failure is passed on unchanged.
constexpr std::uint32_t kFault = 0x0BADF00D;

constexpr std::uint32_t kNullPointer = QV_CSL_ERR_NULL_POINTER;
constexpr std::uint32_t kNotOpen = QV_CSL_ERR_NOT_OPEN;
constexpr std::uint32_t kNotSupported = QV_CSL_ERR_NOT_SUPPORTED;
constexpr std::uint32_t kBadPin = QV_CSL_ERR_GPIO_PIN;

using Access = velt::test::Step;

// Comparing the whole list checks order, address and value at once, and also fails on an access
// too many.
std::vector<Access> accesses(const Chip &chip) { return velt::test::hostCalls(chip); }

// The fields differ from each other so that a mixed-up one shows. The config fields take 2 + 4 + 1
// + 1 = 8 bits, of which four are set here, as in the 0x5A the tests expect; mask elements 3 and
// 31 give 0x80000008.
QV_CSL_VELT_GLOBAL_INT_PARAMS sampleParams()
{
    QV_CSL_VELT_GLOBAL_INT_PARAMS p{};
    p.intSelect = 2;
    p.ocSelect[0] = 1;
    p.ocSelect[2] = 1;
    p.edge = 1;
    p.polarity = 0;
    p.mask[3] = 1;
    p.mask[31] = 1;
    return p;
}

// The order is part of the check: the setter writes config before mask, while the getter reads
// mask before config.
TEST(InterruptParams, SetWritesConfigThenMaskAndGetReadsThemBack)
{
    Chip chip;
    QV_CSL_VELT_GLOBAL_INT_PARAMS p = sampleParams();
    ASSERT_EQ(QV_CSL_VELT_GLOBAL_setIntParams(chip.handle(), &p), 0u);
    EXPECT_EQ(accesses(chip), (std::vector<Access>{{Call::Write, kIntConfig, 0x5A},
                                                   {Call::Write, kIntMask, 0x80000008}}));

    // Drops the setter's two writes, so that the list below holds the getter's reads alone.
    chip.trace().clear();
    QV_CSL_VELT_GLOBAL_INT_PARAMS back;
    // A field the getter forgets keeps 0xA5 and fails the comparison; in a zeroed record it could
    // pass for a real 0.
    std::memset(&back, 0xA5, sizeof back);
    ASSERT_EQ(QV_CSL_VELT_GLOBAL_getIntParams(chip.handle(), &back), 0u);
    EXPECT_EQ(accesses(chip), (std::vector<Access>{{Call::Read, kIntMask, 0x80000008},
                                                   {Call::Read, kIntConfig, 0x5A}}));
    EXPECT_EQ(back.intSelect, p.intSelect);
    EXPECT_EQ(back.edge, p.edge);
    EXPECT_EQ(back.polarity, p.polarity);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(back.ocSelect[k], p.ocSelect[k]) << k;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(back.mask[i], p.mask[i]) << i;
}

// With all bits set, the two-bit intSelect must read 3 and each other element exactly 1: mask[31]
// is 1, not the unshifted 0x80000000.
TEST(InterruptParams, GetSplitsEveryBitIntoItsOwnElement)
{
    Chip chip;
    chip.poke(kIntMask, 0xFFFFFFFF);
    chip.poke(kIntConfig, 0xFF);
    QV_CSL_VELT_GLOBAL_INT_PARAMS back{};
    ASSERT_EQ(QV_CSL_VELT_GLOBAL_getIntParams(chip.handle(), &back), 0u);
    EXPECT_EQ(back.intSelect, 3u);
    EXPECT_EQ(back.edge, 1u);
    EXPECT_EQ(back.polarity, 1u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(back.ocSelect[k], 1u) << k;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(back.mask[i], 1u) << i;
}

TEST(InterruptParams, AFailedAccessEndsTheCall)
{
    Chip chip;
    QV_CSL_VELT_GLOBAL_INT_PARAMS p = sampleParams();
    // The first write is the config register, so failing it must keep the mask from being written
    // at all.
    chip.failNth(Call::Write, 1, kFault);
    EXPECT_EQ(QV_CSL_VELT_GLOBAL_setIntParams(chip.handle(), &p), kFault);
    EXPECT_EQ(chip.trace().writesTo(kIntMask), 0u);

    // The mask read succeeds, the config read fails: the mask is filled, the rest is not.
    chip.poke(kIntMask, 0x1);
    // The getter's second read is the config register, since it reads the mask first.
    chip.failNth(Call::Read, 2, kFault);
    QV_CSL_VELT_GLOBAL_INT_PARAMS back;
    std::memset(&back, 0xA5, sizeof back);
    EXPECT_EQ(QV_CSL_VELT_GLOBAL_getIntParams(chip.handle(), &back), kFault);
    EXPECT_EQ(back.mask[0], 1u);
    // A 0 here instead of 0xA5 shows that the mask array was filled from the read, clear bits
    // included, before the second read failed.
    EXPECT_EQ(back.mask[1], 0u);
    EXPECT_EQ(back.intSelect, 0xA5A5A5A5u);
    EXPECT_EQ(back.ocSelect[0], 0xA5A5A5A5u);
    EXPECT_EQ(back.edge, 0xA5u);
}

// Writing a 1 clears a source, so clearInt must write its bit alone and without a read first:
// writing back what was read would clear every other pending source as well. Source 5 gives 1 << 5
// = 0x20.
TEST(InterruptStatus, ClearWritesOnesForTheSourcesToClear)
{
    struct Case { std::uint32_t bit; std::uint32_t written; };
    for (const Case c : {Case{0, 0x1}, Case{5, 0x20}, Case{31, 0x80000000}}) {
        // A new chip for each case, so that the trace holds just this one write and all sources
        // start out pending.
        Chip chip;
        chip.raiseInterrupt(0xFFFFFFFF);
        ASSERT_EQ(QV_CSL_VELT_GLOBAL_clearInt(chip.handle(), c.bit), 0u);
        EXPECT_EQ(accesses(chip), (std::vector<Access>{{Call::Write, kIntStatus, c.written}})) << c.bit;
        EXPECT_EQ(chip.peek(kIntStatus) & c.written, 0u) << c.bit;
    }

    Chip chip;
    // 31 is the last source. Bit 32 has no place in the register, and shifting a 32-bit one by 32
    // is undefined in C++, so the entry must refuse it before any access.
    EXPECT_EQ(QV_CSL_VELT_GLOBAL_clearInt(chip.handle(), 32), kNotSupported);
    EXPECT_EQ(chip.trace().size(), 0u);

    // Sources 0, 7 and 31 are pending, yet the expected write is all ones: the entry clears
    // everything without reading what is set.
    chip.raiseInterrupt(0x80000081);
    ASSERT_EQ(QV_CSL_VELT_GLOBAL_clearAllIntrs(chip.handle()), 0u);
    EXPECT_EQ(accesses(chip), (std::vector<Access>{{Call::Write, kIntStatus, 0xFFFFFFFF}}));
    EXPECT_EQ(chip.peek(kIntStatus), 0u);
}

// The single read in the trace also shows that fetching the status clears nothing by a write.
// 0x80000081 must give a 1 in bytes 0, 7 and 31 and a 0 in the other 29.
TEST(InterruptStatus, GetGivesOneBytePerSource)
{
    Chip chip;
    chip.raiseInterrupt(0x80000081);
    std::uint8_t status[32];
    std::memset(status, 0xA5, sizeof status);
    ASSERT_EQ(QV_CSL_VELT_GLOBAL_getIntStatus(chip.handle(), status), 0u);
    EXPECT_EQ(accesses(chip), (std::vector<Access>{{Call::Read, kIntStatus, 0x80000081}}));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(status[i], (i == 0 || i == 7 || i == 31) ? 1u : 0u) << i;
}

// Each GPIO setter is one whole-register read and one whole-register write
// that changes the pin's bit alone.
TEST(Gpio, SettersChangeOnlyThePinsBit)
{
    enum Reg { Direction, Level };
    struct Case {
        Reg reg;
        std::uint32_t before;
        std::uint8_t pin;
        std::uint32_t value;
        std::uint32_t after;
    };
    // Pin n is bit n: setting pin 6 in 0x81 gives 0x81 | 0x40 = 0xC1, and clearing pin 2 in 0xFF
    // gives 0xFB. The row with direction 0xFFFFFFFF leaves the register at 0x00, and the write is
    // expected all the same.
    const Case cases[] = {
        {Level, 0x81, 6, 1, 0xC1},
        {Level, 0x81, 0, 0, 0x80},
        {Level, 0x00, 3, 2, 0x08},              // any non-zero level sets the bit
        {Level, 0xFFFFFF7F, 6, 0, 0xFFFFFF3F},  // bit 7 and the bits above are kept
        {Direction, 0xFF, 2, 2, 0xFB},          // only a direction of exactly 1 sets the bit
        {Direction, 0x80, 0, 1, 0x81},
        {Direction, 0x00, 6, 0xFFFFFFFF, 0x00},
        {Direction, 0x7F, 6, 0, 0x3F},
    };
    for (const Case &c : cases) {
        Chip chip;
        const std::uint32_t address = c.reg == Direction ? kGpioConfig : kGpioData;
        // Poked values do not count as host calls, so the list compared below starts with the
        // setter's own read.
        chip.poke(address, c.before);
        // The level argument is a byte, so the level rows must keep their value below 256; the
        // direction is passed as a full word, which lets a row use 0xFFFFFFFF.
        const std::uint32_t s =
            c.reg == Direction
                ? QV_CSL_VELT_GLOBAL_setGPIOCfg(chip.handle(), c.pin, c.value)
                : QV_CSL_VELT_GLOBAL_setGPIO(chip.handle(), c.pin, static_cast<std::uint8_t>(c.value));
        const std::string what = (c.reg == Direction ? "direction pin " : "level pin ") +
                                 std::to_string(c.pin) + " value " + std::to_string(c.value);
        ASSERT_EQ(s, 0u) << what;
        EXPECT_EQ(accesses(chip), (std::vector<Access>{{Call::Read, address, c.before},
                                                       {Call::Write, address, c.after}}))
            << what;
    }
}

// The registers differ in bits 0 and 1, so a getter that reads the other one fails at pin 0 or 1.
// Bit 6, set in both, checks the highest pin, which must read 1 and not 0x40.
TEST(Gpio, GettersReportThePinsBitAsZeroOrOne)
{
    Chip chip;
    chip.poke(kGpioConfig, 0x41);
    chip.poke(kGpioData, 0x42);
    for (std::uint8_t pin = 0; pin <= 6; ++pin) {
        std::uint32_t direction = 0xA5A5A5A5;
        std::uint8_t level = 0xA5;
        ASSERT_EQ(QV_CSL_VELT_GLOBAL_getGPIOCfg(chip.handle(), pin, &direction), 0u);
        ASSERT_EQ(QV_CSL_VELT_GLOBAL_getGPIO(chip.handle(), pin, &level), 0u);
        EXPECT_EQ(direction, (pin == 0 || pin == 6) ? 1u : 0u) << int{pin};
        EXPECT_EQ(level, (pin == 1 || pin == 6) ? 1u : 0u) << int{pin};
    }
    // Seven pins, one read each: a getter neither reads twice nor keeps a value from an earlier
    // call.
    EXPECT_EQ(chip.trace().readsOf(kGpioConfig), 7u);
    EXPECT_EQ(chip.trace().readsOf(kGpioData), 7u);
    EXPECT_EQ(chip.trace().writes(), 0u);
}

// A setter needs the old value to keep the other pins' bits. When the read fails it has none, so
// it must return the fault and leave the register alone.
TEST(Gpio, AFailedReadWritesNothing)
{
    Chip chip;
    chip.failAddress(kGpioData, kFault, Call::Read);
    chip.failAddress(kGpioConfig, kFault, Call::Read);
    // 7 is neither of the values a getter can report, so finding it afterwards shows that the
    // failed call left the output untouched.
    std::uint32_t direction = 7;
    std::uint8_t level = 7;
    EXPECT_EQ(QV_CSL_VELT_GLOBAL_setGPIO(chip.handle(), 1, 1), kFault);
    EXPECT_EQ(QV_CSL_VELT_GLOBAL_setGPIOCfg(chip.handle(), 1, 1), kFault);
    EXPECT_EQ(QV_CSL_VELT_GLOBAL_getGPIO(chip.handle(), 1, &level), kFault);
    EXPECT_EQ(QV_CSL_VELT_GLOBAL_getGPIOCfg(chip.handle(), 1, &direction), kFault);
    EXPECT_EQ(chip.trace().writes(), 0u);
    EXPECT_EQ(level, 7u);
    EXPECT_EQ(direction, 7u);
}

// Refused arguments: the status of the first failed check, and no host call.
TEST(ChipServiceChecks, RefuseBadArgumentsWithoutTouchingTheChip)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    QV_CSL_VELT_GLOBAL_INT_PARAMS p = sampleParams();
    std::uint32_t direction = 0;
    std::uint8_t level = 0;
    std::uint8_t status[32] = {};
    struct Case {
        const char *what;
        std::function<std::uint32_t()> call;
        std::uint32_t expected;
    };
    // Some rows break several rules at once to fix the order of the checks. A null handle with pin
    // 7 and a null output gives kNotOpen, and a good handle with the same two gives kNullPointer,
    // so the handle comes first, then the pointer, then the pin.
    const Case cases[] = {
        {"setIntParams null handle", [&] { return QV_CSL_VELT_GLOBAL_setIntParams(nullptr, &p); }, kNotOpen},
        {"getIntParams null handle", [&] { return QV_CSL_VELT_GLOBAL_getIntParams(nullptr, &p); }, kNotOpen},
        {"clearInt null handle", [&] { return QV_CSL_VELT_GLOBAL_clearInt(nullptr, 0); }, kNotOpen},
        {"clearAllIntrs null handle", [&] { return QV_CSL_VELT_GLOBAL_clearAllIntrs(nullptr); }, kNotOpen},
        {"getIntStatus null handle", [&] { return QV_CSL_VELT_GLOBAL_getIntStatus(nullptr, status); }, kNotOpen},
        {"setGPIOCfg null handle", [&] { return QV_CSL_VELT_GLOBAL_setGPIOCfg(nullptr, 7, 1); }, kNotOpen},
        {"getGPIOCfg null handle", [&] { return QV_CSL_VELT_GLOBAL_getGPIOCfg(nullptr, 7, nullptr); }, kNotOpen},
        {"setGPIO null handle", [&] { return QV_CSL_VELT_GLOBAL_setGPIO(nullptr, 7, 1); }, kNotOpen},
        {"getGPIO null handle", [&] { return QV_CSL_VELT_GLOBAL_getGPIO(nullptr, 7, nullptr); }, kNotOpen},
        {"setIntParams null record", [&] { return QV_CSL_VELT_GLOBAL_setIntParams(h, nullptr); }, kNullPointer},
        {"getIntParams null record", [&] { return QV_CSL_VELT_GLOBAL_getIntParams(h, nullptr); }, kNullPointer},
        {"getIntStatus null array", [&] { return QV_CSL_VELT_GLOBAL_getIntStatus(h, nullptr); }, kNullPointer},
        {"getGPIOCfg null out", [&] { return QV_CSL_VELT_GLOBAL_getGPIOCfg(h, 7, nullptr); }, kNullPointer},
        {"getGPIO null out", [&] { return QV_CSL_VELT_GLOBAL_getGPIO(h, 7, nullptr); }, kNullPointer},
        {"setGPIOCfg pin 7", [&] { return QV_CSL_VELT_GLOBAL_setGPIOCfg(h, 7, 1); }, kBadPin},
        {"getGPIOCfg pin 7", [&] { return QV_CSL_VELT_GLOBAL_getGPIOCfg(h, 7, &direction); }, kBadPin},
        {"setGPIO pin 7", [&] { return QV_CSL_VELT_GLOBAL_setGPIO(h, 7, 1); }, kBadPin},
        {"getGPIO pin 255", [&] { return QV_CSL_VELT_GLOBAL_getGPIO(h, 255, &level); }, kBadPin},
        {"clearInt bit 32", [&] { return QV_CSL_VELT_GLOBAL_clearInt(h, 32); }, kNotSupported},
    };
    // All rows share one chip and its trace is not cleared, so after a row that touches the chip
    // the later rows report a non-empty trace too; look at the first failure.
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        EXPECT_EQ(chip.trace().size(), 0u) << c.what;
    }
}

// The encoder and decoder sides have no interrupt, GPIO or LED service: every
// entry says so, with or without a handle, and touches neither chip nor arguments.
TEST(SideEntries, AreNotSupportedAndTouchNothing)
{
    Chip chip;
    QV_CSL_VELT_GLOBAL_INT_PARAMS p;
    std::memset(&p, 0xA5, sizeof p);
    const QV_CSL_VELT_GLOBAL_INT_PARAMS untouched = p;
    std::uint32_t word = 0xA5A5A5A5;
    std::uint8_t byte = 0xA5;
    std::uint8_t status[32];
    std::memset(status, 0xA5, sizeof status);

    using Entry = std::function<std::uint32_t(QV_CSL_HANDLE *)>;
    // The lists are not symmetric: clearAllIntrs is on the encoder side only and the LED pair on
    // the decoder side only. A failure gives the position here, where 0 to 8 are encoder entries
    // and 9 to 18 decoder entries.
    const std::vector<Entry> entries = {
        [&](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_setIntParams(h, &p); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_getIntParams(h, &p); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_clearInt(h, 0); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_clearAllIntrs(h); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_getIntStatus(h, status); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_setGPIOCfg(h, 0, 1); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_getGPIOCfg(h, 0, &word); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_setGPIO(h, 0, 1); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_getGPIO(h, 0, &byte); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_DEC_GLOBAL_setIntParams(h, &p); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_DEC_GLOBAL_getIntParams(h, &p); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_DEC_GLOBAL_clearInt(h, 0); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_DEC_GLOBAL_getIntStatus(h, status); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_DEC_GLOBAL_setGPIOCfg(h, 0, 1); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_DEC_GLOBAL_getGPIOCfg(h, 0, &word); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_DEC_GLOBAL_setGPIO(h, 0, 1); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_DEC_GLOBAL_getGPIO(h, 0, &byte); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_DEC_GLOBAL_setLED(h, 0, 1); },
        [&](QV_CSL_HANDLE *h) { return QV_CSL_DEC_GLOBAL_getLED(h, 0, &byte); },
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A null handle must give kNotSupported and not the kNotOpen of the chip-wide entries, so
        // these entries may not check the handle first.
        EXPECT_EQ(entries[i](nullptr), kNotSupported) << "entry " << i;
        EXPECT_EQ(entries[i](chip.handle()), kNotSupported) << "entry " << i;
    }
    // Checked once after the loop, so it covers all 38 calls but does not say which entry made an
    // access.
    EXPECT_EQ(chip.trace().size(), 0u);
    // The 0xA5 fill makes any write by a getter visible, even a write of zeros.
    EXPECT_EQ(std::memcmp(&p, &untouched, sizeof p), 0);
    EXPECT_EQ(word, 0xA5A5A5A5u);
    EXPECT_EQ(byte, 0xA5u);
    for (std::uint8_t s : status) EXPECT_EQ(s, 0xA5u);
}

}  // namespace
