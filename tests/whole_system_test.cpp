// One application's session on a chip, run clean and then again with a fault
// injected at one host call. Right after the failing library call returns,
// the chip (every register of every bank, the stream selection, the font
// memory and whatever else it keeps) and every byte of both shared blocks
// must be exactly as they were when the failing host call was made, which is
// the clean run's state at that call: nothing done before is undone and
// nothing more is done. The call must hand the injected status back
// unchanged and make no host call after the failing one. Then the session
// recovers (the failed step repeated, or a fresh process bringing the chip up
// again) and must end exactly where the clean run ended.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/sim.h>

#include "regmap/description.h"
#include "tests/support/fault_plan.h"
#include "tests/support/stream_records.h"

namespace {

using velt::faults::lib;
using velt::faults::Site;
using velt::sim::Call;
using velt::sim::Chip;
using velt::sim::ChipConfig;

constexpr std::uint32_t kOutputPort = 6;

// The handles of the session: the chip's own, and a second process's.
struct Session : velt::faults::Recorder {
    Session(Chip &c, QV_CSL_HANDLE *one, QV_CSL_HANDLE *two) : chip(c), first(one), second(two) {}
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
    if (std::uint32_t st = lib(s, "ENC_forcedInit", QV_CSL_ENC_forcedInit, s.first, 1, 1, 0)) return st;
    return lib(s, "DEC_forcedInit", QV_CSL_DEC_forcedInit, s.first, 0, 0);
}

std::uint32_t interruptsAndGpio(Session &s)
{
    QV_CSL_VELT_GLOBAL_INT_PARAMS p{};
    p.intSelect = 2;
    p.ocSelect[1] = 1;
    p.edge = 1;
    for (std::size_t i = 0; i < 32; i += 3) p.mask[i] = 1;
    if (std::uint32_t st = lib(s, "VELT_GLOBAL_setIntParams", QV_CSL_VELT_GLOBAL_setIntParams, s.first, &p)) return st;
    if (std::uint32_t st = lib(s, "VELT_GLOBAL_setGPIOCfg", QV_CSL_VELT_GLOBAL_setGPIOCfg, s.first, 4, 1)) return st;
    return lib(s, "VELT_GLOBAL_setGPIO", QV_CSL_VELT_GLOBAL_setGPIO, s.first, 4, 1);
}

std::uint32_t decoderInput(Session &s)
{
    return lib(s, "DEC_FIFO_setInfo", QV_CSL_DEC_FIFO_setInfo, s.first, 1, 0, 0, 7);
}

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
        QV_CSL_ENC_H264ENCODER_ALL all = velt::test::allGroups(rate, frame, nal, &cqp, &adv, 1);
        if (std::uint32_t st = lib(s, "ENC_H264ENCODER_setStreamParams", QV_CSL_ENC_H264ENCODER_setStreamParams,
                                   s.first, stream, &all, QV_CSL_ENC_H264ENCODER_STREAM_ALL))
            return st;

        QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE rate2{sizeof rate2, 1, 0, 0, 0};
        QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE frame2{sizeof frame2, 2, 0, 0, 0};
        QV_CSL_ENC_H264ENCODER_NAL nal2{sizeof nal2, 0, 0, 0, 0};
        QV_CSL_ENC_H264ENCODER_RC_ConstantQ cqp2{sizeof cqp2, 3, 0};
        QV_CSL_ENC_H264ENCODER_ALL back = velt::test::allGroups(rate2, frame2, nal2, &cqp2);
        if (std::uint32_t st = lib(s, "ENC_H264ENCODER_getStreamParams", QV_CSL_ENC_H264ENCODER_getStreamParams,
                                   s.first, stream, &back, QV_CSL_ENC_H264ENCODER_STREAM_ALL))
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
    if (std::uint32_t st = lib(s, "ENC_H264ENCODER_setStreamParams", QV_CSL_ENC_H264ENCODER_setStreamParams, s.first, 1,
                               &cbr, QV_CSL_ENC_H264ENCODER_STREAM_RC))
        return st;
    if (std::uint32_t st = lib(s, "ENC_H264ENCODER_setStreamParams", QV_CSL_ENC_H264ENCODER_setStreamParams, s.first, 1,
                               &vbr, QV_CSL_ENC_H264ENCODER_STREAM_RC))
        return st;
    return lib(s, "ENC_H264ENCODER_setStreamParams", QV_CSL_ENC_H264ENCODER_setStreamParams, s.first, 2, &cqp,
               QV_CSL_ENC_H264ENCODER_STREAM_RC);
}

