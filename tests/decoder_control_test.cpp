// DecoderControl stream control: the dispatchers' checks, start and stop, the VLD
// controls, display time and speed, and moving a stream's decoded picture
// buffer, as the chip sees them.
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/osal.h>
#include <velt/sim.h>

#include "core/state.h"
#include "tests/support/traffic.h"

// The buffer move pauses 1 ms between polls of a busy memory manager. While
// a decoder test runs, the test program counts the pauses instead of
// sleeping them, so that the 2000-poll timeout costs no time; at any other
// time a pause sleeps.
namespace {
// Set by the DecoderControl fixture for the length of a test. The pause state is global because
// usleep has a fixed C signature and no way to receive a fixture.
bool g_countPauses = false;
std::size_t g_pauses = 0;
std::uint64_t g_pausedMicroseconds = 0;
}  // namespace

// Takes the place of the C library's usleep: C linkage gives it the same symbol, so calls in the
// test program resolve here.
extern "C" int usleep(useconds_t microseconds)
{
    if (!g_countPauses) {
        // The time is split because nanosleep refuses a nanosecond part of 1000000000 or more. A
        // pause of 1500000 microseconds becomes 1 second and 500000000 nanoseconds.
        const timespec pause{static_cast<time_t>(microseconds / 1000000),
                             static_cast<long>(microseconds % 1000000) * 1000};
        return nanosleep(&pause, nullptr);
    }
    // Returns success at once, so a polling loop goes on without losing time while both totals
    // record what it asked for.
    ++g_pauses;
    g_pausedMicroseconds += microseconds;
    return 0;
}

namespace {

using velt::sim::Call;
using velt::sim::Chip;
using velt::test::read;
using velt::test::Step;
using velt::test::write;

using Advanced = QV_CSL_DEC_H264DECODER_ADVANCED;
using Vld = QV_CSL_DEC_H264DECODER_VLD;

// Banked by stream. Bit 0 is Enable and bits 1 to 5 are the five VLD flags, so a value such as
// 0x3E means all flags set on a stopped stream.
constexpr std::uint32_t kVldConfig = 0x24034;
constexpr std::uint32_t kStreamConfig = 0x24048;  // DcdStreamConfigData
constexpr std::uint32_t kMrfMemoryCfg = 0x2404C;
constexpr std::uint32_t kBusy = 0x80000000;       // MrfMemoryCfg.MrfBusy

Step sid(std::uint32_t stream) { return {Call::SetSid, 0, stream}; }

void append(std::vector<Step> &to, const std::vector<Step> &more) { to.insert(to.end(), more.begin(), more.end()); }

// Runs each test on a new chip with the decoder side open, an empty trace and counted pauses. The
// set and get helpers go through the dispatchers, which select the stream first; tests that call a
// group function directly skip that selection.
class DecoderControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QV_CSL_DEC_init(h, 0, 0), 0u);
        // Cleared after the open, so that the call lists and counts in the tests begin with the
        // test's own calls.
        chip.trace().clear();
        g_countPauses = true;
        g_pauses = 0;
        g_pausedMicroseconds = 0;
    }
    // Switches real sleeping back on for tests that do not use this fixture.
    void TearDown() override { g_countPauses = false; }

    // Gives direct access to the stream's entry in the shared state table. It needs an open
    // decoder side and does not check the range, so stream must be below 32.
    velt::state::DecoderStream &entry(std::uint32_t stream)
    {
        return static_cast<velt::state::DecoderState *>(h->decState)->streams[stream];
    }
    std::vector<Step> calls() const { return velt::test::hostCalls(chip); }

    std::uint32_t set(std::uint32_t stream, void *rec, std::int32_t sel)
    {
        return QV_CSL_DEC_H264DECODER_setStreamParams(h, stream, rec, sel);
    }
    std::uint32_t get(std::uint32_t stream, void *rec, std::int32_t sel)
    {
        return QV_CSL_DEC_H264DECODER_getStreamParams(h, stream, rec, sel);
    }

    // Declared before h, which is initialised from it.
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
};

// ---- the dispatchers -------------------------------------------------------------

enum class Handle { Open, Closed, Null };
enum class Side { Set, Get };

// One dispatcher call with its expected status. A false record passes a null pointer, and selects
// tells whether the call gets as far as selecting the stream.
struct DispatchCase {
    const char *what;
    Side side;
    Handle handle;
    std::uint32_t stream;
    bool record;
    std::int32_t sel;
    std::uint32_t status;
    bool selects;  // OSAL_SetSid(stream) is called
};

