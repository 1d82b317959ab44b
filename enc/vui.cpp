// The VUI group: VuiCfg0 to VuiCfg8 of the selected stream, each register
// written and read whole. The record's fields lie in the registers' field
// order, most significant field first, so each register is a list of members,
// the lists the decoder reads VuiParam0 to VuiParam8 with.
#include <velt/encoder.h>
#include <velt/regs.h>

#include <cstdint>

#include "enc/encoder_checks.h"
#include "enc/groups.h"
#include "core/vui_fields.h"

using namespace velt::enc;
using namespace velt::vui;

std::uint32_t velt::enc::setVuiUnchecked(QV_CSL_HANDLE *handle, const Vui &r)
{
    if (!sizeMatches(r)) return QV_CSL_ENC_ERR_SIZE;
    if (std::uint32_t s = write<velt::regs::VuiCfg0>(handle, r, kVui0)) return s;
    if (std::uint32_t s = write<velt::regs::VuiCfg1>(handle, r, kVui1)) return s;
    if (std::uint32_t s = write<velt::regs::VuiCfg2>(handle, r, kVui2)) return s;
    if (std::uint32_t s = write<velt::regs::VuiCfg3>(handle, r, kVui3)) return s;
    if (std::uint32_t s = write<velt::regs::VuiCfg4>(handle, r, kVui4)) return s;
    if (std::uint32_t s = write<velt::regs::VuiCfg5>(handle, r, kVui5)) return s;
    if (std::uint32_t s = write<velt::regs::VuiCfg6>(handle, r, kVui6)) return s;
    if (std::uint32_t s = write<velt::regs::VuiCfg7>(handle, r, kVui7)) return s;
    return write<velt::regs::VuiCfg8>(handle, r, kVui8);
}

std::uint32_t velt::enc::getVuiUnchecked(QV_CSL_HANDLE *handle, Vui &r)
{
    if (!sizeMatches(r)) return QV_CSL_ENC_ERR_SIZE;
    if (std::uint32_t s = read<velt::regs::VuiCfg0>(handle, r, kVui0)) return s;
    if (std::uint32_t s = read<velt::regs::VuiCfg1>(handle, r, kVui1)) return s;
    if (std::uint32_t s = read<velt::regs::VuiCfg2>(handle, r, kVui2)) return s;
    if (std::uint32_t s = read<velt::regs::VuiCfg3>(handle, r, kVui3)) return s;
    if (std::uint32_t s = read<velt::regs::VuiCfg4>(handle, r, kVui4)) return s;
    if (std::uint32_t s = read<velt::regs::VuiCfg5>(handle, r, kVui5)) return s;
    if (std::uint32_t s = read<velt::regs::VuiCfg6>(handle, r, kVui6)) return s;
    if (std::uint32_t s = read<velt::regs::VuiCfg7>(handle, r, kVui7)) return s;
    return read<velt::regs::VuiCfg8>(handle, r, kVui8);
}

extern "C" {

uint32_t QV_CSL_ENC_H264ENCODER_setParams_VUI(QV_CSL_HANDLE *handle, uint32_t, QV_CSL_H264_VUI *rec)
{
    return checkedGroup<setVuiUnchecked>(handle, rec);
}

uint32_t QV_CSL_ENC_H264ENCODER_getParams_VUI(QV_CSL_HANDLE *handle, uint32_t, QV_CSL_H264_VUI *rec)
{
    return checkedGroup<getVuiUnchecked>(handle, rec);
}

}  // extern "C"
