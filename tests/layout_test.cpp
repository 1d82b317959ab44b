// The layouts that reach beyond one build: the shared state blocks, which
// every process using a chip maps (perhaps at different addresses, perhaps
// built by another compiler), and the caller's records. Checked where the
// tests run, natively and on the 32-bit big-endian PowerPC target, both as
// declared and as the library actually fills them.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/global.h>
#include <velt/sim.h>

#include "core/state.h"

namespace {

using velt::sim::Chip;
using velt::state::DecoderState;
using velt::state::EncoderState;

constexpr std::size_t kPointerBits = sizeof(void *) * 8;

struct Member {
    const char *name;
    std::size_t offset;    // where this build puts it
    std::size_t expected;  // where every process expects it
};

struct Record {
    const char *name;
    std::size_t size;
    std::size_t expected32;  // with 32-bit pointers, as on the target
    std::size_t expected64;  // with 64-bit pointers
};

#define VELT_MEMBER(type, member, at) Member{#member, offsetof(type, member), at}

void expectMembers(const std::vector<Member> &members)
{
    for (const Member &m : members) EXPECT_EQ(m.offset, m.expected) << m.name;
}

// The bytes of a value in the host's byte order, spelt out from the byte
// order rather than copied from memory.
std::vector<std::uint8_t> hostBytes(std::uint32_t v, std::size_t width)
{
    std::vector<std::uint8_t> b(width);
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t shift = 8 * (std::endian::native == std::endian::little ? i : width - 1 - i);
        b[i] = static_cast<std::uint8_t>(v >> shift);
    }
    return b;
}

std::vector<std::uint8_t> bytesAt(const void *block, std::size_t offset, std::size_t width)
{
    const auto *p = static_cast<const std::uint8_t *>(block) + offset;
    return {p, p + width};
}

// One field of a block as the library left it: offset, width, value.
struct Field {
    const char *name;
    std::size_t offset;
    std::size_t width;
    std::uint32_t value;
};

void expectFields(const void *block, const std::vector<Field> &fields)
{
    for (const Field &f : fields)
        EXPECT_EQ(bytesAt(block, f.offset, f.width), hostBytes(f.value, f.width)) << f.name << " at " << f.offset;
}

constexpr std::uint8_t kUnwritten = 0xA5;

// A block that exists before the first open, unmarked, with its gap bytes
// marked so that a write to them shows.
void *blockWithMarkedGaps(Chip &chip, std::uint32_t side, const std::vector<std::size_t> &gaps)
{
    auto *b = static_cast<std::uint8_t *>(chip.createBlock(side));
    for (std::size_t g : gaps) b[g] = kUnwritten;
    return b;
}

TEST(TargetHost, IsTheOneThisBuildIsFor)
{
#if defined(__powerpc__) && !defined(__powerpc64__)
    EXPECT_EQ(std::endian::native, std::endian::big);
    EXPECT_EQ(kPointerBits, 32u);
#endif
    EXPECT_TRUE(kPointerBits == 32 || kPointerBits == 64);
    EXPECT_TRUE(std::endian::native == std::endian::big || std::endian::native == std::endian::little);
}

TEST(SharedStateLayout, EncoderBlockKeepsEveryOffset)
{
    EXPECT_EQ(sizeof(EncoderState), 448u);
    EXPECT_EQ(sizeof(velt::state::EncoderStream), 8u);
    expectMembers({
        VELT_MEMBER(EncoderState, magic, 0),
        VELT_MEMBER(EncoderState, chipId, 4),
        VELT_MEMBER(EncoderState, chipRev, 8),
        VELT_MEMBER(EncoderState, reserved, 12),
        VELT_MEMBER(EncoderState, osdEnabled, 16),
        VELT_MEMBER(EncoderState, osdFullScreen, 20),
        VELT_MEMBER(EncoderState, osdTextAttr, 24),
        VELT_MEMBER(EncoderState, osdAttrA, 57),
        VELT_MEMBER(EncoderState, osdAttrB, 90),
        VELT_MEMBER(EncoderState, osdEncode, 123),
        VELT_MEMBER(EncoderState, osdStats, 156),
        VELT_MEMBER(EncoderState, streams, 192),
        VELT_MEMBER(velt::state::EncoderStream, frameRate, 0),
        VELT_MEMBER(velt::state::EncoderStream, fieldMode, 1),
        VELT_MEMBER(velt::state::EncoderStream, port, 2),
        VELT_MEMBER(velt::state::EncoderStream, layer, 3),
        VELT_MEMBER(velt::state::EncoderStream, unused, 4),
    });
}

