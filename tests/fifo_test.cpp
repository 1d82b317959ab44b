// The bitstream FIFO windows: encoder output reports, decoder input descriptions.
#include <velt/global.h>
#include <velt/sim.h>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using velt::sim::Call;
using velt::sim::Chip;

// Checked at compile time, so a changed layout stops the build. Neither byte 5 nor bytes 13 to 15
// are the start of a field; the tests below compare them as well.
static_assert(sizeof(QV_CSL_ENC_FIFO_INFO) == 20);
static_assert(offsetof(QV_CSL_ENC_FIFO_INFO, streamId) == 0);
static_assert(offsetof(QV_CSL_ENC_FIFO_INFO, type) == 1);
static_assert(offsetof(QV_CSL_ENC_FIFO_INFO, endOfFrame) == 2);
static_assert(offsetof(QV_CSL_ENC_FIFO_INFO, endOfVlc) == 3);
static_assert(offsetof(QV_CSL_ENC_FIFO_INFO, valid) == 4);
static_assert(offsetof(QV_CSL_ENC_FIFO_INFO, size) == 6);
static_assert(offsetof(QV_CSL_ENC_FIFO_INFO, infoSizeZero) == 8);
static_assert(offsetof(QV_CSL_ENC_FIFO_INFO, infoOvf) == 9);
static_assert(offsetof(QV_CSL_ENC_FIFO_INFO, infoUnd) == 10);
static_assert(offsetof(QV_CSL_ENC_FIFO_INFO, dataOvf) == 11);
static_assert(offsetof(QV_CSL_ENC_FIFO_INFO, dataUnd) == 12);
static_assert(offsetof(QV_CSL_ENC_FIFO_INFO, timestamp) == 16);

constexpr std::uint32_t kVlcInfoFifo = 0x1400;
constexpr std::uint32_t kVlcTimestampFifo = 0x1500;
constexpr std::uint32_t kVldInfoFifo = 0x1700;
constexpr std::uint32_t kVlcFifoCfgStat = 0x18000;
constexpr std::uint32_t kFault = 0x0BADF00D;
constexpr std::uint32_t kNotOpen = QV_CSL_ERR_NOT_OPEN;
constexpr std::uint32_t kNullPointer = QV_CSL_ERR_NULL_POINTER;
// The same value in each byte makes an untouched field easy to tell at any width: 0xA5, 0xA5A5 or
// 0xA5A5A5A5.
constexpr std::uint8_t kUntouched = 0xA5;

// An open side for the FIFO calls: the handle's state slots point at blocks of
// the right size.
struct OpenChip {
    // The handle points into this object's own blocks, so an OpenChip has to stay where it was
    // built; a copy would keep pointers to the old blocks. Nothing is called on the chip while
    // opening, and the trace starts empty.
    Chip chip;
    std::array<std::byte, velt::sim::kEncoderBlockSize> encBlock{};
    std::array<std::byte, velt::sim::kDecoderBlockSize> decBlock{};
    QV_CSL_HANDLE *h = chip.handle();
    OpenChip()
    {
        h->encState = encBlock.data();
        h->decState = decBlock.data();
    }
};

// memset also fills the bytes between the fields, which assigning the fields one by one would
// leave undefined. The byte comparison below relies on it.
QV_CSL_ENC_FIFO_INFO untouchedInfo()
{
    QV_CSL_ENC_FIFO_INFO info;
    std::memset(&info, kUntouched, sizeof info);
    return info;
}

// Also fails the test when an event is something other than a read, so comparing the returned list
// checks kind, number and order of the accesses together.
std::vector<std::uint32_t> readAddresses(const Chip &chip)
{
    std::vector<std::uint32_t> out;
    for (const auto &e : chip.trace().events()) {
        EXPECT_EQ(e.call, Call::Read);
        out.push_back(e.address);
    }
    return out;
}

