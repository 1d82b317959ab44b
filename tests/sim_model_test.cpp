// The simulated chip where it behaves as the chip does beyond a register
// file: the stream selection registers, the chip's memories, what a soft
// reset loses, the cells two registers share, the motion it can be given,
// and the whole state it keeps between runs.
#include <gtest/gtest.h>

#include <velt/csl.h>
#include <velt/osal.h>
#include <velt/sim.h>

#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "regmap/description.h"

#include "tests/support/host_calls.h"

namespace {

using velt::sim::Chip;
using velt::sim::ChipConfig;
using velt::sim::Memory;
using Values = std::vector<std::uint32_t>;

constexpr std::uint32_t kResetControl = 0x000C;
constexpr std::uint32_t kPort4Cfg0 = 0x1400;        // also VlcInfoFifo
constexpr std::uint32_t kPort5Cfg0 = 0x1500;        // also VlcTimestampFifo
constexpr std::uint32_t kPort6Cfg0 = 0x1600;        // also VldDataFifo
constexpr std::uint32_t kMesCostTable = 0x10014;
constexpr std::uint32_t kIspCostTable = 0x10010;
constexpr std::uint32_t kMesStaticTable = 0x10018;
constexpr std::uint32_t kPatternTableWr = 0x1001C;
constexpr std::uint32_t kIspQpOffsetTable = 0x10028;
constexpr std::uint32_t kEncStreamIdSelect = 0x13000;
constexpr std::uint32_t kFrameRateCfg = 0x13008;    // encoder bank
constexpr std::uint32_t kDsfThrCmd = 0x14000;
constexpr std::uint32_t kDsfThrRdData = 0x14004;
constexpr std::uint32_t kOsdFont = 0x182C;
constexpr std::uint32_t kOsdData = 0x1828;
constexpr std::uint32_t kDecStreamIdSelect = 0x24000;
constexpr std::uint32_t kVldConfig = 0x24034;       // decoder bank
constexpr std::uint32_t kMrfMemoryCfg = 0x2404C;    // decoder bank, MrfBusy 31
// Bit 31, which MrfBusy occupies in MrfMemoryCfg. The probes OR it onto the word they wrote:
// 0x1234 reads back as 0x80001234 while the memory manager is busy.
constexpr std::uint32_t kBusy = 0x80000000;

// Reads here go through the host call, unlike peek, which names its stream outright. A host read
// uses the bank selected at that moment and can change the chip: it uses up a busy poll or pops a
// fed FIFO block, so the order of reads matters in the probes.
std::uint32_t read(Chip &chip, std::uint32_t address) { return velt::test::hostRead(chip, address); }
void write(Chip &chip, std::uint32_t address, std::uint32_t value) { velt::test::hostWrite(chip, address, value); }

// DsfThrCmd words: data 16:9, addr 8:1, r_wn 0.
std::uint32_t dsfWrite(std::uint32_t addr, std::uint32_t data) { return data << 9 | addr << 1; }
// Bit 0 set turns the command into a read of the entry. For address 200 the word is 200 << 1 | 1 =
// 401, while dsfWrite(200, 0xA5) gives 0xA5 << 9 | 400 = 84880, with bit 0 clear.
std::uint32_t dsfRead(std::uint32_t addr) { return addr << 1 | 1u; }

// A probe that writes a memory's port once and reads back the entry at index
// and its neighbour (index with bit 0 flipped), which the write leaves alone.
std::function<Values(Chip &)> storesAt(std::uint32_t port, std::uint32_t word, Memory memory, std::size_t index)
{
    // Captured by value because the function is kept in the table and runs long after storesAt has
    // returned. For index 51 the neighbour is 50, expected to be 0 still. Bits beyond an entry's
    // width are dropped: the IspQpOffsetTable row writes 0xFF and expects 0xF.
    return [=](Chip &c) {
        write(c, port, word);
        return Values{c.memoryWord(memory, index), c.memoryWord(memory, index ^ 1)};
    };
}

// The motion a chip of the table is given: busyPolls, fifoQueue.
struct Motion {
    // Number of reads after a write to MrfMemoryCfg that show MrfBusy set; 0 means the bit never
    // shows.
    std::uint32_t busyPolls;
    // True makes reads of the VlcInfoFifo and VlcTimestampFifo addresses come from the pushed
    // blocks; false leaves them reading the port registers' cells.
    bool fifoQueue;
};
// The motion in which registers read back as plain cells, used by the rows that test neither the
// busy bit nor the fed FIFO.
constexpr Motion kStill{0, false};

// One behaviour of the model, probed through the host calls: what it is, the
// register it concerns, the motion of the chip, what the probe observes and
// what the chip gives.
struct Behaviour {
    const char *what;
    const char *reg;
    Motion motion;
    // Gets a fresh chip, so a row depends on no other row and has to select streams and load
    // contents itself.
    std::function<Values(Chip &)> probe;
    // Compared as a whole vector, so the values must match the probe's in number as well as in
    // order.
    Values expected;
};

// Each row is one independent case. The braced lists in the probes are evaluated left to right,
// which the rows rely on when a read changes what the next one returns.
const Behaviour kBehaviours[] = {
    {"writing the encoder selection sends per-stream encoder writes to that bank", "EncStreamIdSelect", kStill,
     [](Chip &c) {
         write(c, kEncStreamIdSelect, 9);
         write(c, kFrameRateCfg, 0x0201);
         // The value must be in bank 9 and not in bank 0, where it would land if the selection
         // were ignored. The last value is the decoder side's selection, untouched at 0.
         return Values{c.peek(kFrameRateCfg, 9), c.peek(kFrameRateCfg, 0), c.selectedStream(1)};
     },
     {0x0201, 0, 0}},
    {"writing the decoder selection sends per-stream decoder writes to that bank, the encoder's stays",
     "DecStreamIdSelect", kStill,
     [](Chip &c) {
         write(c, kEncStreamIdSelect, 7);
         write(c, kDecStreamIdSelect, 3);
         write(c, kVldConfig, 1);
         // Written after the decoder selection on purpose: it must still land in encoder bank 7,
         // which shows that selecting decoder stream 3 did not move the encoder's bank.
         write(c, kFrameRateCfg, 0x0101);
         return Values{c.peek(kVldConfig, 3), c.peek(kVldConfig, 7), c.peek(kFrameRateCfg, 7)};
     },
     {1, 0, 0x0101}},
    {"a selection keeps only its stream field and reads back the selection", "EncStreamIdSelect", kStill,
     [](Chip &c) {
         // The low byte 0xE5 is 1110 0101; keeping the low five bits leaves 00101, which is 5.
         // Bits 5 and up are all set, so a wider mask would show in the result.
         write(c, kEncStreamIdSelect, 0xFFFFFFE5);
         return Values{read(c, kEncStreamIdSelect), c.selectedStream(0)};
     },
     {5, 5}},
    {"OSAL_SetSid writes both selections, traced as one selection", "EncStreamIdSelect, DecStreamIdSelect", kStill,
     [](Chip &c) {
         EXPECT_EQ(OSAL_SetSid(c.handle(), 4), 0u);
         // The last two values pin down the trace: one SetSid event and no register writes,
         // although both selection registers have changed.
         return Values{read(c, kEncStreamIdSelect), read(c, kDecStreamIdSelect),
                       static_cast<std::uint32_t>(c.trace().count(velt::sim::Call::SetSid)),
                       static_cast<std::uint32_t>(c.trace().writes())};
     },
     {4, 4, 1, 0}},
    {"the trace gives a per-stream access the selection of its bank", "EncStreamIdSelect, DecStreamIdSelect", kStill,
     [](Chip &c) {
         write(c, kEncStreamIdSelect, 2);
         write(c, kDecStreamIdSelect, 6);
         // Drops the two selection writes, so that the events left are exactly the three accesses
         // that follow.
         c.trace().clear();
         c.failAddress(kVldConfig);
         EXPECT_NE(OSAL_WriteReg(c.handle(), 1, kVldConfig, 1), 0u);  // failed, still in its bank
         write(c, kFrameRateCfg, 0x0101);
         (void)read(c, kMrfMemoryCfg);
         Values v;
         // Three events are expected, in call order: the failed decoder write with stream 6, the
         // encoder write with 2 and the decoder read with 6. A failed access is therefore traced
         // too, with its stream.
         for (const velt::sim::Event &e : c.trace().events()) v.push_back(e.stream);
         return v;
     },
     {6, 2, 6}},
    {"a soft reset selects stream 0 in both banks", "ResetControl", kStill,
     [](Chip &c) {
         // Selects a stream other than 0 first; otherwise the zeros read after the reset would
         // prove nothing.
         EXPECT_EQ(OSAL_SetSid(c.handle(), 6), 0u);
         // Bit 31 of ResetControl is what triggers the soft reset.
         write(c, kResetControl, 0x80000000);
         return Values{read(c, kEncStreamIdSelect), read(c, kDecStreamIdSelect)};
     },
     {0, 0}},
    {"MesCostTable stores cost at address", "MesCostTable", kStill,
     storesAt(kMesCostTable, 1u << 31 | 51u << 16 | 91, Memory::MesCost, 51), {91, 0}},
    {"IspCostTable stores cost at qp", "IspCostTable", kStill,
     storesAt(kIspCostTable, 1u << 31 | 63u << 24 | 0xBEEF, Memory::IspCost, 63), {0xBEEF, 0}},
    {"IspQpOffsetTable stores cost at qp", "IspQpOffsetTable", kStill,
     storesAt(kIspQpOffsetTable, 1u << 31 | 45u << 24 | 0xFF, Memory::IspQpOffset, 45), {0xF, 0}},
    {"MesStaticTable stores data at addr", "MesStaticTable", kStill,
     storesAt(kMesStaticTable, 1u << 31 | 2u << 16 | 3340, Memory::MesStatic, 2), {3340, 0}},
    {"PatternTableWr stores data at addr", "PatternTableWr", kStill,
     storesAt(kPatternTableWr, 1u << 31 | 255u << 22 | 0x3FFFFF, Memory::Pattern, 255), {0x3FFFFF, 0}},
    {"osdFont stores data at addr", "osdFont", kStill,
     storesAt(kOsdFont, 0xFFFu << 16 | 0xBEEF, Memory::Font, 0xFFF), {0xBEEF, 0}},
    {"a DsfThrCmd read command puts the entry into DsfThrRdData and writes nothing", "DsfThrCmd", kStill,
     [](Chip &c) {
         write(c, kDsfThrCmd, dsfWrite(200, 0xA5));
         write(c, kDsfThrCmd, 0xFFu << 9 | dsfRead(200));  // data bits of a read are no entry
         // Fetched before the next command, because each read command replaces what DsfThrRdData
         // holds.
         const std::uint32_t got = read(c, kDsfThrRdData);
         // Entry 201 was never written, so DsfThrRdData must fall from 0xA5 to 0; a stale value
         // would mean that the second command had not been carried out.
         write(c, kDsfThrCmd, dsfRead(201));
         return Values{got, c.memoryWord(Memory::DsfThr, 200), read(c, kDsfThrRdData)};
     },
     {0xA5, 0xA5, 0}},
    {"a soft reset clears the tables, the font and the OSD text", "ResetControl", kStill,
     [](Chip &c) {
         // Puts something other than zero in each place that is checked, so that the zeros after
         // the reset can only come from the reset.
         write(c, kMesCostTable, 1u << 31 | 1u << 16 | 7);
         write(c, kDsfThrCmd, dsfWrite(3, 9));
         write(c, kOsdFont, 5u << 16 | 0x1234);
         write(c, kOsdData, 0x00000041);  // stream 0, line 0, column 0: 'A'
         // Sampled before the reset to prove that the character reached the OSD text: 0x41 here, 0
         // from the same cell afterwards.
         const std::uint32_t before = c.osd().streams[0].lines[0].cells[0].code;
         write(c, kResetControl, 0x80000000);
         return Values{before, c.memoryWord(Memory::MesCost, 1), c.memoryWord(Memory::DsfThr, 3),
                       c.memoryWord(Memory::Font, 5), c.osd().streams[0].lines[0].cells[0].code,
                       static_cast<std::uint32_t>(c.osd().commands)};
     },
     {0x41, 0, 0, 0, 0, 0}},
    {"MrfBusy never sets by default", "MrfMemoryCfg", kStill,
     [](Chip &c) {
         write(c, kMrfMemoryCfg, 0x00030005);
         return Values{read(c, kMrfMemoryCfg)};
     },
     {0x00030005}},
    {"with busyPolls, MrfBusy reads 1 for that many reads of the stream written", "MrfMemoryCfg",
     {2, false},
     [](Chip &c) {
         write(c, kDecStreamIdSelect, 2);
         write(c, kMrfMemoryCfg, 0x00030005);
         // The write started a count of two busy reads for stream 2. This read takes the first,
         // leaving one.
         Values v{read(c, kMrfMemoryCfg)};
         write(c, kDecStreamIdSelect, 1);
         v.push_back(read(c, kMrfMemoryCfg));  // another stream's memory is idle
         // Going back to stream 2 neither restarts nor ends its count: the read of stream 1 took
         // nothing from it, so one more read is busy and the one after it shows the plain word.
         write(c, kDecStreamIdSelect, 2);
         v.push_back(read(c, kMrfMemoryCfg));
         v.push_back(read(c, kMrfMemoryCfg));
         return v;
     },
     {kBusy | 0x00030005, 0, kBusy | 0x00030005, 0x00030005}},
    {"with a fed FIFO, info reads pop blocks and the timestamp follows the block read last", "VlcInfoFifo",
     {0, true},
     [](Chip &c) {
         write(c, kPort4Cfg0, 0x00580058);  // Port4Cfg0's porches are not read as a block
         write(c, kPort5Cfg0, 0x11111111);
         c.pushFifo({0x01030064, 1000});
         c.pushFifo({0x00010010, 2000});
         // Info must be read before its timestamp: reading the info pops the block, and the
         // timestamp read then reports that popped block. The first pair gives 0x01030064 and
         // 1000, the second 0x00010010 and 2000.
         Values v{read(c, kPort4Cfg0), read(c, kPort5Cfg0), read(c, kPort4Cfg0), read(c, kPort5Cfg0)};
         // An empty fed FIFO reads 0 and does not fall back to the 0x00580058 written to
         // Port4Cfg0.
         v.push_back(read(c, kPort4Cfg0));  // empty: no block
         v.push_back(static_cast<std::uint32_t>(c.fifoBlocks()));
         return v;
     },
     {0x01030064, 1000, 0x00010010, 2000, 0, 0}},
    {"without a fed FIFO, VlcInfoFifo reads Port4Cfg0's cell and keeps the queue", "VlcInfoFifo", kStill,
     [](Chip &c) {
         write(c, kPort4Cfg0, 0x00580058);
         c.pushFifo({0x01030064, 1000});
         // The count is taken after the read and is still 1, so an unfed read pops nothing.
         return Values{read(c, kPort4Cfg0), static_cast<std::uint32_t>(c.fifoBlocks())};
     },
     {0x00580058, 1}},
    {"a word written to VldDataFifo is Port6Cfg0's value", "VldDataFifo", kStill,
     [](Chip &c) {
         write(c, kPort6Cfg0, 0x12345678);
         // Looks the cell up under both names; the two registers share one address and so one
         // value.
         return Values{c.reg("Port6Cfg0"), c.reg("VldDataFifo")};
     },
     {0x12345678, 0x12345678}},
};

TEST(SimModel, BehavesAsTheChip)
{
    for (const Behaviour &b : kBehaviours) {
        SCOPED_TRACE(std::string(b.reg) + ": " + b.what);
        // A new chip for each row keeps selections, memories and queued blocks from leaking into
        // the next one.
        Chip chip({.busyPolls = b.motion.busyPolls, .fifoQueue = b.motion.fifoQueue});
        EXPECT_EQ(b.probe(chip), b.expected);
    }
}

// Checks the same selection rules through the library's generated accessors instead of raw
// addresses, so the library and the model have to agree on which bank an access reaches.
TEST(SimModel, TheLibrarysAccessorsSeeTheSelectionsAsTheChipHasThem)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    ASSERT_EQ(OSAL_SetSid(h, 5), 0u);
    std::uint32_t enc = 0, dec = 0;
    ASSERT_EQ(QV_CSL_VELT_REGS_get_EncStreamIdSelect(h, &enc), 0u);
    ASSERT_EQ(QV_CSL_VELT_REGS_get_DecStreamIdSelect(h, &dec), 0u);
    EXPECT_EQ(enc, 5u);
    EXPECT_EQ(dec, 5u);

