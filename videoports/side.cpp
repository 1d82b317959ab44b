// The port type, the two side descriptions and the encoder's port enable.
#include <velt/regs.h>
#include <velt/videoports.h>

#include "core/state.h"
#include "hal/typed.h"
#include "videoports/side.h"

namespace velt::vp {
namespace {

bool encoderOpen(QV_CSL_HANDLE *h) { return state::encoderState(h) != nullptr; }
bool decoderOpen(QV_CSL_HANDLE *h) { return state::decoderState(h) != nullptr; }

// The decoder side writes the byte as it is: the field keeps its bit 0.
std::uint32_t decoderEnable(QV_CSL_HANDLE *h, CheckedPort port, std::uint8_t enable)
{
    return regs::setField<&regs::PortCfg4::enable>(h, enable, port);
}

// The encoder's port enable once its checks are done: the port type is read
// (only a failure counts), then the bit. The port and layer engines call it
// directly, having checked the context and the port themselves.
std::uint32_t encoderEnable(QV_CSL_HANDLE *h, CheckedPort port, std::uint8_t enable)
{
    std::uint32_t type = 0;
    if (std::uint32_t s = portType(h, port, &type)) return s;
    return regs::changeField<&regs::PortCfg4::enable>(h, enable ? 1u : 0u, port);
}

}  // namespace

std::uint32_t setClkOutBit(QV_CSL_HANDLE *h, CheckedPort port, bool on)
{
    return regs::changeBit<regs::readField<&regs::VpClkOutSelect::clkSel>, regs::writeOnly<&regs::VpClkOutSelect::clkSel>>(
        h, port, on);
}

const Side kEncoder = {
    encoderOpen,
    QV_CSL_ENC_VP_ERR_PORT,
    QV_CSL_ENC_VP_ERR_LAYER,
    QV_CSL_ENC_VP_ERR_RANGE,
    encoderEnable,
    /*refusesInputPorts=*/false,
    /*checksTypeFirst=*/false,
    /*keepsStreamTable=*/true,
};

const Side kDecoder = {
    decoderOpen,
    QV_CSL_DEC_VP_ERR_PORT,
    QV_CSL_DEC_VP_ERR_LAYER,
    QV_CSL_DEC_VP_ERR_RANGE,
    decoderEnable,
    /*refusesInputPorts=*/true,
    /*checksTypeFirst=*/true,
    /*keepsStreamTable=*/false,
};

}  // namespace velt::vp

using namespace velt;

extern "C" {

std::uint32_t QV_CSL_VELT_getVideoPortType(QV_CSL_HANDLE *h, std::uint32_t port, std::uint32_t *type)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    if (!type) return QV_CSL_ERR_NULL_POINTER;
    if (port > vp::kLastPort) return QV_CSL_ENC_VP_ERR_PORT;
    return vp::portType(h, vp::checkedPort(port), type);
}

std::uint32_t QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag(QV_CSL_HANDLE *h, std::uint32_t port, std::uint8_t enable)
{
    if (!vp::kEncoder.open(h)) return QV_CSL_ERR_NOT_OPEN;
    if (port > vp::kLastPort) return QV_CSL_ENC_VP_ERR_PORT;
    return vp::encoderEnable(h, vp::checkedPort(port), enable);
}

}  // extern "C"
