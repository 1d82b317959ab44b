// Full-picture layers of both sides and the encoder side's whole ports.
#include <cstdint>

#include <velt/presets.h>
#include <velt/videoports.h>

namespace {

// One window over the whole picture, carrying stream 0 alone.
constexpr QV_CSL_VIDEOPORTS_LAYER fullPicture(std::uint8_t mbRows, std::uint8_t mbCols)
{
    return {.firstStream = 0, .numStreams = 1, .vertMbOffset = 0, .horzOffset = 0,
            .mbRows = mbRows, .mbCols = mbCols, .enable = 1};
}

// A port's timing with one layer, layer 0.
constexpr QV_CSL_ENC_VIDEOPORTS_ALL wholePort(QV_CSL_ENC_VIDEOPORTS_PORT_CFG *timing, QV_CSL_VIDEOPORTS_LAYER *layer0)
{
    return {timing, {layer0, nullptr, nullptr, nullptr}};
}

}  // namespace

// The records, one call of the builders above per row of the list.
#include "presets/ports.inc"