    // Moves both sides away from 5 and apart from each other, so a write that followed the old
    // selection or the other side's would turn up in bank 5 or 7 below.
    ASSERT_EQ(QV_CSL_VELT_REGS_set_EncStreamIdSelect(h, 7), 0u);
    ASSERT_EQ(QV_CSL_VELT_REGS_set_DecStreamIdSelect(h, 3), 0u);
    ASSERT_EQ(QV_CSL_VELT_REGS_set_FrameRateCfg_flds(h, 2, 1), 0u);
    ASSERT_EQ(QV_CSL_VELT_REGS_set_VldConfig(h, 0x11), 0u);
    // The fields 2 and 1 are packed as 2 << 8 | 1 = 0x0201.
    EXPECT_EQ(chip.peek(kFrameRateCfg, 7), 0x0201u);
    EXPECT_EQ(chip.peek(kFrameRateCfg, 5), 0u);
    EXPECT_EQ(chip.peek(kVldConfig, 3), 0x11u);
    EXPECT_EQ(chip.peek(kVldConfig, 5), 0u);
    EXPECT_EQ(chip.peek(kVldConfig, 7), 0u);
}

// Reads one threshold entry through the library in two steps that must stay in this order: a
// command with r_wn 1 fetches the entry into DsfThrRdData, then the data field is read.
std::uint32_t dsfEntry(QV_CSL_HANDLE *h, std::uint32_t addr)
{
    // A starting value that no caller expects, so a getter that succeeds without storing anything
    // is noticed.
    std::uint32_t data = 0xDEAD;
    EXPECT_EQ(QV_CSL_VELT_REGS_set_DsfThrCmd_flds(h, 0, addr, 1), 0u);
    EXPECT_EQ(QV_CSL_VELT_REGS_get_DsfThrRdData_data_fld(h, &data), 0u);
    return data;
}

