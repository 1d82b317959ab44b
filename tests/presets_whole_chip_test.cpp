// Whole-chip configuration: the walk over ports and streams, the six
// whole-chip presets and the encoder presets they are made of, and what a
// chip holds after one of them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/sim.h>

#include "core/state.h"
#include "regmap/description.h"

namespace {

using velt::sim::Call;
using velt::sim::Chip;
using velt::sim::ChipConfig;
using velt::state::EncoderState;

// Selector that goes with a QV_CSL_ENC_H264ENCODER_ALL record, so one getter call covers the
// groups that record points to. The single groups use their own selectors, such as 3, 7 and 8 in
// the encoder preset tests below.
constexpr std::int32_t kAllGroups = 12;

// The port whose bank a register address lies in, if any.
std::optional<std::uint32_t> portOf(std::uint32_t address)
{
    // Eight banks of 0x100 bytes, both ends included. 0x1000 gives port 0, 0x1324 gives 0x324 >> 8
    // = 3 and 0x17FF gives 7. An address outside yields no value instead of a port number, because
    // 0 is a real port.
    if (address < 0x1000 || address > 0x17FF) return std::nullopt;
    return (address - 0x1000) >> 8;
}

// Both ends are inclusive. This window is written out by hand, while registerFile takes the
// per-stream flag from the register description, so a change to the register map has to be carried
// over here.
bool perStream(std::uint32_t address) { return address >= 0x13004 && address <= 0x1307C; }

// What a call did, told apart by port and stream: the ports whose banks it
// reached, in the order it first reached them, the streams it selected, and
// whether any port bank was reached after the first stream selection or any
// stream register before it.
struct Walk {
    // Only a repeat of the last entry is dropped: accesses to ports 3, 3, 4, 3 give {3, 4, 3}. A
    // comparison with {3, 4} therefore also proves that the walk does not come back to a port it
    // has left.
    std::vector<std::uint32_t> ports;
    // One entry per selection, repeats included, so selecting a stream twice shows up as two
    // entries.
    std::vector<std::uint32_t> streams;
    bool portAfterStream = false;
    bool streamRegisterBeforeSelection = false;
};

// Reads the whole trace, so the caller must clear it after opening the chip, as OpenChip does.
// Otherwise the host calls of the opening would count as part of the walk.
Walk walkOf(const Chip &chip)
{
    Walk w;
    for (const velt::sim::Event &e : chip.trace().events()) {
        // The selected stream is the event's value, not its address, so the event is done here and
        // never reaches the address checks below.
        if (e.call == Call::SetSid) {
            w.streams.push_back(e.value);
            continue;
        }
        // Reads count as well as writes: a port that is only looked at before being refused still
        // appears in the walk.
        if (e.call != Call::Read && e.call != Call::Write) continue;
        // An empty stream list means that nothing has been selected yet. A per-stream access at
        // that point would land in whichever stream was selected earlier.
        if (perStream(e.address) && w.streams.empty()) w.streamRegisterBeforeSelection = true;
        const std::optional<std::uint32_t> port = portOf(e.address);
        if (!port) continue;
        if (!w.streams.empty()) w.portAfterStream = true;
        if (w.ports.empty() || w.ports.back() != *port) w.ports.push_back(*port);
    }
    return w;
}

// Every register of the chip, every stream's copy of the per-stream ones.
std::vector<std::uint32_t> registerFile(const Chip &chip)
{
    // The order is that of the register description, with 32 consecutive entries for a per-stream
    // register and one for any other. Two results can thus be compared element by element.
    std::vector<std::uint32_t> values;
    for (const velt::regmap::RegisterInfo &r : velt::regmap::registers()) {
        if (!r.perStream) {
            values.push_back(chip.peek(r.address));
            continue;
        }
        for (std::uint32_t s = 0; s < 32; ++s) values.push_back(chip.peek(r.address, s));
    }
    return values;
}

// An opened chip with an empty trace, so that a test sees only the host calls it causes itself.
// The members are initialised in declaration order before the constructor body runs: chip has to
// stay declared before h, whose initialiser calls it, and h is then ready for the init call in the
// body.
struct OpenChip {
    explicit OpenChip(ChipConfig config = {}) : chip(config)
    {
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(QV_CSL_ENC_init(h, 0, 1, 0), 0u);
        chip.trace().clear();
    }
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    // The library's state block for this chip, viewed in place. The reference follows later
    // changes, so a test that wants a snapshot has to copy it.
    const EncoderState &table() const { return *static_cast<const EncoderState *>(chip.block(0)); }
};

// What one whole-chip preset should consist of. The pointers are compared by address, so a preset
// must refer to these very objects and not to equal copies.
struct WholeChip {
    const char *name;
    QV_CSL_ENC_GLOBAL_ALL *preset;
    QV_CSL_ENC_GLOBAL_ALL *pointer;
    std::uint32_t port;  // the first port; the second is port 4
    // Expected at both ports of the preset, which share a single record.
    QV_CSL_ENC_VIDEOPORTS_ALL *wholePort;
    QV_CSL_ENC_H264ENCODER_ALL *stream0;
    // In macroblocks of 16 pixels: 720p has 1280 / 16 = 80 columns and 720 / 16 = 45 rows. For
    // 1080i the height is held as 1088, which is 68 rows for the frame and 34 for one field.
    std::uint32_t mbCols, mbRows;  // of the encoded picture (a field for 1080i)
};

// The same three formats with port 2 and then with port 3 as the first port. Only the port differs
// between the two halves, so the port and stream records and the geometry repeat.
const WholeChip kWholeChips[] = {
    {"1080i_VP2", &stQV_CSL_ENC_GLOBAL_ALL_1080i_VP2, pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP2, 2,
     &stQV_CSL_ENC_VIDEOPORTS_ALL_1080i, &stQV_CSL_ENC_H264ENCODER_ALL_1080i, 120, 34},
    {"720p_VP2", &stQV_CSL_ENC_GLOBAL_ALL_720p_VP2, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP2, 2,
     &stQV_CSL_ENC_VIDEOPORTS_ALL_720p, &stQV_CSL_ENC_H264ENCODER_ALL_720p, 80, 45},
    {"480p_VP2", &stQV_CSL_ENC_GLOBAL_ALL_480p_VP2, pstQV_CSL_ENC_GLOBAL_ALL_480p_VP2, 2,
     &stQV_CSL_ENC_VIDEOPORTS_ALL_480p, &stQV_CSL_ENC_H264ENCODER_ALL_480p, 45, 30},
    {"1080i_VP3", &stQV_CSL_ENC_GLOBAL_ALL_1080i_VP3, pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP3, 3,
     &stQV_CSL_ENC_VIDEOPORTS_ALL_1080i, &stQV_CSL_ENC_H264ENCODER_ALL_1080i, 120, 34},
    {"720p_VP3", &stQV_CSL_ENC_GLOBAL_ALL_720p_VP3, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3, 3,
     &stQV_CSL_ENC_VIDEOPORTS_ALL_720p, &stQV_CSL_ENC_H264ENCODER_ALL_720p, 80, 45},
    {"480p_VP3", &stQV_CSL_ENC_GLOBAL_ALL_480p_VP3, pstQV_CSL_ENC_GLOBAL_ALL_480p_VP3, 3,
     &stQV_CSL_ENC_VIDEOPORTS_ALL_480p, &stQV_CSL_ENC_H264ENCODER_ALL_480p, 45, 30},
};

// Builds the simulator's field name: port 3, "Cfg4" and "enable" give "Port3Cfg4.enable".
std::string portField(std::uint32_t port, const char *reg, const char *field)
{
    return "Port" + std::to_string(port) + reg + "." + field;
}

// ---- the walk ------------------------------------------------------------------

TEST(GlobalConfig, RefusesBeforeAnyHostCall)
{
    Chip chip;
    QV_CSL_ENC_GLOBAL_ALL all{};
    EXPECT_EQ(QV_CSL_ENC_GLOBAL_config(nullptr, &all), QV_CSL_ERR_NOT_OPEN);
    // Must come before the init call below, since it checks a valid handle that has not been
    // opened yet.
    EXPECT_EQ(QV_CSL_ENC_GLOBAL_config(chip.handle(), &all), QV_CSL_ERR_NOT_OPEN);  // never opened
    ASSERT_EQ(QV_CSL_ENC_init(chip.handle(), 0, 1, 0), 0u);
    // The opening makes host calls of its own. Without this the check for an empty trace at the
    // end would count them.
    chip.trace().clear();
    EXPECT_EQ(QV_CSL_ENC_GLOBAL_config(chip.handle(), nullptr), QV_CSL_ERR_NULL_POINTER);
    // Nothing to configure: nothing is touched. intCfg is never read.
    all.intCfg = reinterpret_cast<void *>(std::uintptr_t{1});
    // intCfg now holds the address 1, which does not point to a record. If the walk followed the
    // pointer, the test would be expected to crash instead of returning 0.
    EXPECT_EQ(QV_CSL_ENC_GLOBAL_config(chip.handle(), &all), 0u);
    EXPECT_EQ(chip.trace().size(), 0u);
}

// Every port in ascending order before any stream, whatever order the record
// lists them in; each stream through the ALL group after its own selection.
TEST(GlobalConfig, PortsInOrderThenStreamsInOrder)
{
    OpenChip c;
    QV_CSL_ENC_GLOBAL_ALL all{};
    // The higher port and the higher stream are filled in first, and the indices leave gaps. The
    // expected order can then come only from the walk itself, which also has to skip the null
    // entries between them.
    all.ports[6] = &stQV_CSL_ENC_VIDEOPORTS_ALL_480p;
    all.ports[1] = &stQV_CSL_ENC_VIDEOPORTS_ALL_720p;
    all.streams[31] = &stQV_CSL_ENC_H264ENCODER_ALL_480p;
    all.streams[0] = &stQV_CSL_ENC_H264ENCODER_ALL_720p;
    ASSERT_EQ(QV_CSL_ENC_GLOBAL_config(c.h, &all), 0u);
    const Walk w = walkOf(c.chip);
    EXPECT_EQ(w.ports, (std::vector<std::uint32_t>{1, 6}));
    EXPECT_EQ(w.streams, (std::vector<std::uint32_t>{0, 31}));
    EXPECT_FALSE(w.portAfterStream);
    EXPECT_FALSE(w.streamRegisterBeforeSelection);
    // One bit per stream: streams 0 and 31 give 0x80000001. The shift binds tighter than the |.
    EXPECT_EQ(c.chip.field("VideoStart.EncodeEnable"), 1u | 1u << 31);
}

// The first failure ends the walk with its status: later streams are not
// selected, earlier ones stay configured.
TEST(GlobalConfig, FirstFailingStreamEndsTheWalk)
{
    OpenChip c;
    // A copy, because the presets are writable objects shared by the whole process. Clearing the
    // size in the preset itself would break the later tests that use it.
    QV_CSL_ENC_H264ENCODER_ALL broken = stQV_CSL_ENC_H264ENCODER_ALL_720p;
    broken.size = 0;
    QV_CSL_ENC_GLOBAL_ALL all{};
    all.streams[2] = &stQV_CSL_ENC_H264ENCODER_ALL_720p;
    all.streams[5] = &broken;
    all.streams[9] = &stQV_CSL_ENC_H264ENCODER_ALL_720p;
    EXPECT_EQ(QV_CSL_ENC_GLOBAL_config(c.h, &all), QV_CSL_ENC_ERR_SIZE);
    // Stream 5 is listed although it fails: it is selected first and its record is refused
    // afterwards. Stream 9 is missing because the walk has ended by then.
    EXPECT_EQ(walkOf(c.chip).streams, (std::vector<std::uint32_t>{2, 5}));
    // Only bit 2 is set. The failure does not undo stream 2, and stream 5 never gets as far as
    // being started.
    EXPECT_EQ(c.chip.field("VideoStart.EncodeEnable"), 1u << 2);
}

// A failed host call ends the walk and its status comes back unchanged.
TEST(GlobalConfig, HostFailurePassesThrough)
{
    OpenChip c;
    // The preset has a single stream, so the failing selection comes after both ports have been
    // configured.
    c.chip.failNth(Call::SetSid, 1, 0xE00000AB);
    EXPECT_EQ(QV_CSL_ENC_GLOBAL_config(c.h, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3), 0xE00000ABu);
    // The failed selection is the last event in the trace, so no further host call follows it, not
    // even one to clean up.
    EXPECT_EQ(c.chip.trace().events().back().call, Call::SetSid);
    EXPECT_EQ(c.chip.field("VideoStart.EncodeEnable"), 0u);
}

// ---- the whole-chip presets -------------------------------------------------------

TEST(WholeChipPresets, ConfigureExactlyTheirPortsThenStreamZero)
{
    for (const WholeChip &p : kWholeChips) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.pointer, p.preset);
        // The presets carry this pointer although the walk does not read it, so only a comparison
        // of addresses can check it.
        EXPECT_EQ(p.preset->intCfg, &stQV_CSL_ENC_GLOBAL_INT_CFG);
        // Goes through all eight entries, so a port that is set by mistake fails as surely as one
        // that is missing. The || is evaluated before the ?:, which makes both the first port and
        // port 4 expect the record.
        for (std::uint32_t port = 0; port < 8; ++port)
            EXPECT_EQ(p.preset->ports[port], port == p.port || port == 4 ? p.wholePort : nullptr) << port;
        for (std::uint32_t s = 0; s < 32; ++s)
            EXPECT_EQ(p.preset->streams[s], s == 0 ? p.stream0 : nullptr) << s;

