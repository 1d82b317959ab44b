// DRAM and PLL bring-up: a fixed list of whole-register writes after a reset.
// Nothing is computed, read back or polled.
#include <velt/global.h>
#include <velt/regs.h>

#include <cstdint>

#include "hal/typed.h"

namespace {

using namespace velt::regs;

// One whole-register write of the bring-up list.
struct RegisterWrite {
    std::uint32_t address;
    std::uint32_t value;
};

template <Register R>
constexpr RegisterWrite row(const R &value)
{
    return {addressOf<R>(), value.pack()};
}

// DRAM clock = N / M x reference = 32 / 4 = 8 x reference. 2047 is the
// largest value of the eleven-bit cycle and start fields.
constexpr RegisterWrite kBringUp[] = {
    row(DramPllControl{.bypass = 0, .M = 4, .N = 32}),
    row(SysPllControl{.bypass = 0, .M = 2, .N = 14}),
    row(DrcCfg3{.tdmCycles = 525}),
    row(EDbfTdmConfig1{.rdCycle = 98, .wrCycle = 32}),
    row(EDbfTdmConfig2{.wr4Cycle = 2}),
    row(DDbfTdmConfig1{.rdCycle = 2047, .wrCycle = 2047}),
    row(DDbfTdmConfig2{.wr4Cycle = 2047}),
    row(MmTdmConfig{.requestInterval = 37, .cycle = 2047}),
    row(DsfTdmConfig{.no_scale = 1, .start_b = 2047, .start_a = 281}),
    row(MesTdmConfig1{.start_b = 99, .start_a = 362}),
    row(MesTdmConfig2{.sync_start = 4, .num_b = 0, .num_a = 5}),
    row(VpbTdmConfig{.r2r = 24, .r2w = 30, .w2r = 36, .w2w = 30}),
    row(VpbTdmConfigA{.end = 240, .start = 119}),
    row(VpbTdmConfigB{.end = 493, .start = 396}),
};

}  // namespace

extern "C" std::uint32_t QV_CSL_VELT_GLOBAL_setupDRC(QV_CSL_HANDLE *h)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    for (const RegisterWrite &w : kBringUp)
        if (std::uint32_t s = write(h, w.address, w.value)) return s;
    return QV_CSL_OK;
}
