// Device contexts: what opening, attaching, forcing, deleting and resetting a
// side does to the chip and to the shared state blocks.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/global.h>
#include <velt/osd.h>
#include <velt/sim.h>

#include "core/state.h"
#include "tests/support/case_name.h"
#include "tests/support/traffic.h"

namespace {

using velt::sim::Call;
using velt::sim::Chip;
using velt::state::DecoderState;
using velt::state::EncoderState;

using velt::test::read;
using velt::test::Step;
using velt::test::write;

std::vector<Step> steps(const Chip &chip) { return velt::test::hostCalls(chip); }

void append(std::vector<Step> &to, const std::vector<Step> &more) { to.insert(to.end(), more.begin(), more.end()); }

// The chip's bring-up as its documentation lists it, written out step by step.
std::vector<Step> dramAndPllSetup()
{
    // The order is part of the expectation, because the sequences are compared step by step. It is
    // not address order: 0x4130 to 0x4144 come before 0x4120 to 0x4128.
    return {write(0x0040, 0x00000420), write(0x0020, 0x0000020E),
            write(0x4008, 0x0000020D), write(0x4100, 0x00620020), write(0x4104, 0x00000002),
            write(0x4108, 0x07FF07FF), write(0x410C, 0x000007FF), write(0x4110, 0x002507FF),
            write(0x4130, 0x87FF0119), write(0x4140, 0x0063016A), write(0x4144, 0x00040005),
            write(0x4120, 0x181E241E), write(0x4124, 0x00F00077), write(0x4128, 0x01ED018C)};
}

std::vector<Step> encoderTables()
{
    std::vector<Step> s;
    // A table word carries bit 31, the entry index and the value. For i = 3 this is 0x80030000 |
    // uiMesCostTable[3]. The index starts at bit 16, 24 or 22 depending on the register, so the
    // loops can't share one shift.
    for (std::uint32_t i = 0; i < 52; ++i) s.push_back(write(0x10014, 1u << 31 | i << 16 | uiMesCostTable[i]));
    for (std::uint32_t i = 0; i < 54; ++i) s.push_back(write(0x10010, 1u << 31 | i << 24 | uiIspCostTable[i]));
    for (std::uint32_t i = 0; i < 54; ++i) s.push_back(write(0x10028, 1u << 31 | i << 24 | uiIspQpOffsetTable[i]));
    for (std::uint32_t i = 0; i < 54; ++i) s.push_back(write(0x10018, 1u << 31 | i << 16 | uiMesStaticTable[i]));
    for (std::uint32_t i = 0; i < 256; ++i) s.push_back(write(0x1001C, 1u << 31 | i << 22 | uiPatternTable[i]));
    // This table has no bit 31 and puts the index below the value: index 255 becomes 0x1FE, which
    // ends just under the value at bit 9.
    for (std::uint32_t i = 0; i < 256; ++i) s.push_back(write(0x14000, uiDsfThr[i] << 9 | i << 1));
    return s;
}

std::vector<Step> fontLoad()
{
    std::vector<Step> s;
    // The index fills the upper half of the word, so the last entry is 0x0FFF0000 |
    // usDefaultFont[4095].
    for (std::uint32_t i = 0; i < 4096; ++i) s.push_back(write(0x182C, i << 16 | usDefaultFont[i]));
    return s;
}

// sliceRead: what CodingCfg1 holds before its sliceMbs update.
std::vector<Step> streamRegisters(std::uint32_t sliceRead)
{
    std::vector<Step> s;
    for (std::uint32_t stream = 0; stream < 32; ++stream) {
        // The selection comes first because the registers after it are banked by stream. The
        // sliceMbs update is a read followed by a write, which is why the old content matters to
        // the expected read but not to the written 0x1FFF0000.
        append(s, {{Call::SetSid, 0, stream}, write(0x13040, 0), write(0x13044, 0), write(0x13004, 0),
                   write(0x1301C, 1), read(0x13018, sliceRead), write(0x13018, 0x1FFF0000)});
        // The range has 20 addresses and one is skipped, leaving 19 writes. It includes 0x13040
        // and 0x13044 again, so these two are written twice for each stream.
        for (std::uint32_t a = 0x13030; a <= 0x1307C; a += 4)
            if (a != 0x1306C) s.push_back(write(a, 0));
    }
    return s;
}

// Builds the full expected call list of an encoder open with endian 1 and frame drop 0, which are
// the last two writes. The reset flag adds the reset and the DRAM and PLL set-up, the font flag
// adds the font words. The default sliceRead of 0 fits a chip that has not been brought up before.
std::vector<Step> encoderBringUp(bool reset, bool font, std::uint32_t sliceRead = 0)
{
    std::vector<Step> s{{Call::MallocShm, 0, 448}};
    if (reset) {
        s.push_back(write(0x000C, 0x80000000));
        append(s, dramAndPllSetup());
    }
    append(s, {read(0x0004, 0x24031501), read(0x0000, 0x56454C54)});
    append(s, encoderTables());
    if (font) append(s, fontLoad());
    append(s, streamRegisters(sliceRead));
    append(s, {write(0x0200, 1), write(0x10024, 0)});
    return s;
}

// Gives each test a chip of its own. The chip must stay declared before h, since members are
// initialised in declaration order and h is taken from it. The two block accessors ask the chip
// and not the handle, so they still work after a delete has cleared the handle's pointers.
struct Bench {
    Chip chip{velt::sim::ChipConfig{.chipId = 0x56454C54, .chipRev = 0x24031501}};
    QV_CSL_HANDLE *h = chip.handle();
    EncoderState *enc() { return static_cast<EncoderState *>(chip.block(0)); }
    DecoderState *dec() { return static_cast<DecoderState *>(chip.block(1)); }
};

TEST(EncoderOpen, ColdBringUpIssuesExactlyTheDocumentedTraffic)
{
    Bench b;
    b.h->fontLoad = 1;
    ASSERT_EQ(QV_CSL_ENC_init(b.h, 1, 1, 0), 0u);
    const std::vector<Step> expected = encoderBringUp(true, true);
    const std::vector<Step> seen = steps(b.chip);
    ASSERT_EQ(seen.size(), expected.size());
    // The size check above keeps expected[i] in range, and the assertion stops at the first
    // mismatch, where the index is most useful.
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], expected[i]) << "host call " << i;
    // The stream loop ends on 31 and the bring-up selects nothing afterwards.
    EXPECT_EQ(b.chip.selectedStream(), 31u);
    EXPECT_EQ(b.h->encState, b.chip.block(0));
}