        // A new chip for each preset. On a shared one the ports enabled by an earlier preset would
        // still be on, and the check of the unused ports below would fail.
        OpenChip c;
        ASSERT_EQ(QV_CSL_ENC_GLOBAL_config(c.h, p.preset), 0u);
        const Walk w = walkOf(c.chip);
        // The first port is 2 or 3, so it always comes before port 4 in the ascending walk.
        EXPECT_EQ(w.ports, (std::vector<std::uint32_t>{p.port, 4}));
        EXPECT_EQ(w.streams, std::vector<std::uint32_t>{0});
        EXPECT_FALSE(w.portAfterStream);
        EXPECT_FALSE(w.streamRegisterBeforeSelection);

        for (std::uint32_t port = 0; port < 8; ++port)
            EXPECT_EQ(c.chip.field(portField(port, "Cfg4", "enable")), port == p.port || port == 4 ? 1u : 0u);
        // The register holds the last index, not the count: 120 columns are stored as 119, and the
        // 34 field rows of 1080i as 33.
        EXPECT_EQ(c.chip.field("FrameSizeCfg.maxCol", 0), p.mbCols - 1);
        EXPECT_EQ(c.chip.field("FrameSizeCfg.maxRow", 0), p.mbRows - 1);
        EXPECT_EQ(c.chip.field("VideoStart.EncodeEnable"), 1u);
        // Both ports have a layer that carries stream 0, and each one records its port in the
        // state block. Port 4 is walked last, so its number is the one that stays.
        EXPECT_EQ(c.table().streams[0].port, 4u);  // the last layer set for stream 0
        EXPECT_EQ(c.table().streams[0].layer, 0u);
    }
}

