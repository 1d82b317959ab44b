// Decoder reports: the VUI, stream parameters and error log of a stream, the
// chip-wide error status, and the throughput from the DRAM clock.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/sim.h>

#include "tests/support/traffic.h"

namespace {

using velt::sim::Call;
using velt::sim::Chip;
using velt::test::read;
using velt::test::Step;
using velt::test::write;

using Vui = QV_CSL_H264_VUI;
using StreamParams = QV_CSL_DEC_H264DECODER_STREAMPARAMS;
using ErrorLog = QV_CSL_DEC_H264DECODER_ERRORLOG;
using NalStatus = QV_CSL_DEC_H264DECODER_NALERRSTATUS;
using MmStatus = QV_CSL_DEC_H264DECODER_MMERRSTATUS;

// The registers below are held per stream, so the tests that preset them pass a stream number as
// the last argument of poke. The chip-wide status registers further down are poked without one.
constexpr std::uint32_t kSpsPpsLog = 0x2403C;
constexpr std::uint32_t kFrameCropParams = 0x24040;
constexpr std::uint32_t kDcdStreamParamData = 0x24044;
constexpr std::uint32_t kDcdStreamParamClear = 0x24054;
constexpr std::uint32_t kVldErrLog = 0x24038;
constexpr std::uint32_t kMrfErrorStatus = 0x24050;

// The step a stream selection leaves in the trace: no address, with the stream number as the
// value. Expected call lists start with it wherever a report goes through getStreamParams.
Step sid(std::uint32_t stream) { return {Call::SetSid, 0, stream}; }

// Gives each test a fresh chip with an initialised decoder and an empty trace, so calls() holds
// just what the test itself caused. Tests preset registers with poke, request a report, then
// compare both the filled record and the exact host calls.
class DecoderReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a decoder
        // that did not initialise. The clear that follows drops the calls init made, which would
        // otherwise precede every expected sequence.
        ASSERT_EQ(QV_CSL_DEC_init(h, 0, 0), 0u);
        chip.trace().clear();
    }
    std::vector<Step> calls() const { return velt::test::hostCalls(chip); }
    std::uint32_t get(std::uint32_t stream, void *rec, std::int32_t sel)
    {
        // The dispatching entry point: it selects the stream, then fills the record that sel
        // names. Tests that call a getParams_ function directly bypass this step.
        return QV_CSL_DEC_H264DECODER_getStreamParams(h, stream, rec, sel);
    }

    // Must stay declared before h, because members are initialised in declaration order and h is
    // taken from this chip.
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
};

// ---- VUI ----------------------------------------------------------------------------

template <auto Member>
std::uint32_t value(const Vui &v)
{
    // Taking the member as a template argument gives every instantiation the same function type,
    // whatever the member's own type, so they all fit one table column. The result is converted to
    // 32 bits.
    return v.*Member;
}

// Every record field and the register field it comes from.
struct VuiField {
    // The name is passed to chip.field, which extracts the expected value from the register; the
    // function pointer fetches the same field from the record.
    const char *field;
    std::uint32_t (*of)(const Vui &);
};

