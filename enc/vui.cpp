// The VUI group: VuiCfg0 to VuiCfg8 of the selected stream, each register
// written and read whole. The record's fields lie in the registers' field
// order, most significant field first, so each register is a list of members.
#include <velt/encoder.h>
#include <velt/regs.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "enc/checks.h"

namespace velt::enc {
namespace {

using Vui = QV_CSL_H264_VUI;

static_assert(sizeof(Vui) == 64);

template <typename T>
using Member = T Vui::*;

// register fields, most significant first
constexpr Member<std::uint8_t> kCfg0[] = {
    &Vui::chroma_sample_loc_type_bottom_field, &Vui::chroma_sample_loc_type_top_field, &Vui::video_format,
    &Vui::motion_vectors_over_pic_boundaries_flag, &Vui::bitstream_restriction_flag, &Vui::pic_struct_present_flag,
    &Vui::low_delay_hrd_flag, &Vui::nal_vcl_parameters_present_flag, &Vui::nal_hrd_parameters_present_flag,
    &Vui::fixed_frame_rate_flag, &Vui::timing_info_present_flag, &Vui::chroma_loc_info_present_flag,
    &Vui::colour_description_present_flag, &Vui::video_full_range_flag, &Vui::video_signal_type_present_flag,
    &Vui::overscan_appropriate_flag, &Vui::overscan_info_present_flag, &Vui::aspect_ratio_info_present_flag,
    &Vui::vui_parameters_present_flag};
constexpr Member<std::uint16_t> kCfg1[] = {&Vui::sar_height, &Vui::sar_width};
constexpr Member<std::uint32_t> kCfg2[] = {&Vui::num_units_in_tick};
constexpr Member<std::uint32_t> kCfg3[] = {&Vui::timeScale};
constexpr Member<std::uint8_t> kCfg4[] = {&Vui::matrix_coefficients, &Vui::transfer_characteristics,
                                          &Vui::colour_primaries, &Vui::aspect_ratio_idc};
constexpr Member<std::uint8_t> kCfg5[] = {&Vui::max_dec_frame_buffering, &Vui::num_reorder_frames,
                                          &Vui::log2_max_mv_length_vertical, &Vui::log2_max_mv_length_horizontal,
                                          &Vui::max_bits_per_mb_denom, &Vui::max_bytes_per_pic_denom};
constexpr Member<std::uint8_t> kCfg6[] = {
    &Vui::time_offset_length, &Vui::dpb_output_delay_length_minus1, &Vui::cpb_removal_delay_length_minus1,
    &Vui::initial_cpb_removal_delay_length_minus1, &Vui::cpb_size_scale, &Vui::bit_rate_scale,
    &Vui::cbr_flag_1, &Vui::cbr_flag_0, &Vui::cpb_cnt_minus1};
constexpr Member<std::uint16_t> kCfg7[] = {&Vui::cpb_size_value_minus1_0, &Vui::bit_rate_value_minus1_0};
constexpr Member<std::uint16_t> kCfg8[] = {&Vui::cpb_size_value_minus1_1, &Vui::bit_rate_value_minus1_1};

// One register written whole from its members (the accessor keeps each
// field's low bits; bits outside the fields become 0).
template <typename T, std::size_t N, typename Set>
std::uint32_t write(QV_CSL_HANDLE *h, const Vui &r, const Member<T> (&fields)[N], Set set)
{
    std::array<std::uint32_t, N> v{};
    for (std::size_t i = 0; i < N; ++i) v[i] = r.*fields[i];
    return std::apply([&](auto... x) { return set(h, x...); }, v);
}

// One register read whole into its members, nothing stored on a failed read.
template <typename T, std::size_t N, typename Get>
std::uint32_t read(QV_CSL_HANDLE *h, Vui &r, const Member<T> (&fields)[N], Get get)
{
    std::array<std::uint32_t, N> v{};
    if (std::uint32_t s = std::apply([&](auto &...x) { return get(h, &x...); }, v)) return s;
    for (std::size_t i = 0; i < N; ++i) r.*fields[i] = static_cast<T>(v[i]);
    return 0;
}

}  // namespace
}  // namespace velt::enc

using namespace velt::enc;

extern "C" {

uint32_t QV_CSL_ENC_H264ENCODER_setParams_VUI(QV_CSL_HANDLE *handle, uint32_t, QV_CSL_H264_VUI *rec)
{
    if (std::uint32_t s = checkHandleAndRecord(handle, rec)) return s;
    const Vui &r = *rec;
    if (!sizeMatches(r)) return QV_CSL_ENC_ERR_SIZE;
    if (std::uint32_t s = write(handle, r, kCfg0, QV_CSL_VELT_REGS_set_VuiCfg0_flds)) return s;
    if (std::uint32_t s = write(handle, r, kCfg1, QV_CSL_VELT_REGS_set_VuiCfg1_flds)) return s;
    if (std::uint32_t s = write(handle, r, kCfg2, QV_CSL_VELT_REGS_set_VuiCfg2_flds)) return s;
    if (std::uint32_t s = write(handle, r, kCfg3, QV_CSL_VELT_REGS_set_VuiCfg3_flds)) return s;
    if (std::uint32_t s = write(handle, r, kCfg4, QV_CSL_VELT_REGS_set_VuiCfg4_flds)) return s;
    if (std::uint32_t s = write(handle, r, kCfg5, QV_CSL_VELT_REGS_set_VuiCfg5_flds)) return s;
    if (std::uint32_t s = write(handle, r, kCfg6, QV_CSL_VELT_REGS_set_VuiCfg6_flds)) return s;
    if (std::uint32_t s = write(handle, r, kCfg7, QV_CSL_VELT_REGS_set_VuiCfg7_flds)) return s;
    return write(handle, r, kCfg8, QV_CSL_VELT_REGS_set_VuiCfg8_flds);
}

uint32_t QV_CSL_ENC_H264ENCODER_getParams_VUI(QV_CSL_HANDLE *handle, uint32_t, QV_CSL_H264_VUI *rec)
{
    if (std::uint32_t s = checkHandleAndRecord(handle, rec)) return s;
    Vui &r = *rec;
    if (!sizeMatches(r)) return QV_CSL_ENC_ERR_SIZE;
    if (std::uint32_t s = read(handle, r, kCfg0, QV_CSL_VELT_REGS_get_VuiCfg0_flds)) return s;
    if (std::uint32_t s = read(handle, r, kCfg1, QV_CSL_VELT_REGS_get_VuiCfg1_flds)) return s;
    if (std::uint32_t s = read(handle, r, kCfg2, QV_CSL_VELT_REGS_get_VuiCfg2_flds)) return s;
    if (std::uint32_t s = read(handle, r, kCfg3, QV_CSL_VELT_REGS_get_VuiCfg3_flds)) return s;
    if (std::uint32_t s = read(handle, r, kCfg4, QV_CSL_VELT_REGS_get_VuiCfg4_flds)) return s;
    if (std::uint32_t s = read(handle, r, kCfg5, QV_CSL_VELT_REGS_get_VuiCfg5_flds)) return s;
    if (std::uint32_t s = read(handle, r, kCfg6, QV_CSL_VELT_REGS_get_VuiCfg6_flds)) return s;
    if (std::uint32_t s = read(handle, r, kCfg7, QV_CSL_VELT_REGS_get_VuiCfg7_flds)) return s;
    return read(handle, r, kCfg8, QV_CSL_VELT_REGS_get_VuiCfg8_flds);
}

}  // extern "C"
