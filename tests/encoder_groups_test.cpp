// The parameter groups of one stream: coding options, GOP and slices,
// cropping, VUI, motion detection and blocking windows, through the
// dispatchers on the simulated chip.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/osal.h>
#include <velt/sim.h>

#include "tests/support/traffic.h"

namespace {

using velt::sim::Call;
using velt::sim::Chip;
using velt::test::read;
using velt::test::Step;
using velt::test::write;

using Advanced = QV_CSL_ENC_H264ENCODER_ADVANCED;
using Nal = QV_CSL_ENC_H264ENCODER_NAL;
using Crop = QV_CSL_ENC_H264ENCODER_SPSCROP;
using Vui = QV_CSL_H264_VUI;
using Motion = QV_CSL_ENC_H264ENCODER_MDETECT;
using Window = QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW;

// The registers from here on exist once per stream at the same address, and the selected stream
// decides which copy is reached. That is why poke, peek and field take a stream number.
constexpr std::uint32_t kMotionDetectCfg = 0x13004;
constexpr std::uint32_t kCodingCfg0 = 0x13014;
constexpr std::uint32_t kCodingCfg1 = 0x13018;
constexpr std::uint32_t kFilterCfg = 0x1301C;
constexpr std::uint32_t kFrameCropCtrl = 0x13044;
constexpr std::uint32_t kVuiCfg0 = 0x13048;
constexpr std::uint32_t kBlk1Start = 0x13078;
constexpr std::uint32_t kBlk1End = 0x1307C;
constexpr std::uint32_t kFault = 0x0BADF00D;
// Not 0, so that a setting written to stream 0 by mistake would not be found where the tests look.
constexpr std::uint32_t kStream = 2;

// A fresh chip for the group tests, with the trace emptied after initialisation. Here set and get
// take the record first and the stream last, so most tests can leave the stream at kStream.
struct Encoder {
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    Encoder()
    {
        EXPECT_EQ(QV_CSL_ENC_init(h, 0, 1, 0), 0u);
        chip.trace().clear();
    }
    std::uint32_t set(void *rec, std::int32_t sel, std::uint32_t stream = kStream)
    {
        return QV_CSL_ENC_H264ENCODER_setStreamParams(h, stream, rec, sel);
    }
    std::uint32_t get(void *rec, std::int32_t sel, std::uint32_t stream = kStream)
    {
        return QV_CSL_ENC_H264ENCODER_getStreamParams(h, stream, rec, sel);
    }
    std::uint32_t field(const char *name, std::uint32_t stream = kStream) { return chip.field(name, stream); }
    // Counts register reads and writes but not stream selections. A refusal can therefore be
    // checked as zero accesses even though the dispatcher has already selected the stream.
    std::size_t accesses() const { return chip.trace().reads() + chip.trace().writes(); }
};

// A record that passes all checks, so a test can spoil one field and know which check answered.
// The values are positional: 2 is the profile, 40 the level, 20 the intra refresh count.
Advanced advanced() { return {sizeof(Advanced), 1, 2, 40, 1, 20, 1, 0, 1, 1}; }

// ---- called directly

TEST(DirectCalls, NullHandleOrRecordIsRefusedBeforeAnyHostCall)
{
    using Call3 = std::uint32_t (*)(QV_CSL_HANDLE *, void *);
    // The name goes into the failure message, since all rows share the same assertions. Lambdas
    // that capture nothing convert to the plain function pointer.
    struct Row {
        const char *name;
        Call3 call;
    };
    // Each group function with its record as an untyped pointer, on stream 0.
    const Row rows[] = {
        {"setParams_ADVANCED", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_setParams_ADVANCED(h, 0, static_cast<Advanced *>(r)); }},
        {"getParams_ADVANCED", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_getParams_ADVANCED(h, 0, static_cast<Advanced *>(r)); }},
        {"setParams_NAL", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_setParams_NAL(h, 0, static_cast<Nal *>(r)); }},
        {"getParams_NAL", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_getParams_NAL(h, 0, static_cast<Nal *>(r)); }},
        {"setParams_SPSCROP", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_setParams_SPSCROP(h, 0, static_cast<Crop *>(r)); }},
        {"setParams_VUI", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_setParams_VUI(h, 0, static_cast<Vui *>(r)); }},
        {"getParams_VUI", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_getParams_VUI(h, 0, static_cast<Vui *>(r)); }},
        {"setParams_MDETECT", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_setParams_MDETECT(h, 0, static_cast<Motion *>(r)); }},
        {"getParams_MDETECT", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_getParams_MDETECT(h, 0, static_cast<Motion *>(r)); }},
        {"setParams_BLOCKINGWINDOW", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_setParams_BLOCKINGWINDOW(h, 0, static_cast<Window *>(r)); }},
        {"getParams_BLOCKINGWINDOW", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_getParams_BLOCKINGWINDOW(h, 0, static_cast<Window *>(r)); }},
        {"setIntraRefreshMode", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_setIntraRefreshMode(h, static_cast<std::uint32_t *>(r)); }},
        {"getIntraRefreshMode", [](QV_CSL_HANDLE *h, void *r) { return QV_CSL_ENC_H264ENCODER_getIntraRefreshMode(h, static_cast<std::uint32_t *>(r)); }},
    };
    Encoder e;
    // Zeroed, aligned storage that serves as the record for any row. The null handle must be
    // refused before the record is looked at, as its size field is 0 and would give a different
    // code.
    alignas(8) std::uint8_t record[64] = {};
    for (const Row &row : rows) {
        EXPECT_EQ(row.call(nullptr, record), QV_CSL_ERR_NOT_OPEN) << row.name;
        EXPECT_EQ(row.call(e.h, nullptr), QV_CSL_ERR_NULL_POINTER) << row.name;
        // The trace has to be completely empty: a direct call does not even select a stream before
        // it checks its pointers.
        EXPECT_EQ(e.chip.trace().size(), 0u) << row.name;
        // All 64 bytes must still be 0, so no getter has stored anything before it refused.
        EXPECT_EQ(std::count(std::begin(record), std::end(record), 0), 64) << row.name;
    }
}