// Rows with several faults at once fix the order of the checks: context, then record, then stream,
// then selector. The closed context wins over a null record, stream 40 and selector 99, and the
// null record wins over stream 40. Start and stop take no record when set, so there a null one
// passes, but the getter refuses it. An unsupported selector is found only after the selection.
const DispatchCase kDispatchCases[] = {
    {"closed context first", Side::Set, Handle::Closed, 40, false, 99, QV_CSL_ERR_NOT_OPEN, false},
    {"closed context first (get)", Side::Get, Handle::Closed, 40, false, 99, QV_CSL_ERR_NOT_OPEN, false},
    {"null handle", Side::Set, Handle::Null, 0, true, 0, QV_CSL_ERR_NOT_OPEN, false},
    {"null handle (get)", Side::Get, Handle::Null, 0, true, 0, QV_CSL_ERR_NOT_OPEN, false},
    {"null record, select", Side::Set, Handle::Open, 40, false, 0, QV_CSL_ERR_NULL_POINTER, false},
    {"null record, advanced", Side::Set, Handle::Open, 0, false, 3, QV_CSL_ERR_NULL_POINTER, false},
    {"null record, out of table", Side::Set, Handle::Open, 0, false, 8, QV_CSL_ERR_NULL_POINTER, false},
    {"null record, start (get)", Side::Get, Handle::Open, 0, false, 1, QV_CSL_ERR_NULL_POINTER, false},
    {"null record, stop (get)", Side::Get, Handle::Open, 0, false, 2, QV_CSL_ERR_NULL_POINTER, false},
    {"null record, start", Side::Set, Handle::Open, 4, false, 1, QV_CSL_OK, true},
    {"null record, stop", Side::Set, Handle::Open, 4, false, 2, QV_CSL_OK, true},
    {"stream 32", Side::Set, Handle::Open, 32, true, 0, QV_CSL_DEC_ERR_STREAM, false},
    {"stream 32 (get)", Side::Get, Handle::Open, 32, true, 0, QV_CSL_DEC_ERR_STREAM, false},
    {"null record, start, stream 32", Side::Set, Handle::Open, 32, false, 1, QV_CSL_DEC_ERR_STREAM, false},
    {"stream 31, select", Side::Set, Handle::Open, 31, true, 0, QV_CSL_OK, true},
    {"stream 31, select (get)", Side::Get, Handle::Open, 31, true, 0, QV_CSL_OK, true},
    {"selector 8", Side::Set, Handle::Open, 2, true, 8, QV_CSL_ERR_NOT_SUPPORTED, true},
    {"selector -1", Side::Set, Handle::Open, 2, true, -1, QV_CSL_ERR_NOT_SUPPORTED, true},
    {"selector 8 (get)", Side::Get, Handle::Open, 2, true, 8, QV_CSL_ERR_NOT_SUPPORTED, true},
    {"selector -1 (get)", Side::Get, Handle::Open, 2, true, -1, QV_CSL_ERR_NOT_SUPPORTED, true},
    {"set VUI", Side::Set, Handle::Open, 2, true, 4, QV_CSL_ERR_NOT_SUPPORTED, true},
    {"set stream parameters", Side::Set, Handle::Open, 2, true, 6, QV_CSL_ERR_NOT_SUPPORTED, true},
    {"set error log", Side::Set, Handle::Open, 2, true, 7, QV_CSL_ERR_NOT_SUPPORTED, true},
    {"get stop", Side::Get, Handle::Open, 2, true, 2, QV_CSL_ERR_NOT_SUPPORTED, true},
};

TEST_F(DecoderControl, DispatchersCheckInOrderAndSelectBeforeTheSelector)
{
    // Attached to the chip but never opened, so its context is closed while the host functions
    // behind it would work.
    QV_CSL_HANDLE closed{};
    chip.attach(closed);
    for (const DispatchCase &c : kDispatchCases) {
        SCOPED_TRACE(c.what);
        chip.trace().clear();
        QV_CSL_HANDLE *handle = c.handle == Handle::Open ? h : c.handle == Handle::Closed ? &closed : nullptr;
        std::uint8_t record[64] = {};
        void *rec = c.record ? record : nullptr;
        const std::uint32_t status = c.side == Side::Set
                                         ? QV_CSL_DEC_H264DECODER_setStreamParams(handle, c.stream, rec, c.sel)
                                         : QV_CSL_DEC_H264DECODER_getStreamParams(handle, c.stream, rec, c.sel);
        EXPECT_EQ(status, c.status);
        const std::vector<Step> all = calls();
        // A refusal by the context, record or stream check must come before any host call.
        if (!c.selects) {
            EXPECT_TRUE(all.empty());
            continue;
        }
        ASSERT_FALSE(all.empty());
        // The stream is selected first and exactly once. For a refused selector this is the sole
        // host call.
        EXPECT_EQ(all.front(), sid(c.stream));
        EXPECT_EQ(chip.trace().count(Call::SetSid), 1u);
        if (c.status != QV_CSL_OK) {
            EXPECT_EQ(all.size(), 1u) << "a refused selector reached a register";
        }
    }
}

TEST_F(DecoderControl, AFailedSelectionEndsTheCallWithItsStatus)
{
    // The host's status is passed on unchanged. The one trace entry is the failed selection
    // itself, so no register of the previously selected stream is touched.
    chip.failNth(Call::SetSid, 1, 0x0BAD0001);
    EXPECT_EQ(set(7, nullptr, QV_CSL_DEC_H264DECODER_STREAM_START), 0x0BAD0001u);
    EXPECT_EQ(chip.trace().size(), 1u);
    EXPECT_EQ(chip.field("VldConfig.Enable", 7), 0u);
}

// ---- start, stop, VLD controls ------------------------------------------------------

TEST_F(DecoderControl, StartAndStopChangeOnlyTheStreamsEnable)
{
    // 0x3E sets all five flags and leaves Enable clear, so starting must give 0x3F and stopping
    // 0x3E again. A start that wrote a plain 1 would lose the flags and show here.
    chip.poke(kVldConfig, 0x3E, 5);
    ASSERT_EQ(set(5, nullptr, QV_CSL_DEC_H264DECODER_STREAM_START), 0u);
    EXPECT_EQ(calls(), (std::vector<Step>{sid(5), read(kVldConfig, 0x3E), write(kVldConfig, 0x3F)}));
    EXPECT_EQ(chip.peek(kVldConfig, 4), 0u) << "another stream's bank";

    // The preset is neither 0 nor 1, so a getter that reports success without storing a result is
    // noticed.
    std::uint8_t started = 0xA5;
    ASSERT_EQ(get(5, &started, QV_CSL_DEC_H264DECODER_STREAM_START), 0u);
    EXPECT_EQ(started, 1u);

    ASSERT_EQ(set(5, nullptr, QV_CSL_DEC_H264DECODER_STREAM_STOP), 0u);
    EXPECT_EQ(chip.peek(kVldConfig, 5), 0x3Eu);
    ASSERT_EQ(get(5, &started, QV_CSL_DEC_H264DECODER_STREAM_START), 0u);
    EXPECT_EQ(started, 0u);

    started = 0xA5;
    chip.failNth(Call::Read, 1);
    EXPECT_EQ(get(5, &started, QV_CSL_DEC_H264DECODER_STREAM_START), velt::sim::kInjected);
    EXPECT_EQ(started, 0xA5u) << "written after a failed read";
}

