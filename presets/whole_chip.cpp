// Whole-chip presets: two ports of one format and stream 0.
#include <velt/encoder.h>
#include <velt/presets.h>
#include <velt/videoports.h>

#include <cstdint>

static_assert(sizeof(QV_CSL_ENC_GLOBAL_INT_CFG) == 10);

namespace {

constexpr std::uint32_t kSecondPort = 4;  // every preset's second port

// The whole-port record on `port` and on port 4, the ALL record on stream 0.
constexpr QV_CSL_ENC_GLOBAL_ALL wholeChip(std::uint32_t port, QV_CSL_ENC_VIDEOPORTS_ALL *wholePort,
                                          QV_CSL_ENC_H264ENCODER_ALL *stream0)
{
    QV_CSL_ENC_GLOBAL_ALL all{};
    all.intCfg = &stQV_CSL_ENC_GLOBAL_INT_CFG;
    all.ports[port] = wholePort;
    all.ports[kSecondPort] = wholePort;
    all.streams[0] = stream0;
    return all;
}

}  // namespace

// The records, one call of the builder above per row of the list.
#include "presets/whole_chip.inc"