// ---- ADVANCED

TEST(CodingOptions, OutOfRangeFieldsWriteNothing)
{
    struct Case {
        const char *what;
        void (*spoil)(Advanced &);
        std::uint32_t status;
    };
    // The first three break a value limit and the last the record size, each starting from a valid
    // record.
    const Case cases[] = {
        {"dbfDisable 3", [](Advanced &a) { a.dbfDisable = 3; }, QV_CSL_ENC_ERR_RANGE},
        {"fieldRefMode 4", [](Advanced &a) { a.fieldRefMode = 4; }, QV_CSL_ENC_ERR_RANGE},
        {"profileIdc 16", [](Advanced &a) { a.profileIdc = 16; }, QV_CSL_ENC_ERR_RANGE},
        {"size 27", [](Advanced &a) { a.size = 27; }, QV_CSL_ENC_ERR_SIZE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Encoder e;
        Advanced a = advanced();
        c.spoil(a);
        EXPECT_EQ(e.set(&a, QV_CSL_ENC_H264ENCODER_STREAM_ADVANCED), c.status);
        // The fields belong to several registers, so all checks have to come before the first
        // write. Otherwise a bad dbfDisable could be refused with the profile already changed.
        EXPECT_EQ(e.accesses(), 0u);
    }
}

TEST(CodingOptions, CodingCfg0KeepsFieldModeAndIntraThreshold)
{
    Encoder e;
    // The top bit is the field mode, and 1464 is the intra threshold derived from the slice size.
    // Other groups own both, so this setter must keep them.
    e.chip.poke(kCodingCfg0, 0x80000000u | 1464u, kStream);
    e.chip.poke(kFilterCfg, 0xE0000000u | 5u << 7 | 6u << 3 | 0x000F0000u, kStream);  // loopbacks, offsets, all filters
    Advanced a = advanced();
    ASSERT_EQ(e.set(&a, QV_CSL_ENC_H264ENCODER_STREAM_ADVANCED), 0u);
    // The kept bits are joined by fieldRefMode 1 at bit 29, profile 2 at bit 24 and level 40 at
    // bit 16.
    EXPECT_EQ(e.chip.peek(kCodingCfg0, kStream), 0x80000000u | 1u << 29 | 2u << 24 | 40u << 16 | 1464u);
    EXPECT_EQ(e.field("CodingCfg1.constrIntra"), 1u);
    EXPECT_EQ(e.chip.peek(0x13040, kStream), 20u) << "IntraRefreshCtrl";
    // The filter bits go from 0xF0000 to 0xC0000, because the temporal pair is cleared and the
    // spatial pair stays. The two lowest set bits come from dbfDisable and present.
    EXPECT_EQ(e.chip.peek(kFilterCfg, kStream), 0xE0000000u | 5u << 7 | 6u << 3 | 0x000C0000u | 1u << 1 | 1u)
        << "spatial on, temporal off, loopbacks and offsets kept";
    const std::vector<Step> calls = velt::test::registerAccesses(e.chip);
    // Two reads and a write for CodingCfg0, two accesses for constrIntra, one write of the refresh
    // count and twelve for the filter settings, 18 in all.
    ASSERT_EQ(calls.size(), 2u + 1 + 2 + 1 + 12);
    EXPECT_EQ(calls[0], read(kCodingCfg0, 0x80000000u | 1464u));
    // The second read returns the same value as the first, so nothing was written between them.
    EXPECT_EQ(calls[1], read(kCodingCfg0, 0x80000000u | 1464u));
    // The refresh count has a register to itself and is written whole, with no read before it.
    EXPECT_EQ(calls[5], write(0x13040, 20));

    Advanced out{};
    out.size = sizeof out;
    // The getter can't read this value back from the chip. The preset 77 shows that it leaves the
    // field alone instead of storing 0.
    out.intraRefreshCount = 77;
    ASSERT_EQ(e.get(&out, QV_CSL_ENC_H264ENCODER_STREAM_ADVANCED), 0u);
    EXPECT_EQ(out.fieldRefMode, 1u);
    EXPECT_EQ(out.profileIdc, 2u);
    EXPECT_EQ(out.levelIdc, 40u);
    EXPECT_EQ(out.constrIntra, 1u);
    EXPECT_EQ(out.intraRefreshCount, 77u);
    EXPECT_EQ(out.spatialFilterEnable, 1u);
    EXPECT_EQ(out.temporalFilterEnable, 0u);
    EXPECT_EQ(out.dbfDisable, 1u);
    EXPECT_EQ(out.present, 1u);
}

TEST(CodingOptions, GetterStopsAtTheFirstFailedRead)
{
    Encoder e;
    e.chip.poke(kCodingCfg0, 3u << 29 | 40u << 16, kStream);
    e.chip.failAddress(kCodingCfg1, kFault, Call::Read);
    Advanced out{};
    out.size = sizeof out;
    out.present = 9;
    // The group functions work on whichever stream is selected, so a direct call needs the
    // selection made first.
    ASSERT_EQ(OSAL_SetSid(e.h, kStream), 0u);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getParams_ADVANCED(e.h, kStream, &out), kFault);
    // The fields of the first register are stored before the second is read, so a failed call can
    // leave a partly filled record. The field present comes from a later register and keeps its 9.
    EXPECT_EQ(out.fieldRefMode, 3u);
    EXPECT_EQ(out.levelIdc, 40u);
    EXPECT_EQ(out.present, 9u);
}