TEST(SharedStateLayout, DecoderBlockKeepsEveryOffset)
{
    EXPECT_EQ(sizeof(DecoderState), 412u);
    EXPECT_EQ(sizeof(velt::state::DecoderStream), 8u);
    expectMembers({
        VELT_MEMBER(DecoderState, magic, 0),
        VELT_MEMBER(DecoderState, chipId, 4),
        VELT_MEMBER(DecoderState, chipRev, 8),
        VELT_MEMBER(DecoderState, reserved, 12),
        VELT_MEMBER(DecoderState, osdEnabled, 16),
        VELT_MEMBER(DecoderState, osdFullScreen, 20),
        VELT_MEMBER(DecoderState, osdTextAttr, 24),
        VELT_MEMBER(DecoderState, osdAttrA, 57),
        VELT_MEMBER(DecoderState, osdAttrB, 90),
        VELT_MEMBER(DecoderState, osdStats, 123),
        VELT_MEMBER(DecoderState, streams, 156),
        VELT_MEMBER(velt::state::DecoderStream, numDecodedPictureBuffers, 0),
        VELT_MEMBER(velt::state::DecoderStream, baseAddress, 2),
        VELT_MEMBER(velt::state::DecoderStream, displayTime, 4),
        VELT_MEMBER(velt::state::DecoderStream, speedMb, 6),
    });
}

// What another process reads from a freshly initialised block, byte by byte:
// every field at its offset in the host's byte order, the gaps untouched.
TEST(SharedStateLayout, EncoderOpenFillsTheBlockAtTheDocumentedOffsets)
{
    Chip chip;
    const std::vector<std::size_t> gaps = {17, 18, 19, 189, 190, 191};
    const void *block = blockWithMarkedGaps(chip, 0, gaps);
    ASSERT_EQ(QV_CSL_ENC_init(chip.handle(), 0, 0, 0), 0u);
    ASSERT_EQ(chip.handle()->encState, block);

    std::vector<Field> fields = {
        {"magic", 0, 4, 1},
        {"chipId", 4, 4, chip.config().chipId},
        {"chipRev", 8, 4, chip.config().chipRev},
        {"reserved", 12, 4, 0},
        {"osdEnabled", 16, 1, 0},
        {"osdFullScreen", 20, 4, 0},
    };
    for (std::size_t i = 0; i < 33; ++i) {
        fields.push_back({"osdTextAttr", 24 + i, 1, 0});
        fields.push_back({"osdAttrA", 57 + i, 1, 7});
        fields.push_back({"osdAttrB", 90 + i, 1, 4});
        fields.push_back({"osdEncode", 123 + i, 1, 0});
        fields.push_back({"osdStats", 156 + i, 1, 0});
    }
    for (std::size_t s = 0; s < 32; ++s) {
        const std::size_t e = 192 + 8 * s;
        fields.push_back({"frameRate", e, 1, 60});
        fields.push_back({"fieldMode", e + 1, 1, 0});
        fields.push_back({"port", e + 2, 1, 0xFF});
        fields.push_back({"layer", e + 3, 1, 0xFF});
        fields.push_back({"unused", e + 4, 4, 0});
    }
    expectFields(block, fields);
    for (std::size_t g : gaps) EXPECT_EQ(bytesAt(block, g, 1)[0], kUnwritten) << "gap byte " << g;
}

TEST(SharedStateLayout, DecoderOpenFillsTheBlockAtTheDocumentedOffsets)
{
    Chip chip;
    std::vector<std::size_t> gaps = {17, 18, 19};
    for (std::size_t s = 0; s < 32; ++s) gaps.push_back(156 + 8 * s + 1);
    const void *block = blockWithMarkedGaps(chip, 1, gaps);
    ASSERT_EQ(QV_CSL_DEC_init(chip.handle(), 0, 0), 0u);
    ASSERT_EQ(chip.handle()->decState, block);

    std::vector<Field> fields = {
        {"magic", 0, 4, 2},
        {"chipId", 4, 4, chip.config().chipId},
        {"chipRev", 8, 4, chip.config().chipRev},
        {"reserved", 12, 4, 0},
        {"osdEnabled", 16, 1, 0},
        {"osdFullScreen", 20, 4, 0},
    };
    for (std::size_t i = 0; i < 33; ++i) {
        fields.push_back({"osdTextAttr", 24 + i, 1, 0});
        fields.push_back({"osdAttrA", 57 + i, 1, 7});
        fields.push_back({"osdAttrB", 90 + i, 1, 4});
        fields.push_back({"osdStats", 123 + i, 1, 0});
    }
    for (std::size_t s = 0; s < 32; ++s) {
        const std::size_t e = 156 + 8 * s;
        fields.push_back({"numDecodedPictureBuffers", e, 1, 0});
        fields.push_back({"baseAddress", e + 2, 2, 0});
        fields.push_back({"displayTime", e + 4, 2, 0});
        fields.push_back({"speedMb", e + 6, 2, 0});
    }
    expectFields(block, fields);
    for (std::size_t g : gaps) EXPECT_EQ(bytesAt(block, g, 1)[0], kUnwritten) << "gap byte " << g;
}

