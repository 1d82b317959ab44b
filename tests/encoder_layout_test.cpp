// The layout of the encoder's stream records, as every caller and every
// preset lays them out: natural alignment, the sizes the size words carry.
// Runs natively and on the 32-bit big-endian target.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>

namespace {

// One row of an offset table. Both numbers are plain std::size_t, so fields of different record
// types can stand in one list, and the name travels along because a bare pair of numbers would not
// tell which field has moved.
struct Member {
    const char *name;
    std::size_t offset;
    std::size_t expected;
};

// This has to be a macro, since offsetof needs the type and the member as tokens and # turns the
// same tokens into the label. VELT_AT(QV_CSL_ENC_H264ENCODER_NAL, spsGop, 4) gives the name
// "QV_CSL_ENC_H264ENCODER_NAL.spsGop", its real offset and 4. The braces refuse narrowing, so the
// last argument must be a constant that fits or already a std::size_t.
#define VELT_AT(type, member, at) Member{#type "." #member, offsetof(type, member), at}

// EXPECT_EQ lets the loop go on after a mismatch. When one field grows, the fields behind it are
// reported too, and the first name printed shows where the shift begins.
void expectAll(const std::vector<Member> &members)
{
    for (const Member &m : members) EXPECT_EQ(m.offset, m.expected) << m.name;
}

// Offsets fix where fields begin but say nothing of the bytes behind the last one, so each
// record's sizeof is checked as well. With no pointers inside, the same numbers hold for 32-bit
// and 64-bit builds.
TEST(EncoderRecordLayout, PointerFreeRecordsHaveTheirSizesAndOffsets)
{
    EXPECT_EQ(sizeof(QV_CSL_ENC_H264ENCODER_ADVANCED), 28u);
    EXPECT_EQ(sizeof(QV_CSL_ENC_H264ENCODER_NAL), 12u);
    EXPECT_EQ(sizeof(QV_CSL_ENC_H264ENCODER_SPSCROP), 20u);
    EXPECT_EQ(sizeof(QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE), 12u);
    // fieldMode begins at byte 16 and the record ends at 20. The bytes up to 20 count in the size
    // a caller must pass, although no field offset reaches them.
    EXPECT_EQ(sizeof(QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE), 20u);
    EXPECT_EQ(sizeof(QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED), 12u);
    EXPECT_EQ(sizeof(QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL), 24u);
    EXPECT_EQ(sizeof(QV_CSL_H264_VUI), 64u);
    EXPECT_EQ(sizeof(QV_CSL_ENC_H264ENCODER_MDETECT), 20u);
    // The window fields stand two bytes apart, from 4 up to endX at 12, yet the size is 16, a
    // multiple of four.
    EXPECT_EQ(sizeof(QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW), 16u);
    // In all four VIDEOIN records the type is at 4, so code that is handed a bare pointer can read
    // it before it knows which record it has. Behind the type the layouts part: encodeThreshold is
    // at 8 in ADVANCED and at 21 in ALL, so one record cannot be read through another's type.
    expectAll({
        VELT_AT(QV_CSL_ENC_H264ENCODER_ADVANCED, fieldRefMode, 4),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ADVANCED, profileIdc, 8),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ADVANCED, levelIdc, 12),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ADVANCED, constrIntra, 13),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ADVANCED, intraRefreshCount, 14),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ADVANCED, spatialFilterEnable, 16),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ADVANCED, temporalFilterEnable, 17),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ADVANCED, dbfDisable, 20),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ADVANCED, present, 24),
        VELT_AT(QV_CSL_ENC_H264ENCODER_NAL, spsGop, 4),
        VELT_AT(QV_CSL_ENC_H264ENCODER_NAL, gopSize, 6),
        VELT_AT(QV_CSL_ENC_H264ENCODER_NAL, fixedSliceEnable, 8),
        VELT_AT(QV_CSL_ENC_H264ENCODER_NAL, bytesPerSlice, 10),
        VELT_AT(QV_CSL_ENC_H264ENCODER_SPSCROP, cropTop, 4),
        VELT_AT(QV_CSL_ENC_H264ENCODER_SPSCROP, cropBottom, 8),
        VELT_AT(QV_CSL_ENC_H264ENCODER_SPSCROP, cropLeft, 12),
        VELT_AT(QV_CSL_ENC_H264ENCODER_SPSCROP, cropRight, 16),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE, type, 4),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE, frameRate, 8),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE, frameRateMult, 9),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE, frameRateDiv, 10),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE, type, 4),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE, width, 8),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE, height, 12),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE, fieldMode, 16),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED, type, 4),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED, encodeThreshold, 8),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED, streamOffset, 10),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL, type, 4),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL, frameRate, 8),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL, frameRateMult, 9),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL, frameRateDiv, 10),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL, width, 12),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL, height, 16),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL, fieldMode, 20),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL, encodeThreshold, 21),
        VELT_AT(QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL, streamOffset, 22),
        VELT_AT(QV_CSL_ENC_H264ENCODER_MDETECT, mode, 4),
        VELT_AT(QV_CSL_ENC_H264ENCODER_MDETECT, hsize, 8),
        VELT_AT(QV_CSL_ENC_H264ENCODER_MDETECT, vsize, 12),
        VELT_AT(QV_CSL_ENC_H264ENCODER_MDETECT, frameRate, 16),
        VELT_AT(QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW, window, 4),
        VELT_AT(QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW, startY, 6),
        VELT_AT(QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW, startX, 8),
        VELT_AT(QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW, endY, 10),
        VELT_AT(QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW, endX, 12),
    });
}