// ---- NAL

TEST(GopAndSlices, FixedSlicesDeriveTheThresholds)
{
    Encoder e;
    Nal nal{sizeof nal, 300, 250, 1, 1400};
    ASSERT_EQ(e.set(&nal, QV_CSL_ENC_H264ENCODER_STREAM_NAL), 0u);
    // spsGop goes in the upper half of the register and gopSize in the lower half.
    EXPECT_EQ(e.chip.peek(0x1300C, kStream), 300u << 16 | 250u);
    // The chip field holds the byte count less 32, so 1400 becomes 1368. The getter adds the 32
    // back.
    EXPECT_EQ(e.field("CodingCfg1.bytesPerSlice"), 1368u);
    EXPECT_EQ(e.field("CodingCfg1.sliceMbs"), 8191u);
    EXPECT_EQ(e.field("CodingCfg1.fixedSliceEnable"), 1u);
    // The intra threshold is the byte count plus 64: 1400 + 64 = 1464.
    EXPECT_EQ(e.field("CodingCfg0.intThresh"), 1464u);
    // The GOP register is written whole. The other four fields each take a read and a write,
    // because they share registers with other settings: 1 + 4 writes and 4 reads.
    EXPECT_EQ(e.chip.trace().writes(), 5u);
    EXPECT_EQ(e.chip.trace().reads(), 4u);

    Nal out{sizeof out, 0, 0, 0, 0};
    ASSERT_EQ(e.get(&out, QV_CSL_ENC_H264ENCODER_STREAM_NAL), 0u);
    EXPECT_EQ(out.spsGop, 300u);
    EXPECT_EQ(out.gopSize, 250u);
    EXPECT_EQ(out.fixedSliceEnable, 1u);
    EXPECT_EQ(out.bytesPerSlice, 1400u);

    nal.fixedSliceEnable = 0;
    ASSERT_EQ(e.set(&nal, QV_CSL_ENC_H264ENCODER_STREAM_NAL), 0u);
    // Without fixed slices the threshold is the constant 4096, whatever the byte count.
    EXPECT_EQ(e.field("CodingCfg0.intThresh"), 4096u);
    EXPECT_EQ(e.field("CodingCfg1.bytesPerSlice"), 1368u) << "the byte count is written all the same";
}