// What stream 0 and its ports hold after the 1080i and the 720p preset.
TEST(WholeChipPresets, LeaveTheDocumentedRegisters)
{
    struct Expected {
        QV_CSL_ENC_GLOBAL_ALL *preset;
        // These are raw register values. For 1080i maxRow is 33, the last row of a field, while
        // the mbRows of the port below is 68, the rows of the full frame.
        std::uint32_t frameRate, fieldMode, maxCol, maxRow, encodeThreshold, patTable, levelIdc;
        std::uint32_t horRes, verRes, mbRows, mbCols;
    };
    const Expected cases[] = {
        {pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP3, 30, 1, 119, 33, 33, 1, 41, 1920, 1088, 68, 120},
        {pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3, 60, 0, 79, 44, 44, 3, 40, 1280, 720, 45, 80},
    };
    for (const Expected &e : cases) {
        SCOPED_TRACE(e.frameRate);
        OpenChip c;
        ASSERT_EQ(QV_CSL_ENC_GLOBAL_config(c.h, e.preset), 0u);
        const Chip &chip = c.chip;
        EXPECT_EQ(c.table().streams[0].frameRate, e.frameRate);
        EXPECT_EQ(c.table().streams[0].fieldMode, e.fieldMode);
        EXPECT_EQ(chip.field("FrameRateCfg.frameRateMult", 0), 1u);
        EXPECT_EQ(chip.field("FrameRateCfg.frameRateDiv", 0), 1u);
        EXPECT_EQ(chip.field("FrameSizeCfg.maxCol", 0), e.maxCol);
        EXPECT_EQ(chip.field("FrameSizeCfg.maxRow", 0), e.maxRow);
        EXPECT_EQ(chip.field("FrameSizeCfg.encodeThreshold", 0), e.encodeThreshold);
        EXPECT_EQ(chip.field("CodingCfg0.fieldMode", 0), e.fieldMode);
        EXPECT_EQ(chip.field("CodingCfg0.levelIdc", 0), e.levelIdc);
        EXPECT_EQ(chip.field("CodingCfg1.patTable", 0), e.patTable);
        EXPECT_EQ(chip.field("GopCfg.spsGop", 0), 300u);
        EXPECT_EQ(chip.field("GopCfg.gopSize", 0), 300u);
        EXPECT_EQ(chip.field("CodingCfg1.fixedSliceEnable", 0), 1u);
        // The register holds 32 less than the record: a slice size of 1400 is stored as 1368. The
        // getter test below reads 1400 again.
        EXPECT_EQ(chip.field("CodingCfg1.bytesPerSlice", 0), 1368u);
        EXPECT_EQ(chip.field("CodingCfg0.intThresh", 0), 1464u);
        // Constant QP 30, every controller off.
        EXPECT_EQ(chip.field("RateCtrlCfg0.fixedQpP", 0), 30u);
        EXPECT_EQ(chip.field("RateCtrlCfg2.fixedQpI", 0), 30u);
        // ORing the fields gives 0 only if each of them is 0, so one check covers both.
        EXPECT_EQ(chip.field("RateCtrlCfg0.enableP", 0) | chip.field("RateCtrlCfg0.mbLevelEnableP", 0), 0u);
        EXPECT_EQ(chip.field("RateCtrlCfg2.enableI", 0) | chip.field("RateCtrlCfg2.mbLevelEnableI", 0), 0u);
        EXPECT_EQ(chip.field("RateCtrlCfg7.rtcMasterEnable", 0), 0u);
        EXPECT_EQ(chip.field("IntraRefreshCtrl.count", 0), 20u);
        EXPECT_EQ(chip.field("FilterCfg.present", 0), 1u);
        EXPECT_EQ(chip.field("VideoStart.EncodeEnable"), 1u);
        for (std::uint32_t port : {3u, 4u}) {
            SCOPED_TRACE(port);
            // Port sizes are stored less one as well: 1920 x 1088 is held as 1919 and 1087.
            EXPECT_EQ(chip.field(portField(port, "Cfg2", "horRes")), e.horRes - 1);
            EXPECT_EQ(chip.field(portField(port, "Cfg2", "verRes")), e.verRes - 1);
            EXPECT_EQ(chip.field(portField(port, "Cfg4", "fieldMode")), e.fieldMode);
            EXPECT_EQ(chip.field(portField(port, "Cfg4", "enable")), 1u);
            EXPECT_EQ(chip.field(portField(port, "Pip0Ctrl", "streamSelect")), 0u);
            // The layer covers the whole picture of the port: 67 and 119 for 1080i, 44 and 79 for
            // 720p.
            EXPECT_EQ(chip.field(portField(port, "Pip0Ctrl", "maxMbRow")), e.mbRows - 1);
            EXPECT_EQ(chip.field(portField(port, "Pip0Ctrl", "maxMbCol")), e.mbCols - 1);
            EXPECT_EQ(chip.field(portField(port, "PipCfg", "pip0En")), 1u);
            EXPECT_EQ(chip.field(portField(port, "PipCfg", "maxStreamPip0")), 0u);
        }
    }
}

