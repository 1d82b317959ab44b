// The standard video timings, one row per format, and the port records of
// both sides built from them: 65 encoder-side and 65 decoder-side presets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <velt/presets.h>
#include <velt/videoports.h>

namespace velt::presets {

// Declared only, and not constexpr: a constant evaluation that reaches it
// stops the compilation.
void noSuchFormatInTheTimingTable();

namespace {

// A cell of the timing table: the encoder side's value and the decoder
// side's. Most cells hold one value for both.
struct Cell {
    std::uint16_t enc;
    std::uint16_t dec;
    constexpr Cell(std::uint16_t both) : enc(both), dec(both) {}
    constexpr Cell(std::uint16_t e, std::uint16_t d) : enc(e), dec(d) {}
};

struct TimingRow {
    std::string_view suffix;
    Cell horRes, verRes;
    Cell horBackPorch, horFrontPorch, verBackPorch, verFrontPorch;
    Cell fieldMode, clkOutSel;
};

// Encoder-side sizes are rounded up to whole macroblocks (1080 lines become
// 1088, 1366 pixels 1376); the decoder side keeps the visible size, but its
// 1366x768p60 holds 1360.
constexpr TimingRow kTimings[] = {
    // suffix            horRes        verRes        hBP   hFP         vBP      vFP  field  clkOut
    {"480i30",           720,          480,          122,  16,         36,      9,   1,     1},
    {"480p60",           720,          480,          122,  16,         36,      9,   0,     0},
    {"576i25",           720,          576,          132,  12,         44,      5,   1,     1},
    {"576p50",           720,          576,          132,  12,         44,      5,   0,     {1, 0}},
    {"720p60",           1280,         720,          260,  110,        25,      5,   0,     0},
    {"720p50",           1280,         720,          260,  440,        25,      5,   0,     0},
    {"1080i30",          1920,         {1088, 1080}, 192,  88,         {40, 39}, 5,  1,     0},
    {"1080i25",          1920,         {1088, 1080}, 192,  528,        {40, 39}, 5,  1,     0},
    {"1080p60",          1920,         {1088, 1080}, 192,  88,         41,      4,   0,     0},
    {"1080p50",          1920,         {1088, 1080}, 192,  528,        41,      4,   0,     0},
    {"1080p24",          1920,         {1088, 1080}, 192,  638,        41,      4,   0,     0},
    {"1080i24",          1920,         {1088, 1080}, 192,  638,        {40, 39}, 5,  1,     0},
    {"1920x1080Rp60",    1920,         {1088, 1080}, 112,  48,         28,      3,   0,     0},
    {"1440x480p60",      1440,         480,          244,  32,         36,      9,   0,     0},
    {"1440x576p50",      1440,         576,          264,  24,         44,      5,   0,     0},
    {"720x240p60",       720,          240,          119,  19,         18,      4,   0,     1},
    {"720x288p50",       720,          288,          132,  12,         22,      2,   0,     1},
    {"720p60_2",         1280,         720,          328,  56,         24,      1,   0,     0},
    {"640x480p60",       640,          480,          144,  16,         35,      10,  0,     0},
    {"640x480p70",       640,          480,          152,  24,         19,      1,   0,     0},
    {"640x480p72",       640,          480,          168,  24,         31,      9,   0,     0},
    {"640x480p75",       640,          480,          184,  16,         19,      1,   0,     0},
    {"640x480p85",       640,          480,          136,  56,         28,      1,   0,     0},
    {"800x600p56",       800,          {608, 600},   200,  24,         24,      1,   0,     0},
    {"800x600p60",       800,          {608, 600},   216,  {40, 65},   27,      1,   0,     0},
    {"800x600p70",       800,          {608, 600},   200,  40,         24,      1,   0,     0},
    {"800x600p72",       800,          {608, 600},   184,  {56, 97},   29,      37,  0,     0},
    {"800x600p75",       800,          {608, 600},   240,  16,         24,      1,   0,     0},
    {"800x600p85",       800,          {608, 600},   216,  {32, 65},   30,      1,   0,     0},
    {"1024x768p60",      1024,         768,          296,  24,         35,      3,   0,     0},
    {"1024x768p70",      1024,         768,          280,  24,         35,      3,   0,     0},
    {"1024x768p72",      1024,         768,          280,  56,         32,      1,   0,     0},
    {"1024x768p75",      1024,         768,          272,  16,         31,      1,   0,     0},
    {"1024x768p85",      1024,         768,          304,  48,         39,      1,   0,     0},
    {"1152x864p60",      1152,         864,          304,  64,         30,      1,   0,     0},
    {"1152x864p70",      1152,         864,          312,  72,         35,      1,   0,     0},
    {"1152x864p75",      1152,         864,          384,  64,         35,      1,   0,     0},
    {"1152x864p85",      1152,         864,          328,  72,         42,      1,   0,     0},
    {"1280x800p60",      1280,         800,          336,  64,         27,      1,   0,     0},
    {"1280x960p60",      1280,         960,          424,  96,         39,      1,   0,     0},
    {"1280x960p70",      1280,         960,          360,  88,         38,      1,   0,     0},
    {"1280x960p72",      1280,         960,          360,  88,         40,      1,   0,     0},
    {"1280x960p75",      1280,         960,          360,  88,         41,      1,   0,     0},
    {"1280x960p85",      1280,         960,          384,  64,         50,      1,   0,     0},
    {"1280x1024p60",     1280,         1024,         360,  48,         41,      1,   0,     0},
    {"1280x1024p70",     1280,         1024,         360,  88,         41,      1,   0,     0},
    {"1280x1024p75",     1280,         1024,         392,  16,         41,      1,   0,     0},
    {"1280x1024p85",     1280,         1024,         384,  64,         47,      1,   0,     0},
    {"1360x768p60",      1360,         768,          368,  64,         24,      3,   0,     0},
    {"1366x768p60",      {1376, 1360}, 768,          354,  72,         27,      3,   0,     0},
    {"1440x900p60",      1440,         {912, 900},   384,  80,         31,      3,   0,     0},
    {"1440x900p75",      1440,         {912, 900},   400,  96,         39,      1,   0,     0},
    {"1440x1050p60",     1440,         {1056, 1050}, 400,  96,         36,      1,   0,     0},
    {"1400x1050p60",     {1408, 1400}, {1056, 1050}, 392,  88,         36,      1,   0,     0},
    {"1600x900p60",      1600,         {912, 900},   432,  96,         31,      1,   0,     0},
    {"1600x1200Rp60",    1600,         1200,         120,  16,         38,      2,   0,     0},
    {"1600x1200p60",     1600,         1200,         496,  64,         49,      1,   0,     0},
    {"1680x1050p60",     1680,         {1056, 1050}, 456,  104,        36,      3,   0,     0},
    {"1680x1050p60_2",   1680,         {1056, 1050}, 472,  104,        36,      1,   0,     0},
    {"1680x1050Rp60",    1680,         {1056, 1050}, 112,  48,         27,      3,   0,     0},
    {"1280x720p30",      1280,         720,          260,  1760,       25,      5,   0,     0},
    {"1280x720p25",      1280,         720,          260,  2420,       25,      5,   0,     0},
    {"1280x720p24",      1280,         720,          260,  2585,       25,      5,   0,     0},
    {"1920x1200Rp60",    1920,         1200,         96,   64,         34,      1,   0,     0},
    {"1920x1200p60",     1920,         1200,         336,  336,        4,       38,  0,     0},
};

static_assert(std::size(kTimings) == 65);

consteval bool suffixesUnique()
{
    for (std::size_t i = 0; i < std::size(kTimings); ++i)
        for (std::size_t j = i + 1; j < std::size(kTimings); ++j)
            if (kTimings[i].suffix == kTimings[j].suffix) return false;
    return true;
}
static_assert(suffixesUnique());

// The row of a format; a suffix that is not in the table does not compile.
consteval const TimingRow &row(std::string_view suffix)
{
    for (const TimingRow &r : kTimings)
        if (r.suffix == suffix) return r;
    noSuchFormatInTheTimingTable();
    return kTimings[0];
}

// The encoder side: the second size equals the first, enabled at the end
// of the configuration. The rest (offsets, every interface option) keeps
// the 0 of c{}.
consteval QV_CSL_ENC_VIDEOPORTS_PORT_CFG encoderTiming(std::string_view suffix)
{
    const TimingRow &r = row(suffix);
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG c{};
    c.horRes = r.horRes.enc;
    c.verRes = r.verRes.enc;
    c.cfg3HorRes = r.horRes.enc;
    c.cfg3VerRes = r.verRes.enc;
    c.horBackPorch = r.horBackPorch.enc;
    c.horFrontPorch = r.horFrontPorch.enc;
    c.verBackPorch = r.verBackPorch.enc;
    c.verFrontPorch = r.verFrontPorch.enc;
    c.fieldMode = r.fieldMode.enc;
    c.clkOutSel = r.clkOutSel.enc;
    c.enable = 1;
    return c;
}

// The decoder side: the timing only. The rest (second size, offsets, every
// interface option, enable) keeps the 0 of c{}, so the port is left disabled.
consteval QV_CSL_DEC_VIDEOPORTS_PORT_CFG decoderTiming(std::string_view suffix)
{
    const TimingRow &r = row(suffix);
    QV_CSL_DEC_VIDEOPORTS_PORT_CFG c{};
    c.horRes = r.horRes.dec;
    c.verRes = r.verRes.dec;
    c.horBackPorch = r.horBackPorch.dec;
    c.horFrontPorch = r.horFrontPorch.dec;
    c.verBackPorch = r.verBackPorch.dec;
    c.verFrontPorch = r.verFrontPorch.dec;
    c.fieldMode = static_cast<std::uint8_t>(r.fieldMode.dec);
    c.clkOutSel = r.clkOutSel.dec;
    return c;
}

}  // namespace
}  // namespace velt::presets