// Rows are grouped by register, VuiParam0 to VuiParam8, matching the nine reads at 0x24010 + 4 *
// r. A record field without a row here is not compared by the VUI test, so a new field needs its
// own row.
const VuiField kVuiFields[] = {
    {"VuiParam0.chroma_sample_loc_type_bottom_field", value<&Vui::chroma_sample_loc_type_bottom_field>},
    {"VuiParam0.chroma_sample_loc_type_top_field", value<&Vui::chroma_sample_loc_type_top_field>},
    {"VuiParam0.video_format", value<&Vui::video_format>},
    {"VuiParam0.motion_vectors_over_pic_boundaries_flag", value<&Vui::motion_vectors_over_pic_boundaries_flag>},
    {"VuiParam0.bitstream_restriction_flag", value<&Vui::bitstream_restriction_flag>},
    {"VuiParam0.pic_struct_present_flag", value<&Vui::pic_struct_present_flag>},
    {"VuiParam0.low_delay_hrd_flag", value<&Vui::low_delay_hrd_flag>},
    {"VuiParam0.nal_vcl_parameters_present_flag", value<&Vui::nal_vcl_parameters_present_flag>},
    {"VuiParam0.nal_hrd_parameters_present_flag", value<&Vui::nal_hrd_parameters_present_flag>},
    {"VuiParam0.fixed_frame_rate_flag", value<&Vui::fixed_frame_rate_flag>},
    {"VuiParam0.timing_info_present_flag", value<&Vui::timing_info_present_flag>},
    {"VuiParam0.chroma_loc_info_present_flag", value<&Vui::chroma_loc_info_present_flag>},
    {"VuiParam0.colour_description_present_flag", value<&Vui::colour_description_present_flag>},
    {"VuiParam0.video_full_range_flag", value<&Vui::video_full_range_flag>},
    {"VuiParam0.video_signal_type_present_flag", value<&Vui::video_signal_type_present_flag>},
    {"VuiParam0.overscan_appropriate_flag", value<&Vui::overscan_appropriate_flag>},
    {"VuiParam0.overscan_info_present_flag", value<&Vui::overscan_info_present_flag>},
    {"VuiParam0.aspect_ratio_info_present_flag", value<&Vui::aspect_ratio_info_present_flag>},
    {"VuiParam0.vui_parameters_present_flag", value<&Vui::vui_parameters_present_flag>},
    {"VuiParam1.sar_height", value<&Vui::sar_height>},
    {"VuiParam1.sar_width", value<&Vui::sar_width>},
    {"VuiParam2.num_units_in_tick", value<&Vui::num_units_in_tick>},
    {"VuiParam3.timeScale", value<&Vui::timeScale>},
    {"VuiParam4.matrix_coefficients", value<&Vui::matrix_coefficients>},
    {"VuiParam4.transfer_characteristics", value<&Vui::transfer_characteristics>},
    {"VuiParam4.colour_primaries", value<&Vui::colour_primaries>},
    {"VuiParam4.aspect_ratio_idc", value<&Vui::aspect_ratio_idc>},
    {"VuiParam5.max_dec_frame_buffering", value<&Vui::max_dec_frame_buffering>},
    {"VuiParam5.num_reorder_frames", value<&Vui::num_reorder_frames>},
    {"VuiParam5.log2_max_mv_length_vertical", value<&Vui::log2_max_mv_length_vertical>},
    {"VuiParam5.log2_max_mv_length_horizontal", value<&Vui::log2_max_mv_length_horizontal>},
    {"VuiParam5.max_bits_per_mb_denom", value<&Vui::max_bits_per_mb_denom>},
    {"VuiParam5.max_bytes_per_pic_denom", value<&Vui::max_bytes_per_pic_denom>},
    {"VuiParam6.time_offset_length", value<&Vui::time_offset_length>},
    {"VuiParam6.dpb_output_delay_length_minus1", value<&Vui::dpb_output_delay_length_minus1>},
    {"VuiParam6.cpb_removal_delay_length_minus1", value<&Vui::cpb_removal_delay_length_minus1>},
    {"VuiParam6.initial_cpb_removal_delay_length_minus1", value<&Vui::initial_cpb_removal_delay_length_minus1>},
    {"VuiParam6.cpb_size_scale", value<&Vui::cpb_size_scale>},
    {"VuiParam6.bit_rate_scale", value<&Vui::bit_rate_scale>},
    {"VuiParam6.cbr_flag_1", value<&Vui::cbr_flag_1>},
    {"VuiParam6.cbr_flag_0", value<&Vui::cbr_flag_0>},
    {"VuiParam6.cpb_cnt_minus1", value<&Vui::cpb_cnt_minus1>},
    {"VuiParam7.cpb_size_value_minus1_0", value<&Vui::cpb_size_value_minus1_0>},
    {"VuiParam7.bit_rate_value_minus1_0", value<&Vui::bit_rate_value_minus1_0>},
    {"VuiParam8.cpb_size_value_minus1_1", value<&Vui::cpb_size_value_minus1_1>},
    {"VuiParam8.bit_rate_value_minus1_1", value<&Vui::bit_rate_value_minus1_1>},
};

