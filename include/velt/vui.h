/** @file
 * The H.264 video usability information of one stream (ITU-T H.264 Annex E):
 * the record of the encoder's VUI group and of the decoder's VUI report. Each
 * field carries the syntax element of its name; the chip's VuiCfg0 to VuiCfg8
 * (encoder) and VuiParam0 to VuiParam8 (decoder) hold the same fields in the
 * same places, some narrower than the syntax element. */
#ifndef VELT_VUI_H
#define VELT_VUI_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/** The VUI of one stream; each field's comment names its register (VuiCfgN on
 * the encoder side, VuiParamN on the decoder side) and bits. */
typedef struct QV_CSL_H264_VUI {
    uint32_t size; /**< 64 */
    uint8_t  chroma_sample_loc_type_bottom_field;     /**< Cfg0 24:22 */
    uint8_t  chroma_sample_loc_type_top_field;        /**< Cfg0 21:19 */
    uint8_t  video_format;                            /**< Cfg0 18:16 */
    uint8_t  motion_vectors_over_pic_boundaries_flag; /**< Cfg0 15 */
    uint8_t  bitstream_restriction_flag;              /**< Cfg0 14 */
    uint8_t  pic_struct_present_flag;                 /**< Cfg0 13 */
    uint8_t  low_delay_hrd_flag;                      /**< Cfg0 12 */
    uint8_t  nal_vcl_parameters_present_flag;         /**< Cfg0 11 */
    uint8_t  nal_hrd_parameters_present_flag;         /**< Cfg0 10 */
    uint8_t  fixed_frame_rate_flag;                   /**< Cfg0 9 */
    uint8_t  timing_info_present_flag;                /**< Cfg0 8 */
    uint8_t  chroma_loc_info_present_flag;            /**< Cfg0 7 */
    uint8_t  colour_description_present_flag;         /**< Cfg0 6 */
    uint8_t  video_full_range_flag;                   /**< Cfg0 5 */
    uint8_t  video_signal_type_present_flag;          /**< Cfg0 4 */
    uint8_t  overscan_appropriate_flag;               /**< Cfg0 3 */
    uint8_t  overscan_info_present_flag;              /**< Cfg0 2 */
    uint8_t  aspect_ratio_info_present_flag;          /**< Cfg0 1 */
    uint8_t  vui_parameters_present_flag;             /**< Cfg0 0 */
    uint16_t sar_height;                              /**< Cfg1 31:16 */
    uint16_t sar_width;                               /**< Cfg1 15:0 */
    uint32_t num_units_in_tick;                       /**< Cfg2 */
    uint32_t timeScale;                               /**< Cfg3, the syntax element time_scale */
    uint8_t  matrix_coefficients;                     /**< Cfg4 31:24 */
    uint8_t  transfer_characteristics;                /**< Cfg4 23:16 */
    uint8_t  colour_primaries;                        /**< Cfg4 15:8 */
    uint8_t  aspect_ratio_idc;                        /**< Cfg4 7:0 */
    uint8_t  max_dec_frame_buffering;                 /**< Cfg5 29:25 */
    uint8_t  num_reorder_frames;                      /**< Cfg5 24:20 */
    uint8_t  log2_max_mv_length_vertical;             /**< Cfg5 19:15 */
    uint8_t  log2_max_mv_length_horizontal;           /**< Cfg5 14:10 */
    uint8_t  max_bits_per_mb_denom;                   /**< Cfg5 9:5 */
    uint8_t  max_bytes_per_pic_denom;                 /**< Cfg5 4:0 */
    uint8_t  time_offset_length;                      /**< Cfg6 31:27 */
    uint8_t  dpb_output_delay_length_minus1;          /**< Cfg6 26:22 */
    uint8_t  cpb_removal_delay_length_minus1;         /**< Cfg6 21:17 */
    uint8_t  initial_cpb_removal_delay_length_minus1; /**< Cfg6 16:12 */
    uint8_t  cpb_size_scale;                          /**< Cfg6 11:8 */
    uint8_t  bit_rate_scale;                          /**< Cfg6 7:4 */
    uint8_t  cbr_flag_1;                              /**< Cfg6 2 */
    uint8_t  cbr_flag_0;                              /**< Cfg6 1 */
    uint8_t  cpb_cnt_minus1;                          /**< Cfg6 0 */
    uint16_t cpb_size_value_minus1_0;                 /**< Cfg7 31:16 */
    uint16_t bit_rate_value_minus1_0;                 /**< Cfg7 15:0 */
    uint16_t cpb_size_value_minus1_1;                 /**< Cfg8 31:16 */
    uint16_t bit_rate_value_minus1_1;                 /**< Cfg8 15:0 */
} QV_CSL_H264_VUI;

VELT_EXTERN_C_END

#endif