TEST(SimModel, ADsfThresholdEntryReadsBackInALaterRunAndIsLostToAReset)
{
    if (!velt::sim::PersistentChip::available()) GTEST_SKIP() << "this build has no kept chips (no zlib)";
    // The process id keeps test processes running at the same time from sharing one kept chip.
    const std::string name = "model-test-" + std::to_string(getpid());
    velt::sim::PersistentChip::remove(name);
    {
        velt::sim::PersistentChip kept(name);
        QV_CSL_HANDLE *h = kept.chip().handle();
        ASSERT_EQ(QV_CSL_VELT_REGS_set_DsfThrCmd_flds(h, 0xC3, 77, 0), 0u);
        EXPECT_EQ(dsfEntry(h, 77), 0xC3u);
        // The entry has to be stored before this scope closes; the next scope opens the chip by
        // name and sees what was stored.
        kept.store();
    }
    {
        velt::sim::PersistentChip kept(name);
        // Stops here if the chip came up new, since the entry could then say nothing about what
        // was kept.
        ASSERT_FALSE(kept.created());
        QV_CSL_HANDLE *h = kept.chip().handle();
        EXPECT_EQ(dsfEntry(h, 77), 0xC3u);
        ASSERT_EQ(QV_CSL_VELT_REGS_set_ResetControl_flds(h, 1), 0u);
        EXPECT_EQ(dsfEntry(h, 77), 0u);
    }
    velt::sim::PersistentChip::remove(name);
}

