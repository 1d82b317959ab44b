// What the OSD shows: text written through the library, read back from the
// simulated chip's overlay, which it rebuilds from the command words alone.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/sim.h>

namespace {

using velt::sim::Chip;
using velt::sim::OsdOverlay;

// Holds one side's entry points as plain function pointers, so that each parameterised test body
// runs unchanged on the encoder and the decoder. A test reaches the table through the fixture,
// writes text with it, and reads the result back from the simulated chip's overlay. The tables
// below are filled by position, and setLinePosition and setTextProperties share a signature, so
// swapping those two entries would still compile.
struct Side {
    const char *what;
    // Returns void because the ASSERT macros inside it can only return from a void function. A
    // fatal failure there, reached from SetUp, keeps the test body from running.
    void (*open)(Chip &);
    std::uint32_t (*enable)(QV_CSL_HANDLE *, std::uint32_t, std::uint8_t, std::uint8_t);
    std::uint32_t (*writeString)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                                 const char *);
    std::uint32_t (*setLinePosition)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t);
    std::uint32_t (*setTextProperties)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t);
    std::uint32_t (*displayStats)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t);
    std::uint32_t (*clearScreen)(QV_CSL_HANDLE *, std::uint8_t);
};

const Side kDecoder{
    "decoder",
    [](Chip &chip) { ASSERT_EQ(QV_CSL_DEC_init(chip.handle(), 0, 0), 0u); },
    QV_CSL_DEC_OSD_enable, QV_CSL_DEC_OSD_writeString, QV_CSL_DEC_OSD_setLinePosition,
    QV_CSL_DEC_OSD_setTextProperties, QV_CSL_DEC_OSD_displayStats, QV_CSL_DEC_OSD_clearScreen,
};

// Every stream 1920 x 1080: a full-screen grid of 68 x 120, like the decoder's.
void openEncoder1080(Chip &chip)
{
    ASSERT_EQ(QV_CSL_ENC_init(chip.handle(), 0, 1, 0), 0u);
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE f{sizeof f, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE, 1920, 1080, 0};
    // In full-screen mode the encoder takes its grid from the frame size of the stream named in
    // the call, so all 32 streams get the same size. The tests can then name whichever stream they
    // like and expect the decoder's results: 1920 / 16 gives 120 columns, and 1080 lines, held as
    // 1088, give 68 rows.
    for (std::uint32_t s = 0; s < 32; ++s)
        ASSERT_EQ(QV_CSL_ENC_H264ENCODER_setStreamParams(chip.handle(), s, &f, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN),
                  0u);
}

const Side kEncoder{
    "encoder",
    openEncoder1080,
    QV_CSL_ENC_OSD_enable, QV_CSL_ENC_OSD_writeString, QV_CSL_ENC_OSD_setLinePosition,
    QV_CSL_ENC_OSD_setTextProperties, QV_CSL_ENC_OSD_displayStats, QV_CSL_ENC_OSD_clearScreen,
};

const Side *const kSides[] = {&kEncoder, &kDecoder};

// GoogleTest builds a new fixture for each test and side, so every test starts with its own chip,
// opened once by SetUp, and no overlay carries over.
class OsdOverlayOf : public ::testing::TestWithParam<const Side *> {
protected:
    void SetUp() override { side().open(chip); }
    const Side &side() const { return *GetParam(); }
    QV_CSL_HANDLE *h() { return chip.handle(); }
    Chip chip;
};

