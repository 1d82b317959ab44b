/** @file
 * Ready-made parameter records: the standard video timings, full-picture
 * layers and whole ports, encoder parameter groups and whole streams, and
 * whole-chip configurations; and whole-chip configuration itself.
 *
 * Every preset is an ordinary writable object, not a constant: the setters
 * only read the records they are given, but a getter given a preset fills it,
 * and the blocking-window setter writes its coordinates back into its record.
 * Either changes the preset for every user of the library in the process.
 * Pass a copy where a record is to be written. The pst pointers are constant
 * and always hold their preset's address. */
#ifndef VELT_PRESETS_H
#define VELT_PRESETS_H

#include <velt/types.h>
#include <velt/encoder.h>
#include <velt/ratecontrol.h>
#include <velt/videoports.h>

VELT_EXTERN_C_BEGIN

/* ---- Port timings ---------------------------------------------------------
 *
 * One encoder-side and one decoder-side record per format. The suffix names
 * the format: active size, i (interlaced) or p (progressive) and the frame
 * rate; R marks reduced blanking, _2 a second timing of the same format.
 *
 * The porches count as the chip counts them: horBackPorch and verBackPorch
 * from the start of the sync to the picture (sync plus back porch),
 * horFrontPorch and verFrontPorch from the end of the picture to the sync; an
 * interlaced frame counts both fields, the line they share as half lines in
 * the front porch. Most records are the timing of the standard the format is
 * named after: CEA-861 for the television formats, VESA DMT for the computer
 * formats, the VESA GTF or CVT formula where DMT lists none. Those that differ
 * say how, as back / front porch and the total, in samples and in lines. */

/** @name Port timings, encoder side
 * One record per format; the suffix names the format: active size, i
 * (interlaced) or p (progressive) and the frame rate; R marks reduced
 * blanking, _2 a second timing of the same format.
 *
 * Encoder side: sizes rounded up to whole macroblocks (1080 lines are 1088),
 * the second size equal to the first, no offsets, every interface option off,
 * enable 1. They pass the encoder-side checks on an input port.
 * @{ */
/** The encoder-side timing of the format its name ends in, and a constant
 * pointer (pst...) to it. */
