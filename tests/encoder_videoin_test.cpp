// Video input of an encoder stream: frame rate, frame size in macroblocks
// with its pattern table, encode threshold and stream offset, and the stream
// table bytes that the frame rate and field mode leave in the shared block.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/osal.h>
#include <velt/sim.h>

#include "core/state.h"
#include "tests/support/case_name.h"
#include "tests/support/traffic.h"

namespace {

using velt::sim::Call;
using velt::sim::Chip;
using velt::test::read;
using velt::test::Step;
using velt::test::write;

using FrameRate = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE;
using FrameSize = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE;
using Advanced = QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED;
using All = QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL;

// The multiplier is in the lowest byte and the divisor in the byte above it: multiplier 1 with
// divisor 2 reads 0x0201.
constexpr std::uint32_t kFrameRateCfg = 0x13008;
// maxCol starts at bit 0, maxRow at bit 8, the stream offset at bit 15 and the encode threshold at
// bit 25. A progressive 1920 x 1080 gives 67 << 25 | 67 << 8 | 119 = 0x86004377. Several setters
// share this word, so each must keep the bits of the others.
constexpr std::uint32_t kFrameSizeCfg = 0x13010;
constexpr std::uint32_t kCodingCfg0 = 0x13014;
constexpr std::uint32_t kCodingCfg1 = 0x13018;
// A stream other than 0 makes an access to the wrong bank or table entry show up, because stream 0
// would also be hit by an index left at its default.
constexpr std::uint32_t kStream = 4;

// An open encoder with stream kStream selected and a clear trace.
struct Encoder {
    // The chip must be declared before h, because members are initialised in that order and h is
    // taken from the chip.
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    Encoder()
    {
        // The checks here are EXPECT_EQ because the fatal ASSERT macros return from the function,
        // which a constructor does not allow.
        EXPECT_EQ(QV_CSL_ENC_init(h, 0, 1, 0), 0u);
        EXPECT_EQ(OSAL_SetSid(h, kStream), 0u);
        // Bring-up and the stream selection make host calls of their own. Without this clear, the
        // tests that compare the whole trace or expect zero accesses would count them.
        chip.trace().clear();
    }
    // Hands out a reference into the driver's own state block, not a copy. Tests use it to see
    // what a call stored in software, and also to plant values in a neighbouring entry.
    velt::state::EncoderStream &table(std::uint32_t stream = kStream)
    {
        return static_cast<velt::state::EncoderState *>(h->encState)->streams[stream];
    }
    // The record goes in as void * because four record types share this path; the library tells
    // them apart by their type and size words.
    std::uint32_t set(void *rec) { return QV_CSL_ENC_H264ENCODER_setStreamParams(h, kStream, rec, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN); }
    std::uint32_t get(void *rec) { return QV_CSL_ENC_H264ENCODER_getStreamParams(h, kStream, rec, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN); }
    // Looks into the simulated chip without adding to the trace, so it may be called before the
    // trace is compared.
    std::uint32_t field(const char *name) { return chip.field(name, kStream); }
};

// The size and type words are correct here, so when such a record is refused, the cause is in its
// width, height or field mode.
FrameSize frameSize(std::uint32_t width, std::uint32_t height, std::uint8_t fieldMode)
{
    return {sizeof(FrameSize), QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE, width, height, fieldMode};
}

// Limits are the macroblock count rounded up, less one: 1920 / 16 = 120 gives maxCol 119, and 1080
// / 16 = 67.5 becomes 68 and gives maxRow 67. With field mode 1 the rows are those of one field:
// 540 / 16 = 33.75 becomes 34 and gives 33.
struct SizeCase {
    const char *what;
    std::uint32_t width, height;
    std::uint8_t fieldMode;
    std::uint32_t maxCol, maxRow, patTable;
    // What a get returns is rebuilt from the limits, so it is a multiple of 16, or of 32 in height
    // for fields. 720 lines in fields have maxRow 22 and come back as 23 * 16 * 2 = 736.
    std::uint32_t readWidth, readHeight;
};

class FrameSizes : public ::testing::TestWithParam<SizeCase> {};

// Checks one size from three sides: the fields left in the chip and the stream table, the exact
// sequence of host calls, and the record read back.
TEST_P(FrameSizes, BecomeMacroblockLimitsAndAPatternTable)
{
    const SizeCase &c = GetParam();
    Encoder e;
    FrameSize in = frameSize(c.width, c.height, c.fieldMode);
    ASSERT_EQ(e.set(&in), 0u);
    EXPECT_EQ(e.field("FrameSizeCfg.maxCol"), c.maxCol);
    EXPECT_EQ(e.field("FrameSizeCfg.maxRow"), c.maxRow);
    // Setting a frame size also sets the encode threshold to the last row. A caller who wants
    // another threshold has to set it after the size.
    EXPECT_EQ(e.field("FrameSizeCfg.encodeThreshold"), c.maxRow);
    // CodingCfg1 is not zero after bring-up, and its lower 29 bits have to survive. Table 3 turns
    // 0x1FFF0000 into 0x7FFF0000.
    EXPECT_EQ(e.field("CodingCfg1.patTable"), c.patTable);
    EXPECT_EQ(e.field("CodingCfg0.fieldMode"), c.fieldMode);
    EXPECT_EQ(e.table().fieldMode, c.fieldMode);
    // Five read-modify-writes, nothing else.
    EXPECT_EQ(velt::test::hostCalls(e.chip),
              (std::vector<Step>{{Call::SetSid, 0, kStream},
                                 read(kFrameSizeCfg, 0), write(kFrameSizeCfg, c.maxRow << 8),
                                 read(kFrameSizeCfg, c.maxRow << 8), write(kFrameSizeCfg, c.maxRow << 8 | c.maxCol),
                                 read(kCodingCfg0, 0), write(kCodingCfg0, std::uint32_t{c.fieldMode} << 31),
                                 read(kFrameSizeCfg, c.maxRow << 8 | c.maxCol),
                                 write(kFrameSizeCfg, c.maxRow << 25 | c.maxRow << 8 | c.maxCol),
                                 read(kCodingCfg1, 0x1FFF0000), write(kCodingCfg1, 0x1FFF0000 | c.patTable << 29)}));

    // None of the cases expects 0, 0 or 7 back, so a field that the get leaves alone fails the
    // checks below.
    FrameSize out = frameSize(0, 0, 7);
    ASSERT_EQ(e.get(&out), 0u);
    EXPECT_EQ(out.width, c.readWidth);
    EXPECT_EQ(out.height, c.readHeight);
    EXPECT_EQ(out.fieldMode, c.fieldMode);
}

// The pattern table follows the macroblock count and the field mode. The 396 macroblocks of CIF
// get table 3 while 330 get 0; from 675 to 1840 the field cases have 2, and 4080 and 8160
// macroblocks both get 1. The 128 column and 128 row cases fill the seven bits of a limit with
// 127.
INSTANTIATE_TEST_SUITE_P(VideoIn, FrameSizes, ::testing::Values(
    //        what                                   width height fm maxCol maxRow pat readW readH
    SizeCase{"1080 lines progressive",                1920, 1080, 0, 119,  67, 1, 1920, 1088},
    SizeCase{"1080 lines in fields of 540",           1920, 1080, 1, 119,  33, 1, 1920, 1088},
    SizeCase{"720p frames",                           1280,  720, 0,  79,  44, 3, 1280,  720},
    SizeCase{"720p fields",                           1280,  720, 1,  79,  22, 2, 1280,  736},
    SizeCase{"480 lines frames 1350 macroblocks",      720,  480, 0,  44,  29, 3,  720,  480},
    SizeCase{"480 lines fields 675 macroblocks",       720,  480, 1,  44,  14, 2,  720,  480},
    SizeCase{"CIF exactly 396 macroblocks",            352,  288, 0,  21,  17, 3,  352,  288},
    SizeCase{"352 x 240 330 macroblocks",              352,  240, 0,  21,  14, 0,  352,  240},
    SizeCase{"width 2048 is 128 columns",             2048,   16, 0, 127,   0, 0, 2048,   16},
    SizeCase{"height 4096 in fields is 128 rows",       16, 4096, 1,   0, 127, 0,   16, 4096},
    SizeCase{"one pixel is one macroblock",              1,    1, 0,   0,   0, 0,   16,   16}),
    velt::test::ByWhat{});

struct RefusedSize {
    const char *what;
    std::uint32_t width, height;
    std::uint8_t fieldMode;
    std::uint8_t tableFieldMode;  // what the stream table holds afterwards (it held 0)
};

class RefusedFrameSizes : public ::testing::TestWithParam<RefusedSize> {};

// Only reads and writes are counted, since selecting the stream may come before the refusal.
TEST_P(RefusedFrameSizes, WriteNoRegister)
{
    const RefusedSize &c = GetParam();
    Encoder e;
    e.chip.setField("CodingCfg0.fieldMode", 0, kStream);
    FrameSize in = frameSize(c.width, c.height, c.fieldMode);
    EXPECT_EQ(e.set(&in), QV_CSL_ENC_ERR_RANGE);
    EXPECT_EQ(e.chip.trace().reads() + e.chip.trace().writes(), 0u);
    // The order of the checks shows here. The field mode is tested first, then kept in the table,
    // and width and height are tested after that. So 2049 x 1080 with mode 1 leaves 1 behind,
    // while mode 2 leaves the old 0.
    EXPECT_EQ(e.table().fieldMode, c.tableFieldMode);
    EXPECT_EQ(e.field("CodingCfg0.fieldMode"), 0u);
}

// 2049 pixels need 129 columns, one more than a limit can hold. 2064 progressive lines need 129
// rows, although 4096 lines in fields are accepted. For 0xFFFFFFFF, adding 15 to round up would
// wrap to 14 in 32 bits, so the range has to be tested on the value as given.
INSTANTIATE_TEST_SUITE_P(VideoIn, RefusedFrameSizes, ::testing::Values(
    RefusedSize{"width 2049",                          2049,   16, 0, 0},
    RefusedSize{"width 0",                                0,   16, 0, 0},
    RefusedSize{"height 0",                              16,    0, 0, 0},
    RefusedSize{"height 2064 progressive",               16, 2064, 0, 0},
    RefusedSize{"in fields the field mode is kept",    2049, 1080, 1, 1},
    RefusedSize{"field mode 2 is refused before it is kept", 16, 16, 2, 0},
    RefusedSize{"field mode 32 would shift by the word", 16, 16, 32, 0},
    RefusedSize{"largest width",               0xFFFFFFFFu,   16, 0, 0}),
    velt::test::ByWhat{});

TEST(VideoIn, FrameRateGoesToTheStreamTableAndTheConversionToTheChip)
{
    Encoder e;
    // The upper half stands for bits that the conversion does not own; they must come through both
    // writes unchanged.
    e.chip.poke(kFrameRateCfg, 0xABCD0000, kStream);
    FrameRate in{sizeof in, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE, 30, 1, 2};
    e.table(kStream + 1).frameRate = 25;
    ASSERT_EQ(e.set(&in), 0u);
    EXPECT_EQ(e.table().frameRate, 30u);
    EXPECT_EQ(e.table(kStream + 1).frameRate, 25u) << "another stream's entry";
    EXPECT_EQ(e.chip.peek(kFrameRateCfg, kStream), 0xABCD0201u);
    // Divisor and multiplier are two separate read-modify-writes, divisor first, so the register
    // briefly holds 0xABCD0200. The frame rate of 30 causes no register access at all.
    EXPECT_EQ(velt::test::registerAccesses(e.chip),
              (std::vector<Step>{read(kFrameRateCfg, 0xABCD0000), write(kFrameRateCfg, 0xABCD0200),
                                 read(kFrameRateCfg, 0xABCD0200), write(kFrameRateCfg, 0xABCD0201)}));

    FrameRate out{sizeof out, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE, 0, 0, 0};
    ASSERT_EQ(e.get(&out), 0u);
    EXPECT_EQ(out.frameRate, 30u);
    EXPECT_EQ(out.frameRateMult, 1u);
    EXPECT_EQ(out.frameRateDiv, 2u);
}

TEST(VideoIn, FrameRateStartsAtSixtyAfterBringUp)
{
    Encoder e;
    // Both nines must be overwritten by the zeros read from the chip, whereas the 60 comes from
    // the stream table that bring-up filled.
    FrameRate out{sizeof out, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE, 0, 9, 9};
    ASSERT_EQ(e.get(&out), 0u);
    EXPECT_EQ(out.frameRate, 60u);
    EXPECT_EQ(out.frameRateMult, 0u);
    EXPECT_EQ(out.frameRateDiv, 0u);
}

// The threshold has seven bits and the offset ten, so 127 and 1023 are the largest values that
// fit. Together they give 0xFFFF8000; one more in either would spill into the neighbouring bits.
TEST(VideoIn, ThresholdAndOffsetLimits)
{
    struct Case {
        std::uint8_t threshold;
        std::uint16_t offset;
        std::uint32_t status;
    };
    for (const Case &c : {Case{127, 1023, 0}, Case{128, 0, QV_CSL_ENC_ERR_RANGE}, Case{0, 1024, QV_CSL_ENC_ERR_RANGE},
                          Case{255, 0, QV_CSL_ENC_ERR_RANGE}}) {
        SCOPED_TRACE(testing::Message() << int{c.threshold} << " " << c.offset);
        Encoder e;
        Advanced in{sizeof in, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ADVANCED, c.threshold, c.offset};
        EXPECT_EQ(e.set(&in), c.status);
        if (c.status) {
            EXPECT_EQ(e.chip.trace().writes(), 0u);
            continue;
        }
        EXPECT_EQ(e.chip.peek(kFrameSizeCfg, kStream), std::uint32_t{c.threshold} << 25 | std::uint32_t{c.offset} << 15);
        Advanced out{sizeof out, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ADVANCED, 0, 0};
        ASSERT_EQ(e.get(&out), 0u);
        EXPECT_EQ(out.encodeThreshold, c.threshold);
        EXPECT_EQ(out.streamOffset, c.offset);
    }
}

// The case with size 0 and type 0xFFFFFFFF is wrong in both words and reports the type, which
// proves the order. Sizes 12 and 20 do belong to valid records, but not to the types they are
// paired with here.
TEST(VideoIn, TypeIsTestedBeforeSizeAndEachWorkerMatchesBoth)
{
    struct Case {
        std::uint32_t size, type, status;
    };
    for (const Case &c : {Case{24, 5, QV_CSL_ERR_NOT_SUPPORTED}, Case{12, 0, QV_CSL_ERR_NOT_SUPPORTED},
                          Case{0, 0xFFFFFFFF, QV_CSL_ERR_NOT_SUPPORTED}, Case{20, 1, QV_CSL_ENC_ERR_SIZE},
                          Case{12, 2, QV_CSL_ENC_ERR_SIZE}, Case{20, 3, QV_CSL_ENC_ERR_SIZE},
                          Case{20, 4, QV_CSL_ENC_ERR_SIZE}}) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.type);
        Encoder e;
        // The largest of the four records is used, so whatever type the call believes it has, its
        // accesses stay inside this object.
        All rec{};
        rec.size = c.size;
        rec.type = c.type;
        // A size that would be accepted, so nothing but the type and size words can cause the
        // refusal.
        rec.width = rec.height = 64;
        All copy = rec;
        EXPECT_EQ(e.set(&rec), c.status);
        EXPECT_EQ(e.get(&rec), c.status);
        EXPECT_EQ(std::memcmp(&rec, &copy, sizeof rec), 0) << "the record was written";
        EXPECT_EQ(e.chip.trace().reads() + e.chip.trace().writes(), 0u);
    }
}