TEST_F(DecoderReports, VuiFieldsComeFromTheSelectedStreamsRegistersInOrder)
{
    // Patterns that give neighbouring fields different values, all ones
    // (each field at its widest) and none.
    for (std::uint32_t pattern : {0x9E3779B9u, 0x6A09E667u, 0xFFFFFFFFu, 0u}) {
        SCOPED_TRACE(pattern);
        // One selection comes first, then nine reads in ascending address order; the loop appends
        // the reads.
        std::vector<Step> expected{sid(13)};
        for (std::uint32_t r = 0; r < 9; ++r) {
            // Shift binds tighter than xor, so this is (pattern * (2r + 1)) ^ (r << 28), wrapping
            // at 32 bits. Register 0 gets the pattern itself; with pattern 0, register 3 gets
            // 0x30000000, so registers differ even then.
            const std::uint32_t v = pattern * (2 * r + 1) ^ r << 28;
            chip.poke(0x24010 + 4 * r, v, 13);
            // The complement differs in every bit, so a read from stream 12 instead of 13 cannot
            // return the expected value.
            chip.poke(0x24010 + 4 * r, ~v, 12);  // the bank next door
            expected.push_back(read(0x24010 + 4 * r, v));
        }
        chip.trace().clear();
        Vui vui{};
        // The caller has to fill in size before the call; a record with another size is refused,
        // as the next test shows.
        vui.size = sizeof vui;
        ASSERT_EQ(get(13, &vui, QV_CSL_DEC_H264DECODER_STREAM_VUI), 0u);
        EXPECT_EQ(calls(), expected);
        // The record started zeroed, so it is the non-zero patterns that expose a field left
        // unwritten.
        for (const VuiField &f : kVuiFields) EXPECT_EQ(f.of(vui), chip.field(f.field, 13)) << f.field;
    }
}

TEST_F(DecoderReports, VuiStopsAtAFailedReadAndRefusesAWrongSize)
{
    for (std::uint32_t r = 0; r < 9; ++r) chip.poke(0x24010 + 4 * r, 0x01010101u, 0);
    Vui vui{};
    vui.size = sizeof vui;
    vui.aspect_ratio_idc = 0xA5;     // VuiParam4, the fifth read
    // Reads count from 1, so the fifth is 0x24010 + 4 * 4 = 0x24020.
    chip.failNth(Call::Read, 5, 0x0BAD0005);
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getParams_VUI(h, 0, &vui), 0x0BAD0005u);
    // Fields are stored as their registers are read: timeScale from the fourth read is already in
    // the record, while aspect_ratio_idc keeps its preset value. After an error the record may
    // therefore be partly filled.
    EXPECT_EQ(vui.timeScale, 0x01010101u);
    EXPECT_EQ(vui.aspect_ratio_idc, 0xA5u);
    chip.clearFaults();

    chip.trace().clear();
    vui.size = 60;
    EXPECT_EQ(get(0, &vui, QV_CSL_DEC_H264DECODER_STREAM_VUI), QV_CSL_DEC_ERR_SIZE);
    // The stream is selected before the size is checked, so a refused record still leaves the
    // selection in the trace, but no read.
    EXPECT_EQ(calls(), std::vector<Step>{sid(0)});
}

// ---- stream parameters and the error log -----------------------------------------------

