// The standard timing presets of both sides: every one is a record its
// side's port setter accepts on a port of the right direction, and what the
// port holds afterwards is the record.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/sim.h>

namespace {

using velt::sim::Chip;
using velt::sim::ChipConfig;

struct Timing {
    const char *suffix;
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG *enc, *encPointer;
    QV_CSL_DEC_VIDEOPORTS_PORT_CFG *dec, *decPointer;
};

#define VELT_TIMING(s)                                                                              \
    Timing{#s, &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_##s, pstQV_CSL_ENC_VIDEOPORTS_PORT_CFG_##s,          \
           &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_##s, pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_##s}

const Timing kTimings[] = {
    VELT_TIMING(480i30),
    VELT_TIMING(480p60),
    VELT_TIMING(576i25),
    VELT_TIMING(576p50),
    VELT_TIMING(720p60),
    VELT_TIMING(720p50),
    VELT_TIMING(1080i30),
    VELT_TIMING(1080i25),
    VELT_TIMING(1080p60),
    VELT_TIMING(1080p50),
    VELT_TIMING(1080p24),
    VELT_TIMING(1080i24),
    VELT_TIMING(1920x1080Rp60),
    VELT_TIMING(1440x480p60),
    VELT_TIMING(1440x576p50),
    VELT_TIMING(720x240p60),
    VELT_TIMING(720x288p50),
    VELT_TIMING(720p60_2),
    VELT_TIMING(640x480p60),
    VELT_TIMING(640x480p70),
    VELT_TIMING(640x480p72),
    VELT_TIMING(640x480p75),
    VELT_TIMING(640x480p85),
    VELT_TIMING(800x600p56),
    VELT_TIMING(800x600p60),
    VELT_TIMING(800x600p70),
    VELT_TIMING(800x600p72),
    VELT_TIMING(800x600p75),
    VELT_TIMING(800x600p85),
    VELT_TIMING(1024x768p60),
    VELT_TIMING(1024x768p70),
    VELT_TIMING(1024x768p72),
    VELT_TIMING(1024x768p75),
    VELT_TIMING(1024x768p85),
    VELT_TIMING(1152x864p60),
    VELT_TIMING(1152x864p70),
    VELT_TIMING(1152x864p75),
    VELT_TIMING(1152x864p85),
    VELT_TIMING(1280x800p60),
    VELT_TIMING(1280x960p60),
    VELT_TIMING(1280x960p70),
    VELT_TIMING(1280x960p72),
    VELT_TIMING(1280x960p75),
    VELT_TIMING(1280x960p85),
    VELT_TIMING(1280x1024p60),
    VELT_TIMING(1280x1024p70),
    VELT_TIMING(1280x1024p75),
    VELT_TIMING(1280x1024p85),
    VELT_TIMING(1360x768p60),
    VELT_TIMING(1366x768p60),
    VELT_TIMING(1440x900p60),
    VELT_TIMING(1440x900p75),
    VELT_TIMING(1440x1050p60),
    VELT_TIMING(1400x1050p60),
    VELT_TIMING(1600x900p60),
    VELT_TIMING(1600x1200Rp60),
    VELT_TIMING(1600x1200p60),
    VELT_TIMING(1680x1050p60),
    VELT_TIMING(1680x1050p60_2),
    VELT_TIMING(1680x1050Rp60),
    VELT_TIMING(1280x720p30),
    VELT_TIMING(1280x720p25),
    VELT_TIMING(1280x720p24),
    VELT_TIMING(1920x1200Rp60),
    VELT_TIMING(1920x1200p60),
};

#undef VELT_TIMING

static_assert(std::size(kTimings) == 65);

constexpr std::uint32_t kInputPort = 3;
constexpr std::uint32_t wholeMacroblocks(std::uint32_t pixels) { return (pixels + 15) / 16 * 16; }
constexpr std::uint32_t kOutputPort = 4;

// Each timing as one record per side: both sides describe the same format,
// the encoder's sizes rounded up to whole macroblocks.
TEST(TimingPresets, BothSidesDescribeOneFormat)
{
    for (const Timing &t : kTimings) {
        SCOPED_TRACE(t.suffix);
        EXPECT_EQ(t.encPointer, t.enc);
        EXPECT_EQ(t.decPointer, t.dec);
        const QV_CSL_ENC_VIDEOPORTS_PORT_CFG &e = *t.enc;
        const QV_CSL_DEC_VIDEOPORTS_PORT_CFG &d = *t.dec;
        // The encoder's sizes are the decoder's rounded up to whole
        // macroblocks, but for 1366 pixels, which the decoder holds as 1360.
        const std::string suffix = t.suffix;
        const std::uint32_t visibleWidth = suffix == "1366x768p60" ? 1366u : d.horRes;
        EXPECT_EQ(e.horRes, wholeMacroblocks(visibleWidth));
        EXPECT_EQ(e.verRes, wholeMacroblocks(d.verRes));
        EXPECT_EQ(e.fieldMode, d.fieldMode);
        EXPECT_EQ(e.horBackPorch, d.horBackPorch);
        EXPECT_EQ(e.verFrontPorch, d.verFrontPorch);
        // The interlaced formats, and only they, code fields.
        const bool interlaced = suffix.find('i') != std::string::npos;
        EXPECT_EQ(e.fieldMode, interlaced ? 1u : 0u);
    }
}

// On an input port the encoder side accepts every encoder timing and the port
// reads back as the record: sizes, porches, no offsets, every option off, enabled.
TEST(TimingPresets, EncoderSideAcceptsEveryOneOnAnInputPort)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    ASSERT_EQ(QV_CSL_ENC_init(h, 0, 1, 0), 0u);
    for (const Timing &t : kTimings) {
        SCOPED_TRACE(t.suffix);
        ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(h, kInputPort, t.enc), 0u);
        QV_CSL_ENC_VIDEOPORTS_PORT_CFG back{};
        ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(h, kInputPort, &back), 0u);
        const QV_CSL_ENC_VIDEOPORTS_PORT_CFG &e = *t.enc;
        EXPECT_EQ(back.horRes, e.horRes);
        EXPECT_EQ(back.verRes, e.verRes);
        EXPECT_EQ(back.cfg3HorRes, e.horRes);
        EXPECT_EQ(back.cfg3VerRes, e.verRes);
        EXPECT_EQ(back.horOffset, 0u);
        EXPECT_EQ(back.verOffset, 0u);
        EXPECT_EQ(back.horBackPorch, e.horBackPorch);
        EXPECT_EQ(back.horFrontPorch, e.horFrontPorch);
        EXPECT_EQ(back.verBackPorch, e.verBackPorch);
        EXPECT_EQ(back.verFrontPorch, e.verFrontPorch);
        EXPECT_EQ(back.fieldMode, e.fieldMode);
        EXPECT_EQ(back.recon | back.smpte | back.interlace | back.embeddedSync | back.interface8bit, 0u);
        EXPECT_EQ(back.fsyncPolarity | back.vsyncPolarity | back.hsyncPolarity | back.clkInSel, 0u);
        EXPECT_EQ(back.enable, 1u);
        EXPECT_EQ(chip.field("Port3Cfg4.hd"), 0u);
    }
}