TEST_F(DecoderControl, VldSetterWritesTheFlagsWholeAndKeepsTheEnable)
{
    struct Case {
        std::uint32_t before;  // VldConfig of the stream
        Vld vld;
        std::uint32_t written;
    };
    // The flags run from spsPpsClear at bit 5 down to freezeOnMissingNal at bit 1. In the last row
    // 2, 3, 0, 0, 1 reduce to 0, 1, 0, 0, 1, which is 0x10 | 0x02 = 0x12. The first and third rows
    // start with Enable set and must keep it.
    const Case cases[] = {
        {0x01, {sizeof(Vld), 1, 1, 1, 1, 1}, 0x3F},
        {0x00, {sizeof(Vld), 1, 1, 1, 1, 1}, 0x3E},
        {0x3F, {sizeof(Vld), 0, 0, 0, 0, 0}, 0x01},
        {0x00, {sizeof(Vld), 2, 3, 0, 0, 1}, 0x12},  // only the low bit of each flag
    };
    for (const Case &c : cases) {
        chip.poke(kVldConfig, c.before, 9);
        chip.trace().clear();
        Vld vld = c.vld;
        ASSERT_EQ(set(9, &vld, QV_CSL_DEC_H264DECODER_STREAM_VLD), 0u);
        // One read and one write carry all five flags, so the chip never holds a partly changed
        // set.
        EXPECT_EQ(calls(), (std::vector<Step>{sid(9), read(kVldConfig, c.before), write(kVldConfig, c.written)}));

        Vld back{sizeof(Vld), 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
        ASSERT_EQ(get(9, &back, QV_CSL_DEC_H264DECODER_STREAM_VLD), 0u);
        // The shift binds tighter than the &, so each expectation picks a single bit of the
        // written word. A flag set as 2 thus reads back as 0.
        EXPECT_EQ(back.spsPpsClear, c.written >> 5 & 1u);
        EXPECT_EQ(back.spsPpsUnfreeze, c.written >> 4 & 1u);
        EXPECT_EQ(back.iSliceUnfreeze, c.written >> 3 & 1u);
        EXPECT_EQ(back.freezeOnCorruptNal, c.written >> 2 & 1u);
        EXPECT_EQ(back.freezeOnMissingNal, c.written >> 1 & 1u);
    }
}

TEST_F(DecoderControl, VldGroupsRefuseAWrongSizeAfterTheSelection)
{
    // The size given is 11 instead of 12. The dispatcher selects the stream before the group looks
    // at the record, so each refused call still leaves one selection and nothing else.
    Vld vld{sizeof(Vld) - 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(set(3, &vld, QV_CSL_DEC_H264DECODER_STREAM_VLD), QV_CSL_DEC_ERR_SIZE);
    EXPECT_EQ(get(3, &vld, QV_CSL_DEC_H264DECODER_STREAM_VLD), QV_CSL_DEC_ERR_SIZE);
    EXPECT_EQ(calls(), (std::vector<Step>{sid(3), sid(3)}));
    EXPECT_EQ(vld.spsPpsClear, 1u);
}

// A failed read of VldConfig writes nothing.
TEST_F(DecoderControl, VldSetterStopsAtAFailedRead)
{
    Vld vld{sizeof(Vld), 1, 1, 1, 1, 1};
    chip.failNth(Call::Read, 1);
    EXPECT_EQ(set(3, &vld, QV_CSL_DEC_H264DECODER_STREAM_VLD), velt::sim::kInjected);
    EXPECT_EQ(chip.trace().writes(), 0u);
}

// ---- display time, speed and the picture buffer ---------------------------------------

// The host calls of a buffer move of `stream` whose poll reads `polls`
// MrfMemoryCfg values, every stream's VldConfig as in `vld`.
std::vector<Step> bufferMove(std::uint32_t stream, const std::vector<std::uint32_t> &vld,
                             const std::vector<std::uint32_t> &polls, std::uint32_t written)
{
    // Builds the expected calls in five phases: stop every stream, select the target, poll, write
    // the buffer word, then restore every stream and select the target again. The stops must
    // surround the poll and the write, because streams are not allowed to decode while the buffer
    // moves.
    std::vector<Step> s;
    for (std::uint32_t i = 0; i < 32; ++i)
        append(s, {sid(i), read(kVldConfig, vld[i]), read(kVldConfig, vld[i]), write(kVldConfig, vld[i] & ~1u)});
    // The loop above ends with stream 31 selected, so the target must be selected again before its
    // MrfMemoryCfg bank is polled.
    s.push_back(sid(stream));
    // One read for each poll value. Pauses between them are not host calls and do not appear in
    // the list.
    for (std::uint32_t p : polls) s.push_back(read(kMrfMemoryCfg, p));
    s.push_back(write(kMrfMemoryCfg, written));
    // The read now returns the value with Enable cleared, and the write brings back the original:
    // stream 7 goes from 0x2A to 0x2B. Streams that were already stopped are written too, with the
    // value they hold.
    for (std::uint32_t i = 0; i < 32; ++i)
        append(s, {sid(i), read(kVldConfig, vld[i] & ~1u), write(kVldConfig, vld[i])});
    s.push_back(sid(stream));
    return s;
}

// Adds a mix of running and stopped streams, some with VLD flags, so that a move which starts
// every stream or drops flags is caught.
class DecoderBufferMove : public DecoderControl {
protected:
    void SetUp() override
    {
        // The base must run first, since it opens the decoder and clears the trace.
        DecoderControl::SetUp();
        // Streams 0, 7 and 31 decode; stream 7 and 12 have VLD flags set.
        for (std::uint32_t s = 0; s < 32; ++s) vld[s] = 0;
        vld[0] = 0x01;
        vld[7] = 0x2B;
        vld[12] = 0x14;
        vld[31] = 0x01;
        // A poke sets the chip's register directly and adds nothing to the call lists the tests
        // compare.
        for (std::uint32_t s = 0; s < 32; ++s) chip.poke(kVldConfig, vld[s], s);
    }

    // Kept as the reference for the expected calls and for the state after a move. The parentheses
    // give 32 elements; braces would give a single element of value 32. SetUp assigns by index and
    // relies on that size.
    std::vector<std::uint32_t> vld = std::vector<std::uint32_t>(32);
};

TEST_F(DecoderBufferMove, TheBringUpConfigurationWritesOnlyDisplayTimeAndSpeed)
{
    // Zero buffers at base 0 is what the table holds after the open, so the request changes
    // nothing about the buffer and no stream is stopped. Display time goes to the upper half of
    // the word and speed to the lower, giving 0x12340567.
    Advanced adv{sizeof(Advanced), 0x1234, 0x0567, 0, 0};
    ASSERT_EQ(set(6, &adv, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED), 0u);
    EXPECT_EQ(calls(), (std::vector<Step>{sid(6), write(kStreamConfig, 0x12340567)}));
    EXPECT_EQ(entry(6).displayTime, 0x1234u);
    EXPECT_EQ(entry(6).speedMb, 0x0567u);
}

TEST_F(DecoderBufferMove, AnotherConfigurationStopsEveryStreamWritesTheBufferAndRestoresTheEnables)
{
    Advanced adv{sizeof(Advanced), 25, 900, 6, 0x120};
    ASSERT_EQ(set(12, &adv, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED), 0u);

    // The display word is written before the move starts: 25 and 900 pack to 0x00190384. It is
    // written whether or not a move follows.
    std::vector<Step> expected{sid(12), write(kStreamConfig, 25u << 16 | 900)};
    append(expected, bufferMove(12, vld, {0}, 6u << 16 | 0x120));
    EXPECT_EQ(calls(), expected);

    // A buffer move of its own is 66 selections, 32 reads and 64 updates of
    // VldConfig.Enable, one poll and one MrfMemoryCfg write.
    EXPECT_EQ(chip.trace().count(Call::SetSid), 1u + 66u);
    EXPECT_EQ(chip.trace().readsOf(kVldConfig), 32u + 64u);
    EXPECT_EQ(chip.trace().writesTo(kVldConfig), 64u);
    EXPECT_EQ(chip.trace().readsOf(kMrfMemoryCfg), 1u);
    // The first poll already finds the memory idle, so nothing waits.
    EXPECT_EQ(g_pauses, 0u);

    for (std::uint32_t s = 0; s < 32; ++s) EXPECT_EQ(chip.peek(kVldConfig, s), vld[s]) << "stream " << s;
    EXPECT_EQ(chip.peek(kMrfMemoryCfg, 12), 6u << 16 | 0x120);
    EXPECT_EQ(chip.peek(kMrfMemoryCfg, 11), 0u);
    EXPECT_EQ(chip.selectedStream(), 12u);
}

TEST_F(DecoderBufferMove, TheFourthPollFindingTheMemoryIdleMeansThreePauses)
{
    // These are the successive reads of stream 3's register. Only the busy bit decides: kBusy |
    // 0x20005 still waits, while 0x00020005 ends the poll although it isn't zero.
    chip.script(kMrfMemoryCfg, {kBusy, kBusy | 0x20005, kBusy, 0x00020005}, 3);
    Advanced adv{sizeof(Advanced), 1, 2, 4, 8};
    ASSERT_EQ(QV_CSL_DEC_H264DECODER_setParams_ADVANCED(h, 3, &adv), 0u);

    std::vector<Step> expected{write(kStreamConfig, 1u << 16 | 2)};
    append(expected, bufferMove(3, vld, {kBusy, kBusy | 0x20005, kBusy, 0x00020005}, 4u << 16 | 8));
    EXPECT_EQ(calls(), expected);
    // A pause follows each busy read and not the idle one, so four reads make three pauses of 1000
    // microseconds.
    EXPECT_EQ(g_pauses, 3u);
    EXPECT_EQ(g_pausedMicroseconds, 3000u);
    for (std::uint32_t s = 0; s < 32; ++s) EXPECT_EQ(chip.peek(kVldConfig, s), vld[s]) << "stream " << s;
}

TEST_F(DecoderBufferMove, AMemoryThatStaysBusyTimesOutWithEveryStreamStopped)
{
    chip.poke(kMrfMemoryCfg, kBusy | 0x30007, 3);
    Advanced adv{sizeof(Advanced), 1, 2, 4, 8};
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_setParams_ADVANCED(h, 3, &adv), QV_CSL_DEC_ERR_DPB_BUSY);

    // The loop gives up after 2000 busy reads. The last one is followed by a pause as well, which
    // makes 2000 pauses, or 2 seconds of requested waiting.
    EXPECT_EQ(chip.trace().readsOf(kMrfMemoryCfg), 2000u);
    EXPECT_EQ(g_pauses, 2000u);
    EXPECT_EQ(g_pausedMicroseconds, 2000u * 1000u);
    EXPECT_EQ(chip.trace().writesTo(kMrfMemoryCfg), 0u);
    // These are the 32 stops. The call returns before the restore phase, so callers must expect
    // the streams to remain disabled after this status.
    EXPECT_EQ(chip.trace().writesTo(kVldConfig), 32u);
    for (std::uint32_t s = 0; s < 32; ++s) EXPECT_EQ(chip.peek(kVldConfig, s), vld[s] & ~1u) << "stream " << s;
    EXPECT_EQ(chip.selectedStream(), 3u);
    EXPECT_EQ(entry(3).numDecodedPictureBuffers, 0u) << "the table follows a timed-out move";
    EXPECT_EQ(entry(3).baseAddress, 0u);
    // Display time was stored before the move began, so it is new while the buffer fields are
    // still old.
    EXPECT_EQ(entry(3).displayTime, 1u);

    // The memory frees up: the same request now moves the buffer (and
    // restores the enables it finds, all off now).
    chip.poke(kMrfMemoryCfg, 0x30007, 3);
    chip.trace().clear();
    // The retry moves the buffer because the table still holds 0 and 0. Had the timed-out call
    // stored 4 and 8, this call would take the shortcut and never reach the register.
    ASSERT_EQ(QV_CSL_DEC_H264DECODER_setParams_ADVANCED(h, 3, &adv), 0u);
    EXPECT_EQ(chip.peek(kMrfMemoryCfg, 3), 4u << 16 | 8);
    // Stream 0 was running before the timeout, but the second move recorded it as stopped and
    // restored just that.
    EXPECT_EQ(chip.peek(kVldConfig, 0), 0u);
}

TEST_F(DecoderBufferMove, MovingAwayAndBackToTheBringUpConfigurationReachesTheChipBothTimes)
{
    // Both records have the same display time and speed, so the buffer configuration is their sole
    // difference.
    Advanced away{sizeof(Advanced), 10, 20, 5, 300};
    Advanced back{sizeof(Advanced), 10, 20, 0, 0};
    ASSERT_EQ(QV_CSL_DEC_H264DECODER_setParams_ADVANCED(h, 8, &away), 0u);
    EXPECT_EQ(chip.peek(kMrfMemoryCfg, 8), 5u << 16 | 300);
    EXPECT_EQ(entry(8).numDecodedPictureBuffers, 5u);
    EXPECT_EQ(entry(8).baseAddress, 300u);

    chip.trace().clear();
    ASSERT_EQ(QV_CSL_DEC_H264DECODER_setParams_ADVANCED(h, 8, &back), 0u);
    // Going back to 0 and 0 must reach the chip. The shortcut compares with the table's current
    // entry, not with the bring-up values.
    EXPECT_EQ(chip.trace().valuesWrittenTo(kMrfMemoryCfg), std::vector<std::uint32_t>{0});
    EXPECT_EQ(chip.peek(kMrfMemoryCfg, 8), 0u);

    // Asking again for what the stream has is the shortcut, either way.
    for (Advanced *rec : {&back, &away}) {
        // On the first pass the stream already has the configuration in back. The second pass
        // moves to away first, outside the trace, and then repeats that request.
        if (rec == &away) {
            ASSERT_EQ(QV_CSL_DEC_H264DECODER_setParams_ADVANCED(h, 8, &away), 0u);
        }
        chip.trace().clear();
        ASSERT_EQ(QV_CSL_DEC_H264DECODER_setParams_ADVANCED(h, 8, rec), 0u);
        EXPECT_EQ(calls(), (std::vector<Step>{write(kStreamConfig, 10u << 16 | 20)}));
    }
}

TEST_F(DecoderBufferMove, ValuesWiderThanTheirFieldsKeepTheirLowBits)
{
    // 33 is 32 + 1 and 1025 is 1024 + 1. Both lose their top bit and become 1, in the register as
    // well as in the table.
    Advanced adv{sizeof(Advanced), 0, 0, 33, 1025};
    ASSERT_EQ(set(2, &adv, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED), 0u);
    EXPECT_EQ(chip.peek(kMrfMemoryCfg, 2), 1u << 16 | 1);
    EXPECT_EQ(entry(2).numDecodedPictureBuffers, 1u) << "the table holds what the chip holds";
    EXPECT_EQ(entry(2).baseAddress, 1u);

    Advanced out{sizeof(Advanced), 0xA5A5, 0xA5A5, 0xA5, 0xA5A5};
    ASSERT_EQ(get(2, &out, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED), 0u);
    EXPECT_EQ(out.numDecodedPictureBuffers, 1u);
    EXPECT_EQ(out.baseAddress, 1u);

    // 33 and 1025 are the configuration the stream has now.
    chip.trace().clear();
    // The comparison has to use the reduced values. Comparing 33 with the stored 1 would see a
    // change on every call and stop all streams each time.
    ASSERT_EQ(set(2, &adv, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED), 0u);
    EXPECT_EQ(chip.trace().writesTo(kMrfMemoryCfg), 0u);
}

TEST_F(DecoderBufferMove, DisplayTimeAndSpeedReadBackFromTheTableEvenWhenTheirWriteFailed)
{
    // The failed display word ends the call before the move, but display time and speed were
    // stored in the table first and stay there.
    chip.failAddress(kStreamConfig, 0x0BAD0002);
    Advanced adv{sizeof(Advanced), 4000, 65535, 7, 7};
    EXPECT_EQ(set(1, &adv, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED), 0x0BAD0002u);
    EXPECT_EQ(chip.trace().writesTo(kMrfMemoryCfg), 0u);
    chip.clearFaults();

    // The getter mixes two sources. The table's buffer fields are still 0 and 0, since no move
    // ran, so the expected 10 and 0x11 can come only from the register.
    chip.poke(kMrfMemoryCfg, kBusy | 0x000A0011, 1);  // MrfBusy is not reported
    Advanced out{sizeof(Advanced), 0, 0, 0, 0};
    ASSERT_EQ(get(1, &out, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED), 0u);
    EXPECT_EQ(out.displayTime, 4000u);
    EXPECT_EQ(out.speedMb, 65535u);
    EXPECT_EQ(out.numDecodedPictureBuffers, 10u);
    EXPECT_EQ(out.baseAddress, 0x11u);

    // A failed MrfMemoryCfg read leaves the table's fields filled.
    Advanced partial{sizeof(Advanced), 0, 0, 0xA5, 0xA5A5};
    chip.failAddress(kMrfMemoryCfg, 0x0BAD0003);
    // The two table fields are filled before the register is read, so a failure leaves a partly
    // filled record, with the buffer fields at their preset.
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getParams_ADVANCED(h, 1, &partial), 0x0BAD0003u);
    EXPECT_EQ(partial.displayTime, 4000u);
    EXPECT_EQ(partial.numDecodedPictureBuffers, 0xA5u);
}

