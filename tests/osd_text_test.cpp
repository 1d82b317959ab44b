// The OSD text engine: the command words each call sends, the state it keeps
// in the side's shared block, its refusals, on both sides of the chip.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/encoder.h>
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

// The three registers the tests watch. kOsdEnable has one bit per stream and is read, changed and
// written back, so the other streams' bits must survive. Bit 0 of kOsdCfg selects full-screen
// mode. kOsdData takes the command words, and the mode decides whether a word is read as charWord
// or as cellWord below.
constexpr std::uint32_t kOsdEnable = 0x1820;
constexpr std::uint32_t kOsdCfg = 0x1824;
constexpr std::uint32_t kOsdData = 0x1828;

constexpr std::uint32_t kShortened = QV_CSL_OSD_STRING_SHORTENED;
constexpr std::uint32_t kPosition = QV_CSL_OSD_ERR_POSITION;
constexpr std::uint32_t kStream = QV_CSL_OSD_ERR_STREAM;
constexpr std::uint32_t kLineAttr = QV_CSL_OSD_ERR_LINE_ATTR;

// Command words as the chip's documentation draws them.
std::uint32_t charWord(std::uint32_t stream, std::uint32_t line, std::uint32_t col, std::uint32_t colour,
                       std::uint32_t code)
{
    return stream << 24 | line << 22 | col << 16 | colour << 8 | code;
}
std::uint32_t cellWord(std::uint32_t position, std::uint32_t colour, std::uint32_t code)
{
    // The position is row * 120 + column, so the last cell, 67 * 120 + 119, is 8159 or 0x1FDF.
    // Position 0x1FFF lies past the grid and carries the full-screen properties.
    return position << 16 | colour << 8 | code;
}

// The OSD part of a side's shared block.
struct OsdState {
    // These point into the live shared block, so a test can plant a value there before a call as
    // well as read what the call left.
    std::uint8_t *enabled;
    std::uint32_t *fullScreen;
    // Arrays of 33 entries: 0 to 31 belong to the streams and 32 to full-screen mode. encode is
    // null on the decoder side, whose block has no such array.
    std::uint8_t *textAttr, *attrA, *attrB, *encode, *stats;
};

// One side of the chip as the tests drive it.
struct Side {
    const char *what;
    std::uint32_t (*open)(QV_CSL_HANDLE *);
    // Usable only after open has succeeded, because the open is what sets the handle's block
    // pointer.
    OsdState (*state)(Chip &);
    std::uint32_t (*enable)(QV_CSL_HANDLE *, std::uint32_t, std::uint8_t, std::uint8_t);
    std::uint32_t (*writeString)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                                 const char *);
    std::uint32_t (*writeChar)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                               std::uint8_t);
    std::uint32_t (*setLinePosition)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t);
    std::uint32_t (*setTextProperties)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t);
    std::uint32_t (*displayStats)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t);
    std::uint32_t (*clearScreen)(QV_CSL_HANDLE *, std::uint8_t);
    std::uint32_t (*encodeOSD)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t);  // null on the decoder side
    std::uint32_t lineStreamRefusal;  // setLinePosition of stream 32: the grid query refuses it first on the encoder
};

using FrameSize = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE;