/* 480i30: 16 samples of front porch and 122 of sync and back porch, counted from
 * the 525-line digital interface's 0H; CEA-861 (VIC 6 at 720 samples) gives
 * 119 / 19. 858 samples a line either way. */
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_480i30,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_480i30;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_480p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_480p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_576i25,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_576i25;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_576p50,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_576p50;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720p50,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720p50;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080i30,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080i30;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080i25,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080i25;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080p50,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080p50;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080p24,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080p24;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080i24,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080i24;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1920x1080Rp60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1920x1080Rp60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x480p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x480p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x576p50,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x576p50;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720x240p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720x240p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720x288p50,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720x288p50;
/* 720p60_2: the VESA GTF timing one line short: 328 / 56, 24 / 1 lines, 745 a
 * frame; GTF gives 328 / 56, 25 / 1, 746. */
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720p60_2,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720p60_2;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p70,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p70;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p72,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p72;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p75,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p75;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p85,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p85;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p56,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p56;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p70,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p70;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p72,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p72;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p75,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p75;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p85,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p85;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p70,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p70;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p72,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p72;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p75,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p75;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p85,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p85;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1152x864p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1152x864p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1152x864p70,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1152x864p70;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1152x864p75,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1152x864p75;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1152x864p85,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1152x864p85;
/* 1280x800p60: the VESA GTF timing, a published alternative: 336 / 64, 27 / 1,
 * 1680 x 828; VESA DMT gives 328 / 72, 28 / 3, 1680 x 831. */
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x800p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x800p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p70,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p70;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p72,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p72;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p75,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p75;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p85,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p85;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x1024p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x1024p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x1024p70,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x1024p70;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x1024p75,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x1024p75;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x1024p85,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x1024p85;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1360x768p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1360x768p60;
/* 1366x768p60: VESA DMT's line with the sync 2 samples later: 354 / 72; DMT gives
 * 356 / 70. 1792 samples a line either way. */
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1366x768p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1366x768p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x900p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x900p60;
/* 1440x900p75: the VESA GTF timing, a published alternative: 400 / 96, 39 / 1,
 * 1936 x 940; VESA DMT gives 400 / 96, 39 / 3, 1936 x 942. */
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x900p75,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x900p75;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x1050p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x1050p60;
/* 1400x1050p60: the VESA GTF timing, a published alternative: 392 / 88, 36 / 1,
 * 1880 x 1087; VESA DMT gives 376 / 88, 36 / 3, 1864 x 1089. */
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1400x1050p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1400x1050p60;
/* 1600x900p60: the VESA GTF timing, a published alternative: 432 / 96, 31 / 1,
 * 2128 x 932; VESA CVT gives 424 / 88, 31 / 3, 2112 x 934 (DMT lists
 * 1600x900 with reduced blanking only). */
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1600x900p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1600x900p60;
/* 1600x1200Rp60: no reduced-blanking timing: 120 / 16, 38 / 2, 1736 x 1240; VESA
 * CVT-RB gives 112 / 48, 32 / 3, 1760 x 1235. */
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1600x1200Rp60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1600x1200Rp60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1600x1200p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1600x1200p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1680x1050p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1680x1050p60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1680x1050p60_2,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1680x1050p60_2;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1680x1050Rp60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1680x1050Rp60;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x720p30,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x720p30;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x720p25,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x720p25;
/* 1280x720p24: the 4125-sample line of the 74.25 MHz 720-line system at 24
 * frames, a published alternative: 260 / 2585; CEA-861 (VIC 60) gives
 * 260 / 1760, 3300 a line. */
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x720p24,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x720p24;
/* 1920x1200Rp60: VESA DMT's totals, 2080 x 1235, with other porches: 96 / 64, 34 / 1;
 * DMT (CVT-RB) gives 112 / 48, 32 / 3. */
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1920x1200Rp60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1920x1200Rp60;
/* 1920x1200p60: the VESA GTF totals, 2592 x 1242, with the sync counted on the
 * wrong side of its porches: 336 / 336, 4 / 38; GTF gives 544 / 128, 41 / 1,
 * VESA DMT 536 / 136, 42 / 3 (2592 x 1245). */
VELT_API extern QV_CSL_ENC_VIDEOPORTS_PORT_CFG stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1920x1200p60,
    *const pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1920x1200p60;
/** @} */

/** @name Port timings, decoder side
 * One record per format, named as on the encoder side.
 *
 * Decoder side: the visible size (1366x768p60 holds 1360), no second size, no
 * offsets, every interface option off, enable 0: a port configured from one
 * stays disabled until a copy with enable 1 is applied. They pass the
 * decoder-side checks on an output port.
 * @{ */
/** The decoder-side timing of the format its name ends in, and a constant
 * pointer (pst...) to it. */
