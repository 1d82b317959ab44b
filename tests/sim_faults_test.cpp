// Fault injection and bad calls on the simulated chip.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <velt/osal.h>
#include <velt/sim.h>

namespace {

using velt::sim::Call;
using velt::sim::Chip;

constexpr std::uint32_t kScratch = 0x0008;
constexpr std::uint32_t kCodingCfg1 = 0x13018;

TEST(SimFaults, TheNthCallOfAKindFailsOnceAndChangesNothing)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    // Counts from here and fires once: the first write passes, the second fails and the third
    // passes again.
    chip.failNth(Call::Write, 2, 0x77);
    EXPECT_EQ(OSAL_WriteReg(h, 1, kScratch, 1), 0u);
    EXPECT_EQ(OSAL_WriteReg(h, 1, kScratch, 2), 0x77u);
    // The failed write of 2 left the earlier value in place.
    EXPECT_EQ(chip.peek(kScratch), 1u);
    EXPECT_EQ(OSAL_WriteReg(h, 1, kScratch, 3), 0u);

    chip.failNth(Call::Read, 1, 0x88);
    std::uint32_t v = 0xCAFE;
    EXPECT_EQ(OSAL_ReadReg(h, 1, kScratch, &v), 0x88u);
    // A failed read leaves the caller's variable alone, so the value from before the call is still
    // there.
    EXPECT_EQ(v, 0xCAFEu);
    EXPECT_EQ(OSAL_ReadReg(h, 1, kScratch, &v), 0u);
    EXPECT_EQ(v, 3u);

    chip.failNth(Call::SetSid, 1);
    // With no status given, the fault returns kInjected.
    EXPECT_EQ(OSAL_SetSid(h, 4), velt::sim::kInjected);
    EXPECT_EQ(chip.selectedStream(), 0u);

    chip.failNth(Call::MallocShm, 1);
    void *slot = nullptr;
    std::uint32_t existed = 9;
    EXPECT_EQ(OSAL_MallocShm(h, 0, 448, &slot, &existed), velt::sim::kInjected);
    // Neither output is touched and no block is made, so a caller cannot take anything from a
    // failed allocation.
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(existed, 9u);
    EXPECT_EQ(chip.block(0), nullptr);

    // Entry 1 is the second write. Failed calls are recorded like the others, with the status
    // returned and a mark that it was injected.
    const velt::sim::Event &e = chip.trace().events()[1];
    EXPECT_EQ(e.status, 0x77u);
    EXPECT_TRUE(e.injected);
}

TEST(SimFaults, EveryCallOfAKindOrEveryAccessOfAnAddressUntilCleared)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    chip.failEvery(Call::SetSid, 0x99);
    EXPECT_EQ(OSAL_SetSid(h, 1), 0x99u);
    // Unlike failNth, this fault stays in force after it has fired.
    EXPECT_EQ(OSAL_SetSid(h, 2), 0x99u);

    // Without a kind, the fault hits reads and writes of the address; with one, as on the next
    // line, the other kind still works.
    chip.failAddress(kCodingCfg1, 0xE0000066);
    chip.failAddress(kScratch, 0x55, Call::Write);
    std::uint32_t v = 0;
    EXPECT_EQ(OSAL_ReadReg(h, 1, kCodingCfg1, &v), 0xE0000066u);
    EXPECT_EQ(OSAL_WriteReg(h, 1, kCodingCfg1, 1), 0xE0000066u);
    EXPECT_EQ(OSAL_ReadReg(h, 1, kScratch, &v), 0u);
    EXPECT_EQ(OSAL_WriteReg(h, 1, kScratch, 1), 0x55u);
    // An address with no fault set is not affected by the two above.
    EXPECT_EQ(OSAL_WriteReg(h, 1, 0x0200, 1), 0u);

    // Removes faults by kind and by address alike.
    chip.clearFaults();
    EXPECT_EQ(OSAL_SetSid(h, 2), 0u);
    EXPECT_EQ(OSAL_WriteReg(h, 1, kCodingCfg1, 1), 0u);
    EXPECT_EQ(chip.peek(kCodingCfg1), 1u);
    // Entry 2 is the first register read, after two SetSid calls. Both of those failed, so the
    // line still shows stream 0.
    EXPECT_EQ(velt::sim::Trace::format(chip.trace().events()[2]),
              "R 0x13018 CodingCfg1 [stream 0] failed 0xE0000066 (injected)");
}

