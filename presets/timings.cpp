// The standard video timings: the port records of both sides, built from
// the timing table of presets/presets.list (one row per format).
#include <cstdint>

#include <velt/presets.h>
#include <velt/videoports.h>

namespace {

// A cell of the timing table: the encoder side's value and the decoder
// side's. Most cells hold one value for both.
struct Cell {
    std::uint16_t enc;
    std::uint16_t dec;
    constexpr Cell(std::uint16_t both) : enc(both), dec(both) {}
    constexpr Cell(std::uint16_t e, std::uint16_t d) : enc(e), dec(d) {}
};

// The encoder side: the second size equals the first, enabled at the end
// of the configuration. The rest (offsets, every interface option) keeps
// the 0 of c{}.
consteval QV_CSL_ENC_VIDEOPORTS_PORT_CFG encoderTiming(Cell horRes, Cell verRes, Cell horBackPorch,
                                                       Cell horFrontPorch, Cell verBackPorch, Cell verFrontPorch,
                                                       Cell fieldMode, Cell clkOutSel)
{
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG c{};
    c.horRes = horRes.enc;
    c.verRes = verRes.enc;
    c.cfg3HorRes = horRes.enc;
    c.cfg3VerRes = verRes.enc;
    c.horBackPorch = horBackPorch.enc;
    c.horFrontPorch = horFrontPorch.enc;
    c.verBackPorch = verBackPorch.enc;
    c.verFrontPorch = verFrontPorch.enc;
    c.fieldMode = fieldMode.enc;
    c.clkOutSel = clkOutSel.enc;
    c.enable = 1;
    return c;
}

// The decoder side: the timing only. The rest (second size, offsets, every
// interface option, enable) keeps the 0 of c{}, so the port is left disabled.
consteval QV_CSL_DEC_VIDEOPORTS_PORT_CFG decoderTiming(Cell horRes, Cell verRes, Cell horBackPorch,
                                                       Cell horFrontPorch, Cell verBackPorch, Cell verFrontPorch,
                                                       Cell fieldMode, Cell clkOutSel)
{
    QV_CSL_DEC_VIDEOPORTS_PORT_CFG c{};
    c.horRes = horRes.dec;
    c.verRes = verRes.dec;
    c.horBackPorch = horBackPorch.dec;
    c.horFrontPorch = horFrontPorch.dec;
    c.verBackPorch = verBackPorch.dec;
    c.verFrontPorch = verFrontPorch.dec;
    c.fieldMode = static_cast<std::uint8_t>(fieldMode.dec);
    c.clkOutSel = clkOutSel.dec;
    return c;
}

}  // namespace

// The records, one call of the builders above per row of the list.
#include "presets/timings.inc"
