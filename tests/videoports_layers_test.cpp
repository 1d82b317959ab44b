// Layers of both sides: the register traffic of a layer change, the
// encoder's stream table, stopping and restarting a running port, the read
// back, and the whole-port configuration.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/sim.h>

#include "core/state.h"
#include "tests/support/case_name.h"
#include "tests/support/traffic.h"

namespace {

using velt::sim::Chip;
using velt::sim::ChipConfig;
using velt::test::read;
using velt::test::Step;
using velt::test::write;
using Layer = QV_CSL_VIDEOPORTS_LAYER;

constexpr std::uint32_t kVpType = 0x0060;
// Each port has its own block of 0x100 bytes, so the port number goes in at bit 8: cfg4(5) is
// 0x1510.
constexpr std::uint32_t cfg4(std::uint32_t p) { return 0x1010 | p << 8; }
constexpr std::uint32_t pipCfg(std::uint32_t p) { return 0x1070 | p << 8; }
// The layers of a port have consecutive 32-bit control registers, so the layer adds 4 * k to the
// port's address: pipCtrl(2, 1) is 0x1280 + 4 = 0x1284. pipCfg takes no layer because the four
// share that register, one byte each.
constexpr std::uint32_t pipCtrl(std::uint32_t p, std::uint32_t k) { return (0x1080 | p << 8) + 4 * k; }

// A chip whose ports 4 to 7 are output ports, both sides open, trace empty.
struct Ports {
    // The trace is cleared after both inits so that steps() holds only the calls of the function
    // under test. The checks are EXPECT and not ASSERT because a fatal assertion returns from its
    // function, which does not compile in a constructor.
    explicit Ports(std::uint32_t vpType = 0xF0) : chip(ChipConfig{.vpType = vpType})
    {
        EXPECT_EQ(QV_CSL_ENC_init(h(), 0, 1, 0), 0u);
        EXPECT_EQ(QV_CSL_DEC_init(h(), 0, 0), 0u);
        chip.trace().clear();
    }
    QV_CSL_HANDLE *h() { return chip.handle(); }
    // Looks at the stream table directly in memory, without a host call, so a check of the table
    // adds nothing to steps(). Use it only while the encoder side is open.
    velt::state::EncoderState &table() { return *static_cast<velt::state::EncoderState *>(h()->encState); }
    std::vector<Step> steps() const { return velt::test::hostCalls(chip); }

    Chip chip;
};

// Port 2 is an input port, so VpType alone settles its type, and the single Cfg4 read finds it
// stopped: nothing has to be paused and Cfg4 is not written. The control register belongs to one
// layer and is written whole, while the shared pipCfg is updated by two read-modify-write steps,
// the group size first and the enable bit second.
TEST(EncoderLayer, StoppedInputPortTrafficAndStreamTable)
{
    Ports p;
    p.chip.poke(pipCfg(2), 0xFFFFFFFF);
    Layer l{3, 2, 5, 7, 45, 80, 1};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(p.h(), 2, 1, &l), 0u);
    // Rows and columns are stored less one, 45 as 44 and 80 as 79; the first stream and both
    // offsets go in unchanged.
    const std::uint32_t ctrl = 3u << 27 | 5u << 20 | 7u << 16 | 44u << 8 | 79u;
    // Layer 1 owns bits 8 to 15 of pipCfg. The low five bits of that byte take the group size less
    // one, 2 - 1 = 1, and its top bit the enable, so 0xFF becomes 0xE1 and the bytes of the other
    // layers stay 0xFF. The second write repeats the first because the enable bit was already 1.
    EXPECT_EQ(p.steps(), (std::vector<Step>{read(kVpType, 0xF0), read(cfg4(2), 0), write(pipCtrl(2, 1), ctrl),
                                            read(pipCfg(2), 0xFFFFFFFF), write(pipCfg(2), 0xFFFFE1FF),
                                            read(pipCfg(2), 0xFFFFE1FF), write(pipCfg(2), 0xFFFFE1FF)}));
    // 0xFF marks a stream that no layer has taken. All 32 entries are checked, so a group that
    // starts too early or runs too far shows up as well.
    for (std::uint32_t s = 0; s < 32; ++s) {
        const bool in = s == 3 || s == 4;
        EXPECT_EQ(p.table().streams[s].port, in ? 2 : 0xFF) << s;
        EXPECT_EQ(p.table().streams[s].layer, in ? 1 : 0xFF) << s;
    }
}