// The six whole-chip presets in turn, on the input ports 2 to 4.
std::uint32_t wholeChipPresets(Session &s)
{
    for (QV_CSL_ENC_GLOBAL_ALL *preset :
         {pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP2, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP2, pstQV_CSL_ENC_GLOBAL_ALL_480p_VP2,
          pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP3, pstQV_CSL_ENC_GLOBAL_ALL_480p_VP3, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3})
        if (std::uint32_t st = lib(s, "ENC_GLOBAL_config", QV_CSL_ENC_GLOBAL_config, s.first, preset)) return st;
    return 0;
}

// Decoder stream 4 shown on the output port 6, configured from the decoder side.
std::uint32_t displayPort(Session &s)
{
    if (std::uint32_t st = lib(s, "DEC_VIDEOPORTS_setLayerCfgParams", QV_CSL_DEC_VIDEOPORTS_setLayerCfgParams, s.first,
                               kOutputPort, 0, pstQV_CSL_DEC_VIDEOPORTS_LAYER_720))
        return st;
    return lib(s, "DEC_VIDEOPORTS_setPortCfgParams", QV_CSL_DEC_VIDEOPORTS_setPortCfgParams, s.first, kOutputPort,
               pstQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720p60);
}

// Text on stream 0 of the encoder side and on the decoder side's full screen.
std::uint32_t osdText(Session &s)
{
    if (std::uint32_t st = lib(s, "ENC_OSD_enable", QV_CSL_ENC_OSD_enable, s.first, 0, 0, 1)) return st;
    if (std::uint32_t st = lib(s, "ENC_OSD_writeString", QV_CSL_ENC_OSD_writeString, s.first, 0, 1, 2, 3, "CAMERA 1"))
        return st;
    if (std::uint32_t st = lib(s, "ENC_OSD_setLinePosition", QV_CSL_ENC_OSD_setLinePosition, s.first, 0, 1, 4, 6))
        return st;
    if (std::uint32_t st = lib(s, "DEC_OSD_enable", QV_CSL_DEC_OSD_enable, s.first, 1, 0, 1)) return st;
    return lib(s, "DEC_OSD_writeString", QV_CSL_DEC_OSD_writeString, s.first, 0, 10, 20, 5, "PLAYBACK");
}

// Decoder stream 4: its picture buffers moved, then started with a display time.
std::uint32_t decoderStream(Session &s)
{
    QV_CSL_DEC_H264DECODER_ADVANCED adv{sizeof adv, 40, 0, 4, 256};
    if (std::uint32_t st = lib(s, "DEC_H264DECODER_setStreamParams", QV_CSL_DEC_H264DECODER_setStreamParams, s.first, 4,
                               &adv, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED))
        return st;
    return lib(s, "DEC_H264DECODER_setStreamParams", QV_CSL_DEC_H264DECODER_setStreamParams, s.first, 4, nullptr,
               QV_CSL_DEC_H264DECODER_STREAM_START);
}

// A second process attaches to both blocks, closes its encoder side and opens it again.
std::uint32_t secondProcess(Session &s)
{
    if (std::uint32_t st = lib(s, "ENC_init", QV_CSL_ENC_init, s.second, 0, 1, 0)) return st;
    if (std::uint32_t st = lib(s, "DEC_init", QV_CSL_DEC_init, s.second, 0, 0)) return st;
    if (std::uint32_t st = lib(s, "ENC_delete", QV_CSL_ENC_delete, s.second)) return st;
    return lib(s, "ENC_init", QV_CSL_ENC_init, s.second, 0, 1, 0);
}

// A first bring-up on a chip that has no blocks yet: both sides opened (each
// creates its block), then closed again as a process does when it ends.
std::uint32_t firstOpenEncoder(Session &s)
{
    s.first->fontLoad = 1;
    return lib(s, "ENC_init", QV_CSL_ENC_init, s.first, 1, 1, 0);
}

std::uint32_t firstOpenDecoder(Session &s) { return lib(s, "DEC_init", QV_CSL_DEC_init, s.first, 0, 0); }

std::uint32_t closeBoth(Session &s)
{
    if (std::uint32_t st = lib(s, "ENC_delete", QV_CSL_ENC_delete, s.first)) return st;
    return lib(s, "DEC_delete", QV_CSL_DEC_delete, s.first);
}

