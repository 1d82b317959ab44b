// The VUI group: VuiCfg0 to VuiCfg8 of the selected stream, each register
// written and read whole. The record's fields lie in the registers' field
// order, most significant field first, so each register is a list of members,
// the lists the decoder reads VuiParam0 to VuiParam8 with.
#include <velt/encoder.h>
#include <velt/regs.h>

#include <cstdint>

#include "enc/encoder_checks.h"
#include "core/vui_fields.h"

using namespace velt::enc;
using namespace velt::vui;

extern "C" {

uint32_t QV_CSL_ENC_H264ENCODER_setParams_VUI(QV_CSL_HANDLE *handle, uint32_t, QV_CSL_H264_VUI *rec)
{
    if (std::uint32_t s = checkHandleAndRecord(handle, rec)) return s;
    const Vui &r = *rec;
    if (!sizeMatches(r)) return QV_CSL_ENC_ERR_SIZE;
    if (std::uint32_t s = write(handle, r, kVui0, QV_CSL_VELT_REGS_set_VuiCfg0_flds)) return s;
    if (std::uint32_t s = write(handle, r, kVui1, QV_CSL_VELT_REGS_set_VuiCfg1_flds)) return s;
    if (std::uint32_t s = write(handle, r, kVui2, QV_CSL_VELT_REGS_set_VuiCfg2_flds)) return s;
    if (std::uint32_t s = write(handle, r, kVui3, QV_CSL_VELT_REGS_set_VuiCfg3_flds)) return s;
    if (std::uint32_t s = write(handle, r, kVui4, QV_CSL_VELT_REGS_set_VuiCfg4_flds)) return s;
    if (std::uint32_t s = write(handle, r, kVui5, QV_CSL_VELT_REGS_set_VuiCfg5_flds)) return s;
    if (std::uint32_t s = write(handle, r, kVui6, QV_CSL_VELT_REGS_set_VuiCfg6_flds)) return s;
    if (std::uint32_t s = write(handle, r, kVui7, QV_CSL_VELT_REGS_set_VuiCfg7_flds)) return s;
    return write(handle, r, kVui8, QV_CSL_VELT_REGS_set_VuiCfg8_flds);
}

uint32_t QV_CSL_ENC_H264ENCODER_getParams_VUI(QV_CSL_HANDLE *handle, uint32_t, QV_CSL_H264_VUI *rec)
{
    if (std::uint32_t s = checkHandleAndRecord(handle, rec)) return s;
    Vui &r = *rec;
    if (!sizeMatches(r)) return QV_CSL_ENC_ERR_SIZE;
    if (std::uint32_t s = read(handle, r, kVui0, QV_CSL_VELT_REGS_get_VuiCfg0_flds)) return s;
    if (std::uint32_t s = read(handle, r, kVui1, QV_CSL_VELT_REGS_get_VuiCfg1_flds)) return s;
    if (std::uint32_t s = read(handle, r, kVui2, QV_CSL_VELT_REGS_get_VuiCfg2_flds)) return s;
    if (std::uint32_t s = read(handle, r, kVui3, QV_CSL_VELT_REGS_get_VuiCfg3_flds)) return s;
    if (std::uint32_t s = read(handle, r, kVui4, QV_CSL_VELT_REGS_get_VuiCfg4_flds)) return s;
    if (std::uint32_t s = read(handle, r, kVui5, QV_CSL_VELT_REGS_get_VuiCfg5_flds)) return s;
    if (std::uint32_t s = read(handle, r, kVui6, QV_CSL_VELT_REGS_get_VuiCfg6_flds)) return s;
    if (std::uint32_t s = read(handle, r, kVui7, QV_CSL_VELT_REGS_get_VuiCfg7_flds)) return s;
    return read(handle, r, kVui8, QV_CSL_VELT_REGS_get_VuiCfg8_flds);
}

}  // extern "C"