// Gives the image a memory should have after loading: the table's entries widened to 32 bits, then
// zeros up to the memory's size. With 52 entries and 64 words, the last 12 are 0.
template <typename Word>
std::vector<std::uint32_t> contents(const Word *table, std::size_t entries, std::size_t words)
{
    std::vector<std::uint32_t> v(table, table + entries);
    v.resize(words, 0);
    return v;
}

// Goes through three states: loaded by the first open, empty after a reset followed by a plain
// open, and loaded again by a forced open. The memories tell these apart even though each open
// reports success.
TEST(SimModel, TheMemoriesShowWhetherBringUpLoadedTheTables)
{
    const std::pair<Memory, std::vector<std::uint32_t>> tables[] = {
        {Memory::MesCost, contents(uiMesCostTable, 52, 64)},
        {Memory::IspCost, contents(uiIspCostTable, 54, 64)},
        {Memory::IspQpOffset, contents(uiIspQpOffsetTable, 54, 64)},
        {Memory::MesStatic, contents(uiMesStaticTable, 54, 64)},
        {Memory::Pattern, contents(uiPatternTable, 256, 256)},
        {Memory::DsfThr, contents(uiDsfThr, 256, 256)},
    };
    Chip chip({.fontLoad = 1});
    QV_CSL_HANDLE *h = chip.handle();
    ASSERT_EQ(QV_CSL_ENC_init(h, 0, 0, 0), 0u);
    for (const auto &[memory, loaded] : tables) EXPECT_EQ(chip.memory(memory), loaded) << memoryName(memory);
    EXPECT_EQ(chip.fontMemory(), contents(usDefaultFont, velt::sim::kFontWords, velt::sim::kFontWords));

    // After a reset the block is still there, so a plain open loads nothing; a forced open does.
    ASSERT_EQ(QV_CSL_ENC_GLOBAL_reset(h), 0u);
    ASSERT_EQ(QV_CSL_ENC_init(h, 0, 0, 0), 0u);
    for (const auto &[memory, loaded] : tables)
        EXPECT_EQ(chip.memory(memory), std::vector<std::uint32_t>(loaded.size(), 0)) << memoryName(memory);
    ASSERT_EQ(QV_CSL_ENC_forcedInit(h, 0, 0, 0), 0u);
    for (const auto &[memory, loaded] : tables) EXPECT_EQ(chip.memory(memory), loaded) << memoryName(memory);
}

