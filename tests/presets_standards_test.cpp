// Every timing preset beside the published timing of the format it is named
// after. The differences that exist are listed one by one, with the reason:
// a new difference fails, and so does a listed one that is gone.
#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <velt/csl.h>

#include "presets/timing_standards.h"

namespace {

using velt::presets::kStandardTimings;
using velt::presets::StandardTiming;

enum class Side { Both, Enc, Dec };
enum class Quantity {
    HorActive, HorFrontPorch, HorSyncBackPorch, HorTotal,
    VerActive, VerFrontPorch, VerSyncBackPorch, VerTotal, Interlace,
};
constexpr std::string_view kQuantityNames[] = {
    "HorActive", "HorFrontPorch", "HorSyncBackPorch", "HorTotal",
    "VerActive", "VerFrontPorch", "VerSyncBackPorch", "VerTotal", "Interlace",
};
constexpr std::size_t kQuantities = std::size(kQuantityNames);

// Convention: a published alternative timing or another way of counting the
// same line. Real: the preset's timing is none the standard gives.
enum class Kind { Convention, Real };

struct Difference {
    std::string_view suffix;
    Side side;
    Quantity quantity;
    unsigned preset, standard;
    Kind kind;
    std::string_view reason;
};

constexpr Kind C = Kind::Convention;
constexpr Kind R = Kind::Real;
using enum Side;
using enum Quantity;

// The reasons, one per format.
constexpr std::string_view k480i = "the 525-line digital interface's line: 16 samples to 0H, 122 after it";
constexpr std::string_view k1080iDec = "the decoder side has 39 lines of sync and back porch, 1124 a frame";
constexpr std::string_view k720p24 = "the 4125-sample line of the 74.25 MHz 720-line system at 24 frames";
constexpr std::string_view kGtf = "the VESA GTF timing of the format, a published alternative";
constexpr std::string_view k1366 = "DMT's line with the sync 2 samples later; the decoder side shows 1360 columns";
constexpr std::string_view k1600R = "no reduced-blanking timing is 1736 x 1240 (CVT-RB: 112/48, 32/3, 1760 x 1235)";
constexpr std::string_view k1920R = "CVT-RB's totals with other porches (CVT-RB: 112/48 and 32/3)";
constexpr std::string_view k1920 = "GTF's totals with the sync on the wrong side (GTF: 544/128 and 41/1)";
constexpr std::string_view k720p60_2 = "GTF's timing one line short: 24 lines of sync and back porch, not 25";
constexpr std::string_view k800x600Dec = "the decoder side pads the line to 1081 samples; the encoder side is DMT's";

// suffix, side, quantity, preset, standard, kind, reason
constexpr Difference kKnown[] = {
    {"480i30", Both, HorFrontPorch, 16, 19, C, k480i},
    {"480i30", Both, HorSyncBackPorch, 122, 119, C, k480i},
    {"1080i30", Dec, VerSyncBackPorch, 39, 40, R, k1080iDec},
    {"1080i30", Dec, VerTotal, 1124, 1125, R, k1080iDec},
    {"1080i25", Dec, VerSyncBackPorch, 39, 40, R, k1080iDec},
    {"1080i25", Dec, VerTotal, 1124, 1125, R, k1080iDec},
    {"1080i24", Dec, VerSyncBackPorch, 39, 40, R, k1080iDec},
    {"1080i24", Dec, VerTotal, 1124, 1125, R, k1080iDec},
    {"720p60_2", Both, VerSyncBackPorch, 24, 25, R, k720p60_2},
    {"720p60_2", Both, VerTotal, 745, 746, R, k720p60_2},
    {"800x600p60", Dec, HorFrontPorch, 65, 40, R, k800x600Dec},
    {"800x600p60", Dec, HorTotal, 1081, 1056, R, k800x600Dec},
    {"800x600p72", Dec, HorFrontPorch, 97, 56, R, k800x600Dec},
    {"800x600p72", Dec, HorTotal, 1081, 1040, R, k800x600Dec},
    {"800x600p85", Dec, HorFrontPorch, 65, 32, R, k800x600Dec},
    {"800x600p85", Dec, HorTotal, 1081, 1048, R, k800x600Dec},
    {"1280x800p60", Both, HorFrontPorch, 64, 72, C, kGtf},
    {"1280x800p60", Both, HorSyncBackPorch, 336, 328, C, kGtf},
    {"1280x800p60", Both, VerFrontPorch, 1, 3, C, kGtf},
    {"1280x800p60", Both, VerSyncBackPorch, 27, 28, C, kGtf},
    {"1280x800p60", Both, VerTotal, 828, 831, C, kGtf},
    {"1366x768p60", Both, HorFrontPorch, 72, 70, R, k1366},
    {"1366x768p60", Both, HorSyncBackPorch, 354, 356, R, k1366},
    {"1366x768p60", Dec, HorActive, 1360, 1366, R, k1366},
    {"1366x768p60", Dec, HorTotal, 1786, 1792, R, k1366},
    {"1440x900p75", Both, VerFrontPorch, 1, 3, C, kGtf},
    {"1440x900p75", Both, VerTotal, 940, 942, C, kGtf},
    {"1400x1050p60", Both, HorSyncBackPorch, 392, 376, C, kGtf},
    {"1400x1050p60", Both, HorTotal, 1880, 1864, C, kGtf},
    {"1400x1050p60", Both, VerFrontPorch, 1, 3, C, kGtf},
    {"1400x1050p60", Both, VerTotal, 1087, 1089, C, kGtf},
    {"1600x900p60", Both, HorFrontPorch, 96, 88, C, kGtf},
    {"1600x900p60", Both, HorSyncBackPorch, 432, 424, C, kGtf},
    {"1600x900p60", Both, HorTotal, 2128, 2112, C, kGtf},
    {"1600x900p60", Both, VerFrontPorch, 1, 3, C, kGtf},
    {"1600x900p60", Both, VerTotal, 932, 934, C, kGtf},
    {"1600x1200Rp60", Both, HorFrontPorch, 16, 48, R, k1600R},
    {"1600x1200Rp60", Both, HorSyncBackPorch, 120, 112, R, k1600R},
    {"1600x1200Rp60", Both, HorTotal, 1736, 1760, R, k1600R},
    {"1600x1200Rp60", Both, VerFrontPorch, 2, 3, R, k1600R},
    {"1600x1200Rp60", Both, VerSyncBackPorch, 38, 32, R, k1600R},
    {"1600x1200Rp60", Both, VerTotal, 1240, 1235, R, k1600R},
    {"1280x720p24", Both, HorFrontPorch, 2585, 1760, C, k720p24},
    {"1280x720p24", Both, HorTotal, 4125, 3300, C, k720p24},
    {"1920x1200Rp60", Both, HorFrontPorch, 64, 48, R, k1920R},
    {"1920x1200Rp60", Both, HorSyncBackPorch, 96, 112, R, k1920R},
    {"1920x1200Rp60", Both, VerFrontPorch, 1, 3, R, k1920R},
    {"1920x1200Rp60", Both, VerSyncBackPorch, 34, 32, R, k1920R},
    {"1920x1200p60", Both, HorFrontPorch, 336, 136, R, k1920},
    {"1920x1200p60", Both, HorSyncBackPorch, 336, 536, R, k1920},
    {"1920x1200p60", Both, VerFrontPorch, 38, 3, R, k1920},
    {"1920x1200p60", Both, VerSyncBackPorch, 4, 42, R, k1920},
    {"1920x1200p60", Both, VerTotal, 1242, 1245, R, k1920},
};

constexpr unsigned wholeMacroblocks(unsigned n) { return (n + 15) / 16 * 16; }

// One side's timing record in the table's terms. Only the timing fields are
// read, and both sides' records name them alike.
template <class Cfg>
std::array<unsigned, kQuantities> measure(const Cfg &c, const StandardTiming &s, Side side)
{
    // The encoder side holds whole macroblocks: a size rounded up from the
    // standard's stands for the standard's visible size.
    auto visible = [side](unsigned held, unsigned active) {
        return side == Enc && held == wholeMacroblocks(active) ? active : held;
    };
    const unsigned w = visible(c.horRes, s.hor.active), h = visible(c.verRes, s.ver.active);
    return {w, c.horFrontPorch, c.horBackPorch, w + c.horFrontPorch + c.horBackPorch,
            h, c.verFrontPorch, c.verBackPorch, h + c.verFrontPorch + c.verBackPorch,
            c.fieldMode != 0 ? 1u : 0u};
}

std::array<unsigned, kQuantities> published(const StandardTiming &s)
{
    return {s.hor.active, s.hor.frontPorch, s.hor.syncBackPorch, s.hor.total,
            s.ver.active, s.ver.frontPorch, s.ver.syncBackPorch, s.ver.total, s.interlaced ? 1u : 0u};
}

// The preset record of one side, found by its exported name.
template <class Cfg>
const Cfg *preset(std::string_view side, std::string_view suffix)
{
    const std::string name = "stQV_CSL_" + std::string(side) + "_VIDEOPORTS_PORT_CFG_" + std::string(suffix);
    return static_cast<const Cfg *>(dlsym(RTLD_DEFAULT, name.c_str()));
}

// A difference as its line in kKnown, and as the key that compares it (the
// reason and the kind are the list's, not the measurement's).
std::string describe(std::string_view suffix, Side side, Quantity q, unsigned p, unsigned s)
{
    constexpr std::string_view kSides[] = {"Both", "Enc", "Dec"};
    std::ostringstream o;
    o << '"' << suffix << "\", " << kSides[static_cast<int>(side)] << ", "
      << kQuantityNames[static_cast<int>(q)] << ", " << p << ", " << s;
    return o.str();
}

// Every difference between the presets and the table, a difference of both
// sides given once as Both.
std::set<std::string> measuredDifferences()
{
    std::set<std::string> found;
    for (const StandardTiming &s : kStandardTimings) {
        const auto *enc = preset<QV_CSL_ENC_VIDEOPORTS_PORT_CFG>("ENC", s.suffix);
        const auto *dec = preset<QV_CSL_DEC_VIDEOPORTS_PORT_CFG>("DEC", s.suffix);
        if (!enc || !dec) {
            ADD_FAILURE() << s.suffix << ": no preset of that name on both sides";
            continue;
        }
        const auto want = published(s), e = measure(*enc, s, Enc), d = measure(*dec, s, Dec);
        for (std::size_t q = 0; q < kQuantities; ++q) {
            const auto quantity = static_cast<Quantity>(q);
            // The encoder side's sizes are whole macroblocks of the standard's.
            if (e[q] != want[q] && e[q] == d[q])
                found.insert(describe(s.suffix, Both, quantity, e[q], want[q]));
            else {
                if (e[q] != want[q]) found.insert(describe(s.suffix, Enc, quantity, e[q], want[q]));
                if (d[q] != want[q]) found.insert(describe(s.suffix, Dec, quantity, d[q], want[q]));
            }
        }
    }
    return found;
}

// Each listed difference exists as listed, and nothing else differs. On a
// failure the message is the list line to add or to remove.
TEST(TimingStandards, EveryPresetDiffersOnlyAsListed)
{
    const std::set<std::string> found = measuredDifferences();
    std::set<std::string> known;
    for (const Difference &k : kKnown) {
        const std::string line = describe(k.suffix, k.side, k.quantity, k.preset, k.standard);
        EXPECT_TRUE(known.insert(line).second) << "listed twice: " << line;
        EXPECT_TRUE(found.count(line)) << "listed, but the preset no longer differs so: {" << line << ", ...}";
        EXPECT_FALSE(k.reason.empty()) << line;
    }
    for (const std::string &line : found)
        EXPECT_TRUE(known.count(line)) << "a difference not listed: {" << line << ", C|R, \"reason\"},";
}

// The table has one row per preset format and no other, so every preset is
// compared: 65 formats, each with both records (above), none twice.
TEST(TimingStandards, OneRowPerPresetFormat)
{
    std::set<std::string_view> suffixes;
    for (const StandardTiming &s : kStandardTimings) {
        EXPECT_TRUE(suffixes.insert(s.suffix).second) << s.suffix;
        EXPECT_EQ(velt::presets::findStandardTiming(s.suffix), &s);
        EXPECT_EQ(s.hor.active + s.hor.frontPorch + s.hor.syncBackPorch, s.hor.total) << s.suffix;
        EXPECT_EQ(s.ver.active + s.ver.frontPorch + s.ver.syncBackPorch, s.ver.total) << s.suffix;
    }
    EXPECT_EQ(suffixes.size(), 65u);
    EXPECT_EQ(velt::presets::findStandardTiming("1080p61"), nullptr);
}

}  // namespace
