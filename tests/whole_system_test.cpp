// One application's session on a chip, run clean and then again with a fault
// injected at the n-th host call of each kind. Every failing call must hand
// the injected status back unchanged and make no host call after the failing
// one, must leave the bytes of the shared blocks that hold no field as they
// were, and, repeated once the fault has cleared, must bring the chip and its
// blocks to exactly the state of the clean run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/sim.h>

#include "regmap/description.h"

namespace {

using velt::sim::Call;
using velt::sim::Chip;
using velt::sim::ChipConfig;

constexpr std::uint32_t kFault = 0xE0000042;
constexpr std::uint32_t kOutputPort = 6;

// The handles of the session: the chip's own, and a second process's.
struct Session {
    Chip &chip;
    QV_CSL_HANDLE *first;
    QV_CSL_HANDLE *second;
};

struct Step {
    const char *name;
    std::function<std::uint32_t(Session &)> run;
};

// ---- the scenario -------------------------------------------------------------
// Each step is what an application does in one go; repeating a step after a
// failure must be harmless, as it is for an application that retries.

std::uint32_t bringUp(Session &s)
{
    s.first->fontLoad = 1;
    if (std::uint32_t st = QV_CSL_ENC_forcedInit(s.first, 1, 1, 0)) return st;
    return QV_CSL_DEC_forcedInit(s.first, 0, 0);
}

std::uint32_t interruptsAndGpio(Session &s)
{
    QV_CSL_VELT_GLOBAL_INT_PARAMS p{};
    p.intSelect = 2;
    p.ocSelect[1] = 1;
    p.edge = 1;
    for (std::size_t i = 0; i < 32; i += 3) p.mask[i] = 1;
    if (std::uint32_t st = QV_CSL_VELT_GLOBAL_setIntParams(s.first, &p)) return st;
    if (std::uint32_t st = QV_CSL_VELT_GLOBAL_setGPIOCfg(s.first, 4, 1)) return st;
    return QV_CSL_VELT_GLOBAL_setGPIO(s.first, 4, 1);
}

std::uint32_t decoderInput(Session &s) { return QV_CSL_DEC_FIFO_setInfo(s.first, 1, 0, 0, 7); }

// A wrong read-back ends the step like a failure, so that the clean run shows it.
constexpr std::uint32_t kReadBackDiffers = 0xE00000DD;

// Streams 0 to 2 through the ALL group, each read back whole.
std::uint32_t streamsThroughAll(Session &s)
{
    for (std::uint32_t stream = 0; stream < 3; ++stream) {
        QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE rate{sizeof rate, 1, 30, 1, static_cast<std::uint8_t>(1 + stream)};
        QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE frame{sizeof frame, 2, 1280, 720, 0};
        QV_CSL_ENC_H264ENCODER_NAL nal{sizeof nal, 30, 30, 1, 1400};
        QV_CSL_ENC_H264ENCODER_RC_ConstantQ cqp{sizeof cqp, 3, static_cast<std::uint8_t>(26 + stream)};
        QV_CSL_ENC_H264ENCODER_ADVANCED adv{sizeof adv, 0, 8, 40, 0, 0, 1, 1, 0, 1};
        QV_CSL_ENC_H264ENCODER_ALL all{};
        all.size = sizeof all;
        all.videoIn[0] = &rate;
        all.videoIn[1] = &frame;
        all.nal = &nal;
        all.rc = &cqp;
        all.advanced = &adv;
        all.start = 1;
        if (std::uint32_t st = QV_CSL_ENC_H264ENCODER_setStreamParams(s.first, stream, &all,
                                                                     QV_CSL_ENC_H264ENCODER_STREAM_ALL))
            return st;

        QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE rate2{sizeof rate2, 1, 0, 0, 0};
        QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE frame2{sizeof frame2, 2, 0, 0, 0};
        QV_CSL_ENC_H264ENCODER_NAL nal2{sizeof nal2, 0, 0, 0, 0};
        QV_CSL_ENC_H264ENCODER_RC_ConstantQ cqp2{sizeof cqp2, 3, 0};
        QV_CSL_ENC_H264ENCODER_ALL back{};
        back.size = sizeof back;
        back.videoIn[0] = &rate2;
        back.videoIn[1] = &frame2;
        back.nal = &nal2;
        back.rc = &cqp2;
        if (std::uint32_t st = QV_CSL_ENC_H264ENCODER_getStreamParams(s.first, stream, &back,
                                                                     QV_CSL_ENC_H264ENCODER_STREAM_ALL))
            return st;
        const bool same = rate2.frameRate == 30 && rate2.frameRateDiv == rate.frameRateDiv && frame2.width == 1280 &&
                          frame2.height == 720 && nal2.gopSize == 30 && cqp2.qp == cqp.qp && back.start == 1;
        if (!same) return kReadBackDiffers;
    }
    return 0;
}

// Stream 1 to CBR, then VBR; stream 2 back to constant QP.
std::uint32_t rateControlModes(Session &s)
{
    QV_CSL_ENC_H264ENCODER_RC_CBR cbr{sizeof cbr, 1, 4000, 4000000, 1000, 3};
    QV_CSL_ENC_H264ENCODER_RC_VBR vbr{sizeof vbr, 2, 6000, 6000000, 5};
    QV_CSL_ENC_H264ENCODER_RC_ConstantQ cqp{sizeof cqp, 3, 33};
    if (std::uint32_t st = QV_CSL_ENC_H264ENCODER_setStreamParams(s.first, 1, &cbr, QV_CSL_ENC_H264ENCODER_STREAM_RC))
        return st;
    if (std::uint32_t st = QV_CSL_ENC_H264ENCODER_setStreamParams(s.first, 1, &vbr, QV_CSL_ENC_H264ENCODER_STREAM_RC))
        return st;
    return QV_CSL_ENC_H264ENCODER_setStreamParams(s.first, 2, &cqp, QV_CSL_ENC_H264ENCODER_STREAM_RC);
}

// The six whole-chip presets in turn, on the input ports 2 to 4.
std::uint32_t wholeChipPresets(Session &s)
{
    for (QV_CSL_ENC_GLOBAL_ALL *preset :
         {pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP2, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP2, pstQV_CSL_ENC_GLOBAL_ALL_480p_VP2,
          pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP3, pstQV_CSL_ENC_GLOBAL_ALL_480p_VP3, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3})
        if (std::uint32_t st = QV_CSL_ENC_GLOBAL_config(s.first, preset)) return st;
    return 0;
}

// Decoder stream 4 shown on the output port 6, configured from the decoder side.
std::uint32_t displayPort(Session &s)
{
    if (std::uint32_t st = QV_CSL_DEC_VIDEOPORTS_setLayerCfgParams(s.first, kOutputPort, 0,
                                                                   pstQV_CSL_DEC_VIDEOPORTS_LAYER_720))
        return st;
    return QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(s.first, kOutputPort, pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720p60);
}

// Text on stream 0 of the encoder side and on the decoder side's full screen.
std::uint32_t osdText(Session &s)
{
    if (std::uint32_t st = QV_CSL_ENC_OSD_enable(s.first, 0, 0, 1)) return st;
    if (std::uint32_t st = QV_CSL_ENC_OSD_writeString(s.first, 0, 1, 2, 3, "CAMERA 1")) return st;
    if (std::uint32_t st = QV_CSL_ENC_OSD_setLinePosition(s.first, 0, 1, 4, 6)) return st;
    if (std::uint32_t st = QV_CSL_DEC_OSD_enable(s.first, 1, 0, 1)) return st;
    return QV_CSL_DEC_OSD_writeString(s.first, 0, 10, 20, 5, "PLAYBACK");
}

// Decoder stream 4: its picture buffers moved, then started with a display time.
std::uint32_t decoderStream(Session &s)
{
    QV_CSL_DEC_H264DECODER_ADVANCED adv{sizeof adv, 40, 0, 4, 256};
    if (std::uint32_t st = QV_CSL_DEC_H264DECODER_setStreamParams(s.first, 4, &adv,
                                                                 QV_CSL_DEC_H264DECODER_STREAM_ADVANCED))
        return st;
    return QV_CSL_DEC_H264DECODER_setStreamParams(s.first, 4, nullptr, QV_CSL_DEC_H264DECODER_STREAM_START);
}

// A second process attaches to both blocks, closes its encoder side and opens it again.
std::uint32_t secondProcess(Session &s)
{
    if (std::uint32_t st = QV_CSL_ENC_init(s.second, 0, 1, 0)) return st;
    if (std::uint32_t st = QV_CSL_DEC_init(s.second, 0, 0)) return st;
    if (std::uint32_t st = QV_CSL_ENC_delete(s.second)) return st;
    return QV_CSL_ENC_init(s.second, 0, 1, 0);
}

const std::vector<Step> &scenario()
{
    static const std::vector<Step> steps = {
        {"bring-up with the font", bringUp},
        {"interrupts and GPIO", interruptsAndGpio},
        {"decoder input", decoderInput},
        {"whole-chip presets", wholeChipPresets},
        {"streams through the ALL group", streamsThroughAll},
        {"rate-control modes", rateControlModes},
        {"OSD text on both sides", osdText},
        {"decoder stream", decoderStream},
        {"decoder stream on an output port", displayPort},
        {"second process", secondProcess},
    };
    return steps;
}

// ---- what the chip and its blocks hold ----------------------------------------------

struct Snapshot {
    std::vector<std::uint32_t> registers;  // every register of every bank, in map order
    std::vector<std::uint8_t> encoderBlock;
    std::vector<std::uint8_t> decoderBlock;
    std::vector<std::uint16_t> font;
    bool operator==(const Snapshot &) const = default;
};

std::vector<std::uint8_t> bytesOf(const void *block, std::size_t size)
{
    if (!block) return {};
    const auto *p = static_cast<const std::uint8_t *>(block);
    return {p, p + size};
}

Snapshot snapshot(const Chip &chip)
{
    Snapshot s;
    for (const velt::regmap::RegisterInfo &r : velt::regmap::registers()) {
        if (r.space != velt::regmap::Space::Chip) continue;
        const std::uint32_t banks = r.perStream ? velt::sim::kStreams : 1;
        for (std::uint32_t stream = 0; stream < banks; ++stream) s.registers.push_back(chip.peek(r.address, stream));
    }
    s.encoderBlock = bytesOf(chip.block(velt::sim::kEncoderSide), velt::sim::kEncoderBlockSize);
    s.decoderBlock = bytesOf(chip.block(velt::sim::kDecoderSide), velt::sim::kDecoderBlockSize);
    s.font.assign(chip.fontMemory().begin(), chip.fontMemory().end());
    return s;
}

// The bytes of the blocks that belong to no field.
constexpr std::size_t kEncoderGaps[] = {17, 18, 19, 189, 190, 191};
constexpr std::size_t kDecoderGaps[] = {17, 18, 19};
constexpr std::size_t kDecoderStreamGap = 1;  // in each 8-byte stream entry from 156

std::vector<std::uint8_t> gapBytes(const Chip &chip)
{
    std::vector<std::uint8_t> out;
    if (const auto *e = static_cast<const std::uint8_t *>(chip.block(velt::sim::kEncoderSide)))
        for (std::size_t g : kEncoderGaps) out.push_back(e[g]);
    if (const auto *d = static_cast<const std::uint8_t *>(chip.block(velt::sim::kDecoderSide))) {
        for (std::size_t g : kDecoderGaps) out.push_back(d[g]);
        for (std::size_t i = 0; i < velt::sim::kStreams; ++i) out.push_back(d[156 + 8 * i + kDecoderStreamGap]);
    }
    return out;
}

// A chip whose blocks exist before the session, their gap bytes marked.
struct Bench {
    Chip chip{ChipConfig{.vpType = 1u << kOutputPort}};
    QV_CSL_HANDLE second{};

