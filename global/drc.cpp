// DRAM and PLL bring-up: a fixed list of whole-register writes after a reset.
// Nothing is computed, read back or polled.
#include <velt/global.h>
#include <velt/regs.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

using FieldValues = std::array<std::uint32_t, 4>;
using FieldWriter = std::uint32_t (*)(QV_CSL_HANDLE *, const FieldValues &);

// Calls a whole-register field setter with the first N values, N being the
// number of fields the setter takes.
template <auto Setter>
struct FieldSetter;

template <typename... Fields, std::uint32_t (*Setter)(QV_CSL_HANDLE *, Fields...)>
struct FieldSetter<Setter> {
    static constexpr std::size_t fieldCount = sizeof...(Fields);

    static std::uint32_t write(QV_CSL_HANDLE *h, const FieldValues &v)
    {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return Setter(h, v[I]...);
        }(std::make_index_sequence<fieldCount>{});
    }
};

struct RegisterWrite {
    FieldWriter write;
    FieldValues values;
};

// One row of the bring-up list: the register's field setter and its field
// values, most significant field first; exactly one value per field.
template <auto Setter, typename... Values>
consteval RegisterWrite row(Values... values)
{
    static_assert(sizeof...(Values) == FieldSetter<Setter>::fieldCount,
                  "one value per field of the register");
    return {&FieldSetter<Setter>::write, {static_cast<std::uint32_t>(values)...}};
}

// DRAM clock = N / M x reference = 32 / 4 = 8 x reference. 2047 is the
// largest value of the eleven-bit cycle and start fields.
constexpr RegisterWrite kBringUp[] = {
    row<QV_CSL_VELT_REGS_set_DramPllControl_flds>(0, 4, 32),          // bypass, M, N
    row<QV_CSL_VELT_REGS_set_SysPllControl_flds>(0, 2, 14),           // bypass, M, N
    row<QV_CSL_VELT_REGS_set_DrcCfg3_flds>(525),                      // tdmCycles
    row<QV_CSL_VELT_REGS_set_EDbfTdmConfig1_flds>(98, 32),            // rdCycle, wrCycle
    row<QV_CSL_VELT_REGS_set_EDbfTdmConfig2_flds>(2),                 // wr4Cycle
    row<QV_CSL_VELT_REGS_set_DDbfTdmConfig1_flds>(2047, 2047),        // rdCycle, wrCycle
    row<QV_CSL_VELT_REGS_set_DDbfTdmConfig2_flds>(2047),              // wr4Cycle
    row<QV_CSL_VELT_REGS_set_MmTdmConfig_flds>(37, 2047),             // requestInterval, cycle
    row<QV_CSL_VELT_REGS_set_DsfTdmConfig_flds>(1, 2047, 281),        // no_scale, start_b, start_a
    row<QV_CSL_VELT_REGS_set_MesTdmConfig1_flds>(99, 362),            // start_b, start_a
    row<QV_CSL_VELT_REGS_set_MesTdmConfig2_flds>(4, 0, 5),            // sync_start, num_b, num_a
    row<QV_CSL_VELT_REGS_set_VpbTdmConfig_flds>(24, 30, 36, 30),      // r2r, r2w, w2r, w2w
    row<QV_CSL_VELT_REGS_set_VpbTdmConfigA_flds>(240, 119),           // end, start
    row<QV_CSL_VELT_REGS_set_VpbTdmConfigB_flds>(493, 396),           // end, start
};

}  // namespace

extern "C" std::uint32_t QV_CSL_VELT_GLOBAL_setupDRC(QV_CSL_HANDLE *h)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    for (const RegisterWrite &w : kBringUp)
        if (std::uint32_t s = w.write(h, w.values)) return s;
    return QV_CSL_OK;
}