TEST(GopAndSlices, FixedSliceSizesThatWouldWrapAreRefused)
{
    struct Case {
        std::uint8_t fixed;
        std::uint16_t bytes;
        std::uint32_t status;
        std::uint32_t field;  // bytesPerSlice field written
        std::uint32_t intThresh;
    };
    // With fixed slices the count less 32 must fit 15 bits. 31 would go below zero and 32800 would
    // give 32768, one too many, so 32 to 32799 is accepted. A flag of 2 counts as fixed too, and
    // its 0 bytes are refused.
    for (const Case &c : {Case{1, 31, QV_CSL_ENC_ERR_RANGE, 0, 0}, Case{1, 32800, QV_CSL_ENC_ERR_RANGE, 0, 0},
                          Case{2, 0, QV_CSL_ENC_ERR_RANGE, 0, 0}, Case{1, 32, 0, 0, 96},
                          Case{1, 32799, 0, 0x7FFF, 32863}, Case{0, 0, 0, 0x7FE0, 4096},
                          Case{0, 65535, 0, 0x7FDF, 4096}}) {
        SCOPED_TRACE(testing::Message() << int{c.fixed} << " " << c.bytes);
        Encoder e;
        Nal nal{sizeof nal, 1, 1, c.fixed, c.bytes};
        EXPECT_EQ(e.set(&nal, QV_CSL_ENC_H264ENCODER_STREAM_NAL), c.status);
        // Both limits are checked before any access, so even the GOP values of a refused record
        // don't reach the chip.
        if (c.status) {
            EXPECT_EQ(e.accesses(), 0u);
            continue;
        }
        // Without fixed slices there is no range check and the low 15 bits are kept: 0 - 32 gives
        // 0x7FE0, and 65535 - 32 = 0xFFDF gives 0x7FDF.
        EXPECT_EQ(e.field("CodingCfg1.bytesPerSlice"), c.field);
        EXPECT_EQ(e.field("CodingCfg0.intThresh"), c.intThresh);
    }
}

// ---- SPSCROP

TEST(Cropping, WritesFrameCropCtrlWholeAndHasNoGetter)
{
    Encoder e;
    Crop crop{sizeof crop, 0, 4, 0, 0};
    ASSERT_EQ(e.set(&crop, QV_CSL_ENC_H264ENCODER_STREAM_SPSCROP), 0u);
    EXPECT_EQ(velt::test::registerAccesses(e.chip), std::vector<Step>{write(kFrameCropCtrl, 0x00040000)});
    crop = {sizeof crop, 0x101, 0x2FF, 3, 0x104};
    ASSERT_EQ(e.set(&crop, QV_CSL_ENC_H264ENCODER_STREAM_SPSCROP), 0u);
    // The four offsets fill one byte each, from the top byte down in record order: 0x101 gives 01,
    // 0x2FF gives FF, then 03, and 0x104 gives 04. No range error is raised.
    EXPECT_EQ(e.chip.peek(kFrameCropCtrl, kStream), 0x01FF0304u) << "low 8 bits of each offset";
    crop.size = 16;
    EXPECT_EQ(e.set(&crop, QV_CSL_ENC_H264ENCODER_STREAM_SPSCROP), QV_CSL_ENC_ERR_SIZE);
    // The record still has the wrong size, but no group runs for this selector, so the size is
    // never checked.
    EXPECT_EQ(e.get(&crop, QV_CSL_ENC_H264ENCODER_STREAM_SPSCROP), QV_CSL_ERR_NOT_SUPPORTED);
}