TEST_P(OsdOverlayOf, StreamTextReadsBackWhereItWasWritten)
{
    ASSERT_EQ(side().enable(h(), 0, 4, 1), 0u);
    ASSERT_EQ(side().writeString(h(), 4, 0, 0, 0x11, "Hello"), 0u);
    // A line has 62 cells, so from column 55 only seven fit, 55 to 61. The eighth character is
    // dropped and the status says so, although the call did write the rest.
    ASSERT_EQ(side().writeString(h(), 4, 3, 55, 0x22, "World!!!"), QV_CSL_OSD_STRING_SHORTENED);
    // Bytes above 0x7F must come back unchanged. Stream 31 is never enabled here, which shows that
    // its text is kept whether or not the stream is shown.
    ASSERT_EQ(side().writeString(h(), 31, 1, 10, 0x33, "\xB0\xFF"), 0u);
    ASSERT_EQ(side().setLinePosition(h(), 4, 3, 10, 20), 0u);
    ASSERT_EQ(side().setTextProperties(h(), 4, 0x20, 3, 2), 0u);
    ASSERT_EQ(side().displayStats(h(), 4, 1), 0u);

    const OsdOverlay o = chip.osd();
    EXPECT_FALSE(o.fullScreen);
    EXPECT_TRUE(o.streams[4].enabled);
    EXPECT_FALSE(o.streams[5].enabled);
    const auto &lines = o.streams[4].lines;
    EXPECT_EQ(lines[0].text(0, 5), "Hello");
    // With one argument text() runs to the end of the line: 62 cells less the five of "Hello"
    // leaves 57 that were never written.
    EXPECT_EQ(lines[0].text(5), std::string(57, '\0'));
    EXPECT_EQ(lines[0].cells[4].colour, 0x11);
    EXPECT_EQ(lines[3].text(55), "World!!");
    EXPECT_EQ(lines[3].cells[61].colour, 0x22);
    EXPECT_TRUE(lines[3].placed);
    EXPECT_EQ(lines[3].vpos, 10);
    EXPECT_EQ(lines[3].hpos, 20);
    EXPECT_FALSE(lines[0].placed);
    EXPECT_EQ(o.streams[31].lines[1].text(10, 2), "\xB0\xFF");
    EXPECT_EQ(o.streams[31].lines[1].cells[11].colour, 0x33);

    // The latest properties reach every stream, each with its own flags.
    const velt::sim::OsdProperties &p = o.streams[4].properties;
    EXPECT_TRUE(p.set);
    EXPECT_EQ(p.textAttr, 0x20);
    EXPECT_EQ(p.attrA, 3);
    EXPECT_EQ(p.attrB, 2);
    EXPECT_TRUE(p.stats);
    EXPECT_FALSE(p.encode);
    // The call named stream 4, yet stream 0 shows the same attribute. The statistics flag below
    // was set for stream 4 alone and must not spread with it.
    EXPECT_EQ(o.streams[0].properties.textAttr, 0x20);
    EXPECT_FALSE(o.streams[0].properties.stats);
    // No word was ignored, so each one the library sent was a command the simulated chip knows.
    EXPECT_EQ(o.ignored, 0u);

    ASSERT_EQ(side().clearScreen(h(), 4), 0u);
    const OsdOverlay cleared = chip.osd();
    // Clearing a stream puts 0x0A in column 0 of each line and the chip blanks the other 61 cells,
    // so the line does not read back as 62 zeros.
    for (const velt::sim::OsdLine &line : cleared.streams[4].lines)
        EXPECT_EQ(line.text(), "\n" + std::string(61, '\0'));
    EXPECT_EQ(cleared.streams[31].lines[1].text(10, 2), "\xB0\xFF");
}

TEST_P(OsdOverlayOf, FullScreenTextReadsBackInItsCells)
{
    // Sent while the chip is still in per-stream mode. The same kind of call addresses a screen
    // cell once full screen is on, so this text must neither appear on the screen nor be lost by
    // the switch.
    ASSERT_EQ(side().writeString(h(), 9, 0, 0, 0x01, "per stream"), 0u);
    ASSERT_EQ(side().enable(h(), 1, 0, 1), 0u);
    ASSERT_EQ(side().writeString(h(), 0, 0, 0, 0x44, "TOP"), 0u);
    ASSERT_EQ(side().writeString(h(), 0, 33, 50, 0x45, "middle \x80"), 0u);
    // Row 67 is the last and column 117 leaves three cells, 117 to 119, so the "!" is cut.
    ASSERT_EQ(side().writeString(h(), 0, 67, 117, 0x55, "END!"), QV_CSL_OSD_STRING_SHORTENED);
    ASSERT_EQ(side().setTextProperties(h(), 0, 0x77, 1, 6), 0u);

    const OsdOverlay o = chip.osd();
    EXPECT_TRUE(o.fullScreen);
    // The zero is appended as a character because a string built from a literal would end at it.
    // It shows that the cell after "TOP" is still blank.
    EXPECT_EQ(o.screen.text(0, 0, 4), std::string("TOP") + '\0');
    EXPECT_EQ(o.screen.text(33, 50, 8), "middle \x80");
    EXPECT_EQ(o.screen.text(67, 117), "END");
    EXPECT_EQ(o.screen.at(67, 119).colour, 0x55);
    // Column 120 has to be rejected by its own bound: 0 * 120 + 120 is a valid cell index, that of
    // row 1, column 0.
    EXPECT_THROW(o.screen.at(0, 120), std::out_of_range);
    EXPECT_EQ(o.screen.text(1), std::string(120, '\0'));
    EXPECT_TRUE(o.screen.properties.set);
    EXPECT_EQ(o.screen.properties.textAttr, 0x77);
    EXPECT_EQ(o.screen.properties.attrA, 1);
    EXPECT_EQ(o.screen.properties.attrB, 6);
    // The words before the switch went to the stream's line, and stay there.
    EXPECT_EQ(o.streams[9].lines[0].text(0, 10), "per stream");

    ASSERT_EQ(side().clearScreen(h(), 0), 0u);
    const OsdOverlay cleared = chip.osd();
    // A full-screen clear writes code 0 with colour 0xD7 to each cell instead of ending lines with
    // 0x0A. ASSERT stops at the first wrong cell rather than reporting up to 8160 of them.
    for (const velt::sim::OsdCell &c : cleared.screen.cells) {
        ASSERT_EQ(c.code, 0);
        ASSERT_EQ(c.colour, 0xD7);
    }
    // Enabling a stream with 1 also leaves full-screen mode, after which stream 9 must still hold
    // the text it got before the switch.
    ASSERT_EQ(side().enable(h(), 0, 9, 1), 0u);
    EXPECT_FALSE(chip.osd().fullScreen);
    EXPECT_EQ(chip.osd().streams[9].lines[0].text(0, 10), "per stream");
}

