// The VUI registers as lists of record members: the encoder's VuiCfg0 to
// VuiCfg8 and the decoder's VuiParam0 to VuiParam8 hold the same fields in
// the same places, so one list per register serves both. Each list names the
// register's fields most significant first, the order of its field accessors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include <velt/vui.h>

#include "hal/typed.h"

namespace velt::vui {

using Vui = QV_CSL_H264_VUI;

static_assert(sizeof(Vui) == 64);

template <typename T>
using Member = T Vui::*;

inline constexpr Member<std::uint8_t> kVui0[] = {
    &Vui::chroma_sample_loc_type_bottom_field, &Vui::chroma_sample_loc_type_top_field, &Vui::video_format,
    &Vui::motion_vectors_over_pic_boundaries_flag, &Vui::bitstream_restriction_flag, &Vui::pic_struct_present_flag,
    &Vui::low_delay_hrd_flag, &Vui::nal_vcl_parameters_present_flag, &Vui::nal_hrd_parameters_present_flag,
    &Vui::fixed_frame_rate_flag, &Vui::timing_info_present_flag, &Vui::chroma_loc_info_present_flag,
    &Vui::colour_description_present_flag, &Vui::video_full_range_flag, &Vui::video_signal_type_present_flag,
    &Vui::overscan_appropriate_flag, &Vui::overscan_info_present_flag, &Vui::aspect_ratio_info_present_flag,
    &Vui::vui_parameters_present_flag};
inline constexpr Member<std::uint16_t> kVui1[] = {&Vui::sar_height, &Vui::sar_width};
inline constexpr Member<std::uint32_t> kVui2[] = {&Vui::num_units_in_tick};
inline constexpr Member<std::uint32_t> kVui3[] = {&Vui::timeScale};
inline constexpr Member<std::uint8_t> kVui4[] = {&Vui::matrix_coefficients, &Vui::transfer_characteristics,
                                                 &Vui::colour_primaries, &Vui::aspect_ratio_idc};
inline constexpr Member<std::uint8_t> kVui5[] = {&Vui::max_dec_frame_buffering, &Vui::num_reorder_frames,
                                                 &Vui::log2_max_mv_length_vertical,
                                                 &Vui::log2_max_mv_length_horizontal, &Vui::max_bits_per_mb_denom,
                                                 &Vui::max_bytes_per_pic_denom};
inline constexpr Member<std::uint8_t> kVui6[] = {
    &Vui::time_offset_length, &Vui::dpb_output_delay_length_minus1, &Vui::cpb_removal_delay_length_minus1,
    &Vui::initial_cpb_removal_delay_length_minus1, &Vui::cpb_size_scale, &Vui::bit_rate_scale,
    &Vui::cbr_flag_1, &Vui::cbr_flag_0, &Vui::cpb_cnt_minus1};
inline constexpr Member<std::uint16_t> kVui7[] = {&Vui::cpb_size_value_minus1_0, &Vui::bit_rate_value_minus1_0};
inline constexpr Member<std::uint16_t> kVui8[] = {&Vui::cpb_size_value_minus1_1, &Vui::bit_rate_value_minus1_1};

// One register written whole from its members, each member to the field in
// its place (cut to the field; bits outside the fields become 0): one write.
template <regs::Register R, typename T, std::size_t N>
std::uint32_t write(QV_CSL_HANDLE *h, const Vui &r, const Member<T> (&members)[N])
{
    static_assert(N == std::size(R::kFields), "one member per field");
    std::uint32_t word = R::kConst;
    // Unrolled, so that each member and field is a constant: a shift and a mask per field.
#pragma GCC unroll 32
    for (std::size_t i = 0; i < N; ++i) word = regs::put(word, R::kFields[i], r.*members[i]);
    return regs::write(h, regs::addressOf<R>(), word);
}

// One register read whole into its members: one read, nothing stored on a failed read.
template <regs::Register R, typename T, std::size_t N>
std::uint32_t read(QV_CSL_HANDLE *h, Vui &r, const Member<T> (&members)[N])
{
    static_assert(N == std::size(R::kFields), "one member per field");
    std::uint32_t word;  // filled by the read, looked at only after it succeeded
    if (std::uint32_t s = regs::read(h, regs::addressOf<R>(), &word)) return s;
    // Unrolled, so that each member and field is a constant: a shift and a mask per field.
#pragma GCC unroll 32
    for (std::size_t i = 0; i < N; ++i) r.*members[i] = static_cast<T>(regs::take(word, R::kFields[i]));
    return 0;
}

}  // namespace velt::vui