// A record changed by another thread while the call runs (here at its first
// host call, after the range checks): what reaches the chip and the stream
// table is the record as it was checked.
TEST(EncoderLayer, WritesTheRecordAsCheckedWhateverChangesItMeanwhile)
{
    Ports p;
    Layer l{3, 2, 5, 7, 45, 80, 1};
    p.chip.observeCalls([&l](velt::sim::Call) { l = Layer{10, 2, 5, 7, 45, 0, 1}; });  // mbCols 0 is refused
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(p.h(), 2, 1, &l), 0u);
    // The observer holds a reference to l, which is destroyed before p, so it is removed as soon
    // as the call has returned.
    p.chip.observeCalls({});
    EXPECT_EQ(p.chip.peek(pipCtrl(2, 1)), 3u << 27 | 5u << 20 | 7u << 16 | 44u << 8 | 79u);
    EXPECT_EQ(p.table().streams[3].port, 2);
    EXPECT_EQ(p.table().streams[10].port, 0xFF);
}

// An output port needs a Cfg4 read after VpType to tell display from reconstruction, and a further
// one to see whether it runs. The enable function repeats the type reads each time it is called,
// which is why they appear again before the stop and before the restart. Cfg4 goes to 0 before the
// first layer register is written and back to 1 only after the last.
TEST(EncoderLayer, RunningPortIsStoppedAroundTheChangeThroughTheEnableFunction)
{
    Ports p;
    p.chip.poke(cfg4(5), 1);  // output port 5, display mode, running
    Layer l{0, 1, 0, 0, 68, 120, 1};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(p.h(), 5, 0, &l), 0u);
    const std::uint32_t ctrl = 67u << 8 | 119u;
    EXPECT_EQ(p.steps(), (std::vector<Step>{
                             read(kVpType, 0xF0), read(cfg4(5), 1),  // port type
                             read(cfg4(5), 1),                       // running?
                             read(kVpType, 0xF0), read(cfg4(5), 1), read(cfg4(5), 1), write(cfg4(5), 0),
                             write(pipCtrl(5, 0), ctrl),
                             read(pipCfg(5), 0), write(pipCfg(5), 0), read(pipCfg(5), 0), write(pipCfg(5), 0x80),
                             read(kVpType, 0xF0), read(cfg4(5), 0), read(cfg4(5), 0), write(cfg4(5), 1)}));
}

TEST(EncoderLayer, SwitchingOffKeepsThePortRunningAndTheTable)
{
    Ports p;
    p.chip.poke(cfg4(1), 1);
    p.chip.poke(pipCfg(1), 0x9F);  // layer 0 on, 32 streams
    Layer l{4, 0, 0, 0, 0, 0, 1};  // a zero window is fine for a layer switched off
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(p.h(), 1, 0, &l), 0u);
    EXPECT_EQ(p.chip.peek(pipCfg(1)) & 0xFF, 0u);
    // A size of 0 less one wraps in the 7-bit fields, so rows and columns both hold 127. That is
    // tolerated only because the layer is off.
    EXPECT_EQ(p.chip.peek(pipCtrl(1, 0)), 4u << 27 | 127u << 8 | 127u);
    EXPECT_EQ(p.chip.peek(cfg4(1)), 1u);
    EXPECT_EQ(p.chip.trace().writesTo(cfg4(1)), 0u);
    for (const auto &e : p.table().streams) EXPECT_EQ(e.port, 0xFF);

    Layer back{};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams(p.h(), 1, 0, &back), 0u);
    // The count does not survive the round trip: 0 streams are stored as 0, and the getter adds
    // one to the field.
    EXPECT_EQ(back.numStreams, 1);
    EXPECT_EQ(back.enable, 0);
}

// Any non-zero enable byte switches the layer on: an even one too, which the
// one-bit field would otherwise take as 0 while the running port is paused for it.
TEST(EncoderLayer, AnyNonZeroEnableIsOn)
{
    Ports p;
    p.chip.poke(cfg4(1), 1);
    Layer l{0, 1, 0, 0, 45, 80, 2};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(p.h(), 1, 0, &l), 0u);
    EXPECT_EQ(p.chip.field("Port1PipCfg.pip0En"), 1u);
    EXPECT_EQ(p.chip.peek(cfg4(1)) & 1u, 1u);
    Layer back{};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams(p.h(), 1, 0, &back), 0u);
    // The getter reports the one-bit field and not the byte that was passed in, so an enable of 2
    // comes back as 1.
    EXPECT_EQ(back.enable, 1);
}