// A threshold of 9 differs from the 44 that 720 lines would set, and 1280 and 720 are both
// multiples of 16, so the record can be read back unchanged.
All allRecord()
{
    All r{};
    r.size = sizeof r;
    r.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL;
    r.frameRate = 50;
    r.frameRateMult = 1;
    r.frameRateDiv = 2;
    r.width = 1280;
    r.height = 720;
    r.fieldMode = 0;
    r.encodeThreshold = 9;
    r.streamOffset = 300;
    return r;
}

TEST(VideoIn, AllRecordRunsRateSizeAndAdvancedSoItsOwnThresholdStays)
{
    Encoder e;
    All in = allRecord();
    ASSERT_EQ(e.set(&in), 0u);
    EXPECT_EQ(e.table().frameRate, 50u);
    // The frame size part first writes 44 here and the advanced part then replaces it with 9. Run
    // the other way round, the caller's threshold would be lost.
    EXPECT_EQ(e.field("FrameSizeCfg.encodeThreshold"), 9u);
    EXPECT_EQ(e.field("FrameSizeCfg.streamOffset"), 300u);
    EXPECT_EQ(e.field("FrameSizeCfg.maxRow"), 44u);
    EXPECT_EQ(e.chip.trace().valuesWrittenTo(kFrameSizeCfg).size(), 5u) << "maxRow, maxCol, threshold, threshold, offset";

    All out{};
    out.size = sizeof out;
    out.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL;
    ASSERT_EQ(e.get(&out), 0u);
    EXPECT_EQ(std::memcmp(&out, &in, sizeof in), 0);
}

