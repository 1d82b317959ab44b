// Layers of both sides (PortPipCtrl per port and layer, the layer's byte of
// PortPipCfg) and the encoder's whole-port configuration.
#include <velt/regs.h>
#include <velt/videoports.h>

#include "core/links.h"
#include "core/state.h"
#include "hal/typed.h"
#include "videoports/side.h"

namespace velt::vp {
namespace {

static_assert(sizeof(QV_CSL_VIDEOPORTS_LAYER) == 7);

constexpr std::uint32_t kLastStream = state::kStreams - 1;
constexpr std::uint32_t kLastHorzOffset = 15;
constexpr std::uint32_t kLastMbOffset = 127;
constexpr std::uint32_t kMaxMbs = 128;  // rows or columns of a window

using Layer = QV_CSL_VIDEOPORTS_LAYER;
using regs::PortPipCfg;
using regs::PortPipCtrl;

// The layer's window in its PortPipCtrl; the window's size is held as size - 1.
constexpr links::Link<Layer, PortPipCtrl> kWindow[] = {
    {&Layer::firstStream, &PortPipCtrl::streamSelect},
    {&Layer::vertMbOffset, &PortPipCtrl::vertMbOffset},
    {&Layer::horzOffset, &PortPipCtrl::horzOffset},
    {&Layer::mbRows, &PortPipCtrl::maxMbRow, 1},
    {&Layer::mbCols, &PortPipCtrl::maxMbCol, 1},
};

// The two PortPipCfg fields of each layer, their masks made here: the setter
// updates each alone, the getter takes both from one read of the register.
struct LayerFields {
    regs::Placed maxStream;
    regs::Placed enable;
};
using Pip = PortPipCfg::Fields;
constexpr LayerFields kLayerFields[] = {
    {regs::placed(Pip::maxStreamPip0), regs::placed(Pip::pip0En)},
    {regs::placed(Pip::maxStreamPip1), regs::placed(Pip::pip1En)},
    {regs::placed(Pip::maxStreamPip2), regs::placed(Pip::pip2En)},
    {regs::placed(Pip::maxStreamPip3), regs::placed(Pip::pip3En)},
};
static_assert(sizeof kLayerFields / sizeof kLayerFields[0] == kLastLayer + 1);

// A size written as value - 1 must be 1 to max; a switched-off layer keeps
// its window unchecked below (a zero becomes the largest size).
bool layerInRange(const QV_CSL_VIDEOPORTS_LAYER &r)
{
    const bool on = r.numStreams != 0;
    return r.firstStream <= kLastStream && r.horzOffset <= kLastHorzOffset && r.vertMbOffset <= kLastMbOffset &&
           r.mbCols <= kMaxMbs && r.mbRows <= kMaxMbs && r.numStreams <= state::kStreams &&
           !(on && (r.mbCols == 0 || r.mbRows == 0));
}

// The checks every layer function starts with, in their order.
std::uint32_t checkLayerCall(QV_CSL_HANDLE *h, const Side &side, std::uint32_t port, std::uint32_t layer,
                             const QV_CSL_VIDEOPORTS_LAYER *rec)
{
    if (!side.open(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!rec) return QV_CSL_ERR_NULL_POINTER;
    if (port > kLastPort) return side.portCode;
    if (layer > kLastLayer) return side.layerCode;
    return 0;
}

// Only a failure or the side's refusal of an input port counts. Inline, so
// that the read uses the registers the layer call already holds.
inline std::uint32_t readTypeFor(QV_CSL_HANDLE *h, const Side &side, CheckedPort port)
{
    std::uint32_t type = 0;
    return sideType(h, side, port, &type);
}

// The layer setter past its first checks, the port and layer held in 8 bits
// (see CheckedPort), the record taken by value: one copy checked and written,
// as the port setter does, whatever else changes the caller's record meanwhile.
std::uint32_t writeLayer(QV_CSL_HANDLE *h, const Side &side, CheckedPort port, std::uint8_t layer,
                         const QV_CSL_VIDEOPORTS_LAYER r)
{
    if (side.checksTypeFirst)
        if (std::uint32_t s = readTypeFor(h, side, port)) return s;
    if (!layerInRange(r)) return side.rangeCode;
    if (!side.checksTypeFirst)
        if (std::uint32_t s = readTypeFor(h, side, port)) return s;

    const bool on = r.numStreams != 0;
    const std::uint32_t first = r.firstStream;
    const std::uint32_t enable = on && r.enable ? 1u : 0u;  // any non-zero byte is on, also in the 1-bit field
    // The group: first to first + last; on the encoder side it ends at stream 31.
    std::uint32_t last = on ? r.numStreams - 1u : 0u;
    if (side.keepsStreamTable && first + last > kLastStream) last = kLastStream - first;

    std::uint32_t running;
    if (std::uint32_t s = regs::readField<&regs::PortCfg4::enable>(h, &running, port)) return s;

    if (side.keepsStreamTable && on) {
        state::EncoderState &table = *state::encoderState(h);
        for (std::uint32_t s = first; s <= first + last; ++s) {
            table.streams[s].port = static_cast<std::uint8_t>(port);
            table.streams[s].layer = static_cast<std::uint8_t>(layer);
        }
    }

    const bool pause = running && enable;
    if (pause)
        if (std::uint32_t s = side.setEnable(h, port, 0)) return s;
    if (std::uint32_t s = links::write(h, r, kWindow, port, layer)) return s;
    const LayerFields &fields = kLayerFields[layer];
    if (std::uint32_t s = regs::updateField<PortPipCfg>(h, fields.maxStream, last, port)) return s;
    if (std::uint32_t s = regs::updateField<PortPipCfg>(h, fields.enable, enable, port)) return s;
    if (pause) return side.setEnable(h, port, 1);
    return 0;
}

std::uint32_t setLayer(QV_CSL_HANDLE *h, const Side &side, std::uint32_t port, std::uint32_t layer,
                       const QV_CSL_VIDEOPORTS_LAYER *rec)
{
    if (std::uint32_t s = checkLayerCall(h, side, port, layer, rec)) return s;
    return writeLayer(h, side, checkedPort(port), static_cast<std::uint8_t>(layer), *rec);
}

std::uint32_t getLayer(QV_CSL_HANDLE *h, const Side &side, std::uint32_t port, std::uint32_t layer,
                       QV_CSL_VIDEOPORTS_LAYER *rec)
{
    if (std::uint32_t s = checkLayerCall(h, side, port, layer, rec)) return s;
    if (std::uint32_t s = readTypeFor(h, side, checkedPort(port))) return s;

    if (std::uint32_t s = links::read(h, *rec, kWindow, port, layer)) return s;
    std::uint32_t pip = 0;
    if (std::uint32_t s = regs::readWord<PortPipCfg>(h, &pip, port)) return s;
    const LayerFields &fields = kLayerFields[layer];
    rec->numStreams = static_cast<std::uint8_t>(regs::take(pip, fields.maxStream) + 1u);
    rec->enable = regs::take(pip, fields.enable) ? 1 : 0;
    return 0;
}

}  // namespace
}  // namespace velt::vp

using namespace velt;

extern "C" {

std::uint32_t QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(QV_CSL_HANDLE *h, std::uint32_t port, std::uint32_t layer,
                                                      QV_CSL_VIDEOPORTS_LAYER *rec)
{
    return vp::setLayer(h, vp::kEncoder, port, layer, rec);
}

std::uint32_t QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams(QV_CSL_HANDLE *h, std::uint32_t port, std::uint32_t layer,
                                                      QV_CSL_VIDEOPORTS_LAYER *rec)
{
    return vp::getLayer(h, vp::kEncoder, port, layer, rec);
}

std::uint32_t QV_CSL_DEC_VIDEOPORTS_setLayerCfgParams(QV_CSL_HANDLE *h, std::uint32_t port, std::uint32_t layer,
                                                      QV_CSL_VIDEOPORTS_LAYER *rec)
{
    return vp::setLayer(h, vp::kDecoder, port, layer, rec);
}

std::uint32_t QV_CSL_DEC_VIDEOPORTS_getLayerCfgParams(QV_CSL_HANDLE *h, std::uint32_t port, std::uint32_t layer,
                                                      QV_CSL_VIDEOPORTS_LAYER *rec)
{
    return vp::getLayer(h, vp::kDecoder, port, layer, rec);
}

std::uint32_t QV_CSL_ENC_VIDEOPORTS_config(QV_CSL_HANDLE *h, std::uint32_t port, QV_CSL_ENC_VIDEOPORTS_ALL *all)
{
    if (!vp::kEncoder.open(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!all) return QV_CSL_ERR_NULL_POINTER;
    if (port > vp::kLastPort) return QV_CSL_ENC_VP_ERR_PORT;
    for (std::uint32_t n = 0; n <= vp::kLastLayer; ++n)
        if (all->layers[n])
            if (std::uint32_t s = QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(h, port, n, all->layers[n])) return s;
    if (all->portCfg) return vp::writeEncoderPort(h, vp::checkedPort(port), *all->portCfg);
    return 0;
}

}  // extern "C"