// A failure while the buffer moves ends the call at once: what was stopped
// stays stopped, and the table keeps the old configuration unless the
// buffer was written.
TEST_F(DecoderBufferMove, AFailureDuringTheMoveLeavesTheStoppedStreamsStopped)
{
    struct Case {
        const char *what;
        Call call;
        std::uint64_t nth;  // counted from the start of the setter
        // A failed selection leaves the earlier one in force. When the 11th fails, which is for
        // stream 10, stream 9 is still selected.
        std::uint32_t selectedAfter;
        // The table entry follows the register: it changes to the new configuration once the write
        // has succeeded, even if restoring the enables fails later.
        bool bufferWritten;
        // For example, write 9 is the eighth stop, that of stream 7. By then stream 0 is off,
        // while 7 and 31 still run, which gives 0, 1, 1. While restoring, a failure at selection
        // 41 leaves stream 0 on again and 7 and 31 off.
        std::uint32_t enable0, enable7, enable31;  // VldConfig.Enable of streams 0, 7 and 31 afterwards
    };
    // Selections: 1 to 32 stop streams 0 to 31, 33 the poll's, 34 to 65
    // restore streams 0 to 31, 66 the last. Writes: 1 DcdStreamConfigData, 2
    // to 33 the stops, 34 MrfMemoryCfg. Reads: 64 for the stops, then the poll.
    const Case cases[] = {
        {"selection of stream 10 while stopping", Call::SetSid, 11, 9, false, 0, 0, 1},
        {"update of stream 7 to 0", Call::Write, 9, 7, false, 0, 1, 1},
        {"selection of the stream for the poll", Call::SetSid, 33, 31, false, 0, 0, 0},
        {"the poll", Call::Read, 65, 4, false, 0, 0, 0},
        {"the buffer write", Call::Write, 34, 4, false, 0, 0, 0},
        {"selection of stream 7 while restoring", Call::SetSid, 41, 6, true, 1, 0, 0},
        {"the last selection", Call::SetSid, 66, 31, true, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same registers and table. Without resetting the entry, a case
        // after one that wrote the buffer would find 3 and 3 already stored and take the shortcut.
        for (std::uint32_t s = 0; s < 32; ++s) chip.poke(kVldConfig, vld[s], s);
        chip.poke(kMrfMemoryCfg, 0, 4);
        entry(4).numDecodedPictureBuffers = 0;
        entry(4).baseAddress = 0;
        // Armed just before the setter, so nth counts from its first call. Clearing the faults
        // afterwards keeps one case from failing calls of the next.
        chip.failNth(c.call, c.nth, 0x0BAD0004);
        chip.trace().clear();

        Advanced adv{sizeof(Advanced), 0, 0, 3, 3};
        // Called directly, so the dispatcher's selection does not shift the numbering of the
        // calls.
        EXPECT_EQ(QV_CSL_DEC_H264DECODER_setParams_ADVANCED(h, 4, &adv), 0x0BAD0004u);
        chip.clearFaults();
        // The last event carries the injected status, which proves that the setter made no
        // clean-up calls after it.
        EXPECT_EQ(chip.trace().events().back().status, 0x0BAD0004u) << "host calls after the failed one";
        EXPECT_EQ(chip.selectedStream(), c.selectedAfter);
        EXPECT_EQ(chip.peek(kMrfMemoryCfg, 4), c.bufferWritten ? (3u << 16 | 3) : 0u);
        EXPECT_EQ(entry(4).numDecodedPictureBuffers, c.bufferWritten ? 3u : 0u);
        EXPECT_EQ(entry(4).baseAddress, c.bufferWritten ? 3u : 0u);
        EXPECT_EQ(chip.field("VldConfig.Enable", 0), c.enable0);
        EXPECT_EQ(chip.field("VldConfig.Enable", 31), c.enable31);
        // Checks the whole register: the flags of 0x2B without Enable are 0x2A, to which the
        // expected Enable is added.
        EXPECT_EQ(chip.peek(kVldConfig, 7), (vld[7] & ~1u) | c.enable7) << "the other VLD flags are kept";
    }
}

TEST_F(DecoderControl, AdvancedGroupCalledDirectlyChecksContextRecordStreamAndSize)
{
    QV_CSL_HANDLE closed{};
    chip.attach(closed);
    Advanced good{sizeof(Advanced), 1, 1, 1, 1};
    Advanced small{sizeof(Advanced) - 1, 1, 1, 1, 1};
    struct Case {
        const char *what;
        QV_CSL_HANDLE *handle;
        std::uint32_t stream;
        Advanced *rec;
        std::uint32_t status;
    };
    // As with the dispatchers, rows with more than one fault fix the order: context, record,
    // stream, size. The group has its own checks and can therefore be called without the
    // dispatcher.
    const Case cases[] = {
        {"null handle", nullptr, 0, &good, QV_CSL_ERR_NOT_OPEN},
        {"closed context", &closed, 40, nullptr, QV_CSL_ERR_NOT_OPEN},
        {"null record", h, 40, nullptr, QV_CSL_ERR_NULL_POINTER},
        {"stream 32", h, 32, &small, QV_CSL_DEC_ERR_STREAM},
        {"size 11", h, 31, &small, QV_CSL_DEC_ERR_SIZE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QV_CSL_DEC_H264DECODER_setParams_ADVANCED(c.handle, c.stream, c.rec), c.status);
        EXPECT_EQ(QV_CSL_DEC_H264DECODER_getParams_ADVANCED(c.handle, c.stream, c.rec), c.status);
    }
    // A direct call makes no selection, so all of these refusals leave the trace empty.
    EXPECT_EQ(chip.trace().size(), 0u);
    EXPECT_EQ(entry(31).displayTime, 0u) << "a refused record reached the table";
}

TEST_F(DecoderControl, DirectGroupCallsWorkOnTheBankSelectedLast)
{
    // The stream argument does not choose the register bank. After selecting 20, a call for stream
    // 3 changes stream 20, so a direct caller must select the stream itself. spsPpsClear alone is
    // bit 5, hence 0x20.
    ASSERT_EQ(OSAL_SetSid(h, 20), 0u);
    chip.trace().clear();
    Vld vld{sizeof(Vld), 1, 0, 0, 0, 0};
    ASSERT_EQ(QV_CSL_DEC_H264DECODER_setParams_VLD(h, 3, &vld), 0u);
    EXPECT_EQ(chip.peek(kVldConfig, 20), 0x20u);
    EXPECT_EQ(chip.peek(kVldConfig, 3), 0u);
    EXPECT_EQ(chip.trace().count(Call::SetSid), 0u);

    EXPECT_EQ(QV_CSL_DEC_H264DECODER_setParams_VLD(nullptr, 0, &vld), QV_CSL_ERR_NOT_OPEN);
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getParams_VLD(h, 0, nullptr), QV_CSL_ERR_NULL_POINTER);
}