TEST(EncoderOpen, AttachAndForcedOpen)
{
    Bench b;
    b.h->fontLoad = 1;
    ASSERT_EQ(QV_CSL_ENC_init(b.h, 0, 1, 0), 0u);
    EXPECT_EQ(steps(b.chip), encoderBringUp(false, true));

    // A second process on the same chip attaches: only endianness and frame drop.
    QV_CSL_HANDLE other{};
    // The second handle shares the chip and so finds the block the first open initialised.
    // Clearing the trace leaves just the calls of the attach.
    b.chip.attach(other);
    b.chip.trace().clear();
    ASSERT_EQ(QV_CSL_ENC_init(&other, 0, 1, 0), 0u);
    EXPECT_EQ(steps(b.chip), (std::vector<Step>{{Call::MallocShm, 0, 448}, write(0x0200, 1), write(0x10024, 0)}));
    // The flag is checked apart from the step list, where the allocation step looks the same for a
    // new and an existing block.
    EXPECT_EQ(b.chip.trace().events()[0].value, 1u) << "existed flag";
    EXPECT_EQ(other.encState, b.h->encState);

    b.chip.trace().clear();
    ASSERT_EQ(QV_CSL_ENC_forcedInit(b.h, 0, 1, 0), 0u);
    // A forced open repeats the whole bring-up although the block is initialised. CodingCfg1 now
    // reads 0x1FFF0000, the value the first open left there.
    EXPECT_EQ(steps(b.chip), encoderBringUp(false, true, 0x1FFF0000));
}