// ---- VUI

Vui fullVui()
{
    // Fields not named below stay 0. Those that are named fit their register fields, since the
    // round trip expects them back unchanged.
    Vui v{};
    v.size = sizeof v;
    v.chroma_sample_loc_type_bottom_field = 5;
    v.chroma_sample_loc_type_top_field = 3;
    v.video_format = 2;
    v.motion_vectors_over_pic_boundaries_flag = 1;
    v.low_delay_hrd_flag = 1;
    v.timing_info_present_flag = 1;
    v.vui_parameters_present_flag = 1;
    v.sar_height = 11;
    v.sar_width = 16;
    v.num_units_in_tick = 1001;
    v.timeScale = 60000;
    v.matrix_coefficients = 1;
    v.transfer_characteristics = 6;
    v.colour_primaries = 9;
    v.aspect_ratio_idc = 255;
    v.max_dec_frame_buffering = 31;
    v.num_reorder_frames = 2;
    v.log2_max_mv_length_vertical = 16;
    v.log2_max_mv_length_horizontal = 15;
    v.max_bits_per_mb_denom = 1;
    v.max_bytes_per_pic_denom = 30;
    // This and the next three lengths differ by one each, so two of them swapped in the packed
    // register would be noticed.
    v.time_offset_length = 24;
    v.dpb_output_delay_length_minus1 = 23;
    v.cpb_removal_delay_length_minus1 = 22;
    v.initial_cpb_removal_delay_length_minus1 = 21;
    v.cpb_size_scale = 15;
    v.bit_rate_scale = 4;
    v.cbr_flag_1 = 1;
    v.cbr_flag_0 = 0;
    v.cpb_cnt_minus1 = 1;
    // Each pair shares a register, with the CPB size in the upper 16 bits and the bit rate in the
    // lower. The mixed values show a swap or a spill from one half to the other.
    v.cpb_size_value_minus1_0 = 0xFFFF;
    v.bit_rate_value_minus1_0 = 0x1234;
    v.cpb_size_value_minus1_1 = 0x8000;
    v.bit_rate_value_minus1_1 = 1;
    return v;
}

TEST(VuiGroup, RoundTripsEveryFieldThroughNineWholeWrites)
{
    Encoder e;
    Vui in = fullVui();
    ASSERT_EQ(e.set(&in, QV_CSL_ENC_H264ENCODER_STREAM_VUI), 0u);
    const std::vector<Step> calls = velt::test::registerAccesses(e.chip);
    // Nine writes and no reads: the VUI registers belong to this group alone, so there are no
    // foreign bits to keep.
    ASSERT_EQ(calls.size(), 9u);
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(calls[i].address, kVuiCfg0 + 4 * i) << "writes only, in order";
    EXPECT_EQ(calls[0].value, 5u << 22 | 3u << 19 | 2u << 16 | 1u << 15 | 1u << 12 | 1u << 8 | 1u);
    EXPECT_EQ(calls[1].value, 11u << 16 | 16u) << "sar_height above sar_width";
    EXPECT_EQ(calls[6].value, 24u << 27 | 23u << 22 | 22u << 17 | 21u << 12 | 15u << 8 | 4u << 4 | 1u << 2 | 1u);
    EXPECT_EQ(calls[7].value, 0xFFFF1234u);
    EXPECT_EQ(calls[8].value, 0x80000001u);

    Vui out{};
    out.size = sizeof out;
    ASSERT_EQ(e.get(&out, QV_CSL_ENC_H264ENCODER_STREAM_VUI), 0u);
    // Comparing whole records also covers the fields that no line here names, and the size, which
    // the getter must leave as the caller set it.
    EXPECT_EQ(std::memcmp(&out, &in, sizeof in), 0);
}