// After a failed first bring-up the block may already carry its magic (it is
// stored before the chip is read and written), and then only a forced open
// repeats the bring-up: that is what the fresh process does.
std::uint32_t forcedBringUp(Session &s)
{
    s.first->fontLoad = 1;
    if (std::uint32_t st = lib(s, "ENC_forcedInit", QV_CSL_ENC_forcedInit, s.first, 1, 1, 0)) return st;
    if (std::uint32_t st = lib(s, "DEC_forcedInit", QV_CSL_DEC_forcedInit, s.first, 0, 0)) return st;
    return closeBoth(s);
}

struct Scenario {
    const char *name;
    bool blocksExist;          // the blocks are there before the session (marked where no field lies)
    std::vector<Step> steps;
    std::vector<Step> recovery;  // empty: the failed step is repeated and the session goes on;
                                 // else a fresh process runs these and the session ends
};

const Scenario &workingSession()
{
    static const Scenario scenario{"session",
                                   true,
                                   {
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
                                   },
                                   {}};
    return scenario;
}

const Scenario &firstBringUp()
{
    static const Scenario scenario{"first bring-up",
                                   false,
                                   {
                                       {"first open of the encoder side", firstOpenEncoder},
                                       {"first open of the decoder side", firstOpenDecoder},
                                       {"both sides closed", closeBoth},
                                   },
                                   {{"forced bring-up by a fresh process", forcedBringUp}}};
    return scenario;
}

// ---- what the chip and its blocks hold ----------------------------------------------

// The chip's whole image, and the same by name to say what differs.
struct Snapshot {
    std::vector<std::uint32_t> registers;  // every register of every bank, in map order
    std::uint32_t selected = 0;
    std::vector<std::uint8_t> encoderBlock;  // empty while there is none
    std::vector<std::uint8_t> decoderBlock;
    std::vector<std::uint16_t> font;
    std::vector<std::byte> image;  // Chip::saveState: all of the above and whatever else the chip keeps
};

// The register cells of the snapshot, named: "CodingCfg1[3]".
const std::vector<std::string> &registerNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const velt::regmap::RegisterInfo &r : velt::regmap::registers()) {
            if (r.space != velt::regmap::Space::Chip) continue;
            if (!r.perStream) out.emplace_back(r.name);
            for (std::uint32_t stream = 0; r.perStream && stream < velt::sim::kStreams; ++stream)
                out.push_back(std::string(r.name) + "[" + std::to_string(stream) + "]");
        }
        return out;
    }();
    return names;
}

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
    s.selected = chip.selectedStream();
    s.encoderBlock = bytesOf(chip.block(velt::sim::kEncoderSide), velt::sim::kEncoderBlockSize);
    s.decoderBlock = bytesOf(chip.block(velt::sim::kDecoderSide), velt::sim::kDecoderBlockSize);
    s.font.assign(chip.fontMemory().begin(), chip.fontMemory().end());
    s.image = chip.saveState();
    return s;
}