// Applied again on input ports, a preset succeeds again and leaves the chip
// and the shared state block as the first time.
TEST(WholeChipPresets, AppliedTwiceLeaveTheSameRegisters)
{
    for (const WholeChip &p : kWholeChips) {
        SCOPED_TRACE(p.name);
        OpenChip c;
        ASSERT_EQ(QV_CSL_ENC_GLOBAL_config(c.h, p.preset), 0u);
        const std::vector<std::uint32_t> once = registerFile(c.chip);
        // Copied by value on purpose. A reference would follow the live block, and the comparison
        // below would then compare the block with itself.
        const EncoderState table = c.table();
        ASSERT_EQ(QV_CSL_ENC_GLOBAL_config(c.h, p.preset), 0u);
        EXPECT_EQ(registerFile(c.chip), once);
        EXPECT_EQ(std::memcmp(&c.table(), &table, sizeof table), 0) << "the shared state block changed";
    }
}

// An output port in display mode refuses the presets' recon-0 port records:
// the walk stops at port 4, after port 3, before any stream.
TEST(WholeChipPresets, OutputPortInDisplayModeStopsTheWalk)
{
    // vpType has one bit per port: bit 4 makes port 4 an output port and leaves the others as
    // input ports.
    OpenChip c(ChipConfig{.vpType = 1u << 4});
    EXPECT_EQ(QV_CSL_ENC_GLOBAL_config(c.h, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3), QV_CSL_VP_ERR_PORT_TYPE);
    const Walk w = walkOf(c.chip);
    // Port 4 is in the list because its bank is accessed before the refusal. The checks below show
    // that it was not enabled.
    EXPECT_EQ(w.ports, (std::vector<std::uint32_t>{3, 4}));
    EXPECT_TRUE(w.streams.empty());
    // The walk does not roll back: port 3 keeps its configuration although the call as a whole
    // fails.
    EXPECT_EQ(c.chip.field("Port3Cfg4.enable"), 1u);
    EXPECT_EQ(c.chip.field("Port4Cfg4.enable"), 0u);
    EXPECT_EQ(c.chip.field("VideoStart.EncodeEnable"), 0u);
}