std::uint32_t setFrameSize(QV_CSL_HANDLE *h, std::uint32_t stream, std::uint32_t width, std::uint32_t height,
                           std::uint8_t fieldMode = 0)
{
    // The record starts with its own size and type, and the setter is given the group it belongs
    // to. The setter's status is returned so that callers can stop at the first failure.
    FrameSize f{sizeof f, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE, width, height, fieldMode};
    return QV_CSL_ENC_H264ENCODER_setStreamParams(h, stream, &f, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
}

// The encoder open, every stream 1920 x 1080: a 68 x 120 grid like the decoder's.
std::uint32_t openEncoder1080(QV_CSL_HANDLE *h)
{
    if (std::uint32_t s = QV_CSL_ENC_init(h, 0, 1, 0)) return s;
    for (std::uint32_t stream = 0; stream < 32; ++stream)
        if (std::uint32_t s = setFrameSize(h, stream, 1920, 1080)) return s;
    return 0;
}

// The list is positional. setLinePosition and setTextProperties have the same type, as do
// displayStats and encodeOSD, so a swap within either pair would compile and show up only as
// failing tests.
const Side kEncoder{
    "encoder",
    openEncoder1080,
    [](Chip &chip) {
        auto *e = static_cast<velt::state::EncoderState *>(chip.handle()->encState);
        return OsdState{&e->osdEnabled, &e->osdFullScreen, e->osdTextAttr, e->osdAttrA, e->osdAttrB, e->osdEncode,
                        e->osdStats};
    },
    QV_CSL_ENC_OSD_enable, QV_CSL_ENC_OSD_writeString, QV_CSL_ENC_OSD_writeChar,
    QV_CSL_ENC_OSD_setLinePosition, QV_CSL_ENC_OSD_setTextProperties, QV_CSL_ENC_OSD_displayStats,
    QV_CSL_ENC_OSD_clearScreen, QV_CSL_ENC_OSD_encodeOSD, QV_CSL_ENC_ERR_STREAM,
};

// The two null entries go together: without an encodeOSD call there is no encode array to point
// at. Tests check encodeOSD before using either one.
const Side kDecoder{
    "decoder",
    [](QV_CSL_HANDLE *h) { return QV_CSL_DEC_init(h, 0, 0); },
    [](Chip &chip) {
        auto *d = static_cast<velt::state::DecoderState *>(chip.handle()->decState);
        return OsdState{&d->osdEnabled, &d->osdFullScreen, d->osdTextAttr, d->osdAttrA, d->osdAttrB, nullptr,
                        d->osdStats};
    },
    QV_CSL_DEC_OSD_enable, QV_CSL_DEC_OSD_writeString, QV_CSL_DEC_OSD_writeChar,
    QV_CSL_DEC_OSD_setLinePosition, QV_CSL_DEC_OSD_setTextProperties, QV_CSL_DEC_OSD_displayStats,
    QV_CSL_DEC_OSD_clearScreen, nullptr, QV_CSL_OSD_ERR_STREAM,
};

const Side *const kSides[] = {&kEncoder, &kDecoder};

// A chip with the side open and its trace cleared.
class OsdText : public ::testing::TestWithParam<const Side *> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(side().open(h()), 0u);
        // Opening makes host calls of its own, on the encoder also one frame-size setting per
        // stream. Without this clear they would be mixed into the exact sequences the tests
        // compare.
        chip.trace().clear();
    }
    const Side &side() const { return *GetParam(); }
    QV_CSL_HANDLE *h() { return chip.handle(); }
    OsdState state() { return side().state(chip); }
    // Gives the host calls in order, reads and selections included, whereas words() keeps only the
    // values written to kOsdData. A test that must rule out extra traffic uses calls() or the
    // trace's size.
    std::vector<Step> calls() const { return velt::test::hostCalls(chip); }
    std::vector<std::uint32_t> words() const { return chip.trace().valuesWrittenTo(kOsdData); }
    // Enters full-screen mode and drops the switch's own kOsdCfg write from the trace. Stream 0 is
    // just a placeholder, since this mode does not look at it.
    void fullScreen()
    {
        ASSERT_EQ(side().enable(h(), 1, 0, 1), 0u);
        chip.trace().clear();
    }

    Chip chip;
};

// ---- per-stream mode ----------------------------------------------------------

TEST_P(OsdText, AStringIsCutAtTheEndOfItsLineAndReportedWhenItReachesIt)
{
    struct Case {
        std::uint8_t col;
        std::vector<std::uint32_t> columns;
        std::uint32_t status;
    };
    // The status tells that the last column was reached, not that text was lost. From column 59
    // all three characters fit in 59 to 61 and the call still reports kShortened, while from 58
    // they end at 60 and it returns 0.
    for (const Case &c : {Case{60, {60, 61}, kShortened}, Case{59, {59, 60, 61}, kShortened},
                          Case{58, {58, 59, 60}, 0}, Case{0, {0, 1, 2}, 0}}) {
        SCOPED_TRACE(c.col);
        chip.trace().clear();
        EXPECT_EQ(side().writeString(h(), 5, 2, c.col, 0x33, "ABC"), c.status);
        std::vector<std::uint32_t> expected;
        for (std::size_t i = 0; i < c.columns.size(); ++i)
            expected.push_back(charWord(5, 2, c.columns[i], 0x33, static_cast<std::uint32_t>('A' + i)));
        EXPECT_EQ(words(), expected);
        // One host call per character and no other: in per-stream mode the encoder does not ask
        // for the frame size before writing text.
        EXPECT_EQ(chip.trace().size(), expected.size());
    }
}

// Codes 0x80 to 0xFF are characters like any other and stay in their byte.
TEST_P(OsdText, CharactersAreBytesAndEveryPartStaysInItsField)
{
    EXPECT_EQ(side().writeString(h(), 31, 3, 58, 0xFF, "\xC3\xA9\x80\xFF"), kShortened);
    EXPECT_EQ(words(), (std::vector<std::uint32_t>{0x1FFAFFC3, 0x1FFBFFA9, 0x1FFCFF80, 0x1FFDFFFF}));
    chip.trace().clear();
    EXPECT_EQ(side().writeChar(h(), 0, 0, 0, 0, 0xFF), 0u);
    EXPECT_EQ(words(), std::vector<std::uint32_t>{0x000000FF});
}