// ---- chip-wide parameters -----------------------------------------------------------

TEST_F(DecoderControl, ChipWideParametersAnswerAClosedContextAsANullRecord)
{
    QV_CSL_HANDLE closed{};
    chip.attach(closed);
    std::uint32_t word = 0;
    // The record is valid here, so the null-pointer status comes from the handle. This differs
    // from the stream functions, which answer QV_CSL_ERR_NOT_OPEN.
    for (QV_CSL_HANDLE *handle : {static_cast<QV_CSL_HANDLE *>(nullptr), &closed}) {
        EXPECT_EQ(QV_CSL_DEC_H264DECODER_setParams(handle, &word, 1), QV_CSL_ERR_NULL_POINTER);
        EXPECT_EQ(QV_CSL_DEC_H264DECODER_getParams(handle, &word, 1), QV_CSL_ERR_NULL_POINTER);
    }
    // Selector 0 is unsupported as well, so this shows that the record is checked before the
    // selector.
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_setParams(h, nullptr, 0), QV_CSL_ERR_NULL_POINTER);
    EXPECT_EQ(QV_CSL_DEC_H264DECODER_getParams(h, nullptr, 1), QV_CSL_ERR_NULL_POINTER);
    // With a good handle and record, none of these selectors is accepted, and the refusals reach
    // no register.
    for (std::int32_t sel : {0, 1, 2, 3, -1})
        EXPECT_EQ(QV_CSL_DEC_H264DECODER_setParams(h, &word, sel), QV_CSL_ERR_NOT_SUPPORTED) << sel;
    for (std::int32_t sel : {0, 4, -1})
        EXPECT_EQ(QV_CSL_DEC_H264DECODER_getParams(h, &word, sel), QV_CSL_ERR_NOT_SUPPORTED) << sel;
    EXPECT_EQ(chip.trace().size(), 0u);
}