INSTANTIATE_TEST_SUITE_P(Sides, OsdOverlayOf, ::testing::ValuesIn(kSides),
                         [](const auto &param) { return std::string(param.param->what); });

// Words that no command of the chip's OSD has reach nothing, in either mode.
TEST(OsdOverlay, WordsThatAreNoCommandReachNothing)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    const OsdOverlay empty = chip.osd();
    EXPECT_EQ(empty.commands, 0u);
    for (std::uint32_t word : {0x20000041u, 0x80FF0041u, 0x003F0041u, 0x00BF0041u})
        ASSERT_EQ(QV_CSL_VELT_REGS_set_osdData(h, word), 0u);
    ASSERT_EQ(QV_CSL_VELT_REGS_set_osdCfg(h, 1), 0u);
    // Full-screen positions start at bit 16. These are 8192, 8160 (one past the last cell, 67 *
    // 120 + 119 = 8159) and 0x1FFE, one below the properties command at 0x1FFF.
    for (std::uint32_t word : {1u << 29, 8160u << 16 | 0x41u, 0x1FFEu << 16 | 0x41u})
        ASSERT_EQ(QV_CSL_VELT_REGS_set_osdData(h, word), 0u);
    const OsdOverlay o = chip.osd();
    EXPECT_EQ(o.commands, 7u);
    EXPECT_EQ(o.ignored, 7u);
    for (const velt::sim::OsdCell &c : o.screen.cells) ASSERT_EQ(c.code, 0);
    for (const auto &s : o.streams) {
        EXPECT_FALSE(s.properties.set);
        for (const auto &line : s.lines) EXPECT_EQ(line.text(), std::string(62, '\0'));
    }
}

TEST(OsdOverlay, TheEncodeFlagShowsInTheStreamsProperties)
{
    Chip chip;
    openEncoder1080(chip);
    ASSERT_EQ(QV_CSL_ENC_OSD_encodeOSD(chip.handle(), 8, 1), 0u);
    EXPECT_TRUE(chip.osd().streams[8].properties.encode);
    EXPECT_FALSE(chip.osd().streams[7].properties.encode);
    ASSERT_EQ(QV_CSL_ENC_OSD_enable(chip.handle(), 1, 0, 1), 0u);
    // In full-screen mode the flag goes to the screen's own properties, whatever stream is named.
    // The whole properties word is sent with it, so attributes 7 and 4, which the open left in the
    // shared block, arrive too.
    ASSERT_EQ(QV_CSL_ENC_OSD_encodeOSD(chip.handle(), 8, 1), 0u);
    EXPECT_TRUE(chip.osd().screen.properties.encode);
    EXPECT_EQ(chip.osd().screen.properties.attrA, 7);
    EXPECT_EQ(chip.osd().screen.properties.attrB, 4);
}