TEST(EncoderFifoInfo, ReadsInfoTimestampAndStatusOnceEachAndLeavesTheGaps)
{
    struct Case {
        std::uint32_t infoWord, timestamp, statusWord;
        QV_CSL_ENC_FIFO_INFO expected;  // gaps filled with kUntouched
    };
    // In the information word the low half is the size, bit 17 is endOfVlc and bits 24 to 28 are
    // the stream: 0xE5 & 0x1F = 5. The status flags are in bits 24 to 28 too. The words 0x15 and
    // 0xEA set them alternately, so each flag is seen both as 0 and as 1.
    const Case cases[] = {
        // streamId 31, type 3, endOfVlc, size 100; infoSizeZero, infoUnd, dataUnd
        {0x1F320064, 0xDEADBEEF, 0x15000000,
         {31, 3, 0, 1, 0, 100, 1, 0, 1, 0, 1, 0xDEADBEEF}},
        // streamId 5, type 2, endOfFrame, valid, size 0xFFFF; infoOvf, dataOvf; other bits ignored
        {0xE5A5FFFF, 0x00000001, 0xEAFFFFFF,
         {5, 2, 1, 0, 1, 0xFFFF, 0, 1, 0, 1, 0, 0x00000001}},
    };
    for (const Case &c : cases) {
        OpenChip open;
        open.chip.script(kVlcInfoFifo, {c.infoWord});
        open.chip.script(kVlcTimestampFifo, {c.timestamp});
        open.chip.script(kVlcFifoCfgStat, {c.statusWord});
        QV_CSL_ENC_FIFO_INFO info = untouchedInfo();
        ASSERT_EQ(QV_CSL_ENC_FIFO_getInfo(open.h, &info), 0u) << std::hex << c.infoWord;
        EXPECT_EQ(readAddresses(open.chip),
                  (std::vector<std::uint32_t>{kVlcInfoFifo, kVlcTimestampFifo, kVlcFifoCfgStat}));

        // Built field by field over the 0xA5 pattern instead of using the table's record, whose
        // gaps have no defined content. A write into a gap then makes the memcmp differ.
        QV_CSL_ENC_FIFO_INFO expected = untouchedInfo();
        expected.streamId = c.expected.streamId;
        expected.type = c.expected.type;
        expected.endOfFrame = c.expected.endOfFrame;
        expected.endOfVlc = c.expected.endOfVlc;
        expected.valid = c.expected.valid;
        expected.size = c.expected.size;
        expected.infoSizeZero = c.expected.infoSizeZero;
        expected.infoOvf = c.expected.infoOvf;
        expected.infoUnd = c.expected.infoUnd;
        expected.dataOvf = c.expected.dataOvf;
        expected.dataUnd = c.expected.dataUnd;
        expected.timestamp = c.expected.timestamp;
        EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0) << std::hex << c.infoWord;
    }
}

// The record is filled as the reads come in, not at the end. If the second read fails, stream 5
// and size 16 are already there while the timestamp still holds the pattern.
TEST(EncoderFifoInfo, AFailedReadKeepsWhatEarlierReadsFilled)
{
    for (std::uint64_t failing = 1; failing <= 3; ++failing) {
        OpenChip open;
        open.chip.script(kVlcInfoFifo, {0x05010010});  // streamId 5, size 16
        open.chip.script(kVlcTimestampFifo, {1234});
        open.chip.script(kVlcFifoCfgStat, {0x1F000000});
        open.chip.failNth(Call::Read, failing, kFault);
        QV_CSL_ENC_FIFO_INFO info = untouchedInfo();
        EXPECT_EQ(QV_CSL_ENC_FIFO_getInfo(open.h, &info), kFault) << failing;
        // The failed read counts as an event, and no further read may follow it.
        EXPECT_EQ(open.chip.trace().size(), failing);
        EXPECT_EQ(info.streamId, failing > 1 ? 5u : kUntouched) << failing;
        EXPECT_EQ(info.size, failing > 1 ? 16u : 0xA5A5u) << failing;
        EXPECT_EQ(info.timestamp, failing > 2 ? 1234u : 0xA5A5A5A5u) << failing;
        // The flags come from the third read, which either fails or is not reached in each round.
        // The scripted status has all five set, so decoding it in spite of the failure would show.
        EXPECT_EQ(info.infoSizeZero, kUntouched) << failing;
        EXPECT_EQ(info.dataUnd, kUntouched) << failing;
    }
}