TEST_P(OsdText, ACharacterInTheLastColumnIsReportedLikeAString)
{
    EXPECT_EQ(side().writeChar(h(), 7, 1, 61, 0x10, 'x'), kShortened);
    EXPECT_EQ(words(), std::vector<std::uint32_t>{charWord(7, 1, 61, 0x10, 'x')});
    chip.trace().clear();
    // An empty string at a valid position succeeds without touching the chip.
    EXPECT_EQ(side().writeString(h(), 7, 1, 10, 0x10, ""), 0u);
    EXPECT_TRUE(calls().empty());
}

TEST_P(OsdText, OutOfRangeArgumentsAreRefusedBeforeAnyHostCall)
{
    EXPECT_EQ(side().writeChar(h(), 0, 4, 0, 0, 'a'), kPosition);
    EXPECT_EQ(side().writeChar(h(), 0, 0, 62, 0, 'a'), kPosition);
    EXPECT_EQ(side().writeChar(h(), 32, 0, 0, 0, 'a'), kStream);
    EXPECT_EQ(side().writeString(h(), 0, 0, 62, 0, "a"), kPosition);
    EXPECT_EQ(side().writeString(h(), 255, 0, 0, 0, "a"), kStream);
    EXPECT_EQ(side().setLinePosition(h(), 0, 4, 0, 0), kLineAttr);
    // The grid has 68 rows and 120 columns on both sides. A line position may equal those counts,
    // so 69 and 121 are the first values refused.
    EXPECT_EQ(side().setLinePosition(h(), 0, 0, 69, 0), kPosition);
    EXPECT_EQ(side().setLinePosition(h(), 0, 0, 0, 121), kPosition);
    EXPECT_EQ(side().setLinePosition(h(), 32, 0, 0, 0), side().lineStreamRefusal);
    EXPECT_EQ(side().setTextProperties(h(), 0, 0, 8, 0), kLineAttr);
    EXPECT_EQ(side().setTextProperties(h(), 0, 0, 0, 8), kLineAttr);
    EXPECT_EQ(side().setTextProperties(h(), 32, 0, 0, 0), kStream);
    EXPECT_EQ(side().displayStats(h(), 32, 1), kStream);
    EXPECT_EQ(side().clearScreen(h(), 32), kStream);
    EXPECT_EQ(side().enable(h(), 0, 32, 1), kStream);
    // Counts writes, not all calls, because the encoder has to read the stream's frame size before
    // it can refuse a line position.
    EXPECT_EQ(chip.trace().writes(), 0u);
    // Nothing kept from a refused call.
    EXPECT_EQ(state().attrA[0], 7);
    EXPECT_EQ(state().attrB[0], 4);
    EXPECT_EQ(state().stats[0], 0);
}

TEST_P(OsdText, ClosedSideOrNullTextIsRefusedWithoutAHostCall)
{
    EXPECT_EQ(side().writeString(h(), 0, 0, 0, 0, nullptr), QV_CSL_ERR_NULL_POINTER);
    // Never opened, so it has no shared block. The loop expects the same status for its handle and
    // for a null handle.
    Chip closed;
    for (QV_CSL_HANDLE *handle : {closed.handle(), static_cast<QV_CSL_HANDLE *>(nullptr)}) {
        EXPECT_EQ(side().enable(handle, 1, 0, 1), QV_CSL_ERR_NOT_OPEN);
        EXPECT_EQ(side().enable(handle, 0, 0, 1), QV_CSL_ERR_NOT_OPEN);
        // The open check comes before the text check: null text on a closed side gives NOT_OPEN,
        // while on the open side above it gives NULL_POINTER.
        EXPECT_EQ(side().writeString(handle, 0, 0, 0, 0, nullptr), QV_CSL_ERR_NOT_OPEN);
        EXPECT_EQ(side().writeString(handle, 0, 0, 0, 0, "a"), QV_CSL_ERR_NOT_OPEN);
        EXPECT_EQ(side().writeChar(handle, 0, 0, 0, 0, 'a'), QV_CSL_ERR_NOT_OPEN);
        EXPECT_EQ(side().setLinePosition(handle, 0, 0, 0, 0), QV_CSL_ERR_NOT_OPEN);
        EXPECT_EQ(side().setTextProperties(handle, 0, 0, 0, 0), QV_CSL_ERR_NOT_OPEN);
        EXPECT_EQ(side().displayStats(handle, 0, 1), QV_CSL_ERR_NOT_OPEN);
        EXPECT_EQ(side().clearScreen(handle, 0), QV_CSL_ERR_NOT_OPEN);
        if (side().encodeOSD) {
            EXPECT_EQ(side().encodeOSD(handle, 0, 1), QV_CSL_ERR_NOT_OPEN);
        }
    }
    EXPECT_EQ(closed.trace().size(), 0u);
    EXPECT_TRUE(calls().empty());
}