/* 480i30: 16 samples of front porch and 122 of sync and back porch, counted from
 * the 525-line digital interface's 0H; CEA-861 (VIC 6 at 720 samples) gives
 * 119 / 19. 858 samples a line either way. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_480i30,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_480i30;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_480p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_480p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_576i25,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_576i25;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_576p50,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_576p50;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720p50,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720p50;
/* 1080i30: 39 / 5 lines, 1124 a frame; CEA-861 (VIC 5) gives 40 / 5,
 * 1125, as the encoder side holds. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080i30,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080i30;
/* 1080i25: 39 / 5 lines, 1124 a frame; CEA-861 (VIC 20) gives 40 / 5,
 * 1125, as the encoder side holds. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080i25,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080i25;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080p50,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080p50;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080p24,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080p24;
/* 1080i24: 39 / 5 lines, 1124 a frame; CEA-861 (the line of VIC 32 in
 * the fields of VIC 5) gives 40 / 5, 1125, as the encoder side holds. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080i24,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080i24;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1920x1080Rp60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1920x1080Rp60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x480p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x480p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x576p50,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x576p50;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720x240p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720x240p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720x288p50,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720x288p50;
/* 720p60_2: the VESA GTF timing one line short: 328 / 56, 24 / 1 lines, 745 a
 * frame; GTF gives 328 / 56, 25 / 1, 746. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720p60_2,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720p60_2;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p70,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p70;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p72,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p72;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p75,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p75;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p85,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p85;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p56,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p56;
/* 800x600p60: 216 / 65, the line padded to 1081 samples; VESA DMT gives
 * 216 / 40, 1056, as the encoder side holds. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p70,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p70;
/* 800x600p72: 184 / 97, the line padded to 1081 samples; VESA DMT gives
 * 184 / 56, 1040, as the encoder side holds. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p72,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p72;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p75,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p75;
/* 800x600p85: 216 / 65, the line padded to 1081 samples; VESA DMT gives
 * 216 / 32, 1048, as the encoder side holds. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p85,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p85;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p70,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p70;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p72,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p72;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p75,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p75;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p85,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p85;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1152x864p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1152x864p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1152x864p70,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1152x864p70;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1152x864p75,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1152x864p75;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1152x864p85,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1152x864p85;
/* 1280x800p60: the VESA GTF timing, a published alternative: 336 / 64, 27 / 1,
 * 1680 x 828; VESA DMT gives 328 / 72, 28 / 3, 1680 x 831. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x800p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x800p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p70,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p70;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p72,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p72;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p75,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p75;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p85,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p85;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x1024p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x1024p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x1024p70,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x1024p70;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x1024p75,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x1024p75;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x1024p85,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x1024p85;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1360x768p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1360x768p60;
/* 1366x768p60: VESA DMT's line with the sync 2 samples later, 354 / 72, and 1360
 * of its 1366 columns: 1786 samples a line; DMT gives 356 / 70, 1792. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1366x768p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1366x768p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x900p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x900p60;
/* 1440x900p75: the VESA GTF timing, a published alternative: 400 / 96, 39 / 1,
 * 1936 x 940; VESA DMT gives 400 / 96, 39 / 3, 1936 x 942. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x900p75,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x900p75;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x1050p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x1050p60;
/* 1400x1050p60: the VESA GTF timing, a published alternative: 392 / 88, 36 / 1,
 * 1880 x 1087; VESA DMT gives 376 / 88, 36 / 3, 1864 x 1089. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1400x1050p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1400x1050p60;
/* 1600x900p60: the VESA GTF timing, a published alternative: 432 / 96, 31 / 1,
 * 2128 x 932; VESA CVT gives 424 / 88, 31 / 3, 2112 x 934 (DMT lists
 * 1600x900 with reduced blanking only). */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1600x900p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1600x900p60;
/* 1600x1200Rp60: no reduced-blanking timing: 120 / 16, 38 / 2, 1736 x 1240; VESA
 * CVT-RB gives 112 / 48, 32 / 3, 1760 x 1235. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1600x1200Rp60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1600x1200Rp60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1600x1200p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1600x1200p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1680x1050p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1680x1050p60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1680x1050p60_2,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1680x1050p60_2;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1680x1050Rp60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1680x1050Rp60;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x720p30,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x720p30;
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x720p25,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x720p25;
/* 1280x720p24: the 4125-sample line of the 74.25 MHz 720-line system at 24
 * frames, a published alternative: 260 / 2585; CEA-861 (VIC 60) gives
 * 260 / 1760, 3300 a line. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x720p24,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x720p24;
/* 1920x1200Rp60: VESA DMT's totals, 2080 x 1235, with other porches: 96 / 64, 34 / 1;
 * DMT (CVT-RB) gives 112 / 48, 32 / 3. */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1920x1200Rp60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1920x1200Rp60;