// The VUI record's fields in the order of the register fields they carry.
TEST(EncoderRecordLayout, VuiRecordKeepsEveryOffset)
{
    // Each listed offset also fixes the total width of the fields before it. From 4 to 22, for
    // example, there must be exactly 18 bytes, so a field added or widened in between moves each
    // later entry. The last one, at 62, leaves two bytes up to the size of 64 checked above.
    expectAll({
        VELT_AT(QV_CSL_H264_VUI, chroma_sample_loc_type_bottom_field, 4),
        VELT_AT(QV_CSL_H264_VUI, vui_parameters_present_flag, 22),
        VELT_AT(QV_CSL_H264_VUI, sar_height, 24),
        VELT_AT(QV_CSL_H264_VUI, sar_width, 26),
        VELT_AT(QV_CSL_H264_VUI, num_units_in_tick, 28),
        VELT_AT(QV_CSL_H264_VUI, timeScale, 32),
        VELT_AT(QV_CSL_H264_VUI, matrix_coefficients, 36),
        VELT_AT(QV_CSL_H264_VUI, aspect_ratio_idc, 39),
        VELT_AT(QV_CSL_H264_VUI, max_dec_frame_buffering, 40),
        VELT_AT(QV_CSL_H264_VUI, max_bytes_per_pic_denom, 45),
        VELT_AT(QV_CSL_H264_VUI, time_offset_length, 46),
        VELT_AT(QV_CSL_H264_VUI, cpb_cnt_minus1, 54),
        VELT_AT(QV_CSL_H264_VUI, cpb_size_value_minus1_0, 56),
        VELT_AT(QV_CSL_H264_VUI, bit_rate_value_minus1_0, 58),
        VELT_AT(QV_CSL_H264_VUI, cpb_size_value_minus1_1, 60),
        VELT_AT(QV_CSL_H264_VUI, bit_rate_value_minus1_1, 62),
    });
}

// Pointers make the ALL record's size differ between hosts: 36 bytes on the
// 32-bit target, 72 with 64-bit pointers. Its size word is sizeof on the build.
TEST(EncoderRecordLayout, AllRecordOfPointers)
{
    // Offsets are counted in pointer-sized slots, which lets one list serve both builds. The first
    // slot belongs to the size word: with 64-bit pointers, alignment puts videoIn at 8 even if the
    // size word itself is narrower.
    const std::size_t word = sizeof(void *);
    // Nine slots in all: 9 * 4 = 36 and 9 * 8 = 72. The last pointer, start, is at slot 8, which
    // is byte 32 or byte 64.
    EXPECT_EQ(sizeof(QV_CSL_ENC_H264ENCODER_ALL), word == 4 ? 36u : 72u);
    expectAll({
        VELT_AT(QV_CSL_ENC_H264ENCODER_ALL, videoIn, word),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ALL, nal, 4 * word),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ALL, rc, 5 * word),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ALL, vui, 6 * word),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ALL, advanced, 7 * word),
        VELT_AT(QV_CSL_ENC_H264ENCODER_ALL, start, 8 * word),
    });
}

}  // namespace
