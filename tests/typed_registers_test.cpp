// The typed register values: one host access per read or write, one of each
// per modify, fields placed at the map's bits by name.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <velt/sim.h>

#include "hal/typed.h"
#include "tests/support/traffic.h"

namespace {

using velt::sim::Call;
using velt::sim::Chip;
using velt::test::Step;
namespace regs = velt::regs;

TEST(TypedRegisters, ModifyReadsOnceWritesOnceAndKeepsTheOtherFields)
{
    Chip chip;
    chip.poke(0x1480, 0x0000'0FFFu);  // Port4Pip0Ctrl: maxMbRow and maxMbCol set
    const std::uint32_t port = 4, pip = 0;
    ASSERT_EQ((regs::modify<regs::PortPipCtrl>(chip.handle(), [](auto &v) { v.streamSelect = 9; }, port, pip)), 0u);
    EXPECT_EQ(chip.peek(0x1480), 9u << 27 | 0x0FFFu);
    EXPECT_EQ(velt::test::registerAccesses(chip),
              (std::vector<Step>{{Call::Read, 0x1480, 0x0FFFu}, {Call::Write, 0x1480, 9u << 27 | 0x0FFFu}}));
}

TEST(TypedRegisters, AFailedReadLeavesTheValueAndWritesNothing)
{
    Chip chip;
    chip.poke(0x1010, 0xFFFF'FFFFu);
    chip.failNth(Call::Read, 1, 0x1234);
    regs::PortCfg4 cfg{.recon = 7};
    EXPECT_EQ(regs::read(chip.handle(), cfg, 0u), 0x1234u);
    EXPECT_EQ(cfg.recon, 7u);
    std::uint32_t recon = 7;
    chip.failNth(Call::Read, 1, 0x1234);
    EXPECT_EQ(regs::readField<&regs::PortCfg4::recon>(chip.handle(), &recon, 0u), 0x1234u);
    EXPECT_EQ(recon, 7u);
    EXPECT_EQ(regs::readField<&regs::PortCfg4::recon>(chip.handle(), &recon, 0u), 0u);
    EXPECT_EQ(recon, 1u);
    chip.failNth(Call::Read, 1, 0x1234);
    EXPECT_EQ((regs::modify<regs::PortCfg4>(chip.handle(), [](auto &v) { v.enable = 0; }, 0u)), 0x1234u);
    EXPECT_EQ(chip.trace().writes(), 0u);
}

// A whole write cuts each value to its field and adds the register's constant bits.
TEST(TypedRegisters, WriteCutsEachFieldAndAddsTheConstantBits)
{
    Chip chip;
    ASSERT_EQ(regs::write(chip.handle(), regs::IipCfg{.staticSearchEnable = 3, .pIntraEnable = 1}), 0u);
    EXPECT_EQ(velt::test::registerAccesses(chip),
              (std::vector<Step>{{Call::Write, 0x10008, 0xFF04'0000u | 1u << 19 | 1u}}));
}

// A field by name makes its setter's traffic: a narrow field of a readable
// register is read first, a whole-register field and a write-only register's
// field are written without reading, every other bit 0.
TEST(TypedRegisters, SetFieldMakesTheTrafficOfTheFieldsSetter)
{
    Chip chip;
    chip.poke(0x13018, 0xFFFF'FFFFu);  // CodingCfg1
    chip.poke(0x1810, 0x1234'5678u);   // TimestampInit
    ASSERT_EQ(regs::setField<&regs::CodingCfg1::sliceMbs>(chip.handle(), 0), 0u);
    ASSERT_EQ(regs::setField<&regs::TimestampInit::val>(chip.handle(), 7), 0u);
    ASSERT_EQ(regs::setField<&regs::IntraRefreshCtrl::count>(chip.handle(), 0x1'0005), 0u);
    EXPECT_EQ(velt::test::registerAccesses(chip), (std::vector<Step>{{Call::Read, 0x13018, 0xFFFF'FFFFu},
                                                                     {Call::Write, 0x13018, 0xE000'FFFFu},
                                                                     {Call::Write, 0x1810, 7u},
                                                                     {Call::Write, 0x13040, 5u}}));
}

}  // namespace
