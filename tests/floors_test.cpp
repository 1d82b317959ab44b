// The benchmarks' hand-written floors (bench/floors.h) do their rows' work:
// from the same starting state each makes exactly the host calls of the
// library's run, with the same addresses, values and streams, and leaves the
// same record (getters) or the same registers and shared state (setters).
// Each row is checked from its benchmark state and from that state with every
// register the row reads holding a word of its own and stream 0's field coding
// turned over, so that a field the floor forgets to take or to keep shows; the setters also with records whose every
// field holds a value of its own, so that a field the floor forgets to put in
// shows.
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <velt/sim.h>

#include "bench/operations.h"

namespace {

using velt::bench::kOperations;
using velt::bench::Operation;
using velt::sim::Call;
using velt::sim::Chip;
using velt::sim::Event;
namespace ops = velt::bench::ops;

// The bits of a read register that choose the row's path stay as the row's
// state has them: the port types, a port's enable.
const std::map<std::uint32_t, std::uint32_t> kSteering = {{0x0060, 0xFF}, {0x1310, 0x1}};

// Every register the run reads, in its stream, a word of its own from a fixed
// sequence, the steering bits kept; and stream 0's field coding, which the
// encoder's shared state holds, turned over.
void scramble(Chip &chip, const std::vector<Event> &events)
{
    if (void *block = chip.handle()->encState) {
        std::uint8_t &fieldMode = static_cast<QV_CSL_ENC_SHARED_STATE *>(block)->streams[0].fieldMode;
        fieldMode ^= 1u;
    }
    std::uint32_t x = 0x9E3779B9u;
    for (const Event &e : events) {
        if (e.call != Call::Read) continue;
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        const auto steer = kSteering.find(e.address);
        const std::uint32_t keep = steer == kSteering.end() ? 0 : steer->second;
        const std::uint32_t now = chip.peek(e.address, e.stream);
        chip.poke(e.address, (x & ~keep) | (now & keep), e.stream);
    }
}

using Call6 = std::tuple<Call, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;

struct Outcome {
    std::uint32_t status = 0;
    std::vector<Call6> calls;               // call, address, value, stream, side, size
    std::vector<std::uint32_t> written;     // every written register's value afterwards
    std::vector<unsigned char> filled;      // the getter's record
    std::vector<unsigned char> block;       // the encoder's shared state
};

// One run of the library's operation or of its floor from the row's state;
// reads, when given, are scrambled first.
Outcome runFrom(const Operation &op, bool floor, const std::vector<Event> *reads)
{
    Chip chip;
    op.setup(chip);
    if (op.again) op.again(chip);
    if (reads) scramble(chip, *reads);
    for (const velt::bench::Bytes &b : op.floor->filled) std::memset(b.at, 0xA5, b.size);
    chip.trace().clear();
    QV_CSL_HANDLE *h = chip.handle();
    Outcome o;
    o.status = floor ? op.floor->run(h) : op.run(h);
    for (const Event &e : chip.trace().events()) {
        o.calls.emplace_back(e.call, e.address, e.value, e.stream, e.side, e.size);
        if (e.call == Call::Write) o.written.push_back(chip.peek(e.address, e.stream));
    }
    for (const velt::bench::Bytes &b : op.floor->filled) {
        const auto *p = static_cast<const unsigned char *>(b.at);
        o.filled.insert(o.filled.end(), p, p + b.size);
    }
    if (h->encState) {
        const auto *p = static_cast<const unsigned char *>(h->encState);
        o.block.assign(p, p + sizeof(QV_CSL_ENC_SHARED_STATE));
    }
    return o;
}

std::vector<Event> libraryEvents(const Operation &op)
{
    Chip chip;
    op.setup(chip);
    if (op.again) op.again(chip);
    chip.trace().clear();
    op.run(chip.handle());
    return chip.trace().events();
}

void expectSame(const Outcome &library, const Outcome &floor)
{
    EXPECT_EQ(library.status, 0u);
    EXPECT_EQ(floor.calls, library.calls) << "host calls";
    EXPECT_EQ(floor.written, library.written) << "registers written";
    EXPECT_EQ(floor.filled, library.filled) << "record";
    EXPECT_EQ(floor.block, library.block) << "shared state";
}

void expectFloorsDoTheirRowsWork()
{
    for (const Operation &op : kOperations) {
        if (!op.floor) continue;
        SCOPED_TRACE(op.name);
        expectSame(runFrom(op, false, nullptr), runFrom(op, true, nullptr));
        const std::vector<Event> reads = libraryEvents(op);
        const Outcome library = runFrom(op, false, &reads);
        // The scrambled words must not steer the library onto another path.
        ASSERT_EQ(library.calls.size(), reads.size());
        expectSame(library, runFrom(op, true, &reads));
    }
}

// The setter rows' records with every field the floors put in non-zero and
// unlike the row's own, in range and on the row's path (embedded sync wider
// than 720 pixels, an enabled layer on a running port); the records of the
// row back afterwards.
class OtherRecords {
public:
    OtherRecords()
    {
        QV_CSL_ENC_VIDEOPORTS_PORT_CFG &c = ops::inputPortRecord;
        c.horRes = 1920, c.verRes = 1080, c.cfg3HorRes = 1440, c.cfg3VerRes = 1000, c.horOffset = 3;
        c.verOffset = 5, c.horBackPorch = 148, c.horFrontPorch = 88, c.verBackPorch = 36, c.verFrontPorch = 4;
        c.smpte = 1, c.interlace = 1, c.fieldMode = 1, c.interface8bit = 1, c.fsyncPolarity = 1;
        c.vsyncPolarity = 1, c.hsyncPolarity = 1, c.hostIf = 1;
        ops::layerRecord = {2, 3, 5, 7, 20, 30, 1};
        // The high-bit-rate scaling (a buffer beyond 24 bits), the fixed I-frame target, P and I apart.
        QV_CSL_ENC_H264ENCODER_RC_ALL &rc = stQV_CSL_ENC_H264ENCODER_RC_ALL;
        rc.enableI = 0, rc.maxQpP = 45, rc.minQpP = 7, rc.fixedQpP = 33, rc.mbLimitQpP = 21, rc.mbShiftP = 5;
        rc.frameDampStepQpP = 9, rc.mbLimitModeP = 0, rc.maxQpI = 40, rc.minQpI = 3, rc.fixedQpI = 29;
        rc.mbLimitQpI = 17, rc.mbShiftI = 6, rc.frameDampStepQpI = 11, rc.mbLimitModeI = 1, rc.fixedIFrame = 1;
        rc.iFrameMultPercent = 50, rc.targFrameBitsI = 0x1234560, rc.nomFrameBits = 0x345670;
        rc.bufferSizeBits = 0x2000000, rc.dropThreshBits = 0x1800000, rc.recoveryWindow = 17, rc.sliceMbs = 100;
        rc.trackIFrameQp = 1;
        // The computed modes at levels that keep the slices and fix the QP, the VBR buffer beyond 24 bits.
        stQV_CSL_ENC_H264ENCODER_RC_CBR = {sizeof(QV_CSL_ENC_H264ENCODER_RC_CBR), QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR,
                                           20000, 9000000, 300, 7};
        stQV_CSL_ENC_H264ENCODER_RC_VBR = {sizeof(QV_CSL_ENC_H264ENCODER_RC_VBR), QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR,
                                           150000, 30000000, 6};
        // Coded as fields at 720 lines (another pattern table), fixed slices, every VUI field set.
        ops::EncoderAllRecords &all = ops::encoderAllRecords;
        all.rate = {sizeof all.rate, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE, 25, 2, 3};
        all.frame = {sizeof all.frame, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE, 1280, 720, 1};
        all.input = {sizeof all.input, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ADVANCED, 17, 300};
        all.nal = {sizeof all.nal, 60, 30, 1, 900};
        all.rc = {sizeof all.rc, QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ, 27};
        all.vui = {sizeof all.vui, 5, 3, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                   0x1234, 0x4321, 1001, 50000, 9, 8, 7, 6, 21, 19, 17, 13, 11, 9, 31, 29, 27, 25, 13, 11, 1, 1, 1,
                   0x2345, 0x5432, 0x3456, 0x6543};
        all.advanced = {sizeof all.advanced, 2, 7, 41, 1, 33, 1, 0, 2, 0};
        all.all.start = 0;
    }
    ~OtherRecords()
    {
        ops::inputPortRecord = port_;
        ops::layerRecord = layer_;
        stQV_CSL_ENC_H264ENCODER_RC_ALL = rc_;
        stQV_CSL_ENC_H264ENCODER_RC_CBR = cbr_;
        stQV_CSL_ENC_H264ENCODER_RC_VBR = vbr_;
        ops::EncoderAllRecords &all = ops::encoderAllRecords;
        all.rate = all_.rate, all.frame = all_.frame, all.input = all_.input, all.nal = all_.nal;
        all.rc = all_.rc, all.vui = all_.vui, all.advanced = all_.advanced, all.all.start = all_.all.start;
    }
    OtherRecords(const OtherRecords &) = delete;
    OtherRecords &operator=(const OtherRecords &) = delete;

private:
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG port_ = ops::inputPortRecord;
    QV_CSL_VIDEOPORTS_LAYER layer_ = ops::layerRecord;
    QV_CSL_ENC_H264ENCODER_RC_ALL rc_ = stQV_CSL_ENC_H264ENCODER_RC_ALL;
    QV_CSL_ENC_H264ENCODER_RC_CBR cbr_ = stQV_CSL_ENC_H264ENCODER_RC_CBR;
    QV_CSL_ENC_H264ENCODER_RC_VBR vbr_ = stQV_CSL_ENC_H264ENCODER_RC_VBR;
    ops::EncoderAllRecords all_ = ops::encoderAllRecords;
};

TEST(Floors, EachMakesItsRowsTrafficAndLeavesItsResult)
{
    expectFloorsDoTheirRowsWork();
}

TEST(Floors, EachPutsInEveryFieldOfItsRecord)
{
    OtherRecords other;
    expectFloorsDoTheirRowsWork();
}

}  // namespace
