// The encoder's lookup tables: their contents and how the writers load them.
#include <velt/global.h>
#include <velt/sim.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace {

using velt::sim::Call;
using velt::sim::Chip;

// The status given to the injected failure. The tests look for exactly this word, so a writer that
// replaced it with an error of its own would fail.
constexpr std::uint32_t kFault = 0x0BADF00D;

// The cost tables as the encoder's tuning lists them, quantiser 0 to 51.
const std::vector<std::uint32_t> kListedMesCost = {
    1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,
    2,  2,  3,  3,  3,  4,  4,  4,  5,  6,  6,  7,  8,  9,  10, 11, 13, 14,
    16, 18, 20, 23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91,
};
// The offset is the quantiser less 30, held between 0 and 15: quantiser 31 gives 1, 45 gives 15,
// and 46 to 51 stay at 15.
const std::vector<std::uint32_t> kListedIspQpOffset = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15, 15, 15, 15, 15,
};

// Taking the array by reference keeps its length N, so the comparisons cover every entry and also
// fail on a table of the wrong length.
template <std::size_t N>
std::vector<std::uint32_t> contents(const std::uint32_t (&table)[N])
{
    return {table, table + N};
}

// The two Isp tables have 54 entries: the 52 quantisers followed by two zeros. The vector is taken
// by value, so the listed values stay as they are.
std::vector<std::uint32_t> withTwoZeros(std::vector<std::uint32_t> v)
{
    v.insert(v.end(), {0, 0});
    return v;
}

TEST(LookupTables, ComputedTablesMatchTheListedValues)
{
    EXPECT_EQ(contents(uiMesCostTable), kListedMesCost);
    // The Isp costs equal the Mes costs and differ only in the two trailing zeros.
    EXPECT_EQ(contents(uiIspCostTable), withTwoZeros(kListedMesCost));
    EXPECT_EQ(contents(uiIspQpOffsetTable), withTwoZeros(kListedIspQpOffset));
}

TEST(LookupTables, ListedTablesHoldTheirLandmarks)
{
    EXPECT_EQ(uiMesStaticTable[0], 10u);
    EXPECT_EQ(uiMesStaticTable[12], 40u);
    EXPECT_EQ(uiMesStaticTable[51], 3340u);
    // Entries 52 and 53 lie beyond the last quantiser, 51, and hold 0.
    EXPECT_EQ(uiMesStaticTable[52], 0u);
    EXPECT_EQ(uiMesStaticTable[53], 0u);

    // Four groups of patterns, every other entry 0.
    const auto inGroup = [](std::size_t i) {
        // The groups hold 32, 24, 32 and 32 entries; the second ends at 87, eight short of the
        // others.
        return i < 32 || (i >= 64 && i < 88) || (i >= 128 && i < 160) || (i >= 192 && i < 224);
    };
    // Checked in both directions: a zero inside a group fails just as a value outside one does.
    for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(uiPatternTable[i] != 0, inGroup(i)) << i;
    EXPECT_EQ(uiPatternTable[0], 0x8FC76u);
    EXPECT_EQ(uiPatternTable[1], 0x4C077u);
    EXPECT_EQ(uiPatternTable[31], 0x8FFF9u);
    EXPECT_EQ(uiPatternTable[64], 0x15F766u);
    EXPECT_EQ(uiPatternTable[87], 0x44180u);
    EXPECT_EQ(uiPatternTable[128], 0xD7D70u);
    EXPECT_EQ(uiPatternTable[159], 0x4C177u);
    EXPECT_EQ(uiPatternTable[192], 0x11786Eu);
    EXPECT_EQ(uiPatternTable[223], 0x8BFFDu);

    EXPECT_EQ(uiDsfThr[0], 32u);
    EXPECT_EQ(uiDsfThr[31], 11u);
    EXPECT_EQ(uiDsfThr[95], 8u);
    EXPECT_EQ(uiDsfThr[159], 9u);
    // Entries 229 and 230 straddle a drop from 20 to 10, so a table shifted by one entry would
    // fail here.
    EXPECT_EQ(uiDsfThr[229], 20u);
    EXPECT_EQ(uiDsfThr[230], 10u);
    EXPECT_EQ(uiDsfThr[255], 22u);
}

// One table port: where it is, how an entry is placed, and which writer loads it.
struct Port {
    const char *name;
    std::uint32_t (*writer)(QV_CSL_HANDLE *);
    std::span<const std::uint32_t> table;
    std::uint32_t address;
    // Builds the expected register word apart from the writer, so the tests compare two separate
    // packings of index and entry.
    std::function<std::uint32_t(std::uint32_t index, std::uint32_t entry)> word;
    unsigned entryBits;  // width of the entry's field
};

// Bit 31, set in every word of the first five ports below; the DsfThr words go without it.
constexpr std::uint32_t kStart = 0x80000000;

