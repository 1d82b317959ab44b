// Whole-chip configuration: the ports of a chip's encoder side, then its
// streams, from one record of pointers.
#include <velt/encoder.h>
#include <velt/presets.h>
#include <velt/videoports.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "core/state.h"

extern "C" {

std::uint32_t QV_CSL_ENC_GLOBAL_config(QV_CSL_HANDLE *h, QV_CSL_ENC_GLOBAL_ALL *all)
{
    if (!velt::state::encoderState(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!all) return QV_CSL_ERR_NULL_POINTER;

    // Every port before any stream: rate control, inside each stream's ALL
    // group, reads the layer that feeds the stream.
    for (std::uint32_t port = 0; port < std::size(all->ports); ++port) {
        if (!all->ports[port]) continue;
        if (std::uint32_t s = QV_CSL_ENC_VIDEOPORTS_config(h, port, all->ports[port])) return s;
    }
    for (std::uint32_t stream = 0; stream < std::size(all->streams); ++stream) {
        if (!all->streams[stream]) continue;
        if (std::uint32_t s = QV_CSL_ENC_H264ENCODER_setStreamParams(h, stream, all->streams[stream],
                                                                     QV_CSL_ENC_H264ENCODER_STREAM_ALL))
            return s;
    }
    return QV_CSL_OK;
}

}  // extern "C"
