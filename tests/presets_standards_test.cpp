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

#include "presets/timing_differences.h"
#include "presets/timing_standards.h"

namespace {

using velt::presets::kStandardTimings;
using velt::presets::kTimingDifferences;
using velt::presets::kTimingQuantities;
using velt::presets::StandardTiming;
using velt::presets::TimingDifference;
using Side = velt::presets::TimingSide;
using Quantity = velt::presets::TimingQuantity;
using enum velt::presets::TimingSide;

constexpr unsigned wholeMacroblocks(unsigned n) { return (n + 15) / 16 * 16; }

// One side's timing record in the table's terms. Only the timing fields are
// read, and both sides' records name them alike.
template <class Cfg>
std::array<unsigned, kTimingQuantities> measure(const Cfg &c, const StandardTiming &s, Side side)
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

std::array<unsigned, kTimingQuantities> published(const StandardTiming &s)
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

// A difference as its line in the list of differences, and as the key that compares it (the
// reason and the kind are the list's, not the measurement's).
std::string describe(std::string_view suffix, Side side, Quantity q, unsigned p, unsigned s)
{
    std::ostringstream o;
    o << '"' << suffix << "\", " << velt::presets::kTimingSideNames[static_cast<int>(side)] << ", "
      << velt::presets::kTimingQuantityNames[static_cast<int>(q)] << ", " << p << ", " << s;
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
        for (std::size_t q = 0; q < kTimingQuantities; ++q) {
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
    for (const TimingDifference &k : kTimingDifferences) {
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
