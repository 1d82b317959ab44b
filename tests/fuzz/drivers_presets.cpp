// Driver rows of the whole-chip configuration entry points.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include <velt/presets.h>

#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"

namespace velt::fuzz {
namespace {

// ---- whole-chip configuration ------------------------------------------------

// A whole-chip preset, or a record of the caller's own: any ports, each a
// whole-port preset or a port record and layers drawn from the step (which
// a port's checks may refuse after earlier ports and layers were set), a few
// streams from the whole-stream presets, and an intCfg that points anywhere
// (it is never read).
std::uint32_t globalConfig(Args &a)
{
    QV_CSL_ENC_GLOBAL_ALL *const wholeChips[] = {
        pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP2, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP2, pstQV_CSL_ENC_GLOBAL_ALL_480p_VP2,
        pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP3, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3, pstQV_CSL_ENC_GLOBAL_ALL_480p_VP3,
    };
    QV_CSL_ENC_VIDEOPORTS_ALL *const ports[] = {
        pstQV_CSL_ENC_VIDEOPORTS_ALL_1080i, pstQV_CSL_ENC_VIDEOPORTS_ALL_720p, pstQV_CSL_ENC_VIDEOPORTS_ALL_480p,
    };
    QV_CSL_ENC_H264ENCODER_ALL *const streams[] = {
        pstQV_CSL_ENC_H264ENCODER_ALL_1080i, pstQV_CSL_ENC_H264ENCODER_ALL_720p,
        pstQV_CSL_ENC_H264ENCODER_ALL_480p, pstQV_CSL_ENC_H264ENCODER_ALL_D1,
    };

    const std::uint8_t pick = a.u8() % 16;
    if (pick == 15) return QV_CSL_ENC_GLOBAL_config(a.h, nullptr);
    if (pick < std::size(wholeChips)) return QV_CSL_ENC_GLOBAL_config(a.h, wholeChips[pick]);

    QV_CSL_ENC_GLOBAL_ALL all{};
    all.intCfg = reinterpret_cast<void *>(static_cast<std::uintptr_t>(a.u32()));
    QV_CSL_ENC_VIDEOPORTS_ALL drawn[std::size(all.ports)] = {};
    for (std::size_t p = 0; p < std::size(all.ports); ++p) {
        const std::uint8_t v = a.u8();
        if (v < 112) continue;
        if (v < 224) {
            all.ports[p] = ports[v % std::size(ports)];
            continue;
        }
        drawn[p].portCfg = a.record<QV_CSL_ENC_VIDEOPORTS_PORT_CFG>();
        for (QV_CSL_VIDEOPORTS_LAYER *&layer : drawn[p].layers)
            layer = a.u8() < 160 ? nullptr : a.record<QV_CSL_VIDEOPORTS_LAYER>();
        all.ports[p] = &drawn[p];
    }
    const std::uint32_t chosen = a.u32() & a.u32() & a.u32();  // a few streams
    for (std::uint32_t s = 0; s < std::size(all.streams); ++s)
        if (chosen >> s & 1u) all.streams[s] = streams[a.u8() % std::size(streams)];
    return QV_CSL_ENC_GLOBAL_config(a.h, &all);
}

constexpr Driver kDrivers[] = {
    {"QV_CSL_ENC_GLOBAL_config", globalConfig, kMayLog | kLayersOnRefusal},
};

}  // namespace

std::span<const Driver> presetDrivers() { return kDrivers; }

}  // namespace velt::fuzz