/* 1920x1200p60: the VESA GTF totals, 2592 x 1242, with the sync counted on the
 * wrong side of its porches: 336 / 336, 4 / 38; GTF gives 544 / 128, 41 / 1,
 * VESA DMT 536 / 136, 42 / 3 (2592 x 1245). */
VELT_API extern QV_CSL_DEC_VIDEOPORTS_PORT_CFG stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1920x1200p60,
    *const pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1920x1200p60;
/** @} */

/* ---- Layers ----------------------------------------------------------------- */

/** @name Layers
 * One full-picture window carrying stream 0 alone, the same values on both
 * sides: 1080 is 68 by 120 macroblocks, 720 is 45 by 80, 480 is 30 by 45.
 * @{ */
/** A full-picture layer of the picture height its name ends in, carrying
 * stream 0, and a constant pointer (pst...) to it. */
VELT_API extern QV_CSL_VIDEOPORTS_LAYER stQV_CSL_ENC_VIDEOPORTS_LAYER_1080, *const pstQV_CSL_ENC_VIDEOPORTS_LAYER_1080;
VELT_API extern QV_CSL_VIDEOPORTS_LAYER stQV_CSL_ENC_VIDEOPORTS_LAYER_720, *const pstQV_CSL_ENC_VIDEOPORTS_LAYER_720;
VELT_API extern QV_CSL_VIDEOPORTS_LAYER stQV_CSL_ENC_VIDEOPORTS_LAYER_480, *const pstQV_CSL_ENC_VIDEOPORTS_LAYER_480;
VELT_API extern QV_CSL_VIDEOPORTS_LAYER stQV_CSL_DEC_VIDEOPORTS_LAYER_1080, *const pstQV_CSL_DEC_VIDEOPORTS_LAYER_1080;
VELT_API extern QV_CSL_VIDEOPORTS_LAYER stQV_CSL_DEC_VIDEOPORTS_LAYER_720, *const pstQV_CSL_DEC_VIDEOPORTS_LAYER_720;
VELT_API extern QV_CSL_VIDEOPORTS_LAYER stQV_CSL_DEC_VIDEOPORTS_LAYER_480, *const pstQV_CSL_DEC_VIDEOPORTS_LAYER_480;
/** @} */

/* ---- Whole ports (encoder side) --------------------------------------------- */

/** @name Whole ports (encoder side)
 * Layer 0 from the layer preset of the format, layers 1 to 3 null, and the
 * timing 1080i30, 720p60 or 480p60. recon is 0: see the whole-chip presets
 * below for what that means on an output port.
 * @{ */
/** A whole encoder-side port of the format its name ends in, for
 * QV_CSL_ENC_VIDEOPORTS_config, and a constant pointer (pst...) to it. */
VELT_API extern QV_CSL_ENC_VIDEOPORTS_ALL stQV_CSL_ENC_VIDEOPORTS_ALL_1080i, *const pstQV_CSL_ENC_VIDEOPORTS_ALL_1080i;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_ALL stQV_CSL_ENC_VIDEOPORTS_ALL_720p, *const pstQV_CSL_ENC_VIDEOPORTS_ALL_720p;
VELT_API extern QV_CSL_ENC_VIDEOPORTS_ALL stQV_CSL_ENC_VIDEOPORTS_ALL_480p, *const pstQV_CSL_ENC_VIDEOPORTS_ALL_480p;
/** @} */

/* ---- Encoder parameter groups -------------------------------------------------
 *
 * Single groups, without pst pointers. The rate-control presets are declared
 * with rate control. */