// An output port in reconstruction mode takes a preset once, which switches
// it to display mode; the next time it refuses.
TEST(WholeChipPresets, OutputPortInReconstructionModeTakesThemOnce)
{
    OpenChip c(ChipConfig{.vpType = 1u << 4});
    // Set directly in the simulated register, so the port is in reconstruction mode before the
    // library first configures it.
    c.chip.setField("Port4Cfg4.recon", 1);
    ASSERT_EQ(QV_CSL_ENC_GLOBAL_config(c.h, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3), 0u);
    std::uint32_t type = 0;
    ASSERT_EQ(QV_CSL_VELT_getVideoPortType(c.h, 4, &type), 0u);
    // Type 2 is an output port in display mode. The preset's record has recon 0, and writing it
    // cleared the bit set above.
    EXPECT_EQ(type, 2u);
    // The same record is now refused, as in the test before this one, because the port has left
    // reconstruction mode. Applying a preset can therefore be repeated on input ports but not on
    // this one.
    EXPECT_EQ(QV_CSL_ENC_GLOBAL_config(c.h, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3), QV_CSL_VP_ERR_PORT_TYPE);
}

// ---- the chip after the 720p preset, read back through the library -------------------

TEST(WholeChipPresets, The720pChipReadsBackThroughTheGetters)
{
    Chip chip;  // every port an input port
    QV_CSL_HANDLE *h = chip.handle();
    ASSERT_EQ(QV_CSL_ENC_init(h, 0, 1, 0), 0u);
    ASSERT_EQ(QV_CSL_ENC_GLOBAL_config(h, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3), 0u);

    // Stream 0: 1280 x 720 at 60 frames per second, constant QP 30, running.
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE rate{};
    // Each record states its own size, and the union-like groups also their type, before the call.
    // The setter refuses a record with a wrong size, as the broken stream above shows.
    rate.size = sizeof rate;
    rate.type = 1;
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE size{};
    size.size = sizeof size;
    size.type = 2;
    QV_CSL_ENC_H264ENCODER_NAL nal{};
    nal.size = sizeof nal;
    QV_CSL_ENC_H264ENCODER_RC_ConstantQ rc{};
    rc.size = sizeof rc;
    rc.type = 3;
    QV_CSL_ENC_H264ENCODER_ADVANCED adv{};
    adv.size = sizeof adv;
    QV_CSL_ENC_H264ENCODER_ALL all{};
    // The ALL record only holds pointers, so the results arrive in the separate records above. The
    // groups left null, such as vui, are not asked for, and the call still succeeds.
    all.size = sizeof all;
    all.videoIn[0] = &rate;
    all.videoIn[1] = &size;
    all.nal = &nal;
    all.rc = &rc;
    all.advanced = &adv;
    ASSERT_EQ(QV_CSL_ENC_H264ENCODER_getStreamParams(h, 0, &all, kAllGroups), 0u);
    EXPECT_EQ(rate.frameRate, 60u);
    EXPECT_EQ(rate.frameRateMult, 1u);
    EXPECT_EQ(rate.frameRateDiv, 1u);
    EXPECT_EQ(size.width, 1280u);
    // The registers hold whole macroblock rows, and 720 is exactly 45 x 16, so the height comes
    // back without rounding.
    EXPECT_EQ(size.height, 720u);
    EXPECT_EQ(size.fieldMode, 0u);
    EXPECT_EQ(nal.spsGop, 300u);
    EXPECT_EQ(nal.gopSize, 300u);
    EXPECT_EQ(nal.fixedSliceEnable, 1u);
    EXPECT_EQ(nal.bytesPerSlice, 1400u);
    EXPECT_EQ(rc.qp, 30u);
    EXPECT_EQ(adv.levelIdc, 40u);
    EXPECT_EQ(adv.profileIdc, 0u);
    EXPECT_EQ(adv.fieldRefMode | adv.constrIntra | adv.spatialFilterEnable | adv.temporalFilterEnable, 0u);
    EXPECT_EQ(adv.dbfDisable, 0u);
    EXPECT_EQ(adv.present, 1u);  // intraRefreshCount has a write-only register: no read-back
    EXPECT_EQ(all.start, 1u);
    std::uint8_t started = 0;
    ASSERT_EQ(QV_CSL_ENC_H264ENCODER_isVideoStarted(h, 0, &started), 0u);
    EXPECT_EQ(started, 1u);

    // Ports 3 and 4: the 720p60 timing, enabled, layer 0 carrying stream 0.
    const QV_CSL_ENC_VIDEOPORTS_PORT_CFG &timing = stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720p60;
    for (std::uint32_t port : {3u, 4u}) {
        SCOPED_TRACE(port);
        // Starts at a value that is not expected, so the 0 checked below must have been written by
        // the call. Type 0 is an input port.
        std::uint32_t type = 9;
        ASSERT_EQ(QV_CSL_VELT_getVideoPortType(h, port, &type), 0u);
        EXPECT_EQ(type, 0u);
        QV_CSL_ENC_VIDEOPORTS_PORT_CFG cfg{};
        ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(h, port, &cfg), 0u);
        EXPECT_EQ(cfg.horRes, 1280u);
        EXPECT_EQ(cfg.verRes, 720u);
        EXPECT_EQ(cfg.cfg3HorRes, timing.cfg3HorRes);
        EXPECT_EQ(cfg.cfg3VerRes, timing.cfg3VerRes);
        EXPECT_EQ(cfg.horBackPorch, timing.horBackPorch);
        EXPECT_EQ(cfg.horFrontPorch, timing.horFrontPorch);
        EXPECT_EQ(cfg.verBackPorch, timing.verBackPorch);
        EXPECT_EQ(cfg.verFrontPorch, timing.verFrontPorch);
        EXPECT_EQ(cfg.fieldMode, 0u);
        EXPECT_EQ(cfg.enable, 1u);
        QV_CSL_VIDEOPORTS_LAYER layer{};
        ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams(h, port, 0, &layer), 0u);
        EXPECT_EQ(layer.firstStream, 0u);
        EXPECT_EQ(layer.numStreams, 1u);
        EXPECT_EQ(layer.mbRows, 45u);
        EXPECT_EQ(layer.mbCols, 80u);
        EXPECT_EQ(layer.enable, 1u);
        // layer still holds the values of layer 0, whose enable is 1. An enable of 0 can therefore
        // only come from the getter.
        for (std::uint32_t n = 1; n < 4; ++n) {
            ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams(h, port, n, &layer), 0u);
            EXPECT_EQ(layer.enable, 0u) << "layer " << n;
        }
    }
}