TEST_P(OsdText, EnableSwitchesModesAndStreams)
{
    struct Case {
        const char *what;
        std::uint32_t fullScreen;
        // The stream is not checked when full screen is asked for, so 40 passes in the first case.
        // In per-stream mode 32 is already refused.
        std::uint8_t stream, enable;
        std::vector<Step> calls;
        std::uint32_t mode;     // osdFullScreen afterwards (it starts at 1)
        std::uint8_t enabled;   // osdEnabled afterwards (it starts at 0x55)
    };
    // Turning a stream on with exactly 1 first writes 0 to kOsdCfg, then sets the stream's bit:
    // for stream 3, 0x80000001 becomes 0x80000009. With 2 the mode is left alone and kOsdCfg is
    // not written. osdEnabled keeps the argument as passed, so it ends as 2 there.
    const Case cases[] = {
        {"full screen on", 1, 40, 1, {write(kOsdCfg, 1)}, 1, 0x55},
        {"full screen off keeps the mode", 7, 0, 0, {write(kOsdCfg, 0)}, 1, 0x55},
        {"full screen with enable 3 writes bit 0 only", 1, 0, 3, {write(kOsdCfg, 1)}, 1, 0x55},
        {"stream on leaves full screen",
         0, 3, 1, {write(kOsdCfg, 0), read(kOsdEnable, 0x80000001), write(kOsdEnable, 0x80000009)}, 0, 1},
        {"stream on with 2 keeps the mode",
         0, 31, 2, {read(kOsdEnable, 0x80000001), write(kOsdEnable, 0x80000001)}, 1, 2},
        {"stream off", 0, 0, 0, {read(kOsdEnable, 0x80000001), write(kOsdEnable, 0x80000000)}, 1, 0},
    };
    for (const Case &c : cases) {
        // Starting values are set again for each case. Finding 0x55 in osdEnabled afterwards shows
        // that the full-screen branch did not store there, and bits 31 and 0 of the register show
        // whether other streams' bits survive.
        SCOPED_TRACE(c.what);
        *state().fullScreen = 1;
        *state().enabled = 0x55;
        chip.poke(kOsdEnable, 0x80000001);
        chip.trace().clear();
        EXPECT_EQ(side().enable(h(), c.fullScreen, c.stream, c.enable), 0u);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(*state().fullScreen, c.mode);
        EXPECT_EQ(*state().enabled, c.enabled);
    }
}

TEST_P(OsdText, AFailedWriteEndsTheCallAndKeepsNoStateOfIt)
{
    // failNth counts from this call on, so the writes made while opening do not matter. The
    // failing write still appears in the trace, which is why two writes are expected and "C" and
    // "D" are never sent.
    chip.failNth(Call::Write, 2);
    EXPECT_EQ(side().writeString(h(), 1, 0, 0, 0, "ABCD"), velt::sim::kInjected);
    EXPECT_EQ(chip.trace().writes(), 2u);

    *state().enabled = 9;
    chip.failNth(Call::Write, 1);
    EXPECT_EQ(side().enable(h(), 0, 2, 0), velt::sim::kInjected);
    // State is stored only after the register write succeeds, so the planted 9 is still there. The
    // full-screen attempt below likewise leaves the mode at 0.
    EXPECT_EQ(*state().enabled, 9);

    chip.failNth(Call::Write, 1);
    EXPECT_EQ(side().enable(h(), 1, 2, 1), velt::sim::kInjected);
    EXPECT_EQ(*state().fullScreen, 0u);

    chip.trace().clear();
    // The properties go out as 32 writes, one per stream, and the third failing must end that
    // loop.
    chip.failNth(Call::Write, 3);
    EXPECT_EQ(side().setTextProperties(h(), 0, 1, 2, 3), velt::sim::kInjected);
    EXPECT_EQ(chip.trace().writes(), 3u);
}