/** levelIdc 40, intra refresh count 20, FilterCfg.present 1. */
VELT_API extern QV_CSL_ENC_H264ENCODER_ADVANCED stQV_CSL_ENC_H264ENCODER_ADVANCED_PROGRESSIVE;
/** levelIdc 41, intra refresh count 20, FilterCfg.present 1. */
VELT_API extern QV_CSL_ENC_H264ENCODER_ADVANCED stQV_CSL_ENC_H264ENCODER_ADVANCED_INTERLACED;
/** GOP 300, slices of 1400 bytes. */
VELT_API extern QV_CSL_ENC_H264ENCODER_NAL stQV_CSL_ENC_H264ENCODER_NAL;
/** Input at 60 frames per second, encoded at 30 (multiplier 1, divisor 2). */
VELT_API extern QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60_to_30fps;
/** Input at 60 frames per second, encoded at 60. */
VELT_API extern QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60fps;
/** Input at 30 frames per second, encoded at 30. */
VELT_API extern QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_30fps;
/** 1920x1080, the two fields coded separately. */
VELT_API extern QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_1080i;
/** 1920x1080 frames. */
VELT_API extern QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_1080p;
/** 1280x720 frames. */
VELT_API extern QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_720p;
/** 720x480 frames. */
VELT_API extern QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_480p;
/** Encode threshold 0, stream offset 0. */
VELT_API extern QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED stQV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED;
/** 60 fps input encoded at 30, 1920x1080 frames, encode threshold 0, stream offset 0. */
VELT_API extern QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL stQV_CSL_ENC_H264ENCODER_VIDEOIN_ALL_1080p30;

/* ---- Whole streams -------------------------------------------------------------- */

/** @name Whole streams
 * For the ALL group (selector 12): frame rate, frame size, the NAL preset,
 * constant QP 30 (stQV_CSL_ENC_H264ENCODER_RC_ConstantQ), no VUI, the
 * INTERLACED (1080i) or PROGRESSIVE ADVANCED preset, and start 1.
 * @{ */
/** 30 fps, 1920x1080 in fields, interlaced; and a constant pointer to it. */
VELT_API extern QV_CSL_ENC_H264ENCODER_ALL stQV_CSL_ENC_H264ENCODER_ALL_1080i, *const pstQV_CSL_ENC_H264ENCODER_ALL_1080i;
/** 60 fps, 1280x720, progressive; and a constant pointer to it. */
VELT_API extern QV_CSL_ENC_H264ENCODER_ALL stQV_CSL_ENC_H264ENCODER_ALL_720p, *const pstQV_CSL_ENC_H264ENCODER_ALL_720p;
/** 60 fps, 720x480, progressive; and a constant pointer to it. */
VELT_API extern QV_CSL_ENC_H264ENCODER_ALL stQV_CSL_ENC_H264ENCODER_ALL_480p, *const pstQV_CSL_ENC_H264ENCODER_ALL_480p;
/** 30 fps, 720x480, progressive; and a constant pointer to it. */
VELT_API extern QV_CSL_ENC_H264ENCODER_ALL stQV_CSL_ENC_H264ENCODER_ALL_D1, *const pstQV_CSL_ENC_H264ENCODER_ALL_D1;
/** @} */

/* ---- Whole-chip configuration -------------------------------------------------- */

/** Ten bytes that no function of the library reads: 0x00, 0x01, 0x01, 0x01,
 * 0x01, 0x00, 0x00, 0x00, 0x01, 0x00. Not the layout of
 * QV_CSL_VELT_GLOBAL_INT_PARAMS. */
typedef struct QV_CSL_ENC_GLOBAL_INT_CFG {
    uint8_t bytes[10]; /**< the ten bytes */
} QV_CSL_ENC_GLOBAL_INT_CFG;

/** The ten bytes above. */
VELT_API extern QV_CSL_ENC_GLOBAL_INT_CFG stQV_CSL_ENC_GLOBAL_INT_CFG,
    *const pstQV_CSL_ENC_GLOBAL_INT_CFG; /**< a constant pointer to stQV_CSL_ENC_GLOBAL_INT_CFG */