TEST(VuiGroup, OnlyTheLowBitsOfEachValueReachTheChip)
{
    Encoder e;
    Vui in{};
    in.size = sizeof in;
    // Flags are cut to their lowest bit and not tested for non-zero: 2 is binary 10 and ends as 0,
    // while 3 ends as 1. Callers have to pass exactly 0 or 1.
    in.vui_parameters_present_flag = 2;
    in.aspect_ratio_info_present_flag = 3;
    in.video_format = 9;               // three bits
    in.max_dec_frame_buffering = 0x21;  // five bits
    ASSERT_EQ(e.set(&in, QV_CSL_ENC_H264ENCODER_STREAM_VUI), 0u);
    // video_format 9 is binary 1001, and its low three bits leave 1 at bit 16. The other bit is
    // the aspect-ratio flag.
    EXPECT_EQ(e.chip.peek(kVuiCfg0, kStream), 1u << 16 | 1u << 1);
    Vui out{};
    out.size = sizeof out;
    ASSERT_EQ(e.get(&out, QV_CSL_ENC_H264ENCODER_STREAM_VUI), 0u);
    EXPECT_EQ(out.vui_parameters_present_flag, 0u);
    EXPECT_EQ(out.aspect_ratio_info_present_flag, 1u);
    EXPECT_EQ(out.video_format, 1u);
    // 0x21 is binary 100001, and five bits of it leave 1.
    EXPECT_EQ(out.max_dec_frame_buffering, 1u);
}

TEST(VuiGroup, WrongSizeAndFailures)
{
    Encoder e;
    Vui in = fullVui();
    in.size = 60;
    EXPECT_EQ(e.set(&in, QV_CSL_ENC_H264ENCODER_STREAM_VUI), QV_CSL_ENC_ERR_SIZE);
    EXPECT_EQ(e.get(&in, QV_CSL_ENC_H264ENCODER_STREAM_VUI), QV_CSL_ENC_ERR_SIZE);
    EXPECT_EQ(e.accesses(), 0u);

    in.size = sizeof in;
    // The fourth write fails and is still counted, so the first three registers hold new values
    // and the last five are never tried. A failed call leaves the stream's VUI half updated.
    e.chip.failNth(Call::Write, 4, kFault);
    EXPECT_EQ(e.set(&in, QV_CSL_ENC_H264ENCODER_STREAM_VUI), kFault);
    EXPECT_EQ(e.chip.trace().writes(), 4u);
    EXPECT_EQ(e.chip.peek(0x1304C, kStream), 11u << 16 | 16u) << "the registers before it keep their values";

    // Plants a recognisable value in the last register before the failing one. Its low byte, 04,
    // is the aspect-ratio code, which the getter has already stored when the next read fails.
    e.chip.poke(0x13058, 0x01020304, kStream);
    e.chip.failAddress(0x1305C, kFault, Call::Read);
    Vui out{};
    out.size = sizeof out;
    out.num_reorder_frames = 99;
    EXPECT_EQ(e.get(&out, QV_CSL_ENC_H264ENCODER_STREAM_VUI), kFault);
    EXPECT_EQ(out.aspect_ratio_idc, 4u);
    EXPECT_EQ(out.num_reorder_frames, 99u);
}

// ---- MDETECT

TEST(MotionDetection, RefusedWhileAnotherStreamHasIt)
{
    Encoder e;
    // A non-zero rate, here 10 at bit 16, marks a stream as using motion detection. One stream of
    // the chip may do so at a time.
    e.chip.poke(kMotionDetectCfg, 10u << 16, 7);
    Motion m{sizeof m, 2, 10, 8, 5};
    EXPECT_EQ(e.set(&m, QV_CSL_ENC_H264ENCODER_STREAM_MDETECT, 3), QV_CSL_ENC_ERR_MOTION_BUSY);
    std::vector<std::uint32_t> selected;
    for (const auto &ev : e.chip.trace().events())
        if (ev.call == Call::SetSid) selected.push_back(ev.value);
    // The dispatcher selects 3, then the scan visits the others from 0 and passes over 3. It stops
    // at 7, where it finds the rate, and selects 3 again so the caller's selection is kept.
    EXPECT_EQ(selected, (std::vector<std::uint32_t>{3, 0, 1, 2, 4, 5, 6, 7, 3}));
    EXPECT_EQ(e.chip.trace().writes(), 0u);
    EXPECT_EQ(e.chip.selectedStream(), 3u);

    m.frameRate = 0;  // switching off is always allowed
    e.chip.trace().clear();
    EXPECT_EQ(e.set(&m, QV_CSL_ENC_H264ENCODER_STREAM_MDETECT, 3), 0u);
    // Only the dispatcher's selection: a rate of 0 can't conflict with another stream, so the scan
    // is left out.
    EXPECT_EQ(e.chip.trace().count(Call::SetSid), 1u);
}