// Both sides' records of one format and their pointers. The exported names
// carry the format's suffix, which only the preprocessor can paste.
#define VELT_TIMING_PRESETS(suffix)                                                                         \
    constinit QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_##suffix =                    \
        velt::presets::encoderTiming(#suffix);                                                              \
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_##suffix =                      \
        &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_##suffix;                                                         \
    constinit QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_##suffix =                    \
        velt::presets::decoderTiming(#suffix);                                                              \
    QV_CSL_DEC_VIDEOPORTS_PORT_CFG *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_##suffix =                      \
        &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_##suffix;

extern "C" {

VELT_TIMING_PRESETS(480i30)
VELT_TIMING_PRESETS(480p60)
VELT_TIMING_PRESETS(576i25)
VELT_TIMING_PRESETS(576p50)
VELT_TIMING_PRESETS(720p60)
VELT_TIMING_PRESETS(720p50)
VELT_TIMING_PRESETS(1080i30)
VELT_TIMING_PRESETS(1080i25)
VELT_TIMING_PRESETS(1080p60)
VELT_TIMING_PRESETS(1080p50)
VELT_TIMING_PRESETS(1080p24)
VELT_TIMING_PRESETS(1080i24)
VELT_TIMING_PRESETS(1920x1080Rp60)
VELT_TIMING_PRESETS(1440x480p60)
VELT_TIMING_PRESETS(1440x576p50)
VELT_TIMING_PRESETS(720x240p60)
VELT_TIMING_PRESETS(720x288p50)
VELT_TIMING_PRESETS(720p60_2)
VELT_TIMING_PRESETS(640x480p60)
VELT_TIMING_PRESETS(640x480p70)
VELT_TIMING_PRESETS(640x480p72)
VELT_TIMING_PRESETS(640x480p75)
VELT_TIMING_PRESETS(640x480p85)
VELT_TIMING_PRESETS(800x600p56)
VELT_TIMING_PRESETS(800x600p60)
VELT_TIMING_PRESETS(800x600p70)
VELT_TIMING_PRESETS(800x600p72)
VELT_TIMING_PRESETS(800x600p75)
VELT_TIMING_PRESETS(800x600p85)
VELT_TIMING_PRESETS(1024x768p60)
VELT_TIMING_PRESETS(1024x768p70)
VELT_TIMING_PRESETS(1024x768p72)
VELT_TIMING_PRESETS(1024x768p75)
VELT_TIMING_PRESETS(1024x768p85)
VELT_TIMING_PRESETS(1152x864p60)
VELT_TIMING_PRESETS(1152x864p70)
VELT_TIMING_PRESETS(1152x864p75)
VELT_TIMING_PRESETS(1152x864p85)
VELT_TIMING_PRESETS(1280x800p60)
VELT_TIMING_PRESETS(1280x960p60)
VELT_TIMING_PRESETS(1280x960p70)
VELT_TIMING_PRESETS(1280x960p72)
VELT_TIMING_PRESETS(1280x960p75)
VELT_TIMING_PRESETS(1280x960p85)
VELT_TIMING_PRESETS(1280x1024p60)
VELT_TIMING_PRESETS(1280x1024p70)
VELT_TIMING_PRESETS(1280x1024p75)
VELT_TIMING_PRESETS(1280x1024p85)
VELT_TIMING_PRESETS(1360x768p60)
VELT_TIMING_PRESETS(1366x768p60)
VELT_TIMING_PRESETS(1440x900p60)
VELT_TIMING_PRESETS(1440x900p75)
VELT_TIMING_PRESETS(1440x1050p60)
VELT_TIMING_PRESETS(1400x1050p60)
VELT_TIMING_PRESETS(1600x900p60)
VELT_TIMING_PRESETS(1600x1200Rp60)
VELT_TIMING_PRESETS(1600x1200p60)
VELT_TIMING_PRESETS(1680x1050p60)
VELT_TIMING_PRESETS(1680x1050p60_2)
VELT_TIMING_PRESETS(1680x1050Rp60)
VELT_TIMING_PRESETS(1280x720p30)
VELT_TIMING_PRESETS(1280x720p25)
VELT_TIMING_PRESETS(1280x720p24)
VELT_TIMING_PRESETS(1920x1200Rp60)
VELT_TIMING_PRESETS(1920x1200p60)

}  // extern "C"

#undef VELT_TIMING_PRESETS