template <class T>
std::optional<std::size_t> firstDiff(const std::vector<T> &a, const std::vector<T> &b)
{
    if (a.size() != b.size()) return std::min(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return i;
    return std::nullopt;
}

// Empty when both hold the same; else the first difference of each part.
std::string differences(const Snapshot &got, const Snapshot &want)
{
    std::ostringstream out;
    out << std::hex;
    if (auto i = firstDiff(got.registers, want.registers))
        out << " register " << registerNames().at(*i) << " = 0x" << got.registers[*i] << ", expected 0x"
            << want.registers[*i] << ";";
    if (got.selected != want.selected)
        out << " stream " << got.selected << " selected, expected " << want.selected << ";";
    for (auto [name, g, w] : {std::tuple{"encoder", &got.encoderBlock, &want.encoderBlock},
                              std::tuple{"decoder", &got.decoderBlock, &want.decoderBlock}})
        if (g->size() != w->size())
            out << " the " << name << " block " << (g->empty() ? "is missing;" : "should not exist;");
        else if (auto i = firstDiff(*g, *w))
            out << " " << name << " block byte " << std::dec << *i << std::hex << " = 0x" << int{(*g)[*i]}
                << ", expected 0x" << int{(*w)[*i]} << ";";
    if (auto i = firstDiff(got.font, want.font)) out << " font word 0x" << *i << " differs;";
    if (out.str().empty())
        if (auto i = firstDiff(got.image, want.image)) out << " chip image byte 0x" << *i << " differs;";
    return out.str();
}

// ---- runs -------------------------------------------------------------------------

// A chip for one run of a scenario. Its observer sees every host call: it
// counts them and keeps the chip's snapshot as the armed call finds it.
struct Bench {
    Chip chip{ChipConfig{.vpType = 1u << kOutputPort}};
    QV_CSL_HANDLE second{};
    Session session{chip, chip.handle(), &second};
    std::uint64_t calls[5] = {};  // host calls of each kind so far
    std::uint64_t total = 0;
    std::optional<Call> armedKind;
    std::uint64_t armedN = 0;
    std::optional<Snapshot> atArmed;
    std::uint64_t armedAt = 0;  // the armed call's place among all calls, from 1

    explicit Bench(const Scenario &scenario)
    {
        chip.attach(second);
        if (scenario.blocksExist) markGaps();
        chip.observeCalls([this](Call kind) { observe(kind); });
    }

    // The bytes of the blocks that belong to no field, marked so that a write there shows.
    void markGaps()
    {
        auto *e = static_cast<std::uint8_t *>(chip.createBlock(velt::sim::kEncoderSide));
        auto *d = static_cast<std::uint8_t *>(chip.createBlock(velt::sim::kDecoderSide));
        for (std::size_t g : {17, 18, 19, 189, 190, 191}) e[g] = 0xA5;
        for (std::size_t g : {17, 18, 19}) d[g] = 0xA5;
        for (std::size_t i = 0; i < velt::sim::kStreams; ++i) d[156 + 8 * i + 1] = 0xA5;  // 8-byte stream entries
    }

    void observe(Call kind)
    {
        const std::uint64_t nth = ++calls[static_cast<int>(kind)];
        ++total;
        if (armedKind == kind && armedN == nth) {
            atArmed = snapshot(chip);
            armedAt = total;
        }
        session.hostCall(static_cast<int>(kind), nth);
    }
};

struct CleanRun {
    Snapshot end;
    std::vector<Site> sites;  // every host call, in order
};

const CleanRun &cleanRun(const Scenario &scenario)
{
    static std::map<const Scenario *, CleanRun> runs;
    auto [it, fresh] = runs.try_emplace(&scenario);
    if (!fresh) return it->second;
    CleanRun &r = it->second;
    Bench b(scenario);
    b.session.sites = &r.sites;
    for (const Step &step : scenario.steps)
        if (step.run(b.session) != 0) ADD_FAILURE() << step.name << " failed without a fault";
    b.session.sites = nullptr;
    r.end = snapshot(b.chip);
    return r;
}

// One fault: the n-th host call of a kind fails with status.
struct Fault {
    Call kind;
    std::uint64_t n;
    std::uint32_t status;
};

// Runs the scenario with one host call failing (the place-th of the clean run,
// counting every kind); returns whether a step failed. No library call has
// leave to change the chip or a block after a failed host call, so there is
// no exception to the comparison: what a getter writes after a failed read
// goes into the caller's record, which is not compared here.
bool runWithFault(const Scenario &scenario, const Fault &fault, std::uint64_t place)
{
    Bench b(scenario);
    b.armedKind = fault.kind;
    b.armedN = fault.n;
    b.chip.failNth(fault.kind, fault.n, fault.status);
    bool fired = false;
    for (const Step &step : scenario.steps) {
        b.chip.trace().clear();
        const std::uint32_t status = step.run(b.session);
        if (status == 0) continue;
        SCOPED_TRACE(step.name);
        fired = true;
        EXPECT_EQ(status, fault.status) << "the injected status did not come back unchanged";
        const auto &events = b.chip.trace().events();
        EXPECT_TRUE(!events.empty() && events.back().injected) << "host calls after the failing one";
        if (!b.atArmed) {
            ADD_FAILURE() << "a step failed before the faulted call";
            return fired;
        }
        EXPECT_EQ(b.armedAt, place) << "the run took another way than the clean run before the fault";
        EXPECT_EQ(differences(snapshot(b.chip), *b.atArmed), "")
            << "after the failure the chip or a block differs from the clean run at the failing call";
        b.chip.clearFaults();
        if (scenario.recovery.empty()) {
            EXPECT_EQ(step.run(b.session), 0u) << "the repeated step failed";
            continue;
        }
        // A fresh process: handles of its own on the same chip and blocks.
        QV_CSL_HANDLE first{};
        QV_CSL_HANDLE second{};
        b.chip.attach(first);
        b.chip.attach(second);
        Session fresh{b.chip, &first, &second};
        for (const Step &again : scenario.recovery) EXPECT_EQ(again.run(fresh), 0u) << again.name << " failed";
        break;
    }
    EXPECT_EQ(differences(snapshot(b.chip), cleanRun(scenario).end), "")
        << "the session ended elsewhere than the clean run";
    return fired;
}

// Runs the scenario once per listed call of the clean run, each failing with
// its status; stops at the first run that goes wrong.
void faultEach(const Scenario &scenario, const std::vector<std::size_t> &places,
               const std::function<std::uint32_t(std::size_t)> &statusOf)
{
    const std::vector<Site> &sites = cleanRun(scenario).sites;
    for (std::size_t i : places) {
        const Site &site = sites.at(i);
        const Fault fault{static_cast<Call>(site.kind), site.nthOfKind, statusOf(i)};
        std::ostringstream where;
        where << "fault 0x" << std::hex << fault.status << std::dec << " at host call " << i + 1 << " of "
              << sites.size() << " (" << site.function << ", its " << site.nthOfKind << ". of the kind)";
        SCOPED_TRACE(where.str());
        EXPECT_TRUE(runWithFault(scenario, fault, i + 1)) << "the fault never reached the library";
        if (::testing::Test::HasFailure()) return;
    }
}

const Scenario *const kScenarios[] = {&workingSession(), &firstBringUp()};

using FaultCase = std::tuple<int, Call>;  // scenario, kind

class FaultAtEveryCall : public ::testing::TestWithParam<FaultCase> {};

// Every host call of the kind fails in turn, in every build: a run takes
// about a millisecond natively, six under emulation.
TEST_P(FaultAtEveryCall, LeavesTheStateOfTheFailingCallAndRecovers)
{
    const Scenario &scenario = *kScenarios[std::get<0>(GetParam())];
    const Call kind = std::get<1>(GetParam());
    const std::vector<Site> &sites = cleanRun(scenario).sites;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < sites.size(); ++i)
        if (sites[i].kind == static_cast<int>(kind)) places.push_back(i);
    ASSERT_FALSE(places.empty());
    RecordProperty("faults_injected", std::to_string(places.size()));
    faultEach(scenario, places, [&](std::size_t i) { return velt::faults::statusFor(sites[i].nthOfKind); });
}