TEST_F(DecoderReports, StreamParametersAreReadThenClearedOnRequest)
{
    chip.poke(kSpsPpsLog, 0x04052D1E, 2);          // 4 refs, intra 1, dbf 0, frame only 1, 45 x 30 MBs
    chip.poke(kFrameCropParams, 0x01020304, 2);
    chip.poke(kDcdStreamParamData, 0x0001B450, 2);  // field mode, height 0xB4, width 0x50
    struct Case {
        std::uint8_t clear;
        std::vector<std::uint32_t> clearWrites;
    };
    // Any non-zero clear causes one write, and the value written is its lowest bit: 2 is binary 10
    // and writes 0, while 3 is binary 11 and writes 1. With 0 nothing is written.
    const Case cases[] = {{0, {}}, {1, {1}}, {2, {0}}, {3, {1}}};
    for (const Case &c : cases) {
        // The conversion to int makes the trace print a number; a std::uint8_t would be printed as
        // a character.
        SCOPED_TRACE(int{c.clear});
        chip.trace().clear();
        StreamParams p{};
        p.size = sizeof p;
        p.clear = c.clear;
        ASSERT_EQ(get(2, &p, QV_CSL_DEC_H264DECODER_STREAM_STREAMPARAMS), 0u);
        std::vector<Step> expected{sid(2), read(kSpsPpsLog, 0x04052D1E), read(kFrameCropParams, 0x01020304),
                                   read(kDcdStreamParamData, 0x0001B450)};
        // The clear comes after all three reads, so the report is taken before the stream's
        // parameters are reset.
        for (std::uint32_t v : c.clearWrites) expected.push_back(write(kDcdStreamParamClear, v));
        EXPECT_EQ(calls(), expected);
        const std::uint32_t fields[] = {p.numRefFrames, p.constrainedIntra, p.dbfControl, p.frameOnly,
                                        p.mbRows,       p.mbCols,           p.cropTop,    p.cropBottom,
                                        p.cropLeft,     p.cropRight,        p.fieldMode,  p.height,
                                        p.width};
        // The crop bytes run from high to low as top, bottom, left, right, so 0x01020304 gives 1,
        // 2, 3, 4. In 0x0001B450 the low byte is the width, the next the height, and bit 16 the
        // field mode.
        const std::uint32_t want[] = {4, 1, 0, 1, 0x2D, 0x1E, 1, 2, 3, 4, 1, 0xB4, 0x50};
        for (std::size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(fields[i], want[i]) << "field " << i + 2;
    }
}

TEST_F(DecoderReports, AFailedStreamParameterReadClearsNothing)
{
    // Fails each of the three reads in turn. Width comes from the last one, so it must keep its
    // preset value in every round.
    for (std::uint64_t nth : {1, 2, 3}) {
        chip.failNth(Call::Read, nth);
        StreamParams p{};
        p.size = sizeof p;
        p.clear = 1;
        p.width = 0xA5;
        EXPECT_EQ(QV_CSL_DEC_H264DECODER_getParams_STREAMPARAMS(h, 0, &p), velt::sim::kInjected);
        EXPECT_EQ(p.width, 0xA5u);
        chip.clearFaults();
    }
    // The trace is not cleared between rounds, so this covers all three, each of which had asked
    // for a clear.
    EXPECT_EQ(chip.trace().writes(), 0u);
}

TEST_F(DecoderReports, ErrorLogComesFromTheVldLogAndTheBufferStatus)
{
    // The count is in bits 15 to 8 and the id in bits 7 to 0. The upper half is all ones to show
    // that it does not leak into either field.
    chip.poke(kVldErrLog, 0xFFFF1207, 30);
    chip.poke(kMrfErrorStatus, 0x1, 30);
    ErrorLog log{sizeof(ErrorLog), 0, 0, 0};
    ASSERT_EQ(get(30, &log, QV_CSL_DEC_H264DECODER_STREAM_ERRORLOG), 0u);
    EXPECT_EQ(calls(), (std::vector<Step>{sid(30), read(kVldErrLog, 0xFFFF1207), read(kMrfErrorStatus, 1)}));
    EXPECT_EQ(log.errorCount, 0x12u);
    EXPECT_EQ(log.errorId, 0x07u);
    EXPECT_EQ(log.dpbSizeExceeded, 1u);
}

TEST_F(DecoderReports, ReportsRefuseAWrongSizeWithoutReading)
{
    StreamParams p{};
    p.size = 24;
    // Requests a clear as well, so the call list below also proves that a refused record causes no
    // write.
    p.clear = 1;
    ErrorLog log{12, 0, 0, 0};
    NalStatus nal{};
    nal.size = 12;
    MmStatus mm{};
    mm.size = 4;
    EXPECT_EQ(get(1, &p, QV_CSL_DEC_H264DECODER_STREAM_STREAMPARAMS), QV_CSL_DEC_ERR_SIZE);
    EXPECT_EQ(get(1, &log, QV_CSL_DEC_H264DECODER_STREAM_ERRORLOG), QV_CSL_DEC_ERR_SIZE);
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getParams(h, &nal, QV_CSL_DEC_H264DECODER_STATUS_NAL), QV_CSL_DEC_ERR_SIZE);
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getParams(h, &mm, QV_CSL_DEC_H264DECODER_STATUS_MM), QV_CSL_DEC_ERR_SIZE);
    // Just the two stream reports select a stream; the chip-wide NAL and MM requests are refused
    // without any host call.
    EXPECT_EQ(calls(), (std::vector<Step>{sid(1), sid(1)}));

    // Called directly, a null handle or record is refused before any host call.
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getParams_ERRORLOG(nullptr, 0, &log), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getParams_VUI(h, 0, nullptr), QV_CSL_ERR_NULL_POINTER);
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getNALERRSTATUS(nullptr, &nal), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getVLDERRSTATUS(h, nullptr), QV_CSL_ERR_NULL_POINTER);
    // Still the two selections from above: the null checks added nothing.
    EXPECT_EQ(chip.trace().size(), 2u);
}

// ---- chip-wide error status -----------------------------------------------------------