// Counts polls of MrfMemoryCfg to show that the library really waits for MrfBusy to clear before
// it moves a decoder buffer.
TEST(SimModel, ABusyMemoryManagerMakesTheDecodersBufferMoveWait)
{
    Chip chip({.busyPolls = 3});
    QV_CSL_HANDLE *h = chip.handle();
    ASSERT_EQ(QV_CSL_DEC_init(h, 0, 0), 0u);
    QV_CSL_DEC_H264DECODER_ADVANCED adv{sizeof adv, 1, 2, 4, 8};
    ASSERT_EQ(QV_CSL_DEC_H264DECODER_setParams_ADVANCED(h, 3, &adv), 0u);
    // One read finds the manager idle. The move that follows writes the register, which starts
    // three busy reads for the next caller.
    EXPECT_EQ(chip.trace().readsOf(kMrfMemoryCfg), 1u) << "idle before the first move";
    chip.trace().clear();
    adv.numDecodedPictureBuffers = 5;  // another buffer: another move
    ASSERT_EQ(QV_CSL_DEC_H264DECODER_setParams_ADVANCED(h, 3, &adv), 0u);
    // Three reads return busy and the fourth returns idle, which ends the wait: 3 + 1 = 4.
    EXPECT_EQ(chip.trace().readsOf(kMrfMemoryCfg), 4u) << "busy three polls after the first move";
}

