// The default OSD font: the glyphs as drawn, and their loading into the
// chip's font memory.
#include <velt/osd.h>
#include <velt/sim.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velt::sim::Call;
using velt::sim::Chip;

constexpr std::uint32_t kOsdFont = 0x182C;
constexpr int kGlyphs = 256;
constexpr int kRows = 16;
constexpr int kColumns = 16;
constexpr int kFirstPrintable = 33;
constexpr int kLastPrintable = 126;

using Glyph = std::array<std::uint16_t, kRows>;

Glyph glyph(int code)
{
    Glyph g{};
    for (int r = 0; r < kRows; ++r) g[r] = usDefaultFont[code * kRows + r];
    return g;
}

bool ink(const Glyph &g, int row, int column) { return (g[row] >> column & 1u) != 0; }

std::string name(int code)
{
    std::string s = "glyph " + std::to_string(code);
    if (code >= 32 && code < 127) s += std::string(" '") + static_cast<char>(code) + "'";
    return s;
}

// The rows and columns that carry ink.
struct Extent {
    int top = kRows, bottom = -1, left = kColumns, right = -1;
    bool empty() const { return bottom < 0; }
};

Extent extent(const Glyph &g)
{
    Extent e;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            if (ink(g, r, c)) {
                e.top = std::min(e.top, r);
                e.bottom = std::max(e.bottom, r);
                e.left = std::min(e.left, c);
                e.right = std::max(e.right, c);
            }
    return e;
}

// Widths of the runs of ink pixels in one row, left to right.
std::vector<int> inkRuns(std::uint16_t row)
{
    std::vector<int> runs;
    for (int c = 0; c < kColumns;) {
        if (!(row >> c & 1u)) { ++c; continue; }
        const int start = c;
        while (c < kColumns && (row >> c & 1u)) ++c;
        runs.push_back(c - start);
    }
    return runs;
}