struct GroupCase {
    const char *what;
    std::uint8_t first, count;
    std::uint32_t lastWritten;  // maxStreamPip
    std::uint32_t from, to;     // streams whose table entry names the layer
};

class EncoderGroup : public ::testing::TestWithParam<GroupCase> {};

// The 1 by 1 window is the smallest that a switched-on layer may have, which leaves the stream
// group as the only thing that varies. The register field and the table are both checked because
// the shortened group has to reach both of them.
TEST_P(EncoderGroup, EndsAtStream31AndTouchesOnlyItsEntries)
{
    const GroupCase &c = GetParam();
    Ports p;
    Layer l{c.first, c.count, 0, 0, 1, 1, 1};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(p.h(), 0, 3, &l), 0u);
    EXPECT_EQ(p.chip.field("Port0PipCfg.maxStreamPip3"), c.lastWritten);
    EXPECT_EQ(p.chip.field("Port0PipCfg.pip3En"), 1u);
    for (std::uint32_t s = 0; s < 32; ++s) {
        const bool in = s >= c.from && s <= c.to;
        EXPECT_EQ(p.table().streams[s].port, in ? 0 : 0xFF) << s;
        EXPECT_EQ(p.table().streams[s].layer, in ? 3 : 0xFF) << s;
    }
}

// The field holds the smaller of count and 32 - first, less one. With first 5 and count 32 only 27
// streams are left, so 26 is written and entries 5 to 31 are taken; with 30 and 4 two are left, so
// 1 is written.
INSTANTIATE_TEST_SUITE_P(Layers, EncoderGroup,
                         ::testing::Values(GroupCase{"stream 31 alone", 31, 1, 0, 31, 31},
                                           GroupCase{"30 plus 4 ends at 31", 30, 4, 1, 30, 31},
                                           GroupCase{"0 plus 20", 0, 20, 19, 0, 19},
                                           GroupCase{"5 plus 32 ends at 31", 5, 32, 26, 5, 31}),
                         velt::test::ByWhat{});

struct RefusalCase {
    const char *what;
    std::uint32_t port, layer;
    Layer rec;
    std::uint32_t enc, dec;  // the codes of the two sides (on an output port)
};

class LayerRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Both setters run on the same chip, since a refused call must leave nothing behind: the write
// count and the table are checked once, after the two of them.
TEST_P(LayerRefusal, CodeOfEachSideAndNoWrite)
{
    const RefusalCase &c = GetParam();
    Ports p;
    Layer l = c.rec;
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(p.h(), c.port, c.layer, &l), c.enc);
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_setLayerCfgParams(p.h(), c.port, c.layer, &l), c.dec);
    EXPECT_EQ(p.chip.trace().writes(), 0u);
    for (const auto &e : p.table().streams) EXPECT_EQ(e.port, 0xFF);
}

// The smallest record that passes with the layer on. Each range case below spoils a single field
// of it, so the refusal can come only from that field.
constexpr Layer kGood{0, 1, 0, 0, 1, 1, 1};
// Returns a copy of the record with one byte replaced. The index follows the order of the array
// below, 0 for firstStream to 5 for mbCols; enable has no index, and a larger number would run off
// the array.
constexpr Layer with(Layer l, int field, std::uint8_t v)
{
    std::uint8_t *f[] = {&l.firstStream, &l.numStreams, &l.vertMbOffset, &l.horzOffset, &l.mbRows, &l.mbCols};
    *f[field] = v;
    return l;
}

