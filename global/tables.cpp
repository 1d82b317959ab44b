// The encoder core's six lookup tables and their writers. Each writer copies
// one table into the chip through its write-only table port, one whole-register
// write per entry, in ascending index.
#include <velt/global.h>
#include <velt/regs.h>

#include <cstddef>
#include <cstdint>

#include "hal/typed.h"

namespace {

namespace regs = velt::regs;

constexpr std::uint64_t pow6(std::uint64_t x) { return x * x * x * x * x * x; }

// Motion-estimation cost of quantiser q: the integer nearest to 2^((q-12)/6),
// never below 1. With x = 2^((q-12)/6), n is nearest when n - 1/2 <= x < n + 1/2,
// that is (2n-1)^6 <= 64 x^6 = 2^(q-6) < (2n+1)^6; the bounds are odd and 2^(q-6)
// even, so there are no ties and integer arithmetic is exact.
constexpr std::uint32_t mesCost(std::uint32_t q)
{
    if (q <= 12) return 1;  // x <= 1
    const std::uint64_t target = std::uint64_t{1} << (q - 6);
    std::uint32_t n = 1;
    while (pow6(2 * n + 1) <= target) ++n;
    return n;
}

// Intra-prediction quantiser offset of quantiser q: q - 30 held to 0 to 15.
constexpr std::uint32_t qpOffset(std::uint32_t q)
{
    if (q <= 30) return 0;
    return q - 30 < 15 ? q - 30 : 15;
}

}  // namespace