// ---- the encoder presets ---------------------------------------------------------------

// The single-group presets as records of their groups: accepted on their own,
// and the 1080p30 video input gives its documented geometry.
TEST(EncoderPresets, SingleGroupsAreAcceptedByTheirGroups)
{
    OpenChip c;
    struct Group {
        // Untyped, because the setter takes any group's record and relies on the selector to know
        // which one it is. A record paired with the wrong selector is not caught by the compiler.
        void *record;
        std::int32_t selector;
    };
    // The order matters at the end: the checks after the loop read what the last entry left in
    // stream 1, so a new entry belongs before it.
    const Group groups[] = {
        {&stQV_CSL_ENC_H264ENCODER_ADVANCED_PROGRESSIVE, 3},
        {&stQV_CSL_ENC_H264ENCODER_ADVANCED_INTERLACED, 3},
        {&stQV_CSL_ENC_H264ENCODER_NAL, 8},
        {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60_to_30fps, 7},
        {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60fps, 7},
        {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_30fps, 7},
        {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_1080i, 7},
        {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_1080p, 7},
        {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_720p, 7},
        {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_480p, 7},
        {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED, 7},
        {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_ALL_1080p30, 7},
    };
    for (std::size_t i = 0; i < std::size(groups); ++i)
        EXPECT_EQ(QV_CSL_ENC_H264ENCODER_setStreamParams(c.h, 1, groups[i].record, groups[i].selector), 0u) << i;

    // The last one set: 1920 x 1088 in frames, threshold 0, 60 fps input encoded at 30.
    EXPECT_EQ(c.chip.field("FrameSizeCfg.maxCol", 1), 119u);
    // 1088 / 16 = 68 rows, stored as 67. The 1080i presets hold 33 here because they count the
    // rows of one field.
    EXPECT_EQ(c.chip.field("FrameSizeCfg.maxRow", 1), 67u);
    EXPECT_EQ(c.chip.field("FrameSizeCfg.encodeThreshold", 1), 0u);
    // The input rate stays 60 in the state block, and the divider of 2 brings the encoded rate to
    // 30.
    EXPECT_EQ(c.chip.field("FrameRateCfg.frameRateDiv", 1), 2u);
    EXPECT_EQ(c.table().streams[1].frameRate, 60u);
}