TEST(MotionDetection, ScanSkipsItsOwnStreamAndWritesTheWholeRegister)
{
    Encoder e;
    // The stream already has a rate of its own. If the scan counted it, a stream could never
    // change its own settings.
    e.chip.poke(kMotionDetectCfg, 3u << 16, 3);
    Motion m{sizeof m, 2, 10, 8, 15};
    ASSERT_EQ(e.set(&m, QV_CSL_ENC_H264ENCODER_STREAM_MDETECT, 3), 0u);
    // One selection by the dispatcher, 31 other streams visited and one return to stream 3, 33 in
    // all. Leaving out the return would write the settings to stream 31.
    EXPECT_EQ(e.chip.trace().count(Call::SetSid), 1u + 31 + 1);
    EXPECT_EQ(e.chip.trace().readsOf(kMotionDetectCfg), 31u);
    const auto &last = e.chip.trace().events().back();
    EXPECT_EQ(last.call, Call::Write);
    EXPECT_EQ(last.stream, 3u) << "written after selecting the stream again";
    // Mode 2 sets both enable bits at the top, followed by the rate, hsize 10 and vsize 8. The old
    // rate of 3 is gone, as nothing is merged.
    EXPECT_EQ(e.chip.peek(kMotionDetectCfg, 3), 0xC0000000u | 15u << 16 | 10u << 8 | 8u);
}

TEST(MotionDetection, ModesAndTheirReadBack)
{
    struct Case {
        std::uint32_t mode, sad, mv, readBack;
    };
    // Mode 0 enables sad, 1 enables mv and 2 both. Any other mode enables neither, and that state
    // reads back as 1, so mode 3 does not survive a round trip.
    for (const Case &c : {Case{0, 1, 0, 0}, Case{1, 0, 1, 1}, Case{2, 1, 1, 2}, Case{3, 0, 0, 1},
                          Case{0xFFFFFFFF, 0, 0, 1}}) {
        SCOPED_TRACE(c.mode);
        Encoder e;
        // Values wider than their fields are cut without an error: 0x85 keeps its low seven bits,
        // 5, and 0x1FF keeps 0xFF.
        Motion m{sizeof m, c.mode, 0x85, 0x7F, 0x1FF};
        ASSERT_EQ(e.set(&m, QV_CSL_ENC_H264ENCODER_STREAM_MDETECT), 0u);
        EXPECT_EQ(e.field("MotionDetectCfg.sad_enable"), c.sad);
        EXPECT_EQ(e.field("MotionDetectCfg.mv_enable"), c.mv);
        Motion out{sizeof out, 9, 9, 9, 9};
        ASSERT_EQ(e.get(&out, QV_CSL_ENC_H264ENCODER_STREAM_MDETECT), 0u);
        EXPECT_EQ(out.mode, c.readBack);
        EXPECT_EQ(out.hsize, 5u);
        EXPECT_EQ(out.vsize, 0x7Fu);
        EXPECT_EQ(out.frameRate, 0xFFu) << "low 8 bits of the rate";
    }
}