extern "C" {

// Motion-estimation and intra-prediction costs per quantiser, 0 to 51; the
// intra table has two more entries, 0.
constexpr std::uint32_t uiMesCostTable[52] = {
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  // 0
     1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  4,  4,  4,  // 13
     5,  6,  6,  7,  8,  9, 10, 11, 13, 14, 16, 18, 20,  // 26
    23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91,  // 39
};

constexpr std::uint32_t uiIspCostTable[54] = {
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  // 0
     1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  4,  4,  4,  // 13
     5,  6,  6,  7,  8,  9, 10, 11, 13, 14, 16, 18, 20,  // 26
    23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91,  // 39
     0,  0,
};

// Intra-prediction quantiser offsets per quantiser, 0 to 51, then two entries 0.
constexpr std::uint32_t uiIspQpOffsetTable[54] = {
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 13
     0,  0,  0,  0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  // 26
     9, 10, 11, 12, 13, 14, 15, 15, 15, 15, 15, 15, 15,  // 39
     0,  0,
};

// Static-block thresholds per quantiser, 0 to 51.
constexpr std::uint32_t uiMesStaticTable[54] = {
      10,   10,   10,   10,   10,   20,   20,   20,   20,   30,   30,   30,   40,  // 0
      40,   50,   50,   60,   70,   70,   80,   90,  100,  110,  130,  150,  170,  // 13
     190,  210,  230,  260,  300,  330,  370,  420,  470,  530,  590,  660,  740,  // 26
     830,  940, 1050, 1180, 1320, 1490, 1670, 1870, 2100, 2360, 2650, 2970, 3340,  // 39
       0,    0,
};

// Search patterns: four groups, at 0 (32 entries), 64 (24), 128 (32) and
// 192 (32); every other entry is 0.
constexpr std::uint32_t uiPatternTable[256] = {
    0x08FC76, 0x04C077, 0x04C078, 0x04C079, 0x08FCF6, 0x08FCF7, 0x08FCF8, 0x08FCF9,  // 0
    0x08FD76, 0x08FD77, 0x08FD78, 0x08FD79, 0x08FDF6, 0x08FDF7, 0x08FDF8, 0x08FDF9,  // 8
    0x08FE76, 0x08FE77, 0x08FE78, 0x08FE79, 0x08FEF6, 0x08FEF7, 0x08FEF8, 0x08FEF9,  // 16
    0x08FF76, 0x08FF77, 0x08FF78, 0x08FF79, 0x08FFF6, 0x08FFF7, 0x08FFF8, 0x08FFF9,  // 24
    0, 0, 0, 0, 0, 0, 0, 0,  // 32
    0, 0, 0, 0, 0, 0, 0, 0,  // 40
    0, 0, 0, 0, 0, 0, 0, 0,  // 48
    0, 0, 0, 0, 0, 0, 0, 0,  // 56
    0x15F766, 0x19F668, 0x15F966, 0x15F868, 0x093E76, 0x093F74, 0x0D3C76, 0x093D74,  // 64
    0x04FEF7, 0x04FEF9, 0x04C1F7, 0x04C1F9, 0x04FFF7, 0x04FFF9, 0x04C0F7, 0x04C0F9,  // 72
    0x04807D, 0x04807B, 0x04BFFC, 0x0480FC, 0x04BFFE, 0x0480FE, 0x047E80, 0x044180,  // 80
    0, 0, 0, 0, 0, 0, 0, 0,  // 88
    0, 0, 0, 0, 0, 0, 0, 0,  // 96
    0, 0, 0, 0, 0, 0, 0, 0,  // 104
    0, 0, 0, 0, 0, 0, 0, 0,  // 112
    0, 0, 0, 0, 0, 0, 0, 0,  // 120
    0x0D7D70, 0x117A72, 0x0D7B70, 0x0D7C72, 0x08FDF7, 0x08FDF8, 0x08FDF9, 0x08FDFA,  // 128
    0x08FE77, 0x08FE78, 0x08FE79, 0x08FEF7, 0x08FEF8, 0x08FEF9, 0x08FEFA, 0x04FF79,  // 136
    0x04FF7A, 0x04FFF8, 0x04FFF9, 0x04FFFA, 0x04C078, 0x04C079, 0x04C0F8, 0x04C0F9,  // 144
    0x04C0FA, 0x04C179, 0x04C17A, 0x04FF77, 0x04FFF7, 0x04C077, 0x04C0F7, 0x04C177,  // 152
    0, 0, 0, 0, 0, 0, 0, 0,  // 160
    0, 0, 0, 0, 0, 0, 0, 0,  // 168
    0, 0, 0, 0, 0, 0, 0, 0,  // 176
    0, 0, 0, 0, 0, 0, 0, 0,  // 184
    0x11786E, 0x117970, 0x117A6E, 0x117B70, 0x08BC7B, 0x08BC7C, 0x08BC7D, 0x08BCFA,  // 192
    0x08BCFB, 0x08BCFC, 0x08BCFD, 0x08BD7A, 0x08BD7B, 0x08BD7D, 0x08BDFA, 0x08BDFB,  // 200
    0x08BDFC, 0x08BDFD, 0x08BE7B, 0x08BE7C, 0x08BE7D, 0x08BEFA, 0x08BEFB, 0x08BEFC,  // 208
    0x08BEFD, 0x08BF7A, 0x08BF7B, 0x08BF7D, 0x08BFFA, 0x08BFFB, 0x08BFFC, 0x08BFFD,  // 216
    0, 0, 0, 0, 0, 0, 0, 0,  // 224
    0, 0, 0, 0, 0, 0, 0, 0,  // 232
    0, 0, 0, 0, 0, 0, 0, 0,  // 240
    0, 0, 0, 0, 0, 0, 0, 0,  // 248
};

// Down-scaler thresholds, 32 entries a row.
constexpr std::uint32_t uiDsfThr[256] = {
    32, 32, 31, 31, 30, 30, 29, 29, 28, 28, 26, 26, 25, 25, 24, 24, 23, 23, 22, 22, 20, 18, 16, 14, 13, 12, 12, 12, 11, 11, 11, 11,  // 0 to 31
    11, 11, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13,  // 32 to 63
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 14, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10,  9,  9,  8,  // 64 to 95
     8,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  5,  5,  5,  5,  5,  5,  5,  4,  4,  4,  4,  4,  4,  4,  4,  4,  3,  3,  3,  // 96 to 127
     3,  3,  3,  3,  3,  4,  4,  4,  4,  4,  4,  5,  5,  5,  5,  5,  5,  5,  5,  5,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  9,  // 128 to 159
     9,  9,  9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11,  // 160 to 191
    11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 14, 14, 14, 14, 14, 14, 14,  // 192 to 223
    14, 16, 16, 16, 18, 20, 10, 10, 10, 10, 10, 10, 10, 11, 12, 13, 14, 15, 16, 16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 22, 22, 22,  // 224 to 255
};

}  // extern "C"