// Presets are writable objects: a getter given one fills it, for every user in
// the process; a copy keeps the preset.
TEST(EncoderPresets, AGetterGivenAPresetFillsIt)
{
    OpenChip c;
    // A reference, so the second getter call below writes into the shared preset itself.
    QV_CSL_ENC_H264ENCODER_ADVANCED &preset = stQV_CSL_ENC_H264ENCODER_ADVANCED_PROGRESSIVE;
    const QV_CSL_ENC_H264ENCODER_ADVANCED kept = preset;
    // Gives the register a value that is sure to differ from the preset. The mask keeps it within
    // four bits: 15 + 1 wraps to 0.
    c.chip.setField("CodingCfg0.profileIdc", (kept.profileIdc + 1) & 0xF, 1);

    QV_CSL_ENC_H264ENCODER_ADVANCED copy = preset;
    // First the harmless way: the getter fills the copy, and the preset has to stay as it was.
    ASSERT_EQ(QV_CSL_ENC_H264ENCODER_getStreamParams(c.h, 1, &copy, 3), 0u);
    EXPECT_EQ(preset.profileIdc, kept.profileIdc) << "a copy leaves the preset";
    ASSERT_EQ(QV_CSL_ENC_H264ENCODER_getStreamParams(c.h, 1, &preset, 3), 0u);
    EXPECT_EQ(preset.profileIdc, (kept.profileIdc + 1) & 0xF) << "the preset itself is filled";
    // Other tests in this process use the same object. The check above is an EXPECT, so the preset
    // is put back even when that check fails.
    preset = kept;
}