TEST(MotionDetection, FailuresDuringTheScanEndItAtOnce)
{
    Encoder e;
    Motion m{sizeof m, 0, 1, 1, 1};
    e.chip.failNth(Call::SetSid, 4, kFault);  // the dispatcher's, then streams 0, 1, and 3
    EXPECT_EQ(e.set(&m, QV_CSL_ENC_H264ENCODER_STREAM_MDETECT, 2), kFault);
    EXPECT_EQ(e.chip.trace().writes(), 0u);

    e.chip.trace().clear();
    // The scan for stream 2 reads streams 0, 1, 3, 4 and 5, so the fifth read belongs to stream 5.
    // Unlike the busy case, a failed host call does not bring the selection back.
    e.chip.failNth(Call::Read, 5, kFault);
    EXPECT_EQ(e.set(&m, QV_CSL_ENC_H264ENCODER_STREAM_MDETECT, 2), kFault);
    EXPECT_EQ(e.chip.selectedStream(), 5u) << "left on the stream it was visiting";

    m.size = 16;
    EXPECT_EQ(e.set(&m, QV_CSL_ENC_H264ENCODER_STREAM_MDETECT, 2), QV_CSL_ENC_ERR_SIZE);
    // The record's size is still wrong, so the stream number is checked before the size.
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams_MDETECT(e.h, 32, &m), QV_CSL_ENC_ERR_STREAM);
}

// ---- BLOCKINGWINDOW

TEST(BlockingWindows, OddCoordinatesReachTheChipAndTheRecordIsRoundedDown)
{
    Encoder e;
    // The record lists Y before X: startY 33, startX 101, endY 64, endX 200. In the registers X
    // takes the upper half and Y the lower.
    Window w{sizeof w, 1, 33, 101, 64, 200};
    ASSERT_EQ(e.set(&w, QV_CSL_ENC_H264ENCODER_STREAM_BLOCKINGWINDOW), 0u);
    EXPECT_EQ(velt::test::registerAccesses(e.chip),
              (std::vector<Step>{write(kBlk1Start, 101u << 16 | 33u), write(kBlk1End, 200u << 16 | 64u)}));
    // The setter changes the caller's record after writing: odd values drop to the even one below,
    // 101 to 100 and 33 to 32. The record then differs from the chip, which still returns 101 and
    // 33.
    EXPECT_EQ(w.startX, 100u);
    EXPECT_EQ(w.startY, 32u);
    EXPECT_EQ(w.endX, 200u);
    EXPECT_EQ(w.endY, 64u);

    Window out{sizeof out, 1, 0, 0, 0, 0};
    ASSERT_EQ(e.get(&out, QV_CSL_ENC_H264ENCODER_STREAM_BLOCKINGWINDOW), 0u);
    EXPECT_EQ(out.startX, 101u);
    EXPECT_EQ(out.startY, 33u);
    EXPECT_EQ(out.endX, 200u);
    EXPECT_EQ(out.endY, 64u);

    out.window = 0;
    ASSERT_EQ(e.get(&out, QV_CSL_ENC_H264ENCODER_STREAM_BLOCKINGWINDOW), 0u);
    EXPECT_EQ(out.startX + out.startY + out.endX + out.endY, 0) << "window 0 is its own pair";
}

TEST(BlockingWindows, RefusalsAndAFailedEndWriteLeaveTheRecord)
{
    Encoder e;
    // The valid windows are 0 and 1. The getter checks the number too, because it chooses the pair
    // of registers to read.
    Window w{sizeof w, 2, 1, 1, 1, 1};
    EXPECT_EQ(e.set(&w, QV_CSL_ENC_H264ENCODER_STREAM_BLOCKINGWINDOW), QV_CSL_ENC_ERR_RANGE);
    EXPECT_EQ(e.get(&w, QV_CSL_ENC_H264ENCODER_STREAM_BLOCKINGWINDOW), QV_CSL_ENC_ERR_RANGE);
    w = {15, 0, 1, 1, 1, 1};
    EXPECT_EQ(e.set(&w, QV_CSL_ENC_H264ENCODER_STREAM_BLOCKINGWINDOW), QV_CSL_ENC_ERR_SIZE);
    EXPECT_EQ(e.accesses(), 0u);

    w = {sizeof w, 1, 3, 5, 7, 9};
    e.chip.failAddress(kBlk1End, kFault, Call::Write);
    EXPECT_EQ(e.set(&w, QV_CSL_ENC_H264ENCODER_STREAM_BLOCKINGWINDOW), kFault);
    // Rounding would have made these 2 and 8. It comes after both writes have succeeded, so a
    // failed call leaves the record as passed, although the start register has already been
    // written.
    EXPECT_EQ(w.startY, 3u);
    EXPECT_EQ(w.endX, 9u);
}

}  // namespace
