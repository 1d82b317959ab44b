// The decoder side of the OSD: its state in the decoder's shared state block,
// a fixed 68 x 120 grid whatever the stream, and no encode flag.
#include <velt/osd.h>

#include <cstdint>

#include "core/state.h"
#include "osd/engine.h"

namespace {

using velt::osd::Flag;
using velt::osd::Grid;
using velt::osd::Side;
using velt::osd::State;

State decoderOsd(QV_CSL_HANDLE *h)
{
    velt::state::DecoderState *d = velt::state::decoderState(h);
    // Each engine function tests open() before it follows a pointer, so a missing state block
    // gives an empty State instead of addresses computed from null.
    if (!d) return {};
    // These are pointers into the state block, in State's member order, so what the engine stores
    // through them outlasts the call. With the null encode pointer, properties words carry an
    // encode bit of 0.
    return {&d->osdEnabled, &d->osdFullScreen, d->osdTextAttr, d->osdAttrA, d->osdAttrB, nullptr, d->osdStats};
}

std::uint32_t decoderGrid(QV_CSL_HANDLE *, std::uint8_t, Grid *grid)
{
    *grid = {velt::osd::kGridRows, velt::osd::kGridColumns};
    // The stream is not checked here: full-screen writes succeed with any stream number, while
    // setLinePosition makes its own check after asking for the grid.
    return QV_CSL_OK;
}

constexpr Side kDecoder{decoderOsd, decoderGrid};

}  // namespace

extern "C" {

std::uint32_t QV_CSL_DEC_OSD_enable(QV_CSL_HANDLE *h, std::uint32_t fullScreen, std::uint8_t stream,
                                    std::uint8_t enable)
{
    return velt::osd::enable(kDecoder, h, fullScreen, stream, enable);
}

// In per-stream mode two characters at column 60 end exactly at the last column, 61: both are
// written, yet the result is QV_CSL_OSD_STRING_SHORTENED.
std::uint32_t QV_CSL_DEC_OSD_writeString(QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t row, std::uint8_t col,
                                         std::uint8_t colour, const char *text)
{
    return velt::osd::writeString(kDecoder, h, stream, row, col, colour, text);
}

std::uint32_t QV_CSL_DEC_OSD_writeChar(QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t row, std::uint8_t col,
                                       std::uint8_t colour, std::uint8_t character)
{
    return velt::osd::writeChar(kDecoder, h, stream, row, col, colour, character);
}

std::uint32_t QV_CSL_DEC_OSD_setLinePosition(QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t line,
                                             std::uint8_t vpos, std::uint8_t hpos)
{
    return velt::osd::setLinePosition(kDecoder, h, stream, line, vpos, hpos);
}

std::uint32_t QV_CSL_DEC_OSD_setTextProperties(QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t textAttr,
                                               std::uint8_t attrA, std::uint8_t attrB)
{
    return velt::osd::setTextProperties(kDecoder, h, stream, textAttr, attrA, attrB);
}

// Stores the flag, then sends the properties again with the stream's stored attributes; in
// per-stream mode that gives those attributes to every stream.
std::uint32_t QV_CSL_DEC_OSD_displayStats(QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t flag)
{
    return velt::osd::setFlag(kDecoder, h, Flag::Stats, stream, flag);
}

std::uint32_t QV_CSL_DEC_OSD_clearScreen(QV_CSL_HANDLE *h, std::uint8_t stream)
{
    return velt::osd::clearScreen(kDecoder, h, stream);
}

}  // extern "C"