// The parts are applied one after another without undoing. Width 4000 is found out in the second
// part, when the rate is already in the table and its conversion in the chip; the field mode is
// tested ahead of all parts.
TEST(VideoIn, AllRecordRefusedInItsFrameSizeKeepsTheFrameRate)
{
    Encoder e;
    All in = allRecord();
    in.width = 4000;
    EXPECT_EQ(e.set(&in), QV_CSL_ENC_ERR_RANGE);
    EXPECT_EQ(e.table().frameRate, 50u);
    EXPECT_EQ(e.chip.peek(kFrameRateCfg, kStream), 0x0201u);
    EXPECT_EQ(e.chip.peek(kFrameSizeCfg, kStream), 0u);

    Encoder f;
    in = allRecord();
    in.fieldMode = 2;
    EXPECT_EQ(f.set(&in), QV_CSL_ENC_ERR_RANGE);
    EXPECT_EQ(f.chip.trace().writes(), 0u) << "a bad field mode is refused before the frame rate";
    EXPECT_EQ(f.table().frameRate, 60u);
}

TEST(VideoIn, AllRecordIsFilledOnlyWhenEveryPartWasRead)
{
    Encoder e;
    All in = allRecord();
    ASSERT_EQ(e.set(&in), 0u);
    // Reading the whole record takes five register reads, and each one fails in turn. The results
    // therefore have to be gathered aside and copied out after the last read, or the later rounds
    // would find a half-filled record.
    for (std::uint64_t n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        e.chip.failNth(Call::Read, n, 0x0BAD);
        All out{};
        out.size = sizeof out;
        out.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL;
        const All before = out;
        EXPECT_EQ(e.get(&out), 0x0BADu);
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
        // The same encoder serves all rounds, so the fault must be gone before the next one is
        // set.
        e.chip.clearFaults();
    }
}

