// The simulated chip's register file: access rules, stream banks, shared
// numbers, reset, interrupts, scripted reads and the by-name helpers.
#include <gtest/gtest.h>

#include <velt/osal.h>
#include <velt/sim.h>

#include <stdexcept>

#include "tests/support/host_calls.h"

namespace {

using velt::sim::Chip;
using velt::sim::ChipConfig;

// Addresses marked per-stream reach the bank of the selected stream when they go through a host
// call, while peek and poke name the stream as an argument.
constexpr std::uint32_t kChipId = 0x0000;
constexpr std::uint32_t kChipRev = 0x0004;
constexpr std::uint32_t kScratch = 0x0008;      // IndirectScratchPad, RW
constexpr std::uint32_t kResetControl = 0x000C; // W
constexpr std::uint32_t kVpType = 0x0060;
constexpr std::uint32_t kIntStatus = 0x0100;
constexpr std::uint32_t kPort4Cfg0 = 0x1400;    // also VlcInfoFifo
constexpr std::uint32_t kGopCfg = 0x1300C;      // per-stream
constexpr std::uint32_t kCodingCfg1 = 0x13018;  // per-stream
constexpr std::uint32_t kVlcFifoCfgStat = 0x18000;
constexpr std::uint32_t kVuiParam1 = 0x24014;   // per-stream, R
constexpr std::uint32_t kDcdStreamConfigData = 0x24048;  // per-stream, W
constexpr std::uint32_t kMrfMemoryCfg = 0x2404C;         // per-stream, MrfBusy 31 read-only

// Both shorthands expect status 0, so a refused access is reported as a failure. Tests of refusals
// therefore call OSAL_ReadReg and OSAL_WriteReg themselves and look at the status.
std::uint32_t read(Chip &chip, std::uint32_t address) { return velt::test::hostRead(chip, address); }
void write(Chip &chip, std::uint32_t address, std::uint32_t value) { velt::test::hostWrite(chip, address, value); }

// Each case seeds the register with poke, which can set read-only bits, then writes through the
// host and compares what is stored with what a host read returns. The two differ only for the
// write-only register.
TEST(SimRegisters, WritesFollowTheAccessRules)
{
    struct Case {
        const char *what;
        std::uint32_t address, before, written, stored, reads;
    };
    // In the read-only fields case all ones are written over 0x15000000 and 0xF5FFFFFF results:
    // bits 27 and 25 keep their 0, while bits 31 to 29 take the written ones. In the banked case
    // bit 31 is written as 0 and survives, so 0x80000000 and 0x001F03FF combine to 0x801F03FF.
    const Case cases[] = {
        {"read/write register", kScratch, 0, 0x12345678, 0x12345678, 0x12345678},
        {"read-only register", kChipRev, 0x24031501, 0, 0x24031501, 0x24031501},
        {"read-only fields keep their bits", kVlcFifoCfgStat, 0x15000000, 0xFFFFFFFF, 0xF5FFFFFF, 0xF5FFFFFF},
        {"read-only flag in a banked register", kMrfMemoryCfg, 0x80000000, 0x001F03FF, 0x801F03FF, 0x801F03FF},
        {"write-only register reads 0", kDcdStreamConfigData, 0, 0xABCD1234, 0xABCD1234, 0},
        {"host-interface-only number", 0x0300, 0, 0x7, 0x7, 0x7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        chip.poke(c.address, c.before);
        write(chip, c.address, c.written);
        EXPECT_EQ(chip.peek(c.address), c.stored);
        EXPECT_EQ(read(chip, c.address), c.reads);
    }
}

TEST(SimRegisters, UnknownAddressesAreRefusedAndLeaveTheValue)
{
    Chip chip;
    // 0x0002 lies between the registers at 0x0000 and 0x0004, so its refusal shows that an address
    // is not rounded to a neighbour.
    for (std::uint32_t address : {0x0070u, 0x0002u, 0x1306Cu, 0x40000u, 0xFFFFFFFCu}) {
        // The pattern would reveal a store of any other value, 0 included, by a refused read.
        std::uint32_t v = 0x5A5A5A5A;
        EXPECT_EQ(OSAL_ReadReg(chip.handle(), 1, address, &v), velt::sim::kNoRegister) << std::hex << address;
        EXPECT_EQ(v, 0x5A5A5A5Au);
        EXPECT_EQ(OSAL_WriteReg(chip.handle(), 1, address, 1), velt::sim::kNoRegister);
    }
    // Five addresses with a read and a write each make 10 events: refused calls are traced too.
    EXPECT_EQ(chip.trace().size(), 10u);
    // peek has no status to return, so an unknown address throws.
    EXPECT_THROW(chip.peek(0x0070), std::invalid_argument);
}

TEST(SimRegisters, PerStreamRegistersHaveOneCopyPerStream)
{
    Chip chip;
    QV_CSL_HANDLE other{};
    // The second handle shares the chip, which lets the test tell a selection kept by the chip
    // from one kept by a handle.
    chip.attach(other);
    for (std::uint32_t s : {3u, 5u, 31u}) {
        ASSERT_EQ(OSAL_SetSid(chip.handle(), s), 0u);
        write(chip, kCodingCfg1, 0x100 + s);
        // Written in every round, so the single copy ends with the last value, 0x200 + 31 = 0x21F,
        // whichever stream peek is given.
        write(chip, kScratch, 0x200 + s);  // one copy only
    }
    EXPECT_EQ(chip.selectedStream(), 31u);
    EXPECT_EQ(read(chip, kCodingCfg1), 0x11Fu);
    ASSERT_EQ(OSAL_SetSid(&other, 3), 0u);  // the selection belongs to the chip
    // Stream 3 was selected through the other handle, yet a read through the chip's own handle now
    // finds 0x100 + 3.
    EXPECT_EQ(read(chip, kCodingCfg1), 0x103u);
    EXPECT_EQ(chip.peek(kCodingCfg1, 5), 0x105u);
    // Stream 0 was never selected for a write, so a value here would mean that a banked write had
    // spilled.
    EXPECT_EQ(chip.peek(kCodingCfg1, 0), 0u);
    EXPECT_EQ(chip.peek(kScratch, 0), 0x21Fu);

    chip.poke(kVuiParam1, 0x00100020, 7);  // decoder bank, read-only: tests give it its value
    ASSERT_EQ(OSAL_SetSid(chip.handle(), 7), 0u);
    EXPECT_EQ(read(chip, kVuiParam1), 0x00100020u);
    EXPECT_EQ(chip.peek(kVuiParam1, 6), 0u);

    // Streams run from 0 to 31. Selecting 32 is refused with a status and leaves stream 7
    // selected.
    EXPECT_EQ(OSAL_SetSid(chip.handle(), 32), velt::sim::kBadStream);
    EXPECT_EQ(chip.selectedStream(), 7u);
    // A bad stream throws out_of_range, unlike an unknown address, which throws invalid_argument.
    EXPECT_THROW(chip.peek(kCodingCfg1, 32), std::out_of_range);
}

TEST(SimRegisters, SharedNumbersKeepOneValueUnderTheChipRegistersRules)
{
    Chip chip({.chipId = 0x11223344});
    // 0x58 stands in both halves of the word, so the field checks below expect the same number
    // whichever half a field takes. The write is stored because the read/write rule of Port4Cfg0
    // wins over the read-only rule of VlcInfoFifo.
    write(chip, kPort4Cfg0, 0x00580058);  // Port4Cfg0 is read/write, VlcInfoFifo read-only
    EXPECT_EQ(read(chip, kPort4Cfg0), 0x00580058u);
    EXPECT_EQ(chip.reg("VlcInfoFifo"), chip.reg("Port4Cfg0"));
    EXPECT_EQ(chip.field("VlcInfoFifo.size"), 0x58u);
    EXPECT_EQ(chip.field("Port4Cfg0.horBackPorch"), 0x58u);
    EXPECT_EQ(chip.reg("DirectChipRev"), 0x11223344u);  // 0x0000 is ChipId as well
    EXPECT_EQ(read(chip, kChipId), 0x11223344u);
}

TEST(SimRegisters, SoftResetReturnsEveryBankToItsResetValue)
{
    // A reset value given for a per-stream address applies to the bank of every stream, as the
    // peek at stream 9 checks before anything is written.
    Chip chip({.chipId = 0xC0FFEE, .chipRev = 0x23010203, .vpType = 0xF0, .resetValues = {{kGopCfg, 0x1E}}});
    EXPECT_EQ(read(chip, kChipRev), 0x23010203u);
    EXPECT_EQ(read(chip, kVpType), 0xF0u);
    EXPECT_EQ(chip.peek(kGopCfg, 9), 0x1Eu);

    // Stream 9 stays selected after this loop. A reset that cleared only the selected bank would
    // leave stream 0 dirty, and the checks after the reset would catch it.
    for (std::uint32_t s : {0u, 9u}) {
        ASSERT_EQ(OSAL_SetSid(chip.handle(), s), 0u);
        write(chip, kGopCfg, 0x00010001);
        write(chip, kCodingCfg1, 0x1FFF0000);
    }
    write(chip, kScratch, 0x55);
    // Every bit except 31 is set, so this shows that bit 31 alone triggers the reset.
    write(chip, kResetControl, 0x7FFFFFFF);  // softReset clear: nothing happens
    EXPECT_EQ(chip.peek(kScratch), 0x55u);

    write(chip, kResetControl, 0x80000000);
    for (std::uint32_t s : {0u, 9u}) {
        // GopCfg returns to its configured 0x1E, not to 0; CodingCfg1 has no configured value and
        // returns to 0.
        EXPECT_EQ(chip.peek(kGopCfg, s), 0x1Eu);
        EXPECT_EQ(chip.peek(kCodingCfg1, s), 0u);
    }
    EXPECT_EQ(chip.peek(kScratch), 0u);
    EXPECT_EQ(chip.peek(kChipId), 0xC0FFEEu);
    EXPECT_EQ(chip.peek(kResetControl), 0x80000000u);  // last written, for peek
    EXPECT_EQ(read(chip, kResetControl), 0u);
    // Stream 9 was selected before the reset, so the 0 comes from the reset itself.
    EXPECT_EQ(chip.selectedStream(), 0u);  // both selections return to 0
    EXPECT_EQ(chip.selectedStream(velt::sim::kDecoderSide), 0u);

    // Configured addresses are checked when the chip is built, so a mistyped one fails at once.
    EXPECT_THROW(Chip({.resetValues = {{0x0070, 1}}}), std::invalid_argument);
}

TEST(SimRegisters, IntStatusIsWriteOneToClear)
{
    Chip chip;
    chip.raiseInterrupt(0x00000301);
    // Raised bits add to those already pending: 0x00000301 and 0x80000000 read back as 0x80000301.
    chip.raiseInterrupt(0x80000000);
    EXPECT_EQ(read(chip, kIntStatus), 0x80000301u);
    // Ones at bits 8 and 0 clear just those two, leaving bits 31 and 9: 0x80000200.
    write(chip, kIntStatus, 0x00000101);
    EXPECT_EQ(read(chip, kIntStatus), 0x80000200u);
    // Writing 0 clears nothing, so the vlcErr bit is still pending afterwards.
    write(chip, kIntStatus, 0);
    EXPECT_EQ(chip.field("IntStatus.vlcErr"), 1u);
}

TEST(SimRegisters, ScriptedReadsComeFirstThenTheStoredValue)
{
    Chip chip;
    // The stored value of stream 2, which reads fall back to once no scripted word applies.
    chip.poke(kMrfMemoryCfg, 0x00030000, 2);
    // Without a stream argument the words go to whichever stream is selected when a read comes;
    // below, stream 2 takes the first and stream 4 the second.
    chip.script(kMrfMemoryCfg, {0x80030000, 0x80030000});
    chip.script(kMrfMemoryCfg, {0x12345678}, 4);  // only while stream 4 is selected
    ASSERT_EQ(OSAL_SetSid(chip.handle(), 2), 0u);
    EXPECT_EQ(read(chip, kMrfMemoryCfg), 0x80030000u);
    // Two unbound words less the one just read leave 1; the word bound to stream 4 is not counted
    // here.
    EXPECT_EQ(chip.scriptRemaining(kMrfMemoryCfg), 1u);
    ASSERT_EQ(OSAL_SetSid(chip.handle(), 4), 0u);
    // The word bound to stream 4 comes before the unbound word still waiting, which the next read
    // takes.
    EXPECT_EQ(read(chip, kMrfMemoryCfg), 0x12345678u);
    EXPECT_EQ(read(chip, kMrfMemoryCfg), 0x80030000u);
    ASSERT_EQ(OSAL_SetSid(chip.handle(), 2), 0u);
    EXPECT_EQ(read(chip, kMrfMemoryCfg), 0x00030000u);

    // A scripted 0 is a word like any other: the count falls to 0 only after it has been read.
    chip.script(kPort4Cfg0, {0x00010010, 0});  // two VlcInfoFifo words
    EXPECT_EQ(read(chip, kPort4Cfg0), 0x00010010u);
    EXPECT_EQ(read(chip, kPort4Cfg0), 0u);
    EXPECT_EQ(chip.scriptRemaining(kPort4Cfg0), 0u);
    EXPECT_THROW(chip.script(0x0070, {1}), std::invalid_argument);
}

TEST(SimRegisters, OsdFontWritesFillTheFontMemory)
{
    Chip chip;
    // The upper half of the word is the font memory index and the lower half the 16-bit entry, so
    // this puts 0xBEEF at 0xFFF.
    write(chip, 0x182C, (0x0FFFu << 16) | 0xBEEF);
    write(chip, 0x182C, (0x0010u << 16) | 0x0180);
    EXPECT_EQ(chip.fontMemory()[0xFFF], 0xBEEFu);
    EXPECT_EQ(chip.fontMemory()[0x10], 0x0180u);
    // An entry that was not addressed stays 0.
    EXPECT_EQ(chip.fontMemory()[0], 0u);
}

TEST(SimRegisters, NamesReachRegistersAndFields)
{
    Chip chip;
    // sliceMbs starts at bit 16, so 0x1FFF is stored as 0x1FFF0000, and only in the bank of stream
    // 3.
    chip.setField("CodingCfg1.sliceMbs", 0x1FFF, 3);
    chip.setField("Port3Cfg4.enable", 1);
    EXPECT_EQ(chip.peek(kCodingCfg1, 3), 0x1FFF0000u);
    EXPECT_EQ(chip.reg("CodingCfg1", 3), 0x1FFF0000u);
    EXPECT_EQ(chip.field("CodingCfg1.sliceMbs", 3), 0x1FFFu);
    EXPECT_EQ(chip.peek(0x1310), 1u);
    EXPECT_THROW(chip.reg("NoSuchRegister"), std::invalid_argument);
    EXPECT_THROW(chip.field("CodingCfg1.noSuchField"), std::invalid_argument);
    // A register name without a field is refused by field, even though reg accepts it.
    EXPECT_THROW(chip.field("CodingCfg1"), std::invalid_argument);
}

}  // namespace