TEST_P(OsdText, TextPropertiesGoToEveryStreamWithItsOwnFlags)
{
    // Planted directly in the block, without a call, to show that the flags are taken from shared
    // state when the words are built.
    state().stats[9] = 1;
    ASSERT_EQ(side().setTextProperties(h(), 5, 0x20, 3, 2), 0u);
    const std::vector<std::uint32_t> w = words();
    ASSERT_EQ(w.size(), 32u);
    for (std::uint32_t s = 0; s < 32; ++s)
        EXPECT_EQ(w[s], s << 24 | 0x00FF2013u | (s == 9 ? 0x40u : 0u)) << "stream " << s;
    EXPECT_EQ(state().textAttr[5], 0x20);
    EXPECT_EQ(state().attrA[5], 3);
    EXPECT_EQ(state().attrB[5], 2);
    // The attributes are sent to all 32 streams but stored only under the stream named, so stream
    // 6 keeps the 7 it was opened with.
    EXPECT_EQ(state().attrA[6], 7);
}

TEST_P(OsdText, AFlagIsKeptAndTheStreamsPropertiesSentAgain)
{
    ASSERT_EQ(side().setTextProperties(h(), 3, 0x44, 1, 6), 0u);
    // Gives stream 4 different attributes and sends them everywhere. The displayStats call for
    // stream 3 must then replace them on the chip with those stored for stream 3.
    ASSERT_EQ(side().setTextProperties(h(), 4, 0x99, 0, 0), 0u);
    chip.trace().clear();
    ASSERT_EQ(side().displayStats(h(), 3, 3), 0u);  // bit 0 of the flag counts
    // The flag is stored as passed, but only its bit 0 goes into the word. The value 3 unmasked
    // would also have set the encode bit, giving 0xF1 instead of 0x71.
    EXPECT_EQ(state().stats[3], 3);
    const std::vector<std::uint32_t> w = words();
    ASSERT_EQ(w.size(), 32u);
    EXPECT_EQ(w[3], 0x03FF4471u);  // stream 3's own attributes, statistics on
    // Stream 4 is sent stream 3's 0x44 and 0x31, not its own stored 0x99, together with its own
    // flags, which are clear.
    EXPECT_EQ(w[4], 0x04FF4431u);
    if (!side().encodeOSD) return;
    chip.trace().clear();
    ASSERT_EQ(side().encodeOSD(h(), 3, 1), 0u);
    EXPECT_EQ(state().encode[3], 1);
    EXPECT_EQ(words().at(3), 0x03FF44F1u);
    EXPECT_EQ(words().at(0), 0x00FF4431u);
}

// A position equal to the rows or columns is accepted.
TEST_P(OsdText, LinePositionPlacesALine)
{
    ASSERT_EQ(side().setLinePosition(h(), 6, 2, 67, 119), 0u);
    ASSERT_EQ(side().setLinePosition(h(), 31, 0, 68, 120), 0u);
    EXPECT_EQ(words(), (std::vector<std::uint32_t>{charWord(6, 2, 62, 67, 119), charWord(31, 0, 62, 68, 120)}));
}

TEST_P(OsdText, ClearingAStreamEndsEachLineAtColumnZero)
{
    // One 0x0A per line is enough, since the chip blanks the cells after it, so clearing a stream
    // takes four writes.
    ASSERT_EQ(side().clearScreen(h(), 12), 0u);
    EXPECT_EQ(calls(), (std::vector<Step>{write(kOsdData, charWord(12, 0, 0, 0, 0x0A)),
                                          write(kOsdData, charWord(12, 1, 0, 0, 0x0A)),
                                          write(kOsdData, charWord(12, 2, 0, 0, 0x0A)),
                                          write(kOsdData, charWord(12, 3, 0, 0, 0x0A))}));
}

// ---- full-screen mode, where the grid does not come from the stream ------------

TEST_P(OsdText, FullScreenPropertiesAreOneCommandWithTheFullScreenFlags)
{
    fullScreen();
    // Stream 200 is accepted because it is not used here: the flag goes to entry 32. The word's
    // low byte is 7 + 4 * 8 + 0x40 = 0x67, from the default attributes and the new flag.
    ASSERT_EQ(side().displayStats(h(), 200, 1), 0u);
    EXPECT_EQ(state().stats[32], 1);
    EXPECT_EQ(words(), std::vector<std::uint32_t>{cellWord(0x1FFF, 0, 0x67)});
    chip.trace().clear();
    ASSERT_EQ(side().setTextProperties(h(), 200, 0xAB, 5, 1), 0u);
    EXPECT_EQ(words(), std::vector<std::uint32_t>{cellWord(0x1FFF, 0xAB, 0x4D)});
    EXPECT_EQ(state().textAttr[32], 0xAB);
    EXPECT_EQ(state().attrA[32], 5);
    EXPECT_EQ(state().attrB[32], 1);
    EXPECT_EQ(state().attrA[0], 7);
}