bool isCapitalOrDigit(int code) { return (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'); }
bool isLower(int code) { return code >= 'a' && code <= 'z'; }
bool among(std::string_view letters, int code) { return letters.find(static_cast<char>(code)) != letters.npos; }

// ---- the drawing ------------------------------------------------------------

TEST(DefaultFont, FixedGlyphsAreExact)
{
    struct Case {
        int code;
        Glyph rows;
    };
    const Case cases[] = {
        {'A', {0x0000, 0x3FF0, 0x7FF8, 0x701C, 0x701C, 0x701C, 0x7FFC, 0x7FFC,
               0x701C, 0x701C, 0x701C, 0x701C, 0x601C, 0x0000, 0x0000, 0x0000}},
        {'0', {0x0000, 0x3FF0, 0x7FF8, 0x701C, 0x781C, 0x7E1C, 0x779C, 0x71DC,
               0x70FC, 0x703C, 0x701C, 0x7FF8, 0x1FF0, 0x0000, 0x0000, 0x0000}},
        // Triangles: right-pointing (left edge column 9), and its mirror image.
        {2, {0x0000, 0x0200, 0x0600, 0x0E00, 0x1E00, 0x3E00, 0x7E00, 0x7E00,
             0x3E00, 0x1E00, 0x0E00, 0x0600, 0x0200, 0x0000, 0x0000, 0x0000}},
        {3, {0x0000, 0x0040, 0x0060, 0x0070, 0x0078, 0x007C, 0x007E, 0x007E,
             0x007C, 0x0078, 0x0070, 0x0060, 0x0040, 0x0000, 0x0000, 0x0000}},
        // Bars a quarter cell wide in rows 2 to 11, left quarter to right quarter.
        {4, {0, 0, 0x000F, 0x000F, 0x000F, 0x000F, 0x000F, 0x000F, 0x000F, 0x000F, 0x000F, 0x000F, 0, 0, 0, 0}},
        {5, {0, 0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0, 0, 0, 0}},
        {6, {0, 0, 0x0F00, 0x0F00, 0x0F00, 0x0F00, 0x0F00, 0x0F00, 0x0F00, 0x0F00, 0x0F00, 0x0F00, 0, 0, 0, 0}},
        {7, {0, 0, 0xF000, 0xF000, 0xF000, 0xF000, 0xF000, 0xF000, 0xF000, 0xF000, 0xF000, 0xF000, 0, 0, 0, 0}},
        // Solid block, rows 1 to 12, columns 2 to 14.
        {127, {0, 0x7FFC, 0x7FFC, 0x7FFC, 0x7FFC, 0x7FFC, 0x7FFC, 0x7FFC, 0x7FFC, 0x7FFC, 0x7FFC, 0x7FFC, 0x7FFC, 0, 0, 0}},
    };
    for (const Case &c : cases)
        for (int r = 0; r < kRows; ++r)
            EXPECT_EQ(usDefaultFont[c.code * kRows + r], c.rows[r]) << name(c.code) << " row " << r;
    EXPECT_EQ(usDefaultFont[1041], 0x3FF0u);  // 'A' row 1: ink in columns 4 to 13
}

TEST(DefaultFont, OnlyTheMarkersAndPrintableCharactersHaveInk)
{
    for (int code = 0; code < kGlyphs; ++code) {
        const bool drawn = (code >= 2 && code <= 7) || (code >= kFirstPrintable && code <= 127);
        EXPECT_EQ(!extent(glyph(code)).empty(), drawn) << name(code);
    }
}

TEST(DefaultFont, PrintableGlyphsKeepToTheirCellLayout)
{
    for (int code = kFirstPrintable; code <= kLastPrintable; ++code) {
        const Extent e = extent(glyph(code));
        ASSERT_FALSE(e.empty()) << name(code);
        EXPECT_GE(e.left, 2) << name(code);
        EXPECT_LE(e.right, 14) << name(code);
        EXPECT_GE(e.top, 1) << name(code);
        EXPECT_LE(e.bottom, 14) << name(code);
        if (isCapitalOrDigit(code)) {
            // Capitals and digits fill the cap height, rows 1 to 12.
            EXPECT_EQ(e.top, 1) << name(code);
            EXPECT_EQ(e.bottom, 12) << name(code);
        }
        if (isLower(code)) {
            // Lower case sits on the baseline (row 12); only descenders go below it.
            EXPECT_EQ(e.bottom, among("gjpqy", code) ? 14 : 12) << name(code);
            if (among("acemnorsuvwxz", code)) {
                EXPECT_EQ(e.top, 4) << name(code) << " (x-height)";
            }
        }
    }
}

TEST(DefaultFont, StrokesAreBold)
{
    // Stems are three pixels wide, and no stroke of any glyph is a one-pixel
    // hairline across the row.
    for (int code = kFirstPrintable; code <= kLastPrintable; ++code) {
        int widest = 0;
        for (int r = 0; r < kRows; ++r)
            for (int run : inkRuns(usDefaultFont[code * kRows + r])) {
                EXPECT_GE(run, 2) << name(code) << " row " << r;
                widest = std::max(widest, run);
            }
        EXPECT_GE(widest, 3) << name(code);
    }
}

TEST(DefaultFont, NoTwoDrawnGlyphsAreAlike)
{
    for (int a = 0; a < kGlyphs; ++a) {
        if (extent(glyph(a)).empty()) continue;
        for (int b = a + 1; b < kGlyphs; ++b)
            EXPECT_NE(glyph(a), glyph(b)) << name(a) << " and " << name(b);
    }
}

// ---- the load ---------------------------------------------------------------

TEST(FontLoad, WritesEveryWordOnceInAscendingAddressOrder)
{
    Chip chip;  // no context open: the load needs none
    ASSERT_EQ(QV_CSL_VELT_OSD_loadFont(chip.handle()), 0u);

    const auto &events = chip.trace().events();
    ASSERT_EQ(events.size(), 4096u);
    for (std::uint32_t i = 0; i < events.size(); ++i) {
        ASSERT_EQ(events[i].call, Call::Write) << "event " << i;
        ASSERT_EQ(events[i].address, kOsdFont) << "event " << i;
        ASSERT_EQ(events[i].value, i << 16 | usDefaultFont[i]) << "event " << i;
    }
    EXPECT_EQ(events[36].value, 36u << 16 | 0x1E00u);  // the 37th write: glyph 2, row 4

    for (std::uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(chip.fontMemory()[i], usDefaultFont[i]) << "word " << i;
}

TEST(FontLoad, TheFirstFailedWriteEndsTheLoad)
{
    constexpr std::uint32_t kFault = 0x0BAD0017;
    for (std::uint32_t failing : {1u, 100u, 4096u}) {
        SCOPED_TRACE("write " + std::to_string(failing) + " fails");
        Chip chip;
        chip.failNth(Call::Write, failing, kFault);
        EXPECT_EQ(QV_CSL_VELT_OSD_loadFont(chip.handle()), kFault);

        // Nothing after the failed write; the words before it stay loaded, the
        // failed one is not (word 99, glyph 6 row 3, has ink).
        EXPECT_EQ(chip.trace().writes(), failing);
        EXPECT_EQ(chip.trace().events().back().status, kFault);
        for (std::uint32_t i = 0; i + 1 < failing; ++i)
            ASSERT_EQ(chip.fontMemory()[i], usDefaultFont[i]) << "word " << i;
        EXPECT_EQ(chip.fontMemory()[failing - 1], 0u);
    }
}

TEST(FontLoad, NullHandleIsNotOpenAndTouchesNothing)
{
    Chip chip;
    EXPECT_EQ(QV_CSL_VELT_OSD_loadFont(nullptr), static_cast<std::uint32_t>(QV_CSL_ERR_NOT_OPEN));
    EXPECT_EQ(chip.trace().size(), 0u);
}

}  // namespace