// Output port 4 is used because the decoder would refuse an input port before it looked at the
// layer or the record. Stream 31 and a count of 32 pass in EncoderGroup, so 32 and 33 here are the
// first refused values. The zero sizes fail only because kGood is switched on.
INSTANTIATE_TEST_SUITE_P(
    Layers, LayerRefusal,
    ::testing::Values(
        RefusalCase{"layer 4", 4, 4, kGood, 0x30000002, 0x31000002},
        RefusalCase{"port 8 before layer 9", 8, 9, kGood, 0x30000001, 0x31000001},
        RefusalCase{"firstStream 32", 4, 0, with(kGood, 0, 32), 0x30000003, 0x31000003},
        RefusalCase{"numStreams 33", 4, 0, with(kGood, 1, 33), 0x30000003, 0x31000003},
        RefusalCase{"vertMbOffset 128", 4, 0, with(kGood, 2, 128), 0x30000003, 0x31000003},
        RefusalCase{"horzOffset 16", 4, 0, with(kGood, 3, 16), 0x30000003, 0x31000003},
        RefusalCase{"mbRows 129", 4, 0, with(kGood, 4, 129), 0x30000003, 0x31000003},
        RefusalCase{"mbCols 129", 4, 0, with(kGood, 5, 129), 0x30000003, 0x31000003},
        RefusalCase{"mbRows 0 of a layer that is on", 4, 0, with(kGood, 4, 0), 0x30000003, 0x31000003},
        RefusalCase{"mbCols 0 of a layer that is on", 4, 0, with(kGood, 5, 0), 0x30000003, 0x31000003}),
    velt::test::ByWhat{});

// Port 9 and layer 9 are both out of range, yet the null record decides the code.
TEST(LayerRefusal, NullRecordAndClosedContextComeFirst)
{
    Ports p;
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(p.h(), 9, 9, nullptr), 0x10000001u);
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_getLayerCfgParams(p.h(), 9, 9, nullptr), 0x10000001u);
    Layer l = kGood;
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(nullptr, 0, 0, &l), 0x10000002u);
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_getLayerCfgParams(nullptr, 0, 0, &l), 0x10000002u);
    // Only the decoder is closed: its setter then reports a closed context although the encoder
    // side of the same handle is still open.
    ASSERT_EQ(QV_CSL_DEC_delete(p.h()), 0u);
    p.chip.trace().clear();
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_setLayerCfgParams(p.h(), 4, 0, &l), 0x10000002u);
    EXPECT_EQ(p.chip.trace().writes(), 0u);
}

// The decoder reads the port type before its range checks: an input port is
// refused as such even with a record out of range.
TEST(DecoderLayer, InputPortIsRefusedBeforeTheRangeChecks)
{
    Ports p;
    Layer bad = with(kGood, 0, 40);
    Layer out{};
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_setLayerCfgParams(p.h(), 1, 0, &bad), 0x30000005u);
    EXPECT_EQ(QV_CSL_DEC_VIDEOPORTS_getLayerCfgParams(p.h(), 1, 0, &out), 0x30000005u);
    // One VpType read per call is enough to refuse an input port; Cfg4 is not read.
    EXPECT_EQ(p.steps(), (std::vector<Step>{read(kVpType, 0xF0), read(kVpType, 0xF0)}));
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(p.h(), 1, 0, &bad), 0x30000003u);
}

// Starting at stream 5 with a count of 32, the encoder would shorten the group and write 26; the
// decoder writes the full 31. It stops and restarts the port by updating Cfg4 itself, so the type
// reads of the enable function are absent here. It also leaves the encoder's stream table alone.
TEST(DecoderLayer, GroupIsNotShortenedAndARunningPortIsStoppedByFieldUpdates)
{
    Ports p;
    p.chip.poke(cfg4(6), 1);
    Layer l{5, 32, 0, 0, 2, 3, 1};
    ASSERT_EQ(QV_CSL_DEC_VIDEOPORTS_setLayerCfgParams(p.h(), 6, 2, &l), 0u);
    const std::uint32_t ctrl = 5u << 27 | 1u << 8 | 2u;
    EXPECT_EQ(p.steps(), (std::vector<Step>{read(kVpType, 0xF0), read(cfg4(6), 1), read(cfg4(6), 1),
                                            read(cfg4(6), 1), write(cfg4(6), 0), write(pipCtrl(6, 2), ctrl),
                                            read(pipCfg(6), 0), write(pipCfg(6), 31u << 16),
                                            read(pipCfg(6), 31u << 16), write(pipCfg(6), 0x9Fu << 16),
                                            read(cfg4(6), 0), write(cfg4(6), 1)}));
    for (const auto &e : p.table().streams) EXPECT_EQ(e.port, 0xFF);
}

