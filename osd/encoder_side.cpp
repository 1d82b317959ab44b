// The encoder side of the OSD: its state in the encoder's shared state block,
// the grid from the stream's frame size, and the encode flag.
#include <velt/encoder.h>
#include <velt/osd.h>

#include <cstdint>

#include "core/state.h"
#include "osd/engine.h"

namespace {

using velt::osd::Flag;
using velt::osd::Grid;
using velt::osd::Side;
using velt::osd::State;

using FrameSize = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE;
// sizeof goes into the record's size field below, so a change of layout stops the build here.
static_assert(sizeof(FrameSize) == 20);

constexpr std::uint32_t kCell = 16;  // pixels and lines of a character cell

State encoderOsd(QV_CSL_HANDLE *h)
{
    velt::state::EncoderState *e = velt::state::encoderState(h);
    if (!e) return {};
    // osdEncode and osdStats are indexed by stream, with the last entry kept for full-screen mode.
    return {&e->osdEnabled, &e->osdFullScreen, e->osdTextAttr, e->osdAttrA, e->osdAttrB, e->osdEncode, e->osdStats};
}

// Whole cells across, cells down with a part cell counted; the stream
// dispatcher checks the stream and selects it.
std::uint32_t encoderGrid(QV_CSL_HANDLE *h, std::uint8_t stream, Grid *grid)
{
    FrameSize frame{};
    frame.size = sizeof frame;
    frame.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE;
    // A failure goes back unchanged and leaves the grid unset, so callers must test the result
    // first. In setLinePosition this call comes before the engine's stream check, so its error is
    // the one reported.
    if (std::uint32_t s = QV_CSL_ENC_H264ENCODER_getStreamParams(h, stream, &frame, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN))
        return s;
    grid->columns = frame.width / kCell;
    // 1920 x 1080 gives 120 columns and 67 full rows with 8 lines over, hence 68 rows. The engine
    // cuts larger grids to its addressable size for full-screen cells but not for line positions.
    grid->rows = frame.height / kCell + (frame.height % kCell != 0 ? 1u : 0u);
    return QV_CSL_OK;
}

constexpr Side kEncoder{encoderOsd, encoderGrid};

}  // namespace

extern "C" {

// With fullScreen non-zero the stream is ignored, and only an enable of exactly 1 enters the mode;
// a per-stream call with enable 1 leaves it.
std::uint32_t QV_CSL_ENC_OSD_enable(QV_CSL_HANDLE *h, std::uint32_t fullScreen, std::uint8_t stream,
                                    std::uint8_t enable)
{
    return velt::osd::enable(kEncoder, h, fullScreen, stream, enable);
}

std::uint32_t QV_CSL_ENC_OSD_writeString(QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t row, std::uint8_t col,
                                         std::uint8_t colour, const char *text)
{
    return velt::osd::writeString(kEncoder, h, stream, row, col, colour, text);
}

std::uint32_t QV_CSL_ENC_OSD_writeChar(QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t row, std::uint8_t col,
                                       std::uint8_t colour, std::uint8_t character)
{
    return velt::osd::writeChar(kEncoder, h, stream, row, col, colour, character);
}

std::uint32_t QV_CSL_ENC_OSD_setLinePosition(QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t line,
                                             std::uint8_t vpos, std::uint8_t hpos)
{
    return velt::osd::setLinePosition(kEncoder, h, stream, line, vpos, hpos);
}

// The attributes are stored before the register writes, so a failed write still leaves the new
// values in the state.
std::uint32_t QV_CSL_ENC_OSD_setTextProperties(QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t textAttr,
                                               std::uint8_t attrA, std::uint8_t attrB)
{
    return velt::osd::setTextProperties(kEncoder, h, stream, textAttr, attrA, attrB);
}

// The flag reaches the chip only as part of a properties word, so the stored attributes are sent
// along with it.
std::uint32_t QV_CSL_ENC_OSD_encodeOSD(QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t flag)
{
    return velt::osd::setFlag(kEncoder, h, Flag::Encode, stream, flag);
}

std::uint32_t QV_CSL_ENC_OSD_displayStats(QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t flag)
{
    return velt::osd::setFlag(kEncoder, h, Flag::Stats, stream, flag);
}

// In full-screen mode the frame size is read again for each cell: a 120 x 68 grid means 8160
// writes and 8161 reads.
std::uint32_t QV_CSL_ENC_OSD_clearScreen(QV_CSL_HANDLE *h, std::uint8_t stream)
{
    return velt::osd::clearScreen(kEncoder, h, stream);
}

}  // extern "C"