// A 0x0A character ends its line: the cells after it go blank, those before stay.
TEST(OsdOverlay, AnEndOfLineBlanksTheRestOfTheLine)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    ASSERT_EQ(QV_CSL_DEC_init(h, 0, 0), 0u);
    ASSERT_EQ(QV_CSL_DEC_OSD_writeString(h, 2, 1, 0, 0x09, "0123456789"), 0u);
    // Overwrites the "4" in column 4, so "0123" stays and the characters from column 5 on
    // disappear, their colours with them.
    ASSERT_EQ(QV_CSL_DEC_OSD_writeChar(h, 2, 1, 4, 0, 0x0A), 0u);
    EXPECT_EQ(chip.osd().streams[2].lines[1].text(0, 10), std::string("0123\n") + std::string(5, '\0'));
    EXPECT_EQ(chip.osd().streams[2].lines[1].cells[9].colour, 0);
}

// The overlay is part of the chip's state image, and setOsd puts back an
// overlay osd() gave: a chip given either shows every line, position,
// property and screen cell the first one was sent.
TEST(OsdOverlay, TheStateImageAndSetOsdKeepTheOverlay)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    openEncoder1080(chip);
    ASSERT_EQ(QV_CSL_ENC_OSD_writeString(h, 5, 0, 0, 0x21, "LINE ZERO"), 0u);
    ASSERT_EQ(QV_CSL_ENC_OSD_writeString(h, 5, 1, 3, 0x22, "LINE ONE"), 0u);
    ASSERT_EQ(QV_CSL_ENC_OSD_setLinePosition(h, 5, 1, 9, 4), 0u);
    ASSERT_EQ(QV_CSL_ENC_OSD_setTextProperties(h, 5, 0x30, 2, 5), 0u);
    ASSERT_EQ(QV_CSL_ENC_OSD_enable(h, 1, 0, 1), 0u);
    ASSERT_EQ(QV_CSL_ENC_OSD_writeString(h, 0, 40, 100, 0x44, "GRID"), 0u);
    // Returns to per-stream mode and sets stream 5's enable bit, which the checks at the end use
    // to tell registers from overlay.
    ASSERT_EQ(QV_CSL_ENC_OSD_enable(h, 0, 5, 1), 0u);

    // Neither chip is opened or sent a word, so whatever they show came from the image or from
    // setOsd.
    Chip kept, given;
    EXPECT_EQ(kept.saveState().size(), kept.stateSize());
    const std::vector<std::byte> image = chip.saveState();
    kept.loadState(image.data(), image.size());
    given.setOsd(chip.osd());
    const OsdOverlay was = chip.osd();
    // Makes the zero expected of the other two chips mean something: the source did count words.
    EXPECT_GT(was.commands, 0u);
    for (const Chip *other : {&kept, &given}) {
        SCOPED_TRACE(other == &kept ? "state image" : "setOsd");
        const OsdOverlay is = other->osd();
        EXPECT_EQ(is.streams[5].lines[0].text(0, 9), "LINE ZERO");
        EXPECT_EQ(is.streams[5].lines[1].text(3, 8), "LINE ONE");
        EXPECT_EQ(is.streams[5].lines[1].cells[3].colour, 0x22);
        EXPECT_TRUE(is.streams[5].lines[1].placed);
        EXPECT_EQ(is.streams[5].lines[1].vpos, 9);
        EXPECT_EQ(is.streams[5].lines[1].hpos, 4);
        EXPECT_EQ(is.streams[5].properties.textAttr, 0x30);
        EXPECT_EQ(is.streams[5].properties.attrB, 5);
        EXPECT_EQ(is.screen.text(40, 100, 4), "GRID");
        EXPECT_EQ(is.screen.at(40, 103).colour, 0x44);
        EXPECT_EQ(is.commands, 0u);  // the words this chip object received are not state
    }
    // the enables are registers: the image carries them, setOsd leaves them
    EXPECT_EQ(kept.osd().streams[5].enabled, true);
    EXPECT_EQ(given.osd().streams[5].enabled, false);
    // and an image of a chip that was sent no OSD word clears the overlay
    const std::vector<std::byte> blank = Chip{}.saveState();
    kept.loadState(blank.data(), blank.size());
    EXPECT_EQ(kept.osd().streams[5].lines[0].text(0, 4), std::string(4, '\0'));
}

}  // namespace