// These entry points can be reached without the dispatcher, so they repeat its checks on handle,
// stream and record. Stream 32 is the first number out of range.
TEST(VideoIn, DirectCallsRefuseWhatTheDispatcherWouldBeforeAnyHostCall)
{
    Encoder e;
    FrameRate rate{sizeof rate, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE, 30, 1, 1};
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams_VIDEOIN(e.h, 32, &rate), QV_CSL_ENC_ERR_STREAM);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getParams_VIDEOIN(e.h, 0xFFFFFFFF, &rate), QV_CSL_ENC_ERR_STREAM);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams_VIDEOIN(e.h, 0, nullptr), QV_CSL_ERR_NULL_POINTER);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams_VIDEOIN(nullptr, 0, &rate), QV_CSL_ERR_NOT_OPEN);
    // This handle is attached to the chip but has not been through QV_CSL_ENC_init, so being
    // attached does not count as open.
    QV_CSL_HANDLE closed{};
    e.chip.attach(closed);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams_VIDEOIN(&closed, 0, &rate), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_getParams_VIDEOIN(&closed, 0, &rate), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(e.chip.trace().size(), 0u);

    // Called directly it works on the bank selected last, and on its own stream's table entry.
    EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setParams_VIDEOIN(e.h, 9, &rate), 0u);
    EXPECT_EQ(e.table(9).frameRate, 30u);
    // No bank is selected by the direct call, so stream 9's conversion lands in the bank of stream
    // 4. A caller has to select the stream first for table and chip to agree.
    EXPECT_EQ(e.chip.peek(kFrameRateCfg, kStream), 0x0101u);
    EXPECT_EQ(e.chip.peek(kFrameRateCfg, 9), 0u);
}

TEST(VideoIn, FailedRegisterAccessEndsTheFrameSize)
{
    Encoder e;
    e.chip.failAddress(kCodingCfg0, 0x0BAD, Call::Write);
    FrameSize in = frameSize(1920, 1080, 1);
    EXPECT_EQ(e.set(&in), 0x0BADu);
    // The failing write is itself recorded and must be the last event: row and column were written
    // before it, threshold and pattern table were not reached.
    EXPECT_EQ(e.chip.trace().events().back().address, kCodingCfg0);
    EXPECT_EQ(e.field("FrameSizeCfg.maxRow"), 33u) << "writes before the failure stay";
    EXPECT_EQ(e.field("CodingCfg1.patTable"), 0u);
}

}  // namespace