// The ALL presets point to their groups; D1 differs from 480p only in its frame rate.
TEST(EncoderPresets, WholeStreamsPointToTheirGroups)
{
    struct Stream {
        QV_CSL_ENC_H264ENCODER_ALL *preset, *pointer;
        QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE *rate;
        QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE *size;
        QV_CSL_ENC_H264ENCODER_ADVANCED *advanced;
    };
    // D1 takes its frame size from 480p and its frame rate from the 30 fps group that 1080i uses.
    const Stream streams[] = {
        {&stQV_CSL_ENC_H264ENCODER_ALL_1080i, pstQV_CSL_ENC_H264ENCODER_ALL_1080i,
         &stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_30fps, &stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_1080i,
         &stQV_CSL_ENC_H264ENCODER_ADVANCED_INTERLACED},
        {&stQV_CSL_ENC_H264ENCODER_ALL_720p, pstQV_CSL_ENC_H264ENCODER_ALL_720p,
         &stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60fps, &stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_720p,
         &stQV_CSL_ENC_H264ENCODER_ADVANCED_PROGRESSIVE},
        {&stQV_CSL_ENC_H264ENCODER_ALL_480p, pstQV_CSL_ENC_H264ENCODER_ALL_480p,
         &stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60fps, &stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_480p,
         &stQV_CSL_ENC_H264ENCODER_ADVANCED_PROGRESSIVE},
        {&stQV_CSL_ENC_H264ENCODER_ALL_D1, pstQV_CSL_ENC_H264ENCODER_ALL_D1,
         &stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_30fps, &stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_480p,
         &stQV_CSL_ENC_H264ENCODER_ADVANCED_PROGRESSIVE},
    };
    for (const Stream &s : streams) {
        EXPECT_EQ(s.pointer, s.preset);
        // The size a record must carry to be accepted. With 0 here the whole-chip walk would stop
        // at the stream.
        EXPECT_EQ(s.preset->size, sizeof(QV_CSL_ENC_H264ENCODER_ALL));
        EXPECT_EQ(s.preset->videoIn[0], s.rate);
        EXPECT_EQ(s.preset->videoIn[1], s.size);
        EXPECT_EQ(s.preset->videoIn[2], nullptr);
        EXPECT_EQ(s.preset->nal, &stQV_CSL_ENC_H264ENCODER_NAL);
        EXPECT_EQ(s.preset->rc, &stQV_CSL_ENC_H264ENCODER_RC_ConstantQ);
        EXPECT_EQ(s.preset->vui, nullptr);
        EXPECT_EQ(s.preset->advanced, s.advanced);
        EXPECT_EQ(s.preset->start, 1u);
    }
}

// ---- layouts ---------------------------------------------------------------------------

TEST(PresetLayouts, WholeChipRecordAndInterruptBytes)
{
    // The layout is counted in pointers so that the checks hold for 32-bit and 64-bit builds: 1
    // for intCfg, 8 ports and 32 streams make 41, and the streams start after the first 9.
    constexpr std::size_t p = sizeof(void *);
    EXPECT_EQ(sizeof(QV_CSL_ENC_GLOBAL_ALL), 41 * p);
    EXPECT_EQ(offsetof(QV_CSL_ENC_GLOBAL_ALL, intCfg), 0u);
    EXPECT_EQ(offsetof(QV_CSL_ENC_GLOBAL_ALL, ports), p);
    EXPECT_EQ(offsetof(QV_CSL_ENC_GLOBAL_ALL, streams), 9 * p);
    // Only a build with 4-byte pointers gets here, where 41 x 4 = 164.
    if (p == 4) {
        EXPECT_EQ(sizeof(QV_CSL_ENC_GLOBAL_ALL), 164u);
    }

    // Exactly ten bytes, so the comparison below covers the whole record and has no padding to
    // trip over.
    EXPECT_EQ(sizeof(QV_CSL_ENC_GLOBAL_INT_CFG), 10u);
    const std::uint8_t bytes[10] = {0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
    EXPECT_EQ(std::memcmp(&stQV_CSL_ENC_GLOBAL_INT_CFG, bytes, sizeof bytes), 0);
    EXPECT_EQ(pstQV_CSL_ENC_GLOBAL_INT_CFG, &stQV_CSL_ENC_GLOBAL_INT_CFG);
}

}  // namespace