TEST_P(OsdText, FullScreenLinePositionsDoNothing)
{
    fullScreen();
    // Stream, line and position are all out of range, yet the call succeeds, so the mode is looked
    // at before the arguments. On the encoder this also means no frame-size query.
    EXPECT_EQ(side().setLinePosition(h(), 99, 9, 255, 255), 0u);
    EXPECT_TRUE(calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Sides, OsdText, ::testing::ValuesIn(kSides),
                         [](const auto &param) { return std::string(param.param->what); });

// ---- the decoder's fixed 68 x 120 grid -------------------------------------------

class DecoderFullScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QV_CSL_DEC_init(h(), 0, 0), 0u);
        ASSERT_EQ(QV_CSL_DEC_OSD_enable(h(), 1, 0, 1), 0u);
        chip.trace().clear();
    }
    QV_CSL_HANDLE *h() { return chip.handle(); }
    std::vector<std::uint32_t> words() const { return chip.trace().valuesWrittenTo(kOsdData); }
    Chip chip;
};

// The stream argument is ignored on this side, so 40 and 255 work like 0. Row 2, column 117 is 2 *
// 120 + 117 = 357, which leaves three cells in the row. Text never runs on into the next row.
TEST_F(DecoderFullScreen, CellsAreRowTimes120PlusColumnForAnyStream)
{
    struct Case {
        std::uint8_t stream, row, col;
        const char *text;
        std::uint32_t status;
        std::vector<std::uint32_t> positions;
    };
    const Case cases[] = {
        {40, 67, 0, "a", 0, {8040}},
        {0, 2, 117, "abc", kShortened, {357, 358, 359}},
        {255, 0, 118, "abcde", kShortened, {118, 119}},
        {0, 67, 119, "a", kShortened, {8159}},
        {0, 68, 0, "a", kPosition, {}},    // the last row is 67
        {0, 0, 120, "a", kPosition, {}},   // the last column is 119
        {0, 255, 255, "a", kPosition, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + ", " + std::to_string(c.col));
        chip.trace().clear();
        EXPECT_EQ(QV_CSL_DEC_OSD_writeString(h(), c.stream, c.row, c.col, 0x5A, c.text), c.status);
        std::vector<std::uint32_t> expected;
        for (std::size_t i = 0; i < c.positions.size(); ++i)
            expected.push_back(cellWord(c.positions[i], 0x5A, static_cast<unsigned char>(c.text[i])));
        EXPECT_EQ(words(), expected);
        EXPECT_EQ(chip.trace().size(), expected.size());
        // Cases that write one cell are repeated through writeChar, which must send the same word
        // and return the same status, kShortened in the last column included.
        if (c.positions.size() == 1) {
            chip.trace().clear();
            EXPECT_EQ(QV_CSL_DEC_OSD_writeChar(h(), c.stream, c.row, c.col, 0x5A, 'a'), c.status);
            EXPECT_EQ(words(), expected);
        }
    }
}

// Every cell, the last column's included, which the character writer reports
// as reaching the row's end.
TEST_F(DecoderFullScreen, ClearWritesEveryCellOfTheGrid)
{
    ASSERT_EQ(QV_CSL_DEC_OSD_clearScreen(h(), 77), 0u);
    const std::vector<std::uint32_t> w = words();
    // Checked before the loop, which takes its bound from this size: with too few words the loop
    // alone would pass. The index is also the expected position, so the cells must come in row
    // order.
    ASSERT_EQ(w.size(), 68u * 120u);
    for (std::uint32_t p = 0; p < w.size(); ++p) ASSERT_EQ(w[p], cellWord(p, 0xD7, 0)) << p;
    EXPECT_EQ(chip.trace().size(), w.size());
}

TEST_F(DecoderFullScreen, AFailedWriteStopsTheClear)
{
    // Write 121 is row 1, column 0. Failing there shows that the error ends the whole clear and
    // not just one row. The failed write is itself in the trace.
    chip.failNth(Call::Write, 121);
    EXPECT_EQ(QV_CSL_DEC_OSD_clearScreen(h(), 0), velt::sim::kInjected);
    EXPECT_EQ(chip.trace().writes(), 121u);
}

// ---- the encoder's grid, from the stream's frame size ----------------------------

constexpr std::uint32_t kFrameSizeCfg = 0x13010;