/** The encoder side of a chip: the whole-port record of each port and the ALL
 * record of each stream, null where nothing is to be configured. */
typedef struct QV_CSL_ENC_GLOBAL_ALL {
    void *intCfg;                            /**< never read (the presets: stQV_CSL_ENC_GLOBAL_INT_CFG) */
    QV_CSL_ENC_VIDEOPORTS_ALL *ports[8];     /**< port p: for QV_CSL_ENC_VIDEOPORTS_config */
    QV_CSL_ENC_H264ENCODER_ALL *streams[32]; /**< stream s: for the ALL group (selector 12) */
} QV_CSL_ENC_GLOBAL_ALL;

/** Configures ports 0 to 7, then streams 0 to 31, in ascending order, each
 * that has a record: QV_CSL_ENC_VIDEOPORTS_config(handle, p, ports[p]), then
 * QV_CSL_ENC_H264ENCODER_setStreamParams(handle, s, streams[s], 12). Every
 * port comes before any stream, so that rate control finds the layers that
 * feed its stream. The first non-zero status ends the walk and is returned
 * unchanged; what was configured before stays configured. A record with
 * every pointer null touches nothing and returns 0. Needs the encoder side
 * open (else QV_CSL_ERR_NOT_OPEN); a null all gives QV_CSL_ERR_NULL_POINTER. */
VELT_API uint32_t QV_CSL_ENC_GLOBAL_config(QV_CSL_HANDLE *handle, QV_CSL_ENC_GLOBAL_ALL *all);

/** @name Whole-chip presets
 * One whole-port preset for port 2 (VP2) or port 3 (VP3)
 * and for port 4, and the ALL preset of the format for stream 0, which is
 * configured and started.
 *
 * Precondition: both ports of a preset are input ports. Whether a port is an
 * input or an output is the chip's (QV_CSL_VELT_getVideoPortType), not the
 * preset's, and the whole-port presets have recon 0. So an output port in
 * display mode refuses them with QV_CSL_VP_ERR_PORT_TYPE (0x30000005), and
 * the walk ends there before any stream is configured; an output port in
 * reconstruction mode accepts them once but is switched to display mode by
 * it, and refuses the next call with 0x30000005. On a chip whose port 2, 3 or
 * 4 is an output, pass a record of your own whose output port has recon 1.
 * @{ */
/** The format its name gives on port 2 (VP2) or 3 (VP3) and port 4, stream 0
 * started, for QV_CSL_ENC_GLOBAL_config; and a constant pointer to it. */
VELT_API extern QV_CSL_ENC_GLOBAL_ALL stQV_CSL_ENC_GLOBAL_ALL_1080i_VP2, *const pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP2;
VELT_API extern QV_CSL_ENC_GLOBAL_ALL stQV_CSL_ENC_GLOBAL_ALL_720p_VP2, *const pstQV_CSL_ENC_GLOBAL_ALL_720p_VP2;
VELT_API extern QV_CSL_ENC_GLOBAL_ALL stQV_CSL_ENC_GLOBAL_ALL_480p_VP2, *const pstQV_CSL_ENC_GLOBAL_ALL_480p_VP2;
VELT_API extern QV_CSL_ENC_GLOBAL_ALL stQV_CSL_ENC_GLOBAL_ALL_1080i_VP3, *const pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP3;
VELT_API extern QV_CSL_ENC_GLOBAL_ALL stQV_CSL_ENC_GLOBAL_ALL_720p_VP3, *const pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3;
VELT_API extern QV_CSL_ENC_GLOBAL_ALL stQV_CSL_ENC_GLOBAL_ALL_480p_VP3, *const pstQV_CSL_ENC_GLOBAL_ALL_480p_VP3;
/** @} */

VELT_EXTERN_C_END

#endif