// Picks out by name the registers that fillEverything must not poke. They are still compared,
// because everything() peeks at them as well.
bool isIdentity(const velt::regmap::RegisterInfo &r)
{
    const std::string_view name = r.name;
    return name == "ChipId" || name == "ChipRev" || name == "vpType";
}

// A chip with a distinct value (as far as each width allows) in every cell,
// memory word and block byte, with configuration and motion of its own.
void fillEverything(Chip &chip)
{
    std::uint32_t n = 1;
    // Each value is computed from the one before, wrapping modulo 2^32, so the sequence is the
    // same in each run. From 1 the first value is 0x9F377B4C.
    auto next = [&n] { return n = n * 0x01000193u + 0x9E3779B9u; };
    for (const velt::regmap::RegisterInfo &r : velt::regmap::registers())
        if (r.space == velt::regmap::Space::Chip && !isIdentity(r))
            for (std::uint32_t s = 0; s < (r.perStream ? velt::sim::kStreams : 1); ++s) chip.poke(r.address, next(), s);
    for (std::uint32_t a = 0x0300; a <= 0x0600; a += 0x100) chip.poke(a, next());  // host-interface-only numbers
    // The memory's number is part of the value, so contents swapped between memories show: entry 0
    // is 1 in memory 0 and 2 in memory 1.
    for (std::size_t m = 0; m < velt::sim::kMemories; ++m)
        for (std::size_t i = 0; i < velt::sim::memoryWords(static_cast<Memory>(m)); ++i)
            chip.setMemoryWord(static_cast<Memory>(m), i, static_cast<std::uint32_t>(i * 7 + m + 1));
    for (std::uint32_t side : {velt::sim::kEncoderSide, velt::sim::kDecoderSide}) {
        auto *bytes = static_cast<unsigned char *>(chip.createBlock(side));
        for (std::size_t i = 0; i < (side ? velt::sim::kDecoderBlockSize : velt::sim::kEncoderBlockSize); ++i)
            bytes[i] = static_cast<unsigned char>(next());
    }
    // Must come before the MrfMemoryCfg write below, which starts this many busy reads.
    chip.setBusyPolls(9);
    // Must be on before the VlcInfoFifo read at the end; with it off, that read would return
    // Port4Cfg0's cell and pop nothing.
    chip.setFifoQueue(true);
    // Five blocks go in and the last step pops one, so the kept state has four waiting blocks as
    // well as a block read last.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(chip.pushFifo({next(), next()}));
    write(chip, kDecStreamIdSelect, 4);
    write(chip, kMrfMemoryCfg, 0x1234);  // stream 4's memory manager busy for 9 reads
    // Differs from the decoder's 4, so an image that mixed up the two selections would be caught.
    write(chip, kEncStreamIdSelect, 17);
    (void)read(chip, kPort4Cfg0);  // one block popped: its timestamp is the one read last
}

// A snapshot of what can be seen without disturbing the chip, gathered by everything() and
// compared member by member.
struct Everything {
    Values cells;
    std::vector<Values> memories;
    std::vector<unsigned char> blocks;
    std::uint32_t busyPolls;
    bool fifoQueue;
    std::map<std::uint32_t, std::uint32_t> resetValues;
    Values afterReset;
    bool operator==(const Everything &) const = default;
};

// Uses const access throughout, so it takes no busy poll and pops no block. Both blocks must exist
// already, since their bytes are copied without a check for null; fillEverything creates them.
Everything everything(const Chip &chip)
{
    Everything e{};
    for (const velt::regmap::RegisterInfo &r : velt::regmap::registers())
        for (std::uint32_t s = 0; s < (r.perStream ? velt::sim::kStreams : 1); ++s)
            e.cells.push_back(chip.peek(r.address, s));
    for (std::size_t m = 0; m < velt::sim::kMemories; ++m) e.memories.push_back(chip.memory(static_cast<Memory>(m)));
    for (std::uint32_t side : {velt::sim::kEncoderSide, velt::sim::kDecoderSide}) {
        const auto *bytes = static_cast<const unsigned char *>(chip.block(side));
        e.blocks.insert(e.blocks.end(), bytes, bytes + (side ? velt::sim::kDecoderBlockSize : velt::sim::kEncoderBlockSize));
    }
    e.busyPolls = chip.config().busyPolls;
    e.fifoQueue = chip.config().fifoQueue;
    e.resetValues = chip.config().resetValues;
    return e;
}

