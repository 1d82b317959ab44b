// The shared state blocks of the simulated chip.
#include <gtest/gtest.h>

#include <velt/osal.h>
#include <velt/sim.h>

#include <cstring>

namespace {

using velt::sim::Chip;

TEST(SimShm, TheFirstOpenCreatesLaterOpensAttach)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    // Starts at a value that is neither 0 nor 1, so the 0 checked below must have been stored by
    // the call.
    std::uint32_t existed = 7;
    ASSERT_EQ(OSAL_MallocShm(h, 0, 448, &h->encState, &existed), 0u);
    EXPECT_EQ(existed, 0u);
    ASSERT_NE(h->encState, nullptr);
    EXPECT_EQ(h->encState, chip.block(0));
    const std::uint32_t magic = 1;
    // Leaves a mark in the block, to be found again by the second user after this one has closed.
    std::memcpy(h->encState, &magic, sizeof magic);

    // The pointer is passed by value, yet the member in the handle becomes null: the call clears
    // it through the handle.
    ASSERT_EQ(OSAL_FreeShm(h, 0, h->encState), 0u);
    EXPECT_EQ(h->encState, nullptr);  // the side reads as closed
    ASSERT_NE(chip.block(0), nullptr);  // the block and its contents stay

    QV_CSL_HANDLE other{};  // a second user of the same chip
    chip.attach(other);
    ASSERT_EQ(OSAL_MallocShm(&other, 0, 448, &other.encState, &existed), 0u);
    // The block outlived the close, so this open attaches and finds the mark.
    EXPECT_EQ(existed, 1u);
    EXPECT_EQ(other.encState, chip.block(0));
    std::uint32_t seen = 0;
    std::memcpy(&seen, other.encState, sizeof seen);
    EXPECT_EQ(seen, 1u);

    ASSERT_EQ(OSAL_MallocShm(h, 1, 412, &h->decState, &existed), 0u);  // the other side is separate
    EXPECT_EQ(existed, 0u);
    EXPECT_NE(h->decState, other.encState);

    // Unlike FreeShm, this drops the block itself as well as clearing the pointer of the handle,
    // so the next open reports a new block.
    chip.discardBlock(1);
    EXPECT_EQ(h->decState, nullptr);
    ASSERT_EQ(OSAL_MallocShm(h, 1, 412, &h->decState, &existed), 0u);
    EXPECT_EQ(existed, 0u);
}

TEST(SimShm, BadSidesSizesAndForeignBlocksAreRefused)
{
    Chip chip;
    Chip elsewhere;
    QV_CSL_HANDLE *h = chip.handle();
    void *slot = nullptr;
    std::uint32_t existed = 5;
    // Side 0 takes exactly 448 bytes and side 1 exactly 412; swapping the sizes is refused. None
    // of these calls may touch slot or existed, or create a block.
    EXPECT_EQ(OSAL_MallocShm(h, 2, 448, &slot, &existed), velt::sim::kBadSide);
    EXPECT_EQ(OSAL_MallocShm(h, 0, 412, &slot, &existed), velt::sim::kBadSize);
    EXPECT_EQ(OSAL_MallocShm(h, 1, 448, &slot, &existed), velt::sim::kBadSize);
    EXPECT_EQ(OSAL_MallocShm(h, 0, 448, &slot, nullptr), velt::sim::kNullArgument);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(existed, 5u);
    EXPECT_EQ(chip.block(0), nullptr);

    ASSERT_EQ(OSAL_MallocShm(h, 0, 448, &h->encState, &existed), 0u);
    ASSERT_EQ(OSAL_MallocShm(h, 1, 412, &h->decState, &existed), 0u);
    EXPECT_EQ(OSAL_FreeShm(h, 1, h->encState), velt::sim::kBadBlock);  // the other side's block
    // The block has the right side and size, so only its owner is wrong.
    EXPECT_EQ(OSAL_FreeShm(h, 0, elsewhere.createBlock(0)), velt::sim::kBadBlock);  // another chip's
    EXPECT_EQ(OSAL_FreeShm(h, 0, nullptr), velt::sim::kBadBlock);
    EXPECT_EQ(OSAL_FreeShm(h, 3, h->encState), velt::sim::kBadSide);
    // Refused frees must leave both sides open.
    EXPECT_NE(h->encState, nullptr);
    EXPECT_NE(h->decState, nullptr);
}

TEST(SimShm, TestsMayPrepareABlock)
{
    Chip chip;
    // createBlock makes the block without a host call, so a test can fill it before the library
    // opens it.
    auto *words = static_cast<std::uint32_t *>(chip.createBlock(1));
    words[0] = 0xBAD;
    // 412 bytes are 103 words, so the last index is 102.
    words[412 / 4 - 1] = 0x12345678;  // the last word of the block
    QV_CSL_HANDLE *h = chip.handle();
    std::uint32_t existed = 0;
    ASSERT_EQ(OSAL_MallocShm(h, 1, 412, &h->decState, &existed), 0u);
    // A prepared block counts as existing, and the open keeps its contents instead of zeroing
    // them.
    EXPECT_EQ(existed, 1u);
    EXPECT_EQ(static_cast<std::uint32_t *>(h->decState)[0], 0xBADu);
    EXPECT_EQ(chip.createBlock(1), h->decState);  // already there: the same block
    EXPECT_THROW(chip.block(2), std::invalid_argument);
}

}  // namespace