TEST(RecordLayout, FifoInfoRecordKeepsEveryOffset)
{
    EXPECT_EQ(sizeof(QV_CSL_ENC_FIFO_INFO), 20u);
    expectMembers({
        VELT_MEMBER(QV_CSL_ENC_FIFO_INFO, streamId, 0),
        VELT_MEMBER(QV_CSL_ENC_FIFO_INFO, type, 1),
        VELT_MEMBER(QV_CSL_ENC_FIFO_INFO, endOfFrame, 2),
        VELT_MEMBER(QV_CSL_ENC_FIFO_INFO, endOfVlc, 3),
        VELT_MEMBER(QV_CSL_ENC_FIFO_INFO, valid, 4),
        VELT_MEMBER(QV_CSL_ENC_FIFO_INFO, size, 6),
        VELT_MEMBER(QV_CSL_ENC_FIFO_INFO, infoSizeZero, 8),
        VELT_MEMBER(QV_CSL_ENC_FIFO_INFO, infoOvf, 9),
        VELT_MEMBER(QV_CSL_ENC_FIFO_INFO, infoUnd, 10),
        VELT_MEMBER(QV_CSL_ENC_FIFO_INFO, dataOvf, 11),
        VELT_MEMBER(QV_CSL_ENC_FIFO_INFO, dataUnd, 12),
        VELT_MEMBER(QV_CSL_ENC_FIFO_INFO, timestamp, 16),
    });
}

// The record as the caller's memory holds it after a read of the FIFO
// window: every field where the caller expects it, the gaps untouched.
TEST(RecordLayout, FifoInfoIsFilledAtTheDocumentedOffsets)
{
    Chip chip;
    ASSERT_EQ(QV_CSL_ENC_init(chip.handle(), 0, 0, 0), 0u);
    chip.script(0x1400, {0x1F320064});  // VlcInfoFifo: stream 31, type 3, endOfVlc, size 100
    chip.script(0x1500, {0x89ABCDEF});  // VlcTimestampFifo
    chip.poke(0x18000, 0x15000000);     // VlcFifoCfgStat: infoSizeZero, infoUnd, dataUnd
    QV_CSL_ENC_FIFO_INFO info;
    std::memset(&info, kUnwritten, sizeof info);
    ASSERT_EQ(QV_CSL_ENC_FIFO_getInfo(chip.handle(), &info), 0u);
    expectFields(&info, {
                            {"streamId", 0, 1, 31},
                            {"type", 1, 1, 3},
                            {"endOfFrame", 2, 1, 0},
                            {"endOfVlc", 3, 1, 1},
                            {"valid", 4, 1, 0},
                            {"gap", 5, 1, kUnwritten},
                            {"size", 6, 2, 100},
                            {"infoSizeZero", 8, 1, 1},
                            {"infoOvf", 9, 1, 0},
                            {"infoUnd", 10, 1, 1},
                            {"dataOvf", 11, 1, 0},
                            {"dataUnd", 12, 1, 1},
                            {"gap", 13, 1, kUnwritten},
                            {"gap", 14, 1, kUnwritten},
                            {"gap", 15, 1, kUnwritten},
                            {"timestamp", 16, 4, 0x89ABCDEF},
                        });
}

TEST(RecordLayout, InterruptRecordKeepsEveryOffset)
{
    EXPECT_EQ(sizeof(QV_CSL_VELT_GLOBAL_INT_PARAMS), 56u);
    expectMembers({
        VELT_MEMBER(QV_CSL_VELT_GLOBAL_INT_PARAMS, intSelect, 0),
        VELT_MEMBER(QV_CSL_VELT_GLOBAL_INT_PARAMS, ocSelect, 4),
        VELT_MEMBER(QV_CSL_VELT_GLOBAL_INT_PARAMS, edge, 20),
        VELT_MEMBER(QV_CSL_VELT_GLOBAL_INT_PARAMS, polarity, 21),
        VELT_MEMBER(QV_CSL_VELT_GLOBAL_INT_PARAMS, mask, 22),
    });
}

// Records that hold pointers: their sizes differ between 32-bit and 64-bit
// hosts, and those on the 32-bit target are part of the interface. The
// handle is checked here; the others beside their groups' tests:
//   QV_CSL_ENC_H264ENCODER_ALL  36 bytes on the target (encoder_layout_test.cpp)
//   QV_CSL_ENC_GLOBAL_ALL      164 bytes on the target (presets_whole_chip_test.cpp)
TEST(RecordLayout, RecordsWithPointersHaveTheirSizeOnEveryHost)
{
    const Record records[] = {
        {"QV_CSL_HANDLE", sizeof(QV_CSL_HANDLE), 16, 32},
    };
    for (const Record &r : records) EXPECT_EQ(r.size, kPointerBits == 32 ? r.expected32 : r.expected64) << r.name;

    const std::size_t word = sizeof(void *);
    expectMembers({
        VELT_MEMBER(QV_CSL_HANDLE, fontLoad, 0),
        VELT_MEMBER(QV_CSL_HANDLE, encState, word),
        VELT_MEMBER(QV_CSL_HANDLE, decState, 2 * word),
        VELT_MEMBER(QV_CSL_HANDLE, host, 3 * word),
    });
}

}  // namespace