namespace {

// The cost tables are data; their rules, checked against every entry here,
// say where the numbers come from.
template <std::size_t N, typename F>
constexpr bool everyEntryIs(const std::uint32_t (&table)[N], std::size_t count, F entry)
{
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] != (i < count ? entry(static_cast<std::uint32_t>(i)) : 0u)) return false;
    return true;
}

static_assert(everyEntryIs(uiMesCostTable, 52, mesCost));
static_assert(everyEntryIs(uiIspCostTable, 52, mesCost));
static_assert(everyEntryIs(uiIspQpOffsetTable, 52, qpOffset));

// Writes every entry of a table through a port, in ascending index; the
// first failing write ends the loop.
template <std::size_t N, typename Write>
std::uint32_t writeEach(const std::uint32_t (&table)[N], Write write)
{
    for (std::uint32_t i = 0; i < N; ++i)
        if (std::uint32_t s = write(i, table[i])) return s;
    return QV_CSL_OK;
}

constexpr std::uint32_t kStart = 1;  // every table entry is written with start set
constexpr std::uint32_t kWrite = 0;  // DsfThrCmd.r_wn: 0 writes the entry

}  // namespace

extern "C" {

std::uint32_t QV_CSL_ENC_GLOBAL_writeMesCostTable(QV_CSL_HANDLE *h)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    return writeEach(uiMesCostTable, [h](std::uint32_t i, std::uint32_t e) {
        return regs::write(h, regs::MesCostTable{.start = kStart, .address = i, .cost = e});
    });
}

std::uint32_t QV_CSL_ENC_GLOBAL_writeIspCostTable(QV_CSL_HANDLE *h)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    return writeEach(uiIspCostTable, [h](std::uint32_t i, std::uint32_t e) {
        return regs::write(h, regs::IspCostTable{.start = kStart, .qp = i, .cost = e});
    });
}

std::uint32_t QV_CSL_ENC_GLOBAL_writeIspQpOffsetTable(QV_CSL_HANDLE *h)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    return writeEach(uiIspQpOffsetTable, [h](std::uint32_t i, std::uint32_t e) {
        return regs::write(h, regs::IspQpOffsetTable{.start = kStart, .qp = i, .cost = e});
    });
}

std::uint32_t QV_CSL_ENC_GLOBAL_writeMesStaticTable(QV_CSL_HANDLE *h)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    return writeEach(uiMesStaticTable, [h](std::uint32_t i, std::uint32_t e) {
        return regs::write(h, regs::MesStaticTable{.start = kStart, .addr = i, .data = e});
    });
}

std::uint32_t QV_CSL_ENC_GLOBAL_writePatternTable(QV_CSL_HANDLE *h)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    return writeEach(uiPatternTable, [h](std::uint32_t i, std::uint32_t e) {
        return regs::write(h, regs::PatternTableWr{.start = kStart, .addr = i, .data = e});
    });
}

std::uint32_t QV_CSL_ENC_GLOBAL_writeDsfThrTable(QV_CSL_HANDLE *h)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    return writeEach(uiDsfThr, [h](std::uint32_t i, std::uint32_t e) {
        return regs::write(h, regs::DsfThrCmd{.data = e, .addr = i, .r_wn = kWrite});
    });
}

}  // extern "C"