    Bench()
    {
        chip.attach(second);
        auto *e = static_cast<std::uint8_t *>(chip.createBlock(velt::sim::kEncoderSide));
        auto *d = static_cast<std::uint8_t *>(chip.createBlock(velt::sim::kDecoderSide));
        for (std::size_t g : kEncoderGaps) e[g] = 0xA5;
        for (std::size_t g : kDecoderGaps) d[g] = 0xA5;
        for (std::size_t i = 0; i < velt::sim::kStreams; ++i) d[156 + 8 * i + kDecoderStreamGap] = 0xA5;
    }
    Session session() { return {chip, chip.handle(), &second}; }
};

struct CleanRun {
    Snapshot end;
    std::size_t calls[6] = {};  // host calls of each kind over the whole scenario
};

const CleanRun &cleanRun()
{
    static const CleanRun run = [] {
        CleanRun r;
        Bench b;
        Session s = b.session();
        for (const Step &step : scenario())
            if (step.run(s) != 0) ADD_FAILURE() << step.name << " failed without a fault";
        for (Call c : {Call::Read, Call::Write, Call::SetSid, Call::MallocShm, Call::FreeShm})
            r.calls[static_cast<int>(c)] = b.chip.trace().count(c);
        r.end = snapshot(b.chip);
        return r;
    }();
    return run;
}

// Runs the scenario with the n-th call of a kind failing; returns whether the fault fired.
bool runWithFault(Call kind, std::uint64_t n)
{
    Bench b;
    Session s = b.session();
    b.chip.failNth(kind, n, kFault);
    bool fired = false;
    for (const Step &step : scenario()) {
        b.chip.trace().clear();
        const std::vector<std::uint8_t> gaps = gapBytes(b.chip);
        const std::uint32_t status = step.run(s);
        if (status == 0) continue;
        SCOPED_TRACE(step.name);
        fired = true;
        EXPECT_EQ(status, kFault) << "the injected status did not come back unchanged";
        const auto &events = b.chip.trace().events();
        EXPECT_TRUE(!events.empty() && events.back().injected) << "host calls after the failing one";
        EXPECT_EQ(gapBytes(b.chip), gaps) << "a byte outside the block's fields changed";
        b.chip.clearFaults();
        EXPECT_EQ(step.run(s), 0u) << "the repeated step failed";
    }
    EXPECT_EQ(snapshot(b.chip), cleanRun().end) << "registers or blocks differ from the clean run";
    return fired;
}

// Natively every call of every kind (a run takes well under a millisecond);
// under emulation and the sanitizers an even sample of about kSample calls
// across the scenario (and always the first and the last).
#if defined(__powerpc__) || defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kSample = 60;
#else
constexpr std::uint64_t kSample = std::uint64_t{1} << 32;
#endif

class FaultAtEveryCall : public ::testing::TestWithParam<Call> {};

TEST_P(FaultAtEveryCall, FailsCleanlyAndRecovers)
{
    const Call kind = GetParam();
    const std::uint64_t total = cleanRun().calls[static_cast<int>(kind)];
    ASSERT_GT(total, 0u);
    const std::uint64_t stride = total <= kSample ? 1 : total / kSample;
    std::vector<std::uint64_t> calls;
    for (std::uint64_t n = 1; n <= total; n += stride) calls.push_back(n);
    if (calls.back() != total) calls.push_back(total);
    RecordProperty("calls_of_the_kind", std::to_string(total));
    RecordProperty("faults_injected", std::to_string(calls.size()));
    for (std::uint64_t n : calls) {
        SCOPED_TRACE("fault at call " + std::to_string(n) + " of " + std::to_string(total));
        EXPECT_TRUE(runWithFault(kind, n)) << "the fault never reached the library";
        if (HasFailure()) return;
    }
}

std::string kindName(const ::testing::TestParamInfo<Call> &info)
{
    static const char *const kNames[] = {"Read", "Write", "SetSid", "MallocShm", "FreeShm"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(WholeSystem, FaultAtEveryCall,
                         ::testing::Values(Call::Read, Call::Write, Call::SetSid, Call::MallocShm, Call::FreeShm),
                         kindName);

TEST(WholeSystem, CleanRunSucceedsThroughout)
{
    EXPECT_GT(cleanRun().calls[static_cast<int>(Call::Write)], 5000u);
    EXPECT_FALSE(cleanRun().end.encoderBlock.empty());
    EXPECT_FALSE(cleanRun().end.decoderBlock.empty());
}

}  // namespace