class EncoderFullScreen : public ::testing::Test {
protected:
    std::vector<Step> calls() const { return velt::test::hostCalls(chip); }
    void SetUp() override
    {
        ASSERT_EQ(QV_CSL_ENC_init(h(), 0, 1, 0), 0u);
        // The streams get their sizes before full screen is switched on, and the trace is cleared
        // last, so each test sees only its own queries. At 16 pixels per cell, 1280 x 720 is 80
        // columns by 45 rows.
        ASSERT_EQ(setFrameSize(h(), 3, 1280, 720), 0u);
        ASSERT_EQ(setFrameSize(h(), 4, 2048, 2048), 0u);  // larger than the grid can address
        ASSERT_EQ(setFrameSize(h(), 5, 1920, 1080, 1), 0u);
        ASSERT_EQ(setFrameSize(h(), 6, 1920, 1080), 0u);
        ASSERT_EQ(setFrameSize(h(), 7, 100, 40), 0u);      // reads back as 112 x 48: 3 rows of 7 cells
        ASSERT_EQ(QV_CSL_ENC_OSD_enable(h(), 1, 0, 1), 0u);
        chip.trace().clear();
    }
    QV_CSL_HANDLE *h() { return chip.handle(); }
    std::vector<std::uint32_t> words() const { return chip.trace().valuesWrittenTo(kOsdData); }
    Chip chip;
};

// The frame size is asked for through the stream dispatcher before the
// cells are checked: the stream's selection and the two field reads.
TEST_F(EncoderFullScreen, A720pStreamHasAGridOf45RowsBy80Columns)
{
    // Row 2, column 78 is 2 * 120 + 78 = 318: the chip's rows stay 120 cells apart even when the
    // stream's grid is only 80 wide. Just "a" and "b" fit, in columns 78 and 79.
    EXPECT_EQ(QV_CSL_ENC_OSD_writeString(h(), 3, 2, 78, 0x21, "abcde"), kShortened);
    const std::uint32_t frame = chip.peek(kFrameSizeCfg, 3);
    EXPECT_EQ(calls(), (std::vector<Step>{{Call::SetSid, 0, 3}, read(kFrameSizeCfg, frame),
                                          read(kFrameSizeCfg, frame), write(kOsdData, cellWord(318, 0x21, 'a')),
                                          write(kOsdData, cellWord(319, 0x21, 'b'))}));
    chip.trace().clear();
    EXPECT_EQ(QV_CSL_ENC_OSD_writeChar(h(), 3, 44, 79, 0x21, 'z'), kShortened);
    EXPECT_EQ(words(), std::vector<std::uint32_t>{cellWord(44 * 120 + 79, 0x21, 'z')});
    chip.trace().clear();
    EXPECT_EQ(QV_CSL_ENC_OSD_writeChar(h(), 3, 45, 0, 0, 'z'), kPosition);
    EXPECT_EQ(QV_CSL_ENC_OSD_writeChar(h(), 3, 0, 80, 0, 'z'), kPosition);
    // The position is checked even for an empty string, which writes nothing anyway.
    EXPECT_EQ(QV_CSL_ENC_OSD_writeString(h(), 3, 0, 80, 0, ""), kPosition);
    EXPECT_EQ(chip.trace().writes(), 0u);
}

TEST_F(EncoderFullScreen, GridsOfOtherFrameSizes)
{
    struct Case {
        const char *what;
        std::uint8_t stream;
        std::uint8_t lastRow, lastColumn;
    };
    // 2048 / 16 would be 128 each way and is capped at 68 rows and 120 columns. 1088 / 16 is 68,
    // and 112 x 48 gives 7 columns and 3 rows, so the last indices are 6 and 2.
    for (const Case &c : {Case{"2048 x 2048 is cut to 68 x 120", 4, 67, 119},
                          Case{"1080 lines in fields read back as 1088", 5, 67, 119},
                          Case{"1080 progressive lines read back as 1088", 6, 67, 119},
                          Case{"100 x 40 reads back as 112 x 48", 7, 2, 6}}) {
        SCOPED_TRACE(c.what);
        chip.trace().clear();
        EXPECT_EQ(QV_CSL_ENC_OSD_writeChar(h(), c.stream, c.lastRow, 0, 1, 'r'), 0u);
        EXPECT_EQ(QV_CSL_ENC_OSD_writeString(h(), c.stream, 0, c.lastColumn - 1, 1, "cc"), kShortened);
        EXPECT_EQ(QV_CSL_ENC_OSD_writeChar(h(), c.stream, c.lastRow + 1, 0, 1, 'r'), kPosition);
        EXPECT_EQ(QV_CSL_ENC_OSD_writeChar(h(), c.stream, 0, c.lastColumn + 1, 1, 'r'), kPosition);
        // Three words for four calls: one from the last row, two from the string ending in the
        // last column, and none from the two calls just outside the grid.
        EXPECT_EQ(words(), (std::vector<std::uint32_t>{cellWord(c.lastRow * 120u, 1, 'r'),
                                                       cellWord(c.lastColumn - 1u, 1, 'c'),
                                                       cellWord(c.lastColumn, 1, 'c')}));
    }
}