TEST(EncoderFifoInfo, NeedsTheEncoderSideOpenAndARecord)
{
    Chip chip;
    QV_CSL_ENC_FIFO_INFO info = untouchedInfo();
    EXPECT_EQ(QV_CSL_ENC_FIFO_getInfo(nullptr, &info), kNotOpen);
    EXPECT_EQ(QV_CSL_ENC_FIFO_getInfo(chip.handle(), &info), kNotOpen);
    // With both faults present the closed side is reported, so the handle is tested before the
    // record. The null pointer error appears further down, once the encoder state is set.
    EXPECT_EQ(QV_CSL_ENC_FIFO_getInfo(chip.handle(), nullptr), kNotOpen);

    std::array<std::byte, velt::sim::kDecoderBlockSize> decBlock{};
    chip.handle()->decState = decBlock.data();  // the decoder side does not count
    EXPECT_EQ(QV_CSL_ENC_FIFO_getInfo(chip.handle(), &info), kNotOpen);

    std::array<std::byte, velt::sim::kEncoderBlockSize> encBlock{};
    chip.handle()->encState = encBlock.data();
    EXPECT_EQ(QV_CSL_ENC_FIFO_getInfo(chip.handle(), nullptr), kNullPointer);
    EXPECT_EQ(chip.trace().size(), 0u);
}

TEST(DataFifoAddress, IsZeroOnEitherSideOpenOrNot)
{
    OpenChip open;
    Chip closed;
    // An open handle, a closed one and no handle at all give the same answer, so the address does
    // not depend on the handle and no host call is needed.
    for (QV_CSL_HANDLE *h : {open.h, closed.handle(), static_cast<QV_CSL_HANDLE *>(nullptr)}) {
        EXPECT_EQ(QV_CSL_ENC_FIFO_getDataFifoAddress(h), 0u);
        EXPECT_EQ(QV_CSL_DEC_FIFO_getDataFifoAddress(h), 0u);
    }
    EXPECT_EQ(open.chip.trace().size(), 0u);
    EXPECT_EQ(closed.trace().size(), 0u);
}

// The stream takes bits 0 to 7, start bit 8, end bit 9 and error bit 10. Start and end with stream
// 5 make 0x100 | 0x200 | 0x05 = 0x305. A flag of 0xFE counts as 0 because its bit 0 is clear.
TEST(DecoderFifoInfo, WritesTheInformationWordWholeWithEachValueCutToItsField)
{
    struct Case { std::uint8_t startNal, endNal, error, streamId; std::uint32_t word; };
    const Case cases[] = {
        {1, 1, 0, 5, 0x305},
        {1, 0, 1, 7, 0x507},
        {0, 0, 0, 0xFF, 0x0FF},
        {0xFE, 0xFF, 0x03, 0, 0x600},  // start 0, end 1, error 1: only bit 0 of each flag counts
    };
    for (const Case &c : cases) {
        OpenChip open;
        ASSERT_EQ(QV_CSL_DEC_FIFO_setInfo(open.h, c.startNal, c.endNal, c.error, c.streamId), 0u);
        const auto &events = open.chip.trace().events();
        // One write and no read before it: the word is composed in full and not merged with what
        // the address holds. The assertion is fatal because events[0] is used next.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].call, Call::Write);
        EXPECT_EQ(events[0].address, kVldInfoFifo);
        EXPECT_EQ(events[0].value, c.word) << std::hex << c.word;
    }
}

TEST(DecoderFifoInfo, NeedsTheDecoderSideOpenAndPassesAFailureOn)
{
    Chip chip;
    std::array<std::byte, velt::sim::kEncoderBlockSize> encBlock{};
    chip.handle()->encState = encBlock.data();  // the encoder side does not count
    EXPECT_EQ(QV_CSL_DEC_FIFO_setInfo(nullptr, 1, 1, 0, 5), kNotOpen);
    EXPECT_EQ(QV_CSL_DEC_FIFO_setInfo(chip.handle(), 1, 1, 0, 5), kNotOpen);
    EXPECT_EQ(chip.trace().size(), 0u);

    OpenChip open;
    // The handle is open here, so the call reaches its single write, and the host's status has to
    // come back unchanged.
    open.chip.failNth(Call::Write, 1, kFault);
    EXPECT_EQ(QV_CSL_DEC_FIFO_setInfo(open.h, 1, 1, 0, 5), kFault);
}

}  // namespace