// What only reading shows: the motion in progress, then the reset values.
Values motionAndResetValues(Chip &chip)
{
    // Uses up the chip's state as it goes, so it gives a meaningful answer once per chip and has
    // to run after any snapshot.
    Values v;
    write(chip, kDecStreamIdSelect, 4);
    // Ten reads against a count of nine: indices 0 to 8 are busy and index 9 shows the plain word.
    for (int i = 0; i < 10; ++i) v.push_back(read(chip, kMrfMemoryCfg));
    // Reads the timestamp of the block popped before the image was saved, so it must come before
    // the loop pops another.
    v.push_back(read(chip, kPort5Cfg0));
    // Ends because each info read pops one block. That needs fifoQueue on; without it the count
    // would never fall.
    while (chip.fifoBlocks()) {
        v.push_back(read(chip, kPort4Cfg0));
        v.push_back(read(chip, kPort5Cfg0));
    }
    // Comes last because a reset wipes the state read above; the cells peeked at afterwards hold
    // the reset values.
    chip.softReset();
    for (const velt::regmap::RegisterInfo &r : velt::regmap::registers())
        for (std::uint32_t s = 0; s < (r.perStream ? velt::sim::kStreams : 1); ++s) v.push_back(chip.peek(r.address, s));
    return v;
}

TEST(SimModel, AKeptChipKeepsEverythingTheModelHolds)
{
    // The receiving chip is built without these reset values, so it can have them only from the
    // image.
    Chip from({.resetValues = {{0x1300C, 0x1E}, {0x0008, 0x55}}});
    fillEverything(from);
    const std::vector<std::byte> image = from.saveState();
    Chip to;
    to.loadState(image.data(), image.size());
    EXPECT_EQ(to.selectedStream(velt::sim::kEncoderSide), 17u);
    EXPECT_EQ(to.selectedStream(velt::sim::kDecoderSide), 4u);
    // Compared before motionAndResetValues runs, which drains and resets both chips.
    EXPECT_TRUE(everything(to) == everything(from));
    EXPECT_EQ(to.config().resetValues, from.config().resetValues);
    const Values kept = motionAndResetValues(to);
    EXPECT_EQ(kept, motionAndResetValues(from));
    EXPECT_EQ(kept[8], kBusy | 0x1234) << "the ninth read after the write is still busy";
    EXPECT_EQ(kept[9], 0x1234u);
}

// Image offsets: each section is a tag and a length before its contents.
std::size_t sectionAt(const std::vector<std::byte> &image, std::uint32_t tag)
{
    // Returns the offset of the section's tag, not of its contents: the length is at +4 and the
    // contents begin at +8. The step of 8 plus the length leads to the next tag, and even an empty
    // section moves the search on.
    std::size_t at = 0;
    while (at + 8 <= image.size()) {
        std::uint32_t head[2];
        std::memcpy(head, image.data() + at, sizeof head);
        if (head[0] == tag) return at;
        at += 8 + head[1];
    }
    throw std::logic_error("no section " + std::to_string(tag));
}

// Overwrites four bytes in place, so the image keeps its size; the caller must give an offset with
// four bytes left after it.
void putWord(std::vector<std::byte> &image, std::size_t at, std::uint32_t v) { std::memcpy(image.data() + at, &v, sizeof v); }