std::string caseName(const ::testing::TestParamInfo<FaultCase> &info)
{
    static const char *const kScenarioNames[] = {"Session", "FirstBringUp"};
    static const char *const kKinds[] = {"Read", "Write", "SetSid", "MallocShm", "FreeShm"};
    return std::string(kScenarioNames[std::get<0>(info.param)]) + "_" +
           kKinds[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(WholeSystem, FaultAtEveryCall,
                         ::testing::Combine(::testing::Values(0, 1),
                                            ::testing::Values(Call::Read, Call::Write, Call::SetSid,
                                                              Call::MallocShm, Call::FreeShm)),
                         caseName);

// Every status at the first and the last host call of every function of both scenarios.
TEST(WholeSystem, EveryFunctionHandsBackEveryStatusUnchanged)
{
    for (const Scenario *scenario : kScenarios) {
        SCOPED_TRACE(scenario->name);
        for (std::uint32_t status : velt::faults::kStatuses)
            faultEach(*scenario, velt::faults::endsOfEachFunction(cleanRun(*scenario).sites),
                      [status](std::size_t) { return status; });
        if (HasFailure()) return;
    }
}

TEST(WholeSystem, CleanRunsDoWhatTheyClaim)
{
    const CleanRun &session = cleanRun(workingSession());
    EXPECT_GT(session.sites.size(), 5000u);
    EXPECT_FALSE(session.end.encoderBlock.empty());
    EXPECT_FALSE(session.end.decoderBlock.empty());
    // The first bring-up creates each side's block (existed = 0) and closes both.
    Bench b(firstBringUp());
    for (const Step &step : firstBringUp().steps) ASSERT_EQ(step.run(b.session), 0u) << step.name;
    std::vector<std::uint32_t> existed;
    for (const velt::sim::Event &e : b.chip.trace().events())
        if (e.call == Call::MallocShm) existed.push_back(e.value);
    EXPECT_EQ(existed, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(b.chip.trace().count(Call::FreeShm), 2u);
}

}  // namespace