// Layer 1 is set before layer 0, so the second call has to keep the byte that the first one wrote
// in the shared pipCfg. Port 4 is an output port, which lets the decoder's getter read back what
// the encoder's setter stored.
TEST(LayerReadBack, EachLayerReportsItsOwnByte)
{
    Ports p;
    Layer l0{1, 3, 2, 4, 10, 20, 0}, l1{9, 1, 0, 0, 5, 6, 1};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(p.h(), 4, 1, &l1), 0u);
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(p.h(), 4, 0, &l0), 0u);
    Layer back{};
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams(p.h(), 4, 0, &back), 0u);
    EXPECT_EQ((std::vector<int>{back.firstStream, back.numStreams, back.vertMbOffset, back.horzOffset, back.mbRows,
                                back.mbCols, back.enable}),
              (std::vector<int>{1, 3, 2, 4, 10, 20, 0}));
    ASSERT_EQ(QV_CSL_DEC_VIDEOPORTS_getLayerCfgParams(p.h(), 4, 1, &back), 0u);
    EXPECT_EQ((std::vector<int>{back.firstStream, back.numStreams, back.mbRows, back.mbCols, back.enable}),
              (std::vector<int>{9, 1, 5, 6, 1}));
}

// After a host error in the middle of the change the call returns at once and undoes nothing:
// streams 7 and 8 already name the layer, and the port that was running is left off. A caller that
// gets an error here cannot count on the port still running.
TEST(LayerFailure, TableIsWrittenFirstAndAStoppedPortStaysStopped)
{
    Ports p;
    p.chip.poke(cfg4(0), 1);
    p.chip.failAddress(pipCtrl(0, 0), 0xE00000FF, velt::sim::Call::Write);
    Layer l{7, 2, 0, 0, 1, 1, 1};
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(p.h(), 0, 0, &l), 0xE00000FFu);
    EXPECT_EQ(p.table().streams[7].port, 0);
    EXPECT_EQ(p.table().streams[8].layer, 0);
    EXPECT_EQ(p.chip.peek(cfg4(0)) & 1u, 0u);
}

TEST(WholePort, NullRecordsTouchNothingAndLayersComeBeforeTheTiming)
{
    Ports p;
    QV_CSL_ENC_VIDEOPORTS_ALL none{};
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_config(p.h(), 3, &none), 0u);
    EXPECT_EQ(p.chip.trace().size(), 0u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_config(p.h(), 8, &none), 0x30000001u);
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_config(p.h(), 8, nullptr), 0x10000001u);

    // Layers are applied in rising order and each takes effect by itself, so layer 2 stays on
    // after layer 3 has been refused for its horzOffset of 16.
    Layer l2{2, 1, 0, 0, 45, 80, 1}, bad = with(kGood, 3, 16);
    // The values stand in record order: the resolution twice, the offsets, the four porches, then
    // the mode and clock fields, with the port enable as the last 1.
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG cfg{1280, 720, 1280, 720, 0, 0, 220, 110, 20, 5, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    QV_CSL_ENC_VIDEOPORTS_ALL all{&cfg, {nullptr, nullptr, &l2, &bad}};
    EXPECT_EQ(QV_CSL_ENC_VIDEOPORTS_config(p.h(), 3, &all), 0x30000003u);  // layer 3 refused: no timing
    EXPECT_EQ(p.chip.field("Port3PipCfg.pip2En"), 1u);
    EXPECT_EQ(p.chip.peek(0x1308), 0u);

    all.layers[3] = nullptr;
    p.chip.trace().clear();
    ASSERT_EQ(QV_CSL_ENC_VIDEOPORTS_config(p.h(), 3, &all), 0u);
    const auto &events = p.chip.trace().events();
    ASSERT_FALSE(events.empty());
    // Index 2 holds because port 3 is a stopped input port: one VpType read and one Cfg4 read come
    // first. A running port or an output port would add calls in front.
    EXPECT_EQ(events[2].address, pipCtrl(3, 2));                  // after the type and running reads
    EXPECT_EQ(events.back().address, cfg4(3));                    // the port enable last
    EXPECT_EQ(p.chip.peek(cfg4(3)) & 1u, 1u);
    EXPECT_EQ(p.chip.field("Port3Cfg2.horRes"), 1279u);
}

}  // namespace