// The stream must exist for its frame size to be asked for; the dispatcher's
// refusal and a failed query come back unchanged, with nothing written.
TEST_F(EncoderFullScreen, TheFrameSizeQueryDecidesFirst)
{
    // The status is the encoder dispatcher's, not kStream, because in full-screen mode the stream
    // is first used to ask for its frame size.
    EXPECT_EQ(QV_CSL_ENC_OSD_writeChar(h(), 40, 0, 0, 0, 'a'), QV_CSL_ENC_ERR_STREAM);
    EXPECT_EQ(QV_CSL_ENC_OSD_writeString(h(), 32, 0, 0, 0, "a"), QV_CSL_ENC_ERR_STREAM);
    EXPECT_EQ(QV_CSL_ENC_OSD_clearScreen(h(), 255), QV_CSL_ENC_ERR_STREAM);
    EXPECT_TRUE(calls().empty());
    // A query makes two reads, so failing the second shows that its status is checked too. The
    // SetSid failure below ends a clear at its first query.
    chip.failNth(Call::Read, 2);
    EXPECT_EQ(QV_CSL_ENC_OSD_writeString(h(), 3, 0, 0, 0, "a"), velt::sim::kInjected);
    chip.failNth(Call::SetSid, 1);
    EXPECT_EQ(QV_CSL_ENC_OSD_clearScreen(h(), 3), velt::sim::kInjected);
    EXPECT_EQ(chip.trace().writes(), 0u);
}

// 68 x 120 writes, each after its own frame-size query, and one query first.
TEST_F(EncoderFullScreen, ClearingA1080LineStreamWritesEveryCell)
{
    ASSERT_EQ(QV_CSL_ENC_OSD_clearScreen(h(), 6), 0u);
    const std::vector<std::uint32_t> w = words();
    ASSERT_EQ(w.size(), 68u * 120u);
    for (std::uint32_t p = 0; p < w.size(); ++p) ASSERT_EQ(w[p], cellWord(p, 0xD7, 0)) << p;
    // A query is one SetSid and two reads. With 8160 cells and the one query first that makes 8161
    // queries, so the trace holds 8160 + 3 * 8161 = 32643 calls.
    EXPECT_EQ(chip.trace().count(Call::SetSid), 1u + 68u * 120u);
    EXPECT_EQ(chip.trace().readsOf(kFrameSizeCfg), 2u * (1u + 68u * 120u));
    EXPECT_EQ(chip.trace().size(), w.size() + 3u * (1u + 68u * 120u));
}

// The query before each cell decides that cell: a failed one ends the clear
// with its status, the cells before it written and none after.
TEST_F(EncoderFullScreen, AFailedQueryStopsTheClearAtItsCell)
{
    chip.failNth(Call::SetSid, 3);  // the first query, cell 0's, then cell 1's
    EXPECT_EQ(QV_CSL_ENC_OSD_clearScreen(h(), 6), velt::sim::kInjected);
    // Only cell 0 is written: its own query, the second SetSid, succeeded, and the third failed
    // before cell 1's write.
    EXPECT_EQ(words(), std::vector<std::uint32_t>{cellWord(0, 0xD7, 0)});
}

// In per-stream mode the lines may be placed anywhere on the picture: the
// position is bounded by the stream's own size, not by the full-screen grid.
TEST_F(EncoderFullScreen, PerStreamLinesArePlacedWithinTheWholePicture)
{
    ASSERT_EQ(QV_CSL_ENC_OSD_enable(h(), 0, 4, 1), 0u);
    chip.trace().clear();
    // Stream 4 is 2048 x 2048, so its bound is 2048 / 16 = 128 each way, without the cap of 68 x
    // 120 that full-screen cells have. A position equal to the bound is accepted and 129 is
    // refused.
    EXPECT_EQ(QV_CSL_ENC_OSD_setLinePosition(h(), 4, 1, 128, 128), 0u);
    EXPECT_EQ(QV_CSL_ENC_OSD_setLinePosition(h(), 4, 1, 129, 0), kPosition);
    EXPECT_EQ(QV_CSL_ENC_OSD_setLinePosition(h(), 4, 1, 0, 129), kPosition);
    // Stream 7 has 3 rows and 7 columns, so row 3 is still accepted and row 4 is not.
    EXPECT_EQ(QV_CSL_ENC_OSD_setLinePosition(h(), 7, 1, 3, 6), 0u);
    EXPECT_EQ(QV_CSL_ENC_OSD_setLinePosition(h(), 7, 1, 4, 0), kPosition);
    EXPECT_EQ(words(), (std::vector<std::uint32_t>{charWord(4, 1, 62, 128, 128), charWord(7, 1, 62, 3, 6)}));
}

}  // namespace