// The fields from reset to fontLoad are what the test passes in, and those after them are what the
// trace must show.
struct OpenCase {
    const char *what;
    std::uint8_t reset;
    std::uint32_t endian;
    std::uint8_t frameDrop;
    std::uint32_t fontLoad;
    std::uint32_t resetWrites;  // ResetControl writes, value 0x80000000 * (reset & 1)
    std::uint32_t drcWrites;
    std::uint32_t fontWrites;
    std::uint32_t vlcEndian;
    std::uint32_t frameDropCfg;
};

class EncoderOpenArguments : public ::testing::TestWithParam<OpenCase> {};

TEST_P(EncoderOpenArguments, TakeBitZeroOnly)
{
    const OpenCase &c = GetParam();
    Bench b;
    b.h->fontLoad = c.fontLoad;
    ASSERT_EQ(QV_CSL_ENC_init(b.h, c.reset, c.endian, c.frameDrop), 0u);
    const velt::sim::Trace &t = b.chip.trace();
    EXPECT_EQ(t.writesTo(0x000C), c.resetWrites);
    if (c.resetWrites) {
        // The front of the list exists only if there was a write, hence the guard. Reset 2 takes
        // the reset path but has bit 0 clear, so it writes 0; reset 1 writes 0x80000000.
        EXPECT_EQ(t.valuesWrittenTo(0x000C).front(), (c.reset & 1u) << 31);
    }
    EXPECT_EQ(t.writesTo(0x0040), c.drcWrites);  // DramPllControl opens the set-up
    EXPECT_EQ(t.writesTo(0x182C), c.fontWrites);
    // Comparing whole lists also proves that there was exactly one write. Endian 2 gives 0 and
    // endian 3 gives 1; in the next check frame drop 3 gives 1 and 2 gives 0.
    EXPECT_EQ(t.valuesWrittenTo(0x0200), std::vector<std::uint32_t>{c.vlcEndian});
    EXPECT_EQ(t.valuesWrittenTo(0x10024), std::vector<std::uint32_t>{c.frameDropCfg});
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, EncoderOpenArguments,
    ::testing::Values(OpenCase{"reset 2 still sets up the PLLs", 2, 0, 0, 1, 1, 1, 4096, 0, 0},
                      OpenCase{"reset 1", 1, 1, 1, 1, 1, 1, 4096, 1, 1},
                      OpenCase{"frameDrop 3 and endian 2", 0, 2, 3, 0, 0, 0, 0, 0, 1},
                      OpenCase{"font word 2 loads no font", 0, 3, 2, 2, 0, 0, 0, 1, 0}),
    velt::test::ByWhat{});

TEST(EncoderOpen, InitialisesTheBlockAndLeavesItsGapsAlone)
{
    Bench b;
    // Creating the block before the open makes the library find an existing one, so the decision
    // to initialise rests on the magic alone. The fill pattern also shows later which bytes were
    // never written.
    auto *raw = static_cast<std::uint8_t *>(b.chip.createBlock(0));
    std::memset(raw, 0xAA, sizeof(EncoderState));  // magic 0xAAAAAAAA: not an encoder block
    ASSERT_EQ(QV_CSL_ENC_init(b.h, 0, 0, 0), 0u);
    EXPECT_EQ(b.chip.trace().writesTo(0x10014), 52u) << "a wrong magic initialises";

    const EncoderState &s = *b.enc();
    EXPECT_EQ(s.magic, 1u);
    EXPECT_EQ(s.chipId, 0x56454C54u);
    EXPECT_EQ(s.chipRev, 0x24031501u);
    EXPECT_EQ(s.reserved, 0u);
    EXPECT_EQ(s.osdEnabled, 0u);
    EXPECT_EQ(s.osdFullScreen, 0u);
    for (std::size_t i = 0; i < velt::state::kOsdSlots; ++i) {
        // The OR is zero only if all three entries are zero.
        EXPECT_EQ(s.osdTextAttr[i] | s.osdEncode[i] | s.osdStats[i], 0u);
        EXPECT_EQ(s.osdAttrA[i], 7u);
        EXPECT_EQ(s.osdAttrB[i], 4u);
    }
    for (const velt::state::EncoderStream &e : s.streams) {
        EXPECT_EQ(e.frameRate, 60u);
        EXPECT_EQ(e.fieldMode, 0u);
        EXPECT_EQ(e.port, 0xFFu);
        EXPECT_EQ(e.layer, 0xFFu);
        EXPECT_EQ(e.unused[0] | e.unused[1], 0u);
    }
    // These byte offsets belong to no field, and the open must leave the fill pattern in them;
    // clearing the block as a whole would fail here.
    for (std::size_t gap : {17u, 18u, 19u, 189u, 190u, 191u}) EXPECT_EQ(raw[gap], 0xAAu) << gap;
}

