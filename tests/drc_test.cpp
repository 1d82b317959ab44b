// DRAM and PLL bring-up: fourteen whole-register writes, nothing else.
#include <velt/global.h>
#include <velt/sim.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using velt::sim::Call;
using velt::sim::Chip;
using Write = std::pair<std::uint32_t, std::uint32_t>;  // address, value

// The register values the bring-up leaves, in write order.
const std::vector<Write> kBringUp = {
    {0x0040, 0x00000420},  // DramPllControl: bypass 0, M 4, N 32
    {0x0020, 0x0000020E},  // SysPllControl: bypass 0, M 2, N 14
    {0x4008, 0x0000020D},  // DrcCfg3: tdmCycles 525
    {0x4100, 0x00620020},  // EDbfTdmConfig1
    {0x4104, 0x00000002},  // EDbfTdmConfig2
    {0x4108, 0x07FF07FF},  // DDbfTdmConfig1
    {0x410C, 0x000007FF},  // DDbfTdmConfig2
    {0x4110, 0x002507FF},  // MmTdmConfig
    {0x4130, 0x87FF0119},  // DsfTdmConfig
    {0x4140, 0x0063016A},  // MesTdmConfig1
    {0x4144, 0x00040005},  // MesTdmConfig2
    {0x4120, 0x181E241E},  // VpbTdmConfig
    {0x4124, 0x00F00077},  // VpbTdmConfigA
    {0x4128, 0x01ED018C},  // VpbTdmConfigB
};

std::vector<Write> writes(const Chip &chip)
{
    std::vector<Write> out;
    for (const auto &e : chip.trace().events()) {
        EXPECT_EQ(e.call, Call::Write) << velt::sim::Trace::format(e);
        out.emplace_back(e.address, e.value);
    }
    return out;
}

TEST(SetupDrc, WritesTheFourteenRegistersWholeInOrderAndAgainOnRepeat)
{
    Chip chip;
    for (const auto &w : kBringUp) chip.poke(w.first, 0xFFFFFFFF);  // every bit must be rewritten

    ASSERT_EQ(QV_CSL_VELT_GLOBAL_setupDRC(chip.handle()), 0u);
    EXPECT_EQ(writes(chip), kBringUp);
    for (const auto &[address, value] : kBringUp) EXPECT_EQ(chip.peek(address), value) << std::hex << address;

    chip.trace().clear();
    ASSERT_EQ(QV_CSL_VELT_GLOBAL_setupDRC(chip.handle()), 0u);
    EXPECT_EQ(writes(chip), kBringUp);
}

TEST(SetupDrc, StopsAtTheFirstFailingWrite)
{
    Chip chip;
    chip.failNth(Call::Write, 5, 0x0BADF00D);
    EXPECT_EQ(QV_CSL_VELT_GLOBAL_setupDRC(chip.handle()), 0x0BADF00Du);
    const std::vector<Write> attempted(kBringUp.begin(), kBringUp.begin() + 5);
    EXPECT_EQ(writes(chip), attempted);
    EXPECT_EQ(chip.peek(0x4100), 0x00620020u);  // the fourth write stays done
    EXPECT_EQ(chip.peek(0x4104), 0u);
}

TEST(SetupDrc, NullHandleIsNotOpen)
{
    EXPECT_EQ(QV_CSL_VELT_GLOBAL_setupDRC(nullptr), std::uint32_t{QV_CSL_ERR_NOT_OPEN});
}

}  // namespace