// ---- record layouts, as this build lays them out ---------------------------------------

TEST(DecoderRecords, SizesAndOffsetsAreThoseEveryBuildShares)
{
    // One size or offset to compare. Callers and library exchange these records as raw memory, so
    // a changed offset would make one side read the wrong field.
    struct Layout {
        const char *name;
        std::size_t actual;
        std::size_t expected;
    };
    // The first field takes 4 bytes, so the others start at offset 4, and sizes are rounded up to
    // a multiple of 4: the last VLD flag is at offset 8, which makes 9 bytes in use and a size of
    // 12.
    const Layout layouts[] = {
        {"ADVANCED", sizeof(QV_CSL_DEC_H264DECODER_ADVANCED), 12},
        {"ADVANCED.displayTime", offsetof(QV_CSL_DEC_H264DECODER_ADVANCED, displayTime), 4},
        {"ADVANCED.speedMb", offsetof(QV_CSL_DEC_H264DECODER_ADVANCED, speedMb), 6},
        {"ADVANCED.numDecodedPictureBuffers", offsetof(QV_CSL_DEC_H264DECODER_ADVANCED, numDecodedPictureBuffers), 8},
        {"ADVANCED.baseAddress", offsetof(QV_CSL_DEC_H264DECODER_ADVANCED, baseAddress), 10},
        {"VLD", sizeof(QV_CSL_DEC_H264DECODER_VLD), 12},
        {"VLD.spsPpsClear", offsetof(QV_CSL_DEC_H264DECODER_VLD, spsPpsClear), 4},
        {"VLD.spsPpsUnfreeze", offsetof(QV_CSL_DEC_H264DECODER_VLD, spsPpsUnfreeze), 5},
        {"VLD.iSliceUnfreeze", offsetof(QV_CSL_DEC_H264DECODER_VLD, iSliceUnfreeze), 6},
        {"VLD.freezeOnCorruptNal", offsetof(QV_CSL_DEC_H264DECODER_VLD, freezeOnCorruptNal), 7},
        {"VLD.freezeOnMissingNal", offsetof(QV_CSL_DEC_H264DECODER_VLD, freezeOnMissingNal), 8},
        {"STREAMPARAMS", sizeof(QV_CSL_DEC_H264DECODER_STREAMPARAMS), 20},
        {"STREAMPARAMS.numRefFrames", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, numRefFrames), 4},
        {"STREAMPARAMS.constrainedIntra", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, constrainedIntra), 5},
        {"STREAMPARAMS.dbfControl", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, dbfControl), 6},
        {"STREAMPARAMS.frameOnly", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, frameOnly), 7},
        {"STREAMPARAMS.mbRows", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, mbRows), 8},
        {"STREAMPARAMS.mbCols", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, mbCols), 9},
        {"STREAMPARAMS.cropTop", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, cropTop), 10},
        {"STREAMPARAMS.cropBottom", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, cropBottom), 11},
        {"STREAMPARAMS.cropLeft", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, cropLeft), 12},
        {"STREAMPARAMS.cropRight", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, cropRight), 13},
        {"STREAMPARAMS.fieldMode", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, fieldMode), 14},
        {"STREAMPARAMS.height", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, height), 15},
        {"STREAMPARAMS.width", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, width), 16},
        {"STREAMPARAMS.clear", offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, clear), 17},
        {"ERRORLOG", sizeof(QV_CSL_DEC_H264DECODER_ERRORLOG), 8},
        {"ERRORLOG.errorCount", offsetof(QV_CSL_DEC_H264DECODER_ERRORLOG, errorCount), 4},
        {"ERRORLOG.errorId", offsetof(QV_CSL_DEC_H264DECODER_ERRORLOG, errorId), 5},
        {"ERRORLOG.dpbSizeExceeded", offsetof(QV_CSL_DEC_H264DECODER_ERRORLOG, dpbSizeExceeded), 6},
        {"NALERRSTATUS", sizeof(QV_CSL_DEC_H264DECODER_NALERRSTATUS), 16},
        {"NALERRSTATUS.badInfo", offsetof(QV_CSL_DEC_H264DECODER_NALERRSTATUS, badInfo), 4},
        {"NALERRSTATUS.twoEnds", offsetof(QV_CSL_DEC_H264DECODER_NALERRSTATUS, twoEnds), 5},
        {"NALERRSTATUS.twoStarts", offsetof(QV_CSL_DEC_H264DECODER_NALERRSTATUS, twoStarts), 6},
        {"NALERRSTATUS.streamIdMismatch", offsetof(QV_CSL_DEC_H264DECODER_NALERRSTATUS, streamIdMismatch), 7},
        {"NALERRSTATUS.writeConflict", offsetof(QV_CSL_DEC_H264DECODER_NALERRSTATUS, writeConflict), 8},
        {"NALERRSTATUS.infoFifoOverflow", offsetof(QV_CSL_DEC_H264DECODER_NALERRSTATUS, infoFifoOverflow), 9},
        {"NALERRSTATUS.infoFifoUnderflow", offsetof(QV_CSL_DEC_H264DECODER_NALERRSTATUS, infoFifoUnderflow), 10},
        {"NALERRSTATUS.dataFifoOverflow", offsetof(QV_CSL_DEC_H264DECODER_NALERRSTATUS, dataFifoOverflow), 11},
        {"NALERRSTATUS.dataFifoUnderflow", offsetof(QV_CSL_DEC_H264DECODER_NALERRSTATUS, dataFifoUnderflow), 12},
        {"MMERRSTATUS", sizeof(QV_CSL_DEC_H264DECODER_MMERRSTATUS), 8},
        {"MMERRSTATUS.dramFifoOverflow", offsetof(QV_CSL_DEC_H264DECODER_MMERRSTATUS, dramFifoOverflow), 4},
        {"MMERRSTATUS.dramFifoUnderflow", offsetof(QV_CSL_DEC_H264DECODER_MMERRSTATUS, dramFifoUnderflow), 5},
        {"MMERRSTATUS.reqFifoOverflow", offsetof(QV_CSL_DEC_H264DECODER_MMERRSTATUS, reqFifoOverflow), 6},
        {"MMERRSTATUS.reqFifoUnderflow", offsetof(QV_CSL_DEC_H264DECODER_MMERRSTATUS, reqFifoUnderflow), 7},
        {"H264_VUI", sizeof(QV_CSL_H264_VUI), 64},
        {"H264_VUI.sar_height", offsetof(QV_CSL_H264_VUI, sar_height), 24},
        {"H264_VUI.num_units_in_tick", offsetof(QV_CSL_H264_VUI, num_units_in_tick), 28},
        {"H264_VUI.timeScale", offsetof(QV_CSL_H264_VUI, timeScale), 32},
        {"H264_VUI.max_dec_frame_buffering", offsetof(QV_CSL_H264_VUI, max_dec_frame_buffering), 40},
        {"H264_VUI.time_offset_length", offsetof(QV_CSL_H264_VUI, time_offset_length), 46},
        {"H264_VUI.cpb_size_value_minus1_0", offsetof(QV_CSL_H264_VUI, cpb_size_value_minus1_0), 56},
        {"H264_VUI.bit_rate_value_minus1_1", offsetof(QV_CSL_H264_VUI, bit_rate_value_minus1_1), 62},
    };
    // A mismatch does not stop the loop, so one run names all the fields that have moved.
    for (const Layout &l : layouts) EXPECT_EQ(l.actual, l.expected) << l.name;
}

}  // namespace
