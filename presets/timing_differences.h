// The timing presets that differ from the published timing of their format
// (presets/timing_standards.h), one line per side and quantity, with the
// reason: data for the tools and the tests, nothing of it is in the library.
// The test that compares every preset with its standard keeps this list
// exact: a difference not listed here, or one listed that is gone, fails it.
#ifndef VELT_PRESETS_TIMING_DIFFERENCES_H
#define VELT_PRESETS_TIMING_DIFFERENCES_H

#include <cstddef>
#include <iterator>
#include <string_view>

namespace velt::presets {

// Both: the encoder and the decoder record differ alike.
enum class TimingSide { Both, Enc, Dec };
inline constexpr std::string_view kTimingSideNames[] = {"Both", "Enc", "Dec"};

// The quantities of a timing, in the terms of timing_standards.h; Interlace
// is 1 for a record that codes fields.
enum class TimingQuantity {
    HorActive, HorFrontPorch, HorSyncBackPorch, HorTotal,
    VerActive, VerFrontPorch, VerSyncBackPorch, VerTotal, Interlace,
};
inline constexpr std::string_view kTimingQuantityNames[] = {
    "HorActive", "HorFrontPorch", "HorSyncBackPorch", "HorTotal",
    "VerActive", "VerFrontPorch", "VerSyncBackPorch", "VerTotal", "Interlace",
};
inline constexpr std::size_t kTimingQuantities = std::size(kTimingQuantityNames);

// Convention: a published alternative timing or another way of counting the
// same line. Real: the preset's timing is none the standard gives.
enum class DifferenceKind { Convention, Real };

struct TimingDifference {
    std::string_view suffix;
    TimingSide side;
    TimingQuantity quantity;
    unsigned preset, standard;
    DifferenceKind kind;
    std::string_view reason;
};

namespace timing_differences {

using enum TimingSide;
using enum TimingQuantity;
inline constexpr DifferenceKind C = DifferenceKind::Convention;
inline constexpr DifferenceKind R = DifferenceKind::Real;

// The reasons, one per format.
inline constexpr std::string_view k480i = "the 525-line digital interface's line: 16 samples to 0H, 122 after it";
inline constexpr std::string_view k1080iDec = "the decoder side has 39 lines of sync and back porch, 1124 a frame";
inline constexpr std::string_view k720p24 = "the 4125-sample line of the 74.25 MHz 720-line system at 24 frames";
inline constexpr std::string_view kGtf = "the VESA GTF timing of the format, a published alternative";
inline constexpr std::string_view k1366 = "DMT's line with the sync 2 samples later; the decoder side shows 1360 columns";
inline constexpr std::string_view k1600R = "no reduced-blanking timing is 1736 x 1240 (CVT-RB: 112/48, 32/3, 1760 x 1235)";
inline constexpr std::string_view k1920R = "CVT-RB's totals with other porches (CVT-RB: 112/48 and 32/3)";
inline constexpr std::string_view k1920 = "GTF's totals with the sync on the wrong side (GTF: 544/128 and 41/1)";
inline constexpr std::string_view k720p60_2 = "GTF's timing one line short: 24 lines of sync and back porch, not 25";
inline constexpr std::string_view k800x600Dec = "the decoder side pads the line to 1081 samples; the encoder side is DMT's";

// suffix, side, quantity, preset, standard, kind, reason
inline constexpr TimingDifference kList[] = {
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

}  // namespace timing_differences

inline constexpr auto &kTimingDifferences = timing_differences::kList;

}  // namespace velt::presets

#endif