TEST(SimModel, AMalformedImageIsRefusedAndChangesNothing)
{
    Chip from;
    fillEverything(from);
    const std::vector<std::byte> good = from.saveState();
    const std::size_t memories = sectionAt(good, 2), blocks = sectionAt(good, 3), motion = sectionAt(good, 5);
    // Skips the section's 8-byte head and one 4-byte word per stream to reach the number of queued
    // FIFO blocks.
    const std::size_t fifoCount = motion + 8 + velt::sim::kStreams * 4;
    struct Case {
        const char *what;
        std::function<void(std::vector<std::byte> &)> spoil;
    };
    // Each entry breaks one rule of the format. The last puts 1 << 10 = 1024 into the first memory
    // word, one bit more than a ten-bit entry can hold.
    const Case cases[] = {
        {"one byte short", [](std::vector<std::byte> &i) { i.pop_back(); }},
        {"one byte more", [](std::vector<std::byte> &i) { i.push_back(std::byte{0}); }},
        {"a section of another kind", [&](std::vector<std::byte> &i) { putWord(i, blocks, 9); }},
        {"a section of another length", [&](std::vector<std::byte> &i) { putWord(i, blocks + 4, 8); }},
        {"a block flag other than 0 and 1", [&](std::vector<std::byte> &i) { putWord(i, blocks + 8, 2); }},
        {"more fed blocks than the FIFO holds",
         [&](std::vector<std::byte> &i) { putWord(i, fifoCount, velt::sim::kFifoDepth + 1); }},
        {"a memory word wider than its memory", [&](std::vector<std::byte> &i) { putWord(i, memories + 8, 1u << 10); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that faults do not pile up and each refusal has a single
        // cause.
        std::vector<std::byte> image = good;
        c.spoil(image);
        Chip to;
        // A marker that must survive the refused load. Together with the zero memory word and the
        // missing block below, it shows that nothing was applied before the image was rejected.
        to.poke(0x0008, 0x77);
        EXPECT_THROW(to.loadState(image.data(), image.size()), std::invalid_argument);
        EXPECT_EQ(to.peek(0x0008), 0x77u);
        EXPECT_EQ(to.memoryWord(Memory::MesCost, 0), 0u);
        EXPECT_EQ(to.block(velt::sim::kEncoderSide), nullptr);
    }
}

TEST(SimModel, TheCInterfaceReachesTheMemoriesAndTheMotion)
{
    velt_sim_chip *chip = velt_sim_create();
    ASSERT_NE(chip, nullptr);
    QV_CSL_HANDLE *h = velt_sim_handle(chip);
    // Indexed by memory number; number 7 names no memory and has 0 words.
    const std::uint32_t words[] = {64, 64, 64, 64, 256, 256, 4096, 0};
    for (std::uint32_t m = 0; m < 8; ++m) EXPECT_EQ(velt_sim_memory_words(m), words[m]) << "memory " << m;

    ASSERT_EQ(OSAL_WriteReg(h, 1, kPatternTableWr, 1u << 31 | 128u << 22 | 0xD7D70), 0u);
    std::uint32_t word = 0;
    EXPECT_EQ(velt_sim_memory_read(chip, VELT_SIM_PATTERN_TABLE, 128, &word), 0u);
    EXPECT_EQ(word, 0xD7D70u);
    // The pattern table has 256 words, so 256 is the first index past its end.
    EXPECT_EQ(velt_sim_memory_read(chip, VELT_SIM_PATTERN_TABLE, 256, &word), velt::sim::kBadMemory);
    EXPECT_EQ(velt_sim_memory_read(chip, 7, 0, &word), velt::sim::kBadMemory);
    EXPECT_EQ(velt_sim_memory_read(chip, VELT_SIM_FONT_MEMORY, 0, nullptr), velt::sim::kNullArgument);
    EXPECT_EQ(velt_sim_memory_read(nullptr, VELT_SIM_FONT_MEMORY, 0, &word), velt::sim::kNoChip);

    velt_sim_set_busy_polls(chip, 1);
    ASSERT_EQ(OSAL_WriteReg(h, 1, kMrfMemoryCfg, 0), 0u);
    std::uint32_t v = 0;
    ASSERT_EQ(OSAL_ReadReg(h, 1, kMrfMemoryCfg, &v), 0u);
    // The word written was 0, so the single busy read returns the busy bit alone.
    EXPECT_EQ(v, kBusy);

    velt_sim_set_fifo_queue(chip, 1);
    // Fills the queue exactly to its depth, so the next push must be refused as full.
    for (std::size_t i = 0; i < velt::sim::kFifoDepth; ++i) ASSERT_EQ(velt_sim_fifo_push(chip, 0x10000u + static_cast<std::uint32_t>(i), 0), 0u);
    EXPECT_EQ(velt_sim_fifo_push(chip, 1, 1), velt::sim::kFifoFull);
    QV_CSL_ENC_FIFO_INFO info{};
    h->encState = &info;  // any block: the FIFO report only asks whether the side is open
    ASSERT_EQ(QV_CSL_ENC_FIFO_getInfo(h, &info), 0u);
    // The oldest block is reported, pushed as 0x10000 with i = 0: bit 16 gives valid 1 and the
    // zero low bits give size 0.
    EXPECT_EQ(info.valid, 1u);
    EXPECT_EQ(info.size, 0u);
    // info is a local variable, so the handle must stop pointing at it before the chip is
    // destroyed.
    h->encState = nullptr;
    velt_sim_destroy(chip);
}

}  // namespace