TEST_F(DecoderReports, ErrorStatusFlagsComeOneBitEachWithoutASelection)
{
    // 0x121 sets bits 8, 5 and 0. The flag list below runs from bit 8 down, so entry i is bit 8 -
    // i, and entries 0, 3 and 8 are expected to be 1.
    chip.poke(0x20004, 0xFFFFFE00u | 0x121);  // NalErrStatus; bits above 8 are not flags
    chip.poke(0x20008, 0x80000401u);          // VldErrStatus
    // 0x0A sets bits 3 and 1, the two overflow flags, and leaves both underflow flags clear. The
    // ones above bit 3 must not show up in a flag.
    chip.poke(0x22000, 0xFFFFFFF0u | 0x0A);   // MmErrStatus

    NalStatus nal{};
    nal.size = sizeof nal;
    ASSERT_EQ(QV_CSL_DEC_H264DECODER_getParams(h, &nal, QV_CSL_DEC_H264DECODER_STATUS_NAL), 0u);
    const std::uint32_t nalFlags[] = {nal.badInfo,          nal.twoEnds,           nal.twoStarts,
                                      nal.streamIdMismatch, nal.writeConflict,     nal.infoFifoOverflow,
                                      nal.infoFifoUnderflow, nal.dataFifoOverflow, nal.dataFifoUnderflow};
    const std::uint32_t nalWant[] = {1, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::size_t i = 0; i < std::size(nalWant); ++i) EXPECT_EQ(nalFlags[i], nalWant[i]) << "NAL flag " << i;

    std::uint32_t vld = 0;
    // This report is a bare 32-bit word with no size field, and the register value arrives
    // unmasked.
    ASSERT_EQ(QV_CSL_DEC_H264DECODER_getParams(h, &vld, QV_CSL_DEC_H264DECODER_STATUS_VLD), 0u);
    EXPECT_EQ(vld, 0x80000401u);

    MmStatus mm{};
    mm.size = sizeof mm;
    ASSERT_EQ(QV_CSL_DEC_H264DECODER_getParams(h, &mm, QV_CSL_DEC_H264DECODER_STATUS_MM), 0u);
    EXPECT_EQ(mm.dramFifoOverflow, 1u);
    EXPECT_EQ(mm.dramFifoUnderflow, 0u);
    EXPECT_EQ(mm.reqFifoOverflow, 1u);
    EXPECT_EQ(mm.reqFifoUnderflow, 0u);

    EXPECT_EQ(calls(), (std::vector<Step>{read(0x20004, 0xFFFFFE00u | 0x121), read(0x20008, 0x80000401u),
                                          read(0x22000, 0xFFFFFFF0u | 0x0A)}));

    std::uint32_t untouched = 0xA5A5A5A5;
    // The count starts when the fault is set, not at the start of the test: three reads have
    // already happened, and the next one fails.
    chip.failNth(Call::Read, 1);
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getVLDERRSTATUS(h, &untouched), velt::sim::kInjected);
    EXPECT_EQ(untouched, 0xA5A5A5A5u);
}

// ---- throughput -------------------------------------------------------------------------

struct SpeedCase {
    const char *what;
    // These six go into the DRAM registers; the next three are the call's arguments, in its order.
    std::uint32_t bypass, m, n, interval, length, tdmCycles;
    std::uint32_t refClock, den, num;
    std::uint32_t status;
    // Not compared on refused rows, where the output must instead stay untouched.
    std::uint32_t speedMb;  // with status 0
};

// Inputs that cannot be computed are refused with the same code as a null pointer, so callers
// cannot tell the two apart by status.
constexpr std::uint32_t kRefused = QV_CSL_ERR_NULL_POINTER;
constexpr std::uint32_t kMax = 0xFFFFFFFFu;