// Built once, on the first call. The order matters: FirstAndLastWordsOnTheWire picks ports by
// their index in this list.
const std::vector<Port> &ports()
{
    static const std::vector<Port> p = {
        {"MesCost", QV_CSL_ENC_GLOBAL_writeMesCostTable, uiMesCostTable, 0x10014,
         [](std::uint32_t i, std::uint32_t e) { return kStart | i << 16 | e; }, 10},
        {"IspCost", QV_CSL_ENC_GLOBAL_writeIspCostTable, uiIspCostTable, 0x10010,
         [](std::uint32_t i, std::uint32_t e) { return kStart | i << 24 | e; }, 16},
        {"IspQpOffset", QV_CSL_ENC_GLOBAL_writeIspQpOffsetTable, uiIspQpOffsetTable, 0x10028,
         [](std::uint32_t i, std::uint32_t e) { return kStart | i << 24 | e; }, 4},
        {"MesStatic", QV_CSL_ENC_GLOBAL_writeMesStaticTable, uiMesStaticTable, 0x10018,
         [](std::uint32_t i, std::uint32_t e) { return kStart | i << 16 | e; }, 16},
        {"Pattern", QV_CSL_ENC_GLOBAL_writePatternTable, uiPatternTable, 0x1001C,
         [](std::uint32_t i, std::uint32_t e) { return kStart | i << 22 | e; }, 22},
        {"DsfThr", QV_CSL_ENC_GLOBAL_writeDsfThrTable, uiDsfThr, 0x14000,
         [](std::uint32_t i, std::uint32_t e) { return e << 9 | i << 1; }, 8},
    };
    return p;
}

// An entry wider than its field would run into the index bits beside it and load the wrong
// address. MesCost, for example, has 10 bits, so its entries must stay below 1024; its largest is
// 91.
TEST(TableWriters, EveryEntryFitsItsPortField)
{
    for (const Port &port : ports())
        for (std::size_t i = 0; i < port.table.size(); ++i)
            EXPECT_LT(port.table[i], std::uint32_t{1} << port.entryBits) << port.name << " " << i;
}

TEST(TableWriters, WriteEveryEntryInAscendingOrderThroughTheirPort)
{
    for (const Port &port : ports()) {
        // A fresh chip for each port, so the trace holds the calls of one writer only.
        Chip chip;
        ASSERT_EQ(port.writer(chip.handle()), 0u) << port.name;
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < port.table.size(); ++i) expected.push_back(port.word(i, port.table[i]));
        EXPECT_EQ(chip.trace().valuesWrittenTo(port.address), expected) << port.name;
        // The values above cover only the port's own address. An equal total shows that the writer
        // made no reads and wrote to no other register.
        EXPECT_EQ(chip.trace().size(), port.table.size()) << port.name << ": no other traffic";
    }
}

TEST(TableWriters, FirstAndLastWordsOnTheWire)
{
    struct Case { std::size_t port; std::uint32_t first; std::uint32_t last; };
    // The words are spelled out, so they also check the packing functions in ports. MesCost ends
    // with 0x80000000, 51 << 16 = 0x330000 and 91 = 0x5B, together 0x8033005B. DsfThr ends with 22
    // << 9 = 0x2C00 and 255 << 1 = 0x1FE, together 0x2DFE.
    const Case cases[] = {
        {0, 0x80000001, 0x8033005B},  // MesCost: address 0 cost 1; address 51 cost 91
        {2, 0x80000000, 0xB5000000},  // IspQpOffset: qp 53 cost 0
        {4, 0x8008FC76, 0xBFC00000},  // Pattern: addr 255, data 0
        {5, 0x00004000, 0x00002DFE},  // DsfThr: data 32 addr 0; data 22 addr 255; r_wn 0
    };
    for (const Case &c : cases) {
        Chip chip;
        const Port &port = ports()[c.port];
        ASSERT_EQ(port.writer(chip.handle()), 0u) << port.name;
        const std::vector<std::uint32_t> words = chip.trace().valuesWrittenTo(port.address);
        // Must stop the test, since front and back are undefined on an empty vector.
        ASSERT_FALSE(words.empty()) << port.name;
        EXPECT_EQ(words.front(), c.first) << port.name;
        EXPECT_EQ(words.back(), c.last) << port.name;
    }
    Chip chip;
    ASSERT_EQ(QV_CSL_ENC_GLOBAL_writePatternTable(chip.handle()), 0u);
    // Index 1 goes to bit 22, which adds 0x400000 to the start bit and the entry.
    EXPECT_EQ(chip.trace().valuesWrittenTo(0x1001C)[1], 0x8044C077u);  // addr 1, data 0x4C077
}

TEST(TableWriters, StopAtAFailingWriteAndReturnItsStatus)
{
    for (const Port &port : ports()) {
        Chip chip;
        // The tenth write carries entry 9. The shortest table has 52 entries, so every writer
        // still has work left when it fails.
        chip.failNth(Call::Write, 10, kFault);
        EXPECT_EQ(port.writer(chip.handle()), kFault) << port.name;
        const auto &events = chip.trace().events();
        // The failing write is traced too, so exactly 10 events mean that nothing followed it: no
        // retry and no further entry.
        ASSERT_EQ(events.size(), 10u) << port.name;
        EXPECT_EQ(events.back().status, kFault) << port.name;
        EXPECT_EQ(events.back().value, port.word(9, port.table[9])) << port.name;
    }
}

// Without a handle there is no chip to write to, so each writer must return the library's own
// status instead of one from a host call.
TEST(TableWriters, NullHandleIsNotOpen)
{
    for (const Port &port : ports())
        EXPECT_EQ(port.writer(nullptr), std::uint32_t{QV_CSL_ERR_NOT_OPEN}) << port.name;
}

}  // namespace
