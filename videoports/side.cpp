// The output clock bit, and the entry points for the port type and the
// encoder's port enable.
#include <velt/regs.h>
#include <velt/videoports.h>

#include "core/state.h"
#include "hal/typed.h"
#include "videoports/side.h"

namespace velt::vp {

std::uint32_t setClkOutBit(QV_CSL_HANDLE *h, CheckedPort port, bool on)
{
    return regs::changeBit<regs::readField<&regs::VpClkOutSelect::clkSel>, regs::writeOnly<&regs::VpClkOutSelect::clkSel>>(
        h, port, on);
}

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