// First row: the clock is 540 x 32 / 4 = 4320, refresh leaves 4320 / 10 x (10 - 1) = 3888, and
// 3888 / 12 = 324; num / den then scales it. Bypassed, the clock stays 540: 54 x 9 = 486, and 486
// / 12 = 40.5 is cut to 40. M does not matter then, so M 0 is refused just when the PLL is in use.
const SpeedCase kSpeedCases[] = {
    {"through the PLL", 0, 4, 32, 10, 1, 12, 540, 1, 1, 0, 324},
    {"scaled by 1/4", 0, 4, 32, 10, 1, 12, 540, 4, 1, 0, 81},
    {"PLL bypassed", 1, 4, 32, 10, 1, 12, 540, 1, 1, 0, 40},
    {"PLL bypassed, M 0", 1, 0, 0, 10, 1, 12, 540, 1, 1, 0, 40},
    {"refresh takes it all", 0, 4, 32, 10, 10, 12, 540, 1, 1, 0, 0},
    {"past 32 bits on the way, not at the end", 0, 1, 63, 1, 0, 1, kMax, 63, 1, 0, kMax},
    {"a product past 32 bits, brought back by den", 0, 1, 63, 1, 0, 1, kMax, 63000, 1000, 0, kMax},
    {"M 0", 0, 0, 32, 10, 1, 12, 540, 1, 1, kRefused, 0},
    {"refreshInterval 0", 0, 4, 32, 0, 0, 12, 540, 1, 1, kRefused, 0},
    // Wrapped, (10 / 10) x (10 - 11) / 0xFFFF would be 65537.
    {"refreshLength above refreshInterval", 1, 0, 0, 10, 11, 0xFFFF, 10, 1, 1, kRefused, 0},
    {"tdmCycles 0", 0, 4, 32, 10, 1, 0, 540, 1, 1, kRefused, 0},
    {"den 0", 0, 4, 32, 10, 1, 12, 540, 0, 1, kRefused, 0},
    {"result past 32 bits", 0, 1, 63, 1, 0, 1, kMax, 1, 1, kRefused, 0},
    // slots 63 x (2^32 - 1) times num 2^32 - 1 pass 64 bits; no 32-bit den brings that back.
    {"product past 64 bits", 0, 1, 63, 1, 0, 1, kMax, 1, kMax, kRefused, 0},
};

TEST_F(DecoderReports, SpeedFollowsTheDramClockAndRefusesWhatCannotBeComputed)
{
    for (const SpeedCase &c : kSpeedCases) {
        SCOPED_TRACE(c.what);
        chip.poke(0x0040, c.bypass << 16 | c.m << 8 | c.n);  // DramPllControl
        // Interval 10 with length 1 gives 0x0A01.
        chip.poke(0x4004, c.interval << 8 | c.length);       // DrcCfg2
        chip.poke(0x4008, c.tdmCycles);                      // DrcCfg3
        std::uint32_t speed = 0xA5A5A5A5;
        EXPECT_EQ(QV_CSL_DEC_H264DECODER_getSpeedMb(h, c.refClock, c.den, c.num, &speed), c.status);
        EXPECT_EQ(speed, c.status == 0 ? c.speedMb : 0xA5A5A5A5u);
    }
    EXPECT_EQ(chip.trace().writes(), 0u);
    EXPECT_EQ(chip.trace().count(Call::SetSid), 0u);
}

// Uses a plain TEST instead of the fixture, so QV_CSL_DEC_init is never called on this chip.
TEST(DecoderSpeed, NeedsNoOpenContextButAHandleAndAnOutPointer)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    // With the PLL bypassed, interval 1, length 0 and one cycle, each factor drops out and the
    // speed equals the reference clock: 77 / 1 x (1 - 0) / 1 = 77.
    chip.poke(0x0040, 1u << 16);
    chip.poke(0x4004, 1u << 8);
    chip.poke(0x4008, 1);
    std::uint32_t speed = 0;
    ASSERT_EQ(QV_CSL_DEC_H264DECODER_getSpeedMb(h, 77, 1, 1, &speed), 0u);
    EXPECT_EQ(speed, 77u);
    EXPECT_EQ(velt::test::registerAccesses(chip),
              (std::vector<Step>{read(0x0040, 1u << 16), read(0x4004, 1u << 8), read(0x4008, 1)}));

    chip.trace().clear();
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getSpeedMb(nullptr, 77, 1, 1, &speed), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getSpeedMb(h, 77, 1, 1, nullptr), QV_CSL_ERR_NULL_POINTER);
    // A zero den is known from the arguments alone, so it is refused before the registers are
    // read, as the empty trace confirms.
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getSpeedMb(h, 77, 0, 1, &speed), QV_CSL_ERR_NULL_POINTER);
    EXPECT_EQ(chip.trace().size(), 0u);

    // Each of the three register reads fails once; its status is returned unchanged and the output
    // is not written.
    for (std::uint64_t nth : {1, 2, 3}) {
        speed = 0xA5A5A5A5;
        chip.failNth(Call::Read, nth, 0x0BAD0006);
        EXPECT_EQ(QV_CSL_DEC_H264DECODER_getSpeedMb(h, 77, 1, 1, &speed), 0x0BAD0006u) << nth;
        EXPECT_EQ(speed, 0xA5A5A5A5u);
        chip.clearFaults();
    }
}

}  // namespace