TEST(EncoderOpen, FailuresStopAtOnceAndKeepWhatWasDone)
{
    Bench b;
    // With the allocation refused, its status comes back unchanged, no register is written and the
    // handle stays closed.
    b.chip.failNth(Call::MallocShm, 1, 0x51);
    EXPECT_EQ(QV_CSL_ENC_init(b.h, 1, 0, 0), 0x51u);
    EXPECT_EQ(b.chip.trace().writes(), 0u);
    EXPECT_EQ(b.h->encState, nullptr);

    // A stream selection fails half-way: the block stays marked initialised,
    // the side counts as open and a plain open only attaches.
    b.chip.trace().clear();
    // The third selection is the one for stream 2. The failed call is counted too, and the
    // endianness write, which follows the stream loop, is never reached.
    b.chip.failNth(Call::SetSid, 3, 0x52);
    EXPECT_EQ(QV_CSL_ENC_init(b.h, 0, 0, 0), 0x52u);
    EXPECT_EQ(b.chip.trace().count(Call::SetSid), 3u);
    EXPECT_EQ(b.chip.trace().writesTo(0x0200), 0u);
    ASSERT_NE(b.h->encState, nullptr);
    EXPECT_EQ(b.enc()->magic, 1u);
    b.chip.trace().clear();
    EXPECT_EQ(QV_CSL_ENC_init(b.h, 0, 0, 0), 0u);
    // The two writes are those of an attach, to 0x0200 and 0x10024; the streams left out by the
    // failed open are not caught up.
    EXPECT_EQ(b.chip.trace().writes(), 2u);
}

TEST(DecoderOpen, InitialisesAttachesAndSetsEndianness)
{
    Bench b;
    auto *raw = static_cast<std::uint8_t *>(b.chip.createBlock(1));
    std::memset(raw, 0xAA, sizeof(DecoderState));
    ASSERT_EQ(QV_CSL_DEC_init(b.h, 0, 0), 0u);
    // The decoder side needs no tables or stream loop: after the block come the two identification
    // reads and the endianness. Argument 0 is written as 1.
    EXPECT_EQ(steps(b.chip), (std::vector<Step>{{Call::MallocShm, 1, 412}, read(0x0004, 0x24031501),
                                                read(0x0000, 0x56454C54), write(0x20000, 1)}));
    const DecoderState &s = *b.dec();
    EXPECT_EQ(s.magic, 2u);
    EXPECT_EQ(s.chipRev, 0x24031501u);
    for (std::size_t i = 0; i < velt::state::kOsdSlots; ++i) {
        EXPECT_EQ(s.osdAttrA[i], 7u);
        EXPECT_EQ(s.osdAttrB[i], 4u);
    }
    for (const velt::state::DecoderStream &e : s.streams) {
        EXPECT_EQ(e.numDecodedPictureBuffers + e.baseAddress + e.displayTime + e.speedMb, 0);
        EXPECT_EQ(e.gap, 0xAAu);
    }
    for (std::size_t gap : {17u, 18u, 19u}) EXPECT_EQ(raw[gap], 0xAAu) << gap;

    b.chip.trace().clear();
    // The register takes the inverse of the argument's bit 0, so 7 writes 0. The magic is valid
    // now, so the identification reads are gone.
    ASSERT_EQ(QV_CSL_DEC_init(b.h, 0, 7), 0u);
    EXPECT_EQ(steps(b.chip), (std::vector<Step>{{Call::MallocShm, 1, 412}, write(0x20000, 0)}));

    b.chip.trace().clear();
    // A forced open with reset does what the attach above skipped: one ResetControl write and the
    // two identification reads.
    ASSERT_EQ(QV_CSL_DEC_forcedInit(b.h, 1, 0), 0u);
    EXPECT_EQ(b.chip.trace().writesTo(0x000C), 1u);
    EXPECT_EQ(b.chip.trace().reads(), 2u);
}

