// The floors of bench/floors.h, one function per row, each for the starting
// state and the record of its row in bench/operations.h.
#include "bench/floors.h"

#include <type_traits>

#include <velt/osal.h>
#include <velt/shared_state.h>

#include "bench/operations.h"
#include "enc/rate_control_math.h"

namespace velt::bench::floors {
namespace {

constexpr std::uint32_t kBus = 1;

// One host read; its status is not looked at. As in the library, the word is
// not zeroed first: a floor runs only in its row's state on the simulated chip
// or the board, where every read is of a register there and fills the word.
inline std::uint32_t read(QV_CSL_HANDLE *h, std::uint32_t address)
{
    std::uint32_t v;
    OSAL_ReadReg(h, kBus, address, &v);
    return v;
}

inline void write(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t value)
{
    OSAL_WriteReg(h, kBus, address, value);
}

// One field by read-modify-write: the bits of mask replaced by value.
inline void update(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t mask, std::uint32_t value)
{
    write(h, address, (read(h, address) & ~mask) | value);
}

// The field at bits hi:lo of a word, right-aligned.
template <unsigned Hi, unsigned Lo>
constexpr std::uint32_t bits(std::uint32_t word)
{
    return (word >> Lo) & (0xFFFFFFFFu >> (31 - (Hi - Lo)));
}

template <unsigned Hi, unsigned Lo>
constexpr std::uint8_t byte(std::uint32_t word)
{
    return static_cast<std::uint8_t>(bits<Hi, Lo>(word));
}

template <unsigned Hi, unsigned Lo>
constexpr std::uint16_t half(std::uint32_t word)
{
    return static_cast<std::uint16_t>(bits<Hi, Lo>(word));
}

QV_CSL_ENC_SHARED_STREAM &streamEntry(QV_CSL_HANDLE *h, std::uint32_t stream)
{
    return static_cast<QV_CSL_ENC_SHARED_STATE *>(h->encState)->streams[stream];
}

// Register addresses, as the register map gives them.
constexpr std::uint32_t kVpType = 0x0060;
constexpr std::uint32_t kVlcInfoFifo = 0x1400, kVlcTimestampFifo = 0x1500, kVlcFifoCfgStat = 0x18000;
constexpr std::uint32_t kFrameRateCfg = 0x13008, kGopCfg = 0x1300C, kFrameSizeCfg = 0x13010, kCodingCfg0 = 0x13014,
                        kCodingCfg1 = 0x13018, kFilterCfg = 0x1301C;
constexpr std::uint32_t kVuiCfg0 = 0x13048, kVuiCfg1 = 0x1304C, kVuiCfg2 = 0x13050, kVuiCfg3 = 0x13054,
                        kVuiCfg4 = 0x13058, kVuiCfg5 = 0x1305C, kVuiCfg6 = 0x13060, kVuiCfg7 = 0x13064,
                        kVuiCfg8 = 0x13068;
constexpr std::uint32_t kVideoStart = 0x18004, kIntraRefreshCtrl = 0x13040;
constexpr std::uint32_t kRateCtrlCfg0 = 0x13020, kRateCtrlCfg1 = 0x13024, kRateCtrlCfg2 = 0x13028,
                        kRateCtrlCfg3 = 0x1302C, kRateCtrlCfg4 = 0x13030, kRateCtrlCfg5 = 0x13034,
                        kRateCtrlCfg6 = 0x13038, kRateCtrlCfg7 = 0x1303C;
constexpr std::uint32_t kPort3Cfg0 = 0x1300, kPort3Cfg1 = 0x1304, kPort3Cfg2 = 0x1308, kPort3Cfg3 = 0x130C,
                        kPort3Cfg4 = 0x1310, kPort3Cfg5 = 0x1314;
constexpr std::uint32_t kPort3PipCfg = 0x1370, kPort3Pip0Ctrl = 0x1380, kVpClkInSelect = 0x1800;

constexpr std::uint32_t kLimitModeOn = 3, kLimitModeOff = 1;  // RateCtrlCfg1/3.mbLimitMode
constexpr std::uint32_t kSliceMbsMask = 0x1FFFu << 16;        // CodingCfg1.sliceMbs
constexpr std::uint32_t kQuantity = 0xFFFFFF;                  // the 24-bit quantities of RateCtrlCfg4 to 7
constexpr std::uint32_t kSliceHeaderBytes = 32;                // NAL.bytesPerSlice less CodingCfg1.bytesPerSlice
constexpr std::uint32_t kIntraThresholdExtra = 64, kIntraThresholdNoSlices = 4096;  // CodingCfg0.intThresh

// One rate controller of the ALL record, P or I: its members, held in two
// registers (cfg, cfg + 4) with the same fields at the same bits. Inline, so
// that each member is a plain store or load in the floor.
template <typename Byte>
struct Controller {
    Byte &enable, &maxQp, &minQp, &fixedQp, &mbLimitQp, &mbShift, &frameDampStepQp, &mbLimitMode;
};

// const for a record that is written from, not into.
template <typename Record>
using ByteOf = std::remove_reference_t<decltype((std::declval<Record &>().enableP))>;

template <typename Record>
Controller<ByteOf<Record>> controllerP(Record &r)
{
    return {r.enableP, r.maxQpP, r.minQpP, r.fixedQpP, r.mbLimitQpP, r.mbShiftP, r.frameDampStepQpP, r.mbLimitModeP};
}

template <typename Record>
Controller<ByteOf<Record>> controllerI(Record &r)
{
    return {r.enableI, r.maxQpI, r.minQpI, r.fixedQpI, r.mbLimitQpI, r.mbShiftI, r.frameDampStepQpI, r.mbLimitModeI};
}

// The enable flag goes to the frame and the macroblock level; the
// fixed-point fields are written 0.
inline void writeController(QV_CSL_HANDLE *h, std::uint32_t cfg, const Controller<const std::uint8_t> &c)
{
    write(h, cfg, std::uint32_t{c.enable} << 31 | std::uint32_t{c.enable} << 30 | std::uint32_t{c.maxQp} << 16 |
                      std::uint32_t{c.minQp} << 8 | c.fixedQp);
    write(h, cfg + 4, (c.mbLimitMode ? kLimitModeOn : kLimitModeOff) << 26 | std::uint32_t{c.mbLimitQp} << 20 |
                          std::uint32_t{c.mbShift} << 8 | c.frameDampStepQp);
}

inline void readController(QV_CSL_HANDLE *h, std::uint32_t cfg, const Controller<std::uint8_t> &c)
{
    const std::uint32_t levels = read(h, cfg);
    c.enable = byte<31, 31>(levels);
    c.maxQp = byte<21, 16>(levels);
    c.minQp = byte<13, 8>(levels);
    c.fixedQp = byte<5, 0>(levels);
    const std::uint32_t limits = read(h, cfg + 4);
    c.mbLimitQp = byte<25, 20>(limits);
    c.mbShift = byte<10, 8>(limits);
    c.frameDampStepQp = byte<5, 0>(limits);
    c.mbLimitMode = bits<28, 26>(limits) == kLimitModeOn;
}

}  // namespace

// Three reads, eleven members.
std::uint32_t fifoInfo(QV_CSL_HANDLE *h)
{
    QV_CSL_ENC_FIFO_INFO &info = ops::fifoReport;
    const std::uint32_t entry = read(h, kVlcInfoFifo);
    info.streamId = byte<28, 24>(entry);
    info.type = byte<21, 20>(entry);
    info.endOfFrame = byte<18, 18>(entry);
    info.endOfVlc = byte<17, 17>(entry);
    info.valid = byte<16, 16>(entry);
    info.size = static_cast<std::uint16_t>(entry);
    info.timestamp = read(h, kVlcTimestampFifo);
    const std::uint32_t status = read(h, kVlcFifoCfgStat);
    info.infoSizeZero = byte<28, 28>(status);
    info.infoOvf = byte<27, 27>(status);
    info.infoUnd = byte<26, 26>(status);
    info.dataOvf = byte<25, 25>(status);
    info.dataUnd = byte<24, 24>(status);
    return 0;
}

// Stream 0 selected, then every group's reads as the library makes them
// (each field of FrameRateCfg, FrameSizeCfg and CodingCfg1 read alone), 80
// members taken out, the started flag from the stream's bit.
std::uint32_t encoderGetAll(QV_CSL_HANDLE *h)
{
    ops::EncoderAllRecords &r = ops::encoderAllReport;
    const QV_CSL_ENC_SHARED_STREAM &e = streamEntry(h, 0);
    OSAL_SetSid(h, 0);
    r.rate.frameRate = e.frameRate;
    r.rate.frameRateDiv = byte<15, 8>(read(h, kFrameRateCfg));
    r.rate.frameRateMult = byte<7, 0>(read(h, kFrameRateCfg));
    r.frame.fieldMode = e.fieldMode;
    const std::uint32_t maxRow = bits<14, 8>(read(h, kFrameSizeCfg));
    const std::uint32_t maxCol = bits<6, 0>(read(h, kFrameSizeCfg));
    r.frame.width = (maxCol + 1) * 16;
    r.frame.height = (maxRow + 1) * 16 << (e.fieldMode & 1u);
    r.input.encodeThreshold = byte<31, 25>(read(h, kFrameSizeCfg));
    r.input.streamOffset = half<24, 15>(read(h, kFrameSizeCfg));

    const std::uint32_t gop = read(h, kGopCfg);
    r.nal.spsGop = half<31, 16>(gop);
    r.nal.gopSize = half<15, 0>(gop);
    r.nal.fixedSliceEnable = byte<15, 15>(read(h, kCodingCfg1));
    r.nal.bytesPerSlice = static_cast<std::uint16_t>(bits<14, 0>(read(h, kCodingCfg1)) + kSliceHeaderBytes);
    r.rc.qp = byte<5, 0>(read(h, kRateCtrlCfg2));

    const std::uint32_t cfg0 = read(h, kCodingCfg0);
    r.advanced.fieldRefMode = bits<30, 29>(cfg0);
    r.advanced.profileIdc = bits<27, 24>(cfg0);
    r.advanced.levelIdc = byte<23, 16>(cfg0);
    r.advanced.constrIntra = byte<31, 31>(read(h, kCodingCfg1));
    const std::uint32_t filter = read(h, kFilterCfg);
    r.advanced.spatialFilterEnable = byte<19, 19>(filter);
    r.advanced.temporalFilterEnable = byte<17, 17>(filter);
    r.advanced.dbfDisable = bits<2, 1>(filter);
    r.advanced.present = byte<0, 0>(filter);

    QV_CSL_H264_VUI &v = r.vui;
    const std::uint32_t vui0 = read(h, kVuiCfg0);
    v.chroma_sample_loc_type_bottom_field = byte<24, 22>(vui0);
    v.chroma_sample_loc_type_top_field = byte<21, 19>(vui0);
    v.video_format = byte<18, 16>(vui0);
    v.motion_vectors_over_pic_boundaries_flag = byte<15, 15>(vui0);
    v.bitstream_restriction_flag = byte<14, 14>(vui0);
    v.pic_struct_present_flag = byte<13, 13>(vui0);
    v.low_delay_hrd_flag = byte<12, 12>(vui0);
    v.nal_vcl_parameters_present_flag = byte<11, 11>(vui0);
    v.nal_hrd_parameters_present_flag = byte<10, 10>(vui0);
    v.fixed_frame_rate_flag = byte<9, 9>(vui0);
    v.timing_info_present_flag = byte<8, 8>(vui0);
    v.chroma_loc_info_present_flag = byte<7, 7>(vui0);
    v.colour_description_present_flag = byte<6, 6>(vui0);
    v.video_full_range_flag = byte<5, 5>(vui0);
    v.video_signal_type_present_flag = byte<4, 4>(vui0);
    v.overscan_appropriate_flag = byte<3, 3>(vui0);
    v.overscan_info_present_flag = byte<2, 2>(vui0);
    v.aspect_ratio_info_present_flag = byte<1, 1>(vui0);
    v.vui_parameters_present_flag = byte<0, 0>(vui0);
    const std::uint32_t vui1 = read(h, kVuiCfg1);
    v.sar_height = half<31, 16>(vui1);
    v.sar_width = half<15, 0>(vui1);
    v.num_units_in_tick = read(h, kVuiCfg2);
    v.timeScale = read(h, kVuiCfg3);
    const std::uint32_t vui4 = read(h, kVuiCfg4);
    v.matrix_coefficients = byte<31, 24>(vui4);
    v.transfer_characteristics = byte<23, 16>(vui4);
    v.colour_primaries = byte<15, 8>(vui4);
    v.aspect_ratio_idc = byte<7, 0>(vui4);
    const std::uint32_t vui5 = read(h, kVuiCfg5);
    v.max_dec_frame_buffering = byte<29, 25>(vui5);
    v.num_reorder_frames = byte<24, 20>(vui5);
    v.log2_max_mv_length_vertical = byte<19, 15>(vui5);
    v.log2_max_mv_length_horizontal = byte<14, 10>(vui5);
    v.max_bits_per_mb_denom = byte<9, 5>(vui5);
    v.max_bytes_per_pic_denom = byte<4, 0>(vui5);
    const std::uint32_t vui6 = read(h, kVuiCfg6);
    v.time_offset_length = byte<31, 27>(vui6);
    v.dpb_output_delay_length_minus1 = byte<26, 22>(vui6);
    v.cpb_removal_delay_length_minus1 = byte<21, 17>(vui6);
    v.initial_cpb_removal_delay_length_minus1 = byte<16, 12>(vui6);
    v.cpb_size_scale = byte<11, 8>(vui6);
    v.bit_rate_scale = byte<7, 4>(vui6);
    v.cbr_flag_1 = byte<2, 2>(vui6);
    v.cbr_flag_0 = byte<1, 1>(vui6);
    v.cpb_cnt_minus1 = byte<0, 0>(vui6);
    const std::uint32_t vui7 = read(h, kVuiCfg7);
    v.cpb_size_value_minus1_0 = half<31, 16>(vui7);
    v.bit_rate_value_minus1_0 = half<15, 0>(vui7);
    const std::uint32_t vui8 = read(h, kVuiCfg8);
    v.cpb_size_value_minus1_1 = half<31, 16>(vui8);
    v.bit_rate_value_minus1_1 = half<15, 0>(vui8);

    r.all.start = byte<0, 0>(read(h, kVideoStart));  // stream 0's bit
    return 0;
}

namespace {

// Macroblocks (16 pixels or lines) that cover n, the last one perhaps partly.
constexpr std::uint32_t macroblocks(std::uint32_t n) { return (n >> 4) + ((n & 15u) ? 1u : 0u); }

// CodingCfg1.patTable by the picture's macroblock count and field mode.
constexpr std::uint32_t patternTable(std::uint32_t mbs, std::uint32_t fieldMode)
{
    if (mbs < 396) return 0;
    if (mbs < 3960) return fieldMode ? 2 : 3;
    return 1;
}

// Every VUI member put in its place of the nine VuiCfg words.
inline void writeVui(QV_CSL_HANDLE *h, const QV_CSL_H264_VUI &v)
{
    using U = std::uint32_t;
    write(h, kVuiCfg0,
          U{v.chroma_sample_loc_type_bottom_field} << 22 | U{v.chroma_sample_loc_type_top_field} << 19 |
              U{v.video_format} << 16 | U{v.motion_vectors_over_pic_boundaries_flag} << 15 |
              U{v.bitstream_restriction_flag} << 14 | U{v.pic_struct_present_flag} << 13 |
              U{v.low_delay_hrd_flag} << 12 | U{v.nal_vcl_parameters_present_flag} << 11 |
              U{v.nal_hrd_parameters_present_flag} << 10 | U{v.fixed_frame_rate_flag} << 9 |
              U{v.timing_info_present_flag} << 8 | U{v.chroma_loc_info_present_flag} << 7 |
              U{v.colour_description_present_flag} << 6 | U{v.video_full_range_flag} << 5 |
              U{v.video_signal_type_present_flag} << 4 | U{v.overscan_appropriate_flag} << 3 |
              U{v.overscan_info_present_flag} << 2 | U{v.aspect_ratio_info_present_flag} << 1 |
              v.vui_parameters_present_flag);
    write(h, kVuiCfg1, U{v.sar_height} << 16 | v.sar_width);
    write(h, kVuiCfg2, v.num_units_in_tick);
    write(h, kVuiCfg3, v.timeScale);
    write(h, kVuiCfg4, U{v.matrix_coefficients} << 24 | U{v.transfer_characteristics} << 16 |
                           U{v.colour_primaries} << 8 | v.aspect_ratio_idc);
    write(h, kVuiCfg5, U{v.max_dec_frame_buffering} << 25 | U{v.num_reorder_frames} << 20 |
                           U{v.log2_max_mv_length_vertical} << 15 | U{v.log2_max_mv_length_horizontal} << 10 |
                           U{v.max_bits_per_mb_denom} << 5 | v.max_bytes_per_pic_denom);
    write(h, kVuiCfg6, U{v.time_offset_length} << 27 | U{v.dpb_output_delay_length_minus1} << 22 |
                           U{v.cpb_removal_delay_length_minus1} << 17 |
                           U{v.initial_cpb_removal_delay_length_minus1} << 12 | U{v.cpb_size_scale} << 8 |
                           U{v.bit_rate_scale} << 4 | U{v.cbr_flag_1} << 2 | U{v.cbr_flag_0} << 1 | v.cpb_cnt_minus1);
    write(h, kVuiCfg7, U{v.cpb_size_value_minus1_0} << 16 | v.bit_rate_value_minus1_0);
    write(h, kVuiCfg8, U{v.cpb_size_value_minus1_1} << 16 | v.bit_rate_value_minus1_1);
}

// Stream 0 selected, then each group's register sequence for the bench's
// full record: the frame rate and size (in macroblocks, the pattern table
// from their count), the encode threshold and offset, the GOP and slices
// (bytes less the header allowance, the intra threshold from them), constant
// QP, the VUI words, the coding options (CodingCfg0 rewritten with its field
// mode and intra threshold kept), the filters, and the stream's start bit.
inline void setAllOfStream0(QV_CSL_HANDLE *h, const QV_CSL_ENC_H264ENCODER_ALL &all)
{
    const auto &rate = *static_cast<const QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE *>(all.videoIn[0]);
    const auto &frame = *static_cast<const QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE *>(all.videoIn[1]);
    const auto &input = *static_cast<const QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED *>(all.videoIn[2]);
    const QV_CSL_ENC_H264ENCODER_NAL &nal = *all.nal;
    const auto &qp = *static_cast<const QV_CSL_ENC_H264ENCODER_RC_ConstantQ *>(all.rc);
    const QV_CSL_ENC_H264ENCODER_ADVANCED &adv = *all.advanced;
    QV_CSL_ENC_SHARED_STREAM &e = streamEntry(h, 0);
    OSAL_SetSid(h, 0);

    e.frameRate = rate.frameRate;
    update(h, kFrameRateCfg, 0xFF00u, std::uint32_t{rate.frameRateDiv} << 8);
    update(h, kFrameRateCfg, 0xFFu, rate.frameRateMult);
    e.fieldMode = frame.fieldMode;
    const std::uint32_t columns = macroblocks(frame.width), rows = macroblocks(frame.height >> frame.fieldMode);
    update(h, kFrameSizeCfg, 0x7F00u, (rows - 1) << 8);
    update(h, kFrameSizeCfg, 0x7Fu, columns - 1);
    update(h, kCodingCfg0, 1u << 31, std::uint32_t{frame.fieldMode} << 31);
    update(h, kFrameSizeCfg, 0x7Fu << 25, (rows - 1) << 25);
    update(h, kCodingCfg1, 3u << 29, patternTable(columns * rows, frame.fieldMode) << 29);
    update(h, kFrameSizeCfg, 0x7Fu << 25, std::uint32_t{input.encodeThreshold} << 25);
    update(h, kFrameSizeCfg, 0x3FFu << 15, std::uint32_t{input.streamOffset} << 15);

    write(h, kGopCfg, std::uint32_t{nal.spsGop} << 16 | nal.gopSize);
    update(h, kCodingCfg1, 1u << 15, std::uint32_t{nal.fixedSliceEnable} << 15);
    update(h, kCodingCfg1, 0x7FFFu, nal.bytesPerSlice - kSliceHeaderBytes);
    update(h, kCodingCfg1, kSliceMbsMask, kSliceMbsMask);
    update(h, kCodingCfg0, 0xFFFFu, nal.fixedSliceEnable ? nal.bytesPerSlice + kIntraThresholdExtra
                                                         : kIntraThresholdNoSlices);

    update(h, kRateCtrlCfg2, 1u << 31, 0);
    update(h, kRateCtrlCfg2, 1u << 30, 0);
    update(h, kRateCtrlCfg2, 0x3Fu, qp.qp);
    update(h, kRateCtrlCfg0, 1u << 31, 0);
    update(h, kRateCtrlCfg0, 1u << 30, 0);
    update(h, kRateCtrlCfg0, 0x3Fu, qp.qp);
    update(h, kRateCtrlCfg5, 1u << 31, 0);
    update(h, kRateCtrlCfg7, 1u << 31, 0);

    writeVui(h, *all.vui);

    const std::uint32_t intThresh = bits<15, 0>(read(h, kCodingCfg0));
    const std::uint32_t fieldMode = bits<31, 31>(read(h, kCodingCfg0));
    write(h, kCodingCfg0, fieldMode << 31 | adv.fieldRefMode << 29 | adv.profileIdc << 24 |
                              std::uint32_t{adv.levelIdc} << 16 | intThresh);
    update(h, kCodingCfg1, 1u << 31, std::uint32_t{adv.constrIntra} << 31);
    write(h, kIntraRefreshCtrl, adv.intraRefreshCount);
    update(h, kFilterCfg, 1u << 19, std::uint32_t{adv.spatialFilterEnable} << 19);
    update(h, kFilterCfg, 1u << 18, std::uint32_t{adv.spatialFilterEnable} << 18);
    update(h, kFilterCfg, 1u << 17, std::uint32_t{adv.temporalFilterEnable} << 17);
    update(h, kFilterCfg, 1u << 16, std::uint32_t{adv.temporalFilterEnable} << 16);
    update(h, kFilterCfg, 3u << 1, adv.dbfDisable << 1);
    update(h, kFilterCfg, 1u, adv.present);

    update(h, kVideoStart, 1u, all.start ? 1u : 0u);  // stream 0's bit
}

}  // namespace

std::uint32_t encoderSetAll(QV_CSL_HANDLE *h)
{
    setAllOfStream0(h, *ops::encoderAllRecord());
    return 0;
}

// The ALL set, then the ALL get.
std::uint32_t encoderAllRoundTrip(QV_CSL_HANDLE *h)
{
    setAllOfStream0(h, *ops::encoderAllRecord());
    return encoderGetAll(h);
}

namespace {

// The GOP read, eight rate-control words packed from the record and the
// frame budget, the slice count by read-modify-write.
inline void setRateControl(QV_CSL_HANDLE *h, const QV_CSL_ENC_H264ENCODER_RC_ALL &rc, std::uint32_t fieldMode)
{
    // The budget: nominal bits per field when fields are coded, every
    // quantity / 16 with the high-bit-rate flag when one leaves 24 bits.
    std::uint32_t drop = rc.dropThreshBits, nom = rc::shiftRight(rc.nomFrameBits, fieldMode), buf = rc.bufferSizeBits;
    std::uint32_t targI = rc.fixedIFrame ? rc.targFrameBitsI : rc::iFrameTarget(buf), high = 0;
    if (std::max({drop, nom, buf, targI}) > kQuantity) {
        drop >>= 4, nom >>= 4, buf >>= 4, targI >>= 4;
        high = 1;
    }
    const std::uint32_t gop = bits<15, 0>(read(h, kGopCfg));
    writeController(h, kRateCtrlCfg0, controllerP(rc));
    writeController(h, kRateCtrlCfg2, controllerI(rc));
    write(h, kRateCtrlCfg4, std::uint32_t{rc.fixedIFrame} << 31 | std::uint32_t{rc.trackIFrameQp} << 30 | 1u << 29 |
                                rc::iFrameMult(rc.iFrameMultPercent) << 24 | targI);
    write(h, kRateCtrlCfg5, 1u << 31 | fieldMode << 30 | (gop == 1 ? 0u : 1u) << 29 | 1u << 28 | nom);
    write(h, kRateCtrlCfg6, 1u << 31 | buf);
    write(h, kRateCtrlCfg7, (rc.enableP && rc.enableI ? 1u : 0u) << 31 | high << 30 |
                                std::uint32_t{rc.recoveryWindow} << 24 | drop);
    const std::uint32_t coding = read(h, kCodingCfg1);
    write(h, kCodingCfg1, (coding & ~kSliceMbsMask) | rc::sliceField(rc.sliceMbs) << 16);
}

// What CBR and VBR ask: a bit rate, a buffer, for CBR a delay capping it.
struct Demand {
    std::uint32_t bitRate, bufferSize;
    bool capped;
    std::uint32_t maxDelay;
    std::uint8_t tuningLevel;
};

// What the chip holds for the stream that the computation needs.
struct Stream {
    std::uint32_t frameRate, mult, div;   // the input rate, its multiplier and divisor
    std::uint32_t width, height;          // pixels, the frame size as read back
    std::uint32_t macroblocks, gop, fieldMode;
};

// The arithmetic of the computed modes, as the library must make it: the
// bits per frame, the initial QP, the slice size, the tuning level's row,
// the recovery window, the buffer, the drop threshold and the I-frame share.
// Out of line, so that its cost can be counted on its own (compute*).
[[gnu::noinline]] QV_CSL_ENC_H264ENCODER_RC_ALL computeRateControl(const Demand &d, const Stream &s)
{
    QV_CSL_ENC_H264ENCODER_RC_ALL rc{};
    const std::uint32_t bits = rc::bitsPerFrame(d.bitRate, rc::encodedFps(s.frameRate, s.mult, s.div));
    rc.fixedQpP = rc.fixedQpI = rc::computeInitialQp(bits, s.width * s.height);
    const rc::TuningRow &row = rc::kTuning[d.tuningLevel];
    rc.sliceMbs = row.keepSlices ? rc::slicedMbs(bits, (s.width >> 4) * (s.height >> 4), s.fieldMode) : 0;
    rc.trackIFrameQp = rc::trackIFrameQpOf(s.macroblocks, s.fieldMode, d.tuningLevel, s.gop);
    rc.maxQpP = row.maxQpP, rc.maxQpI = row.maxQpI, rc.minQpP = row.minQpP, rc.minQpI = row.minQpI;
    rc.mbLimitModeP = row.mbLimitModeP, rc.mbLimitModeI = row.mbLimitModeI;
    rc.mbLimitQpP = row.mbLimitQpP, rc.mbLimitQpI = row.mbLimitQpI, rc.mbShiftP = row.mbShiftP;
    rc.mbShiftI = row.mbShiftI, rc.frameDampStepQpP = row.frameDampStepQpP;
    rc.frameDampStepQpI = row.frameDampStepQpI;
    if (row.fixedQp != rc::kKept) rc.fixedQpP = rc.fixedQpI = row.fixedQp;
    const std::uint32_t buf98 = rc::bufferWithMargin(d.bufferSize);
    const std::uint32_t buf = d.capped ? rc::cbrBuffer(buf98, d.bitRate, d.maxDelay) : buf98;
    rc.recoveryWindow =
        rc::widenedRecoveryWindow(rc::recoveryWindowOf(row.window, s.gop), rc::iFrameBudget(buf, bits));
    rc.iFrameMultPercent = rc::iFrameSharePercent(buf, bits);
    rc.enableP = rc.enableI = 1;
    rc.nomFrameBits = bits;
    rc.bufferSizeBits = buf;
    rc.dropThreshBits = d.capped ? rc::kCbrDropThreshold : buf98 - rc::shiftRight(bits, s.fieldMode);
    return rc;
}

// The frame rate's two fields and the frame size's two each read alone, the
// GOP, the frame's macroblocks, then the record computed and written as the
// register-level record is. The stream is fed by no layer, so no layer's
// stream count divides the rate (the floor does not look).
inline std::uint32_t setComputed(QV_CSL_HANDLE *h, const Demand &d)
{
    const QV_CSL_ENC_SHARED_STREAM &e = streamEntry(h, 0);
    Stream s{};
    s.frameRate = e.frameRate, s.fieldMode = e.fieldMode;
    s.div = bits<15, 8>(read(h, kFrameRateCfg));
    s.mult = bits<7, 0>(read(h, kFrameRateCfg));
    s.height = (bits<14, 8>(read(h, kFrameSizeCfg)) + 1) * 16 << (s.fieldMode & 1u);
    s.width = (bits<6, 0>(read(h, kFrameSizeCfg)) + 1) * 16;
    s.gop = bits<15, 0>(read(h, kGopCfg));
    const std::uint32_t rows = bits<14, 8>(read(h, kFrameSizeCfg)) + 1;
    s.macroblocks = rows * (bits<6, 0>(read(h, kFrameSizeCfg)) + 1);
    setRateControl(h, computeRateControl(d, s), s.fieldMode);
    return 0;
}

}  // namespace

std::uint32_t rcAll(QV_CSL_HANDLE *h)
{
    setRateControl(h, stQV_CSL_ENC_H264ENCODER_RC_ALL, streamEntry(h, 0).fieldMode);
    return 0;
}

std::uint32_t rcCbr(QV_CSL_HANDLE *h)
{
    const QV_CSL_ENC_H264ENCODER_RC_CBR &r = stQV_CSL_ENC_H264ENCODER_RC_CBR;
    return setComputed(h, {r.bitRate, r.bufferSize, true, r.maxDelay, r.tuningLevel});
}

std::uint32_t rcVbr(QV_CSL_HANDLE *h)
{
    const QV_CSL_ENC_H264ENCODER_RC_VBR &r = stQV_CSL_ENC_H264ENCODER_RC_VBR;
    return setComputed(h, {r.bitRate, r.bufferSize, false, 0, r.tuningLevel});
}

// Nine reads, the record's 24 members taken out of them.
std::uint32_t rcAllBack(QV_CSL_HANDLE *h)
{
    QV_CSL_ENC_H264ENCODER_RC_ALL &rc = ops::rcAllReport;
    const std::uint32_t fieldMode = streamEntry(h, 0).fieldMode;
    readController(h, kRateCtrlCfg0, controllerP(rc));
    readController(h, kRateCtrlCfg2, controllerI(rc));
    const std::uint32_t cfg4 = read(h, kRateCtrlCfg4);
    rc.fixedIFrame = byte<31, 31>(cfg4);
    rc.trackIFrameQp = byte<30, 30>(cfg4);
    rc.iFrameMultPercent = rc::iFrameMultPercent(bits<28, 24>(cfg4));
    const std::uint32_t cfg5 = read(h, kRateCtrlCfg5);
    const std::uint32_t cfg6 = read(h, kRateCtrlCfg6);
    const std::uint32_t cfg7 = read(h, kRateCtrlCfg7);
    const std::uint32_t high = bits<30, 30>(cfg7);
    rc.recoveryWindow = byte<28, 24>(cfg7);
    rc.nomFrameBits = rc::scaledBack(rc::shiftLeftSaturated(cfg5 & kQuantity, fieldMode), high);
    rc.targFrameBitsI = rc::scaledBack(cfg4 & kQuantity, high);
    rc.bufferSizeBits = rc::scaledBack(cfg6 & kQuantity, high);
    rc.dropThreshBits = rc::scaledBack(cfg7 & kQuantity, high);
    rc.sliceMbs = bits<28, 16>(read(h, kCodingCfg1));
    return 0;
}

// The same eleven reads as the library's (the frame rate's two fields each
// read alone, every rate-control word), only the fields the CBR record is
// computed from taken out. The stream is fed by no layer, so no layer's
// stream count divides the rate (the floor does not look).
std::uint32_t rcCbrBack(QV_CSL_HANDLE *h)
{
    QV_CSL_ENC_H264ENCODER_RC_CBR &rc = ops::rcCbrReport;
    const QV_CSL_ENC_SHARED_STREAM &e = streamEntry(h, 0);
    const std::uint32_t div = bits<15, 8>(read(h, kFrameRateCfg));
    const std::uint32_t mult = bits<7, 0>(read(h, kFrameRateCfg));
    read(h, kRateCtrlCfg0);
    const std::uint8_t dampP = byte<5, 0>(read(h, kRateCtrlCfg1));
    const std::uint8_t minQpI = byte<13, 8>(read(h, kRateCtrlCfg2));
    const std::uint8_t dampI = byte<5, 0>(read(h, kRateCtrlCfg3));
    read(h, kRateCtrlCfg4);
    const std::uint32_t cfg5 = read(h, kRateCtrlCfg5);
    const std::uint32_t cfg6 = read(h, kRateCtrlCfg6);
    const std::uint32_t high = bits<30, 30>(read(h, kRateCtrlCfg7));
    read(h, kCodingCfg1);
    const std::uint32_t nom = rc::scaledBack(rc::shiftLeftSaturated(cfg5 & kQuantity, e.fieldMode), high);
    const std::uint32_t buf = rc::scaledBack(cfg6 & kQuantity, high);
    rc.bitRate = rc::readBackBitRate(nom, mult, e.frameRate, div);
    rc.bufferSize = rc::readBackBufferSize(buf);
    rc.tuningLevel = rc::readBackTuningLevel(dampP, dampI, minQpI);
    rc.maxDelay = rc::readBackMaxDelay(buf, rc.bitRate);
    return 0;
}

namespace {

// PortCfg4's fields (bit masks).
constexpr std::uint32_t kHostIf = 1u << 31, kHd = 1u << 22, kRecon = 1u << 21, kSmpte = 1u << 20,
                        kInterlace = 1u << 19, kFieldMode = 1u << 18, kEmbeddedSync = 1u << 17,
                        kInterface8bit = 1u << 16, kFsync = 1u << 3, kVsync = 1u << 2, kHsync = 1u << 1,
                        kEnable = 1u;
constexpr std::uint32_t kClkSelRaw4 = 1u << 9, kClkSelRaw0 = 1u << 8;

// Layer 0 of port 3 once the port's type and enable are read: its streams
// entered in the shared table, the window written, the layer's two PortPipCfg
// fields updated; pause says the running port is stopped around the window.
inline void layer0OfPort3(QV_CSL_HANDLE *h, const QV_CSL_VIDEOPORTS_LAYER &r, bool pause)
{
    constexpr std::uint32_t kPort = 3, kLayer = 0;
    const std::uint32_t last = r.numStreams - 1u;
    for (std::uint32_t s = r.firstStream; s <= r.firstStream + last; ++s) {
        streamEntry(h, s).port = kPort;
        streamEntry(h, s).layer = kLayer;
    }
    if (pause) {
        read(h, kVpType);
        update(h, kPort3Cfg4, kEnable, 0);
    }
    write(h, kPort3Pip0Ctrl, std::uint32_t{r.firstStream} << 27 | std::uint32_t{r.vertMbOffset} << 20 |
                                 std::uint32_t{r.horzOffset} << 16 | (r.mbRows - 1u) << 8 | (r.mbCols - 1u));
    update(h, kPort3PipCfg, 0x1Fu, last);
    update(h, kPort3PipCfg, 0x80u, std::uint32_t{r.enable} << 7);
    if (pause) {
        read(h, kVpType);
        update(h, kPort3Cfg4, kEnable, kEnable);
    }
}

// Input port 3 from its record, its type read: porches and sizes written
// as value - 1, the interface flags one by one (embedded sync on a timing
// wider than 720 pixels: HD mode, SMPTE forced, the row's path), the offsets,
// the host-interface clock bits cleared, the polarities, the port's input
// clock bit, then the enable.
inline void inputPort3(QV_CSL_HANDLE *h, const QV_CSL_ENC_VIDEOPORTS_PORT_CFG &c)
{
    read(h, kVpType);
    write(h, kPort3Cfg0, (c.horBackPorch - 1u) << 16 | (c.horFrontPorch - 1u));
    write(h, kPort3Cfg1, (c.verBackPorch - 1u) << 16 | (c.verFrontPorch - 1u));
    write(h, kPort3Cfg2, (c.horRes - 1u) << 16 | (c.verRes - 1u));
    write(h, kPort3Cfg3, (c.cfg3HorRes - 1u) << 16 | (c.cfg3VerRes - 1u));
    update(h, kPort3Cfg4, kSmpte, std::uint32_t{c.smpte} << 20);
    update(h, kPort3Cfg4, kHd, kHd);
    update(h, kPort3Cfg4, kSmpte, kSmpte);
    update(h, kPort3Cfg4, kEmbeddedSync, c.embeddedSync << 17);
    update(h, kPort3Cfg4, kRecon, std::uint32_t{c.recon} << 21);
    update(h, kPort3Cfg4, kInterlace, std::uint32_t{c.interlace} << 19);
    update(h, kPort3Cfg4, kFieldMode, c.fieldMode << 18);
    update(h, kPort3Cfg4, kInterface8bit, std::uint32_t{c.interface8bit} << 16);
    write(h, kPort3Cfg5, std::uint32_t{c.horOffset} << 16 | c.verOffset);
    update(h, kVpClkInSelect, kClkSelRaw0, 0);
    update(h, kVpClkInSelect, kClkSelRaw4, 0);
    update(h, kPort3Cfg4, kHostIf, 0);
    update(h, kPort3Cfg4, kFsync, c.fsyncPolarity << 3);
    update(h, kPort3Cfg4, kVsync, c.vsyncPolarity << 2);
    update(h, kPort3Cfg4, kHsync, c.hsyncPolarity << 1);
    update(h, kVpClkInSelect, 1u << 3, (c.clkInSel ? 1u : 0u) << 3);
    read(h, kVpType);
    update(h, kPort3Cfg4, kEnable, c.enable ? kEnable : 0);
}

}  // namespace

// Layer 0 of the running input port 3, one stream: the port's type and
// enable read, then the layer with the port paused around it.
std::uint32_t encoderLayer(QV_CSL_HANDLE *h)
{
    read(h, kVpType);
    read(h, kPort3Cfg4);
    layer0OfPort3(h, ops::layerRecord, true);
    return 0;
}

// The input port at 720p on port 3.
std::uint32_t encoderInputPort(QV_CSL_HANDLE *h)
{
    inputPort3(h, ops::inputPortRecord);
    return 0;
}

// Layer 0 of the stopped port 3, then the port at 720p.
std::uint32_t wholePort(QV_CSL_HANDLE *h)
{
    read(h, kVpType);
    read(h, kPort3Cfg4);
    layer0OfPort3(h, ops::layerRecord, false);
    inputPort3(h, ops::inputPortRecord);
    return 0;
}

}  // namespace velt::bench::floors