TEST(SimFaults, BadHandlesAndArgumentsGetSimStatuses)
{
    std::uint32_t v = 7;
    // Never attached to a chip, and treated the same as a null handle.
    QV_CSL_HANDLE unbound{};
    EXPECT_EQ(OSAL_ReadReg(nullptr, 1, kScratch, &v), velt::sim::kNoChip);
    EXPECT_EQ(OSAL_ReadReg(&unbound, 1, kScratch, &v), velt::sim::kNoChip);
    EXPECT_EQ(OSAL_WriteReg(nullptr, 1, kScratch, 1), velt::sim::kNoChip);
    EXPECT_EQ(OSAL_SetSid(&unbound, 0), velt::sim::kNoChip);
    // The output pointers are null too, yet the status is kNoChip: the handle is checked first.
    EXPECT_EQ(OSAL_MallocShm(nullptr, 0, 448, nullptr, nullptr), velt::sim::kNoChip);
    EXPECT_EQ(OSAL_FreeShm(&unbound, 0, nullptr), velt::sim::kNoChip);
    EXPECT_EQ(v, 7u);

    Chip chip;
    EXPECT_EQ(OSAL_ReadReg(chip.handle(), 1, kScratch, nullptr), velt::sim::kNullArgument);
    // The other calls here use bus 1; bus 0 is refused before v is written.
    EXPECT_EQ(OSAL_ReadReg(chip.handle(), 0, kScratch, &v), velt::sim::kBadBus);
    EXPECT_EQ(v, 7u);
}

// The observer sees each host call's kind, before the call and before a fault
// applies, failing calls included; log lines are no host calls.
TEST(SimFaults, TheObserverSeesEveryHostCallAsItFindsTheChip)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    std::vector<std::pair<Call, std::uint32_t>> seen;  // kind, scratch register then
    // peek makes no host call, so looking at the register from inside the observer does not call
    // it again.
    chip.observeCalls([&](Call kind) { seen.emplace_back(kind, chip.peek(kScratch)); });
    chip.failNth(Call::Write, 2, 0x77);
    std::uint32_t v = 0;
    void *block = nullptr;
    std::uint32_t existed = 0;
    EXPECT_EQ(OSAL_WriteReg(h, 1, kScratch, 5), 0u);
    EXPECT_EQ(OSAL_WriteReg(h, 1, kScratch, 6), 0x77u);
    EXPECT_EQ(OSAL_ReadReg(h, 1, kScratch, &v), 0u);
    EXPECT_EQ(OSAL_SetSid(h, 3), 0u);
    EXPECT_EQ(OSAL_MallocShm(h, 0, 448, &block, &existed), 0u);
    EXPECT_EQ(OSAL_FreeShm(h, 0, block), 0u);
    print_to_file("a line");
    // The second write sees 5 from the first. The read after it also sees 5, because the failed
    // write of 6 never reached the register. The printed line adds no entry.
    const std::vector<std::pair<Call, std::uint32_t>> expected = {{Call::Write, 0},     {Call::Write, 5},
                                                                  {Call::Read, 5},      {Call::SetSid, 5},
                                                                  {Call::MallocShm, 5}, {Call::FreeShm, 5}};
    EXPECT_EQ(seen, expected);
    // An empty function takes the observer off, so the write below adds nothing to the list.
    chip.observeCalls({});
    EXPECT_EQ(OSAL_WriteReg(h, 1, kScratch, 7), 0u);
    EXPECT_EQ(seen.size(), expected.size());
}

}  // namespace