// On an output port the decoder side accepts every decoder timing, and the
// port stays disabled.
TEST(TimingPresets, DecoderSideAcceptsEveryOneOnAnOutputPort)
{
    Chip chip(ChipConfig{.vpType = 1u << kOutputPort});
    QV_CSL_HANDLE *h = chip.handle();
    ASSERT_EQ(QV_CSL_DEC_init(h, 0, 0), 0u);
    for (const Timing &t : kTimings) {
        SCOPED_TRACE(t.suffix);
        ASSERT_EQ(QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(h, kOutputPort, t.dec), 0u);
        QV_CSL_DEC_VIDEOPORTS_PORT_CFG back{};
        ASSERT_EQ(QV_CSL_DEC_VIDEOPORTS_getPortCfgParams(h, kOutputPort, &back), 0u);
        const QV_CSL_DEC_VIDEOPORTS_PORT_CFG &d = *t.dec;
        EXPECT_EQ(back.horRes, d.horRes);
        EXPECT_EQ(back.verRes, d.verRes);
        EXPECT_EQ(back.horBackPorch, d.horBackPorch);
        EXPECT_EQ(back.horFrontPorch, d.horFrontPorch);
        EXPECT_EQ(back.verBackPorch, d.verBackPorch);
        EXPECT_EQ(back.verFrontPorch, d.verFrontPorch);
        EXPECT_EQ(back.fieldMode, d.fieldMode);
        EXPECT_EQ(back.smpte | back.interlace | back.embeddedSync | back.interface8bit, 0u);
        EXPECT_EQ(back.enable, 0u);
        EXPECT_EQ(chip.reg("Port4Cfg3"), 0u);
        // The 720-pixel progressive formats drive the port in HD mode.
        EXPECT_EQ(chip.field("Port4Cfg4.hd"), d.horRes == 720 && d.fieldMode == 0 ? 1u : 0u);
    }
}

}  // namespace