TEST(Contexts, DeleteReleasesOnceAndLaterCallsSeeAClosedSide)
{
    Bench b;
    ASSERT_EQ(QV_CSL_ENC_init(b.h, 0, 0, 0), 0u);
    ASSERT_EQ(QV_CSL_DEC_init(b.h, 0, 0), 0u);
    b.chip.trace().clear();
    EXPECT_EQ(QV_CSL_ENC_delete(b.h), 0u);
    EXPECT_EQ(QV_CSL_DEC_delete(b.h), 0u);
    EXPECT_EQ(b.h->encState, nullptr);
    EXPECT_EQ(b.h->decState, nullptr);
    // The first delete cleared the handle's pointer, so the second is refused before it reaches
    // the host. The step list below therefore has one FreeShm for each side.
    EXPECT_EQ(QV_CSL_ENC_delete(b.h), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_DEC_delete(b.h), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_ENC_GLOBAL_reset(b.h), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_DEC_GLOBAL_reset(b.h), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(steps(b.chip), (std::vector<Step>{{Call::FreeShm, 0, 0}, {Call::FreeShm, 1, 0}}));
    // The surviving magic is what makes the next open an attach with two writes instead of a full
    // bring-up.
    EXPECT_EQ(b.enc()->magic, 1u) << "the block outlives the delete";

    b.chip.trace().clear();
    ASSERT_EQ(QV_CSL_ENC_init(b.h, 0, 0, 0), 0u);
    EXPECT_EQ(b.chip.trace().writes(), 2u) << "the next open attaches";
}

TEST(Contexts, GlobalResetWritesOnlyTheSoftReset)
{
    Bench b;
    ASSERT_EQ(QV_CSL_DEC_init(b.h, 0, 0), 0u);
    b.chip.trace().clear();
    // Both resets end at the same register, yet each checks its own side: the decoder being open
    // does not admit the encoder's reset.
    EXPECT_EQ(QV_CSL_ENC_GLOBAL_reset(b.h), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_DEC_GLOBAL_reset(b.h), 0u);
    EXPECT_EQ(steps(b.chip), std::vector<Step>{write(0x000C, 0x80000000)});
}

TEST(Contexts, NullHandleIsRefusedBeforeAnyHostCall)
{
    Bench b;
    EXPECT_EQ(QV_CSL_ENC_init(nullptr, 1, 0, 0), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_ENC_forcedInit(nullptr, 1, 0, 0), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_DEC_init(nullptr, 1, 0), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_DEC_forcedInit(nullptr, 1, 0), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_ENC_delete(nullptr), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_DEC_delete(nullptr), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_ENC_GLOBAL_reset(nullptr), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_DEC_GLOBAL_reset(nullptr), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(b.chip.trace().size(), 0u);
}

TEST(Contexts, IsVeltLib)
{
    std::uint8_t isVelt = 0;
    EXPECT_EQ(QV_CSL_isVeltLib(nullptr, &isVelt), 0u);
    EXPECT_EQ(isVelt, 1u);
    // The handle is not needed and may be null, as the call above shows; only the output pointer
    // is checked.
    EXPECT_EQ(QV_CSL_isVeltLib(nullptr, nullptr), QV_CSL_ERR_NULL_POINTER);
}

}  // namespace
