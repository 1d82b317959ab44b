// The register accessors: every one of them against the register map, and the
// traffic of the cases that show each rule.
#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <velt/csl.h>
#include <velt/sim.h>

#include "hal/field.h"
#include "regmap/description.h"
#include "tests/support/accessors.h"
#include "tests/support/case_name.h"
#include "tests/support/traffic.h"

namespace {

using velt::regmap::RegisterInfo;
using velt::regs::Field;
using velt::sim::Call;
using velt::sim::Chip;
using velt::test::Kind;

using Access = velt::test::Step;

std::vector<Access> accesses(const Chip &chip) { return velt::test::registerAccesses(chip); }

Field fieldOf(const velt::regmap::FieldInfo &f) { return {f.msb, f.lsb}; }

// The register an accessor reaches, with the index arguments used below.
constexpr std::uint32_t kPort = 4;  // a port whose Cfg4 has all sixteen fields
constexpr std::uint32_t kPip = 3;

// Finds the map's register for an accessor. Without indices the plain name decides. With indices
// the indexed name must match along with port 4, and pip must be 3 for two indices or -1 for one,
// so a one-index accessor never lands on a layer register.
const RegisterInfo &target(const velt::test::Accessor &a)
{
    for (const RegisterInfo &r : velt::regmap::registers()) {
        if (a.indices == 0 && a.reg == std::string(r.name)) return r;
        if (a.indices > 0 && r.indexedName && a.reg == std::string(r.indexedName) && r.port == int(kPort) &&
            r.pip == (a.indices == 2 ? int(kPip) : -1))
            return r;
    }
    // Throwing makes the test fail with the accessor's name instead of going on with a register
    // that does not exist.
    throw std::runtime_error(std::string("no register for ") + a.name);
}

// Every accessor of the map issues exactly the traffic of its kind: getters
// one read, whole and field-set setters one write, a single-field setter a
// read and a write unless its field covers the register or the register is
// write-only; values are placed and taken at the map's bit positions.
TEST(Accessors, EveryAccessorMakesExactlyTheTrafficOfItsKind)
{
    Chip chip;
    const std::uint32_t index[2] = {kPort, kPip};
    // The fixed start value gives the same sequence on every run, so a failure can be repeated.
    // The unsigned arithmetic in next() wraps modulo 2^32 by definition.
    std::uint32_t seed = 0x9E3779B9u;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };

    for (const velt::test::Accessor &a : velt::test::accessors()) {
        SCOPED_TRACE(a.name);
        const RegisterInfo &r = target(a);
        chip.poke(r.address, next());
        // One chip serves the whole loop, so the previous accessor's events must go before the
        // traffic of this one is counted.
        chip.trace().clear();

        std::uint32_t values[velt::test::kMaxValues] = {};
        // Getter outputs start at 0xDEADBEEF, so one that the accessor leaves unwritten shows up
        // in the comparison. Setter inputs are full 32-bit values, mostly wider than their field,
        // which also tests that they are cut to its width.
        for (unsigned i = 0; i < a.values(); ++i) values[i] = a.getter() ? 0xDEADBEEFu : next();
        const std::uint32_t status = velt::test::call(a, chip.handle(), index, values);
        const std::vector<Access> seen = accesses(chip);
        ASSERT_EQ(status, 0u);

        if (a.getter()) {
            ASSERT_EQ(seen.size(), 1u);
            ASSERT_EQ(seen[0].call, Call::Read);
            ASSERT_EQ(seen[0].address, r.address);
            // The value the chip returned is the reference, not the one poked above, so a register
            // whose read has an effect of its own needs no special case.
            const std::uint32_t read = seen[0].value;
            if (a.kind == Kind::Get) {
                EXPECT_EQ(values[0], read);
            }
            if (a.kind == Kind::GetField) {
                EXPECT_EQ(values[0], velt::regs::take(read, fieldOf(*velt::regmap::findField(r, a.field))));
            }
            if (a.kind == Kind::GetFields) {
                // The count is asserted first because the loop uses it to index r.fields. It also
                // fixes the order: output i belongs to field i of the map.
                ASSERT_EQ(a.values(), r.fields.size());
                for (unsigned i = 0; i < a.values(); ++i)
                    EXPECT_EQ(values[i], velt::regs::take(read, fieldOf(r.fields[i]))) << r.fields[i].name;
            }
            // Only setters get past this point; the checks below expect the last access to be a
            // write.
            continue;
        }

        std::uint32_t expected = 0;
        if (a.kind == Kind::Set) expected = values[0];
        if (a.kind == Kind::SetFields) {
            ASSERT_EQ(a.values(), r.fields.size());
            // The word starts from the constant bits and every field is placed into it, read-only
            // ones included. A bit that belongs to neither must be written as 0, and no read takes
            // place.
            expected = r.constBits;
            for (unsigned i = 0; i < a.values(); ++i)
                expected = velt::regs::put(expected, fieldOf(r.fields[i]), values[i]);
        }
        if (a.kind == Kind::SetField) {
            const velt::regmap::FieldInfo &f = *velt::regmap::findField(r, a.field);
            ASSERT_FALSE(f.readOnly);
            // A blind write needs no earlier read: either the field covers all 32 bits and nothing
            // is left to keep, or the register cannot be read. In the second case expected stays
            // 0, so the bits outside the field are written as 0.
            const bool blind = fieldOf(f).whole() || !r.readable();
            ASSERT_EQ(seen.size(), blind ? 1u : 2u);
            if (!blind) {
                // The value is compared with itself, so this checks only the call and the address.
                // The value read then becomes the base of the expected word, which shows that the
                // other bits are kept.
                EXPECT_EQ(seen[0], (Access{Call::Read, r.address, seen[0].value}));
                expected = seen[0].value;
            }
            expected = velt::regs::put(expected, fieldOf(f), values[0]);
        }
        ASSERT_EQ(seen.back(), (Access{Call::Write, r.address, expected}));
        // For a single-field setter the number of accesses was already checked above, as it can be
        // 1 or 2.
        if (a.kind != Kind::SetField) {
            EXPECT_EQ(seen.size(), 1u);
        }
    }
}

// The accessor set follows the access rules; these are the names the rules
// exclude, which must not be exported.
TEST(Accessors, ExcludedAccessorsDoNotExist)
{
    const char *absent[] = {
        "QV_CSL_VELT_REGS_get_VldInfoFifo",            // field getters only
        "QV_CSL_VELT_REGS_get_VldInfoFifo_flds",
        "QV_CSL_VELT_REGS_set_VldInfoFifo_error_fld",  // read-only fields
        "QV_CSL_VELT_REGS_set_MrfMemoryCfg_MrfBusy_fld",
        "QV_CSL_VELT_REGS_set_VlcFifoCfgStat_infoOvf_fld",
        "QV_CSL_VELT_REGS_get_ResetControl",           // write-only
        "QV_CSL_VELT_REGS_get_osdFont_flds",
        "QV_CSL_VELT_REGS_get_IntraRefreshCtrl_count_fld",
        "QV_CSL_VELT_REGS_set_ChipId",                 // read-only
        "QV_CSL_VELT_REGS_set_VuiParam3_timeScale_fld",
        "QV_CSL_VELT_REGS_set_Port1Cfg4_hostIf_fld",   // host fields of ports 0 and 4 only
        "QV_CSL_VELT_REGS_get_Port7Cfg4_hostPio_fld",
        "QV_CSL_VELT_REGS_get_Port8Cfg0",              // ports 0 to 7
        "QV_CSL_VELT_REGS_get_Port0Pip4Ctrl",
    };
    // dlsym with RTLD_DEFAULT searches the symbols visible to the process, and null means the name
    // is not there. The second loop is the counterpart: it finds every listed accessor the same
    // way, so a null here cannot come from a lookup that never works.
    for (const char *name : absent) EXPECT_EQ(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    for (const velt::test::Accessor &a : velt::test::accessors())
        EXPECT_NE(dlsym(RTLD_DEFAULT, a.name), nullptr) << a.name;
}

struct TrafficCase {
    const char *what;
    // 0 means no preset, so a case cannot preset the register at address 0.
    std::uint32_t presetAddress;
    std::uint32_t presetValue;
    // A plain function pointer, so the lambdas in the table must not capture anything. The result
    // is the accessor's status, which has to be 0.
    std::uint32_t (*run)(QV_CSL_HANDLE *);
    // The complete list of register accesses in order; one more or one less fails the case.
    std::vector<Access> traffic;
};

// It sits at namespace scope because the lambdas can use it there without a capture.
std::uint32_t sink;  // getter output of the cases below; the traffic is the claim

// The expected words follow from the field positions. In the first case 0x1FFF moved to 28:16 is
// 0x1FFF0000, and together with the kept 0xE000ABCD it makes 0xFFFFABCD. In the second, 3 is cut
// to one bit and lands at bit 31 as 0x80000000. For a layer control the address is 0x1080 plus
// 0x100 per port and 4 per layer: port 3, layer 2 gives 0x1388.
const TrafficCase kTraffic[] = {
    {"sliceMbs keeps 31:29 and 15:0", 0x13018, 0xE000ABCD,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_CodingCfg1_sliceMbs_fld(h, 0x1FFF); },
     {{Call::Read, 0x13018, 0xE000ABCD}, {Call::Write, 0x13018, 0xFFFFABCD}}},
    {"write-only ResetControl takes bit 0 only", 0, 0,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_ResetControl_flds(h, 3); },
     {{Call::Write, 0x000C, 0x80000000}}},
    {"IipCfg field setter forces its constant bits", 0, 0,
     [](QV_CSL_HANDLE *h) {
         // With all fields 0, the written word 0xFF040000 consists of the constant bits alone.
         return QV_CSL_VELT_REGS_set_IipCfg_flds(h, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
     },
     {{Call::Write, 0x10008, 0xFF040000}}},
    {"IipCfg plain setter does not", 0, 0, [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_IipCfg(h, 0); },
     {{Call::Write, 0x10008, 0}}},
    {"vld_cfg field setter forces bit 2", 0, 0,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_vld_cfg_flds(h, 0, 0); }, {{Call::Write, 0x30380, 4}}},
    {"vld_cfg single field does not force bit 2", 0x30380, 0x1,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_vld_cfg_en_int_fld(h, 1); },
     {{Call::Read, 0x30380, 1}, {Call::Write, 0x30380, 3}}},
    {"VlcInfoFifo shares 0x1400 with Port4Cfg0", 0x1400, 7,
     [](QV_CSL_HANDLE *h) {
         // Stops at the first failing status; otherwise both reads must show the same address and
         // the same value 7.
         if (uint32_t s = QV_CSL_VELT_REGS_get_VlcInfoFifo(h, &sink)) return s;
         return QV_CSL_VELT_REGS_get_Port4Cfg0(h, &sink);
     },
     {{Call::Read, 0x1400, 7}, {Call::Read, 0x1400, 7}}},
    {"indexed and named port forms reach one address", 0x1308, 9,
     [](QV_CSL_HANDLE *h) {
         // Port 3 adds 3 << 8 to the port-0 address 0x1008, which gives the 0x1308 of the named
         // form.
         if (uint32_t s = QV_CSL_VELT_REGS_get_PortCfg2(h, 3, &sink)) return s;
         return QV_CSL_VELT_REGS_get_Port3Cfg2(h, &sink);
     },
     {{Call::Read, 0x1308, 9}, {Call::Read, 0x1308, 9}}},
    {"layer control of port 3 layer 2", 0, 0,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_PortPipCtrl_flds(h, 3, 2, 31, 0, 0, 0, 1); },
     {{Call::Write, 0x1388, 0xF8000001}}},
    {"layer control of port 7 layer 3", 0, 0,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_PortPipCtrl_flds(h, 7, 3, 0, 0, 0, 0, 0); },
     {{Call::Write, 0x178C, 0}}},
    {"IntConfig fields", 0, 0, [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_IntConfig_flds(h, 0xF, 3, 1, 1); },
     {{Call::Write, 0x0108, 0xFF}}},
    {"VldInfoFifo field setter writes its read-only fields", 0, 0,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_VldInfoFifo_flds(h, 1, 0, 1, 7); },
     {{Call::Write, 0x1700, 0x507}}},
    {"GpioData cut to the field", 0x2020, 0x1234,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_GpioData_data_fld(h, 0x1FF); },
     {{Call::Read, 0x2020, 0x1234}, {Call::Write, 0x2020, 0x12FF}}},
    {"osdData field of a write-only register", 0, 0,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_osdData_row_fld(h, 3); },
     {{Call::Write, 0x1828, 0x00C00000}}},
    {"32-bit field written without a read", 0x18004, 0x5,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_VideoStart_EncodeEnable_fld(h, 0x80000001); },
     {{Call::Write, 0x18004, 0x80000001}}},
    {"VpbTdmConfig places four fields, zeros elsewhere", 0, 0,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_VpbTdmConfig_flds(h, 0xFF, 0xFF, 0xFF, 0xFF); },
     {{Call::Write, 0x4120, 0x3F3F3F3F}}},
    {"raw_arb_cfg", 0, 0, [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_raw_arb_cfg_flds(h, 0, 0xFFFF, 1); },
     {{Call::Write, 0x30668, 0x1FFFF}}},
    {"MrfMemoryCfg field setter includes MrfBusy", 0, 0,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_MrfMemoryCfg_flds(h, 1, 0x1F, 0x3FF); },
     {{Call::Write, 0x2404C, 0x801F03FF}}},
};

class Traffic : public ::testing::TestWithParam<TrafficCase> {};

TEST_P(Traffic, IsExactlyAsDocumented)
{
    const TrafficCase &c = GetParam();
    Chip chip;
    // The preset must come before run, because a field setter reads the register first and writes
    // back the bits outside its field.
    if (c.presetAddress) chip.poke(c.presetAddress, c.presetValue);
    EXPECT_EQ(c.run(chip.handle()), 0u);
    EXPECT_EQ(accesses(chip), c.traffic);
}

// The last argument names each case. gtest takes only letters, digits and underscores in these
// names and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Accessors, Traffic, ::testing::ValuesIn(kTraffic), velt::test::ByWhat{});

TEST(Accessors, FieldGettersTakeTheirBits)
{
    Chip chip;
    // Each byte of the word is one field, from the top down, and comes back as its raw bits: 0x24,
    // 0x03, 0x15 and 0x01, with no conversion to decimal.
    chip.poke(0x0004, 0x24031501);
    uint32_t year = 0, month = 0, day = 0, rev = 0;
    ASSERT_EQ(QV_CSL_VELT_REGS_get_ChipRev_flds(chip.handle(), &year, &month, &day, &rev), 0u);
    EXPECT_EQ((std::vector<uint32_t>{year, month, day, rev}), (std::vector<uint32_t>{0x24, 0x03, 0x15, 0x01}));

    // With all bits set each field returns its largest value, which shows its width: 0x7F for 7
    // bits, 0x3FF for 10.
    chip.poke(0x13010, 0xFFFFFFFF);
    uint32_t thr = 0, off = 0, row = 0, col = 0;
    ASSERT_EQ(QV_CSL_VELT_REGS_get_FrameSizeCfg_flds(chip.handle(), &thr, &off, &row, &col), 0u);
    EXPECT_EQ((std::vector<uint32_t>{thr, off, row, col}), (std::vector<uint32_t>{0x7F, 0x3FF, 0x7F, 0x7F}));
}

TEST(Accessors, FailuresEndTheAccessorWithTheHostStatus)
{
    Chip chip;
    // The setter reads before it writes. When that read fails, its status comes back as it is and
    // no write may follow, since the other bits of the register are unknown.
    chip.failNth(Call::Read, 1, 0x77);
    EXPECT_EQ(QV_CSL_VELT_REGS_set_CodingCfg1_sliceMbs_fld(chip.handle(), 1), 0x77u);
    EXPECT_EQ(chip.trace().writes(), 0u);

    // Now the read passes and the write fails, so the setter must hand on the status of its second
    // step too.
    chip.failNth(Call::Write, 1, 0x78);
    EXPECT_EQ(QV_CSL_VELT_REGS_set_CodingCfg1_sliceMbs_fld(chip.handle(), 1), 0x78u);

    uint32_t v = 0;
    chip.failAddress(0x0004, 0x79);
    EXPECT_EQ(QV_CSL_VELT_REGS_get_ChipRev_rev_fld(chip.handle(), &v), 0x79u);
}

TEST(Accessors, NullOutputsAreRefusedWithoutTraffic)
{
    Chip chip;
    uint32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(QV_CSL_VELT_REGS_get_ChipRev(chip.handle(), nullptr), QV_CSL_ERR_NULL_POINTER);
    EXPECT_EQ(QV_CSL_VELT_REGS_get_ChipRev_rev_fld(chip.handle(), nullptr), QV_CSL_ERR_NULL_POINTER);
    // One null among four outputs is enough to refuse the call. The check comes before the read,
    // as the empty trace at the end shows.
    EXPECT_EQ(QV_CSL_VELT_REGS_get_ChipRev_flds(chip.handle(), &a, &b, nullptr, &c), QV_CSL_ERR_NULL_POINTER);
    EXPECT_EQ(QV_CSL_HAL_readRegister(chip.handle(), 0x0004, nullptr), QV_CSL_ERR_NULL_POINTER);
    EXPECT_EQ(chip.trace().size(), 0u);
}

TEST(Hal, RoutesByBits31And29)
{
    Chip chip;
    uint32_t v = 0x1234;
    // 0xA0000000 has bits 31 and 29 set, which selects the direct route. The call is refused and v
    // keeps its old value.
    EXPECT_EQ(QV_CSL_HAL_readRegister(chip.handle(), 0xA0000000, &v), QV_CSL_ERR_NOT_SUPPORTED);
    EXPECT_EQ(v, 0x1234u);
    EXPECT_EQ(QV_CSL_HAL_writeRegister(chip.handle(), 0xE0000010, 5), QV_CSL_ERR_NOT_SUPPORTED);
    // Two events in all, both log lines: neither refused call reached the host's register read or
    // write.
    ASSERT_EQ(chip.trace().size(), 2u);
    EXPECT_EQ(chip.trace().events()[0].call, Call::Log);
    EXPECT_EQ(chip.trace().events()[0].text, "CSL: How to read direct register???\n");
    EXPECT_EQ(chip.trace().events()[1].text, "CSL: How to write direct register???\n");

    // Removes the two log events, so that the events that follow come from the host's route alone.
    chip.trace().clear();
    QV_CSL_HAL_readRegister(chip.handle(), 0x80000000, &v);   // bit 29 clear: the host's route
    QV_CSL_HAL_writeRegister(chip.handle(), 0x20000004, 1);  // bit 31 clear
    // With only one of the two bits set the access goes to the host, and the address arrives there
    // with its high bits unchanged.
    ASSERT_EQ(accesses(chip).size(), 2u);
    EXPECT_EQ(accesses(chip)[0].address, 0x80000000u);
    EXPECT_EQ(accesses(chip)[1].address, 0x20000004u);
}

// A per-port accessor's index is not checked: one that moves the address onto
// the direct route takes that route, and a field update stops at its refused
// read without writing.
TEST(Hal, AnIndexReachingTheDirectRouteTakesIt)
{
    Chip chip;
    constexpr uint32_t kDirectPort = 0xA00000;  // port << 8 sets bits 31 and 29
    // The address becomes 0x1010 + (0xA00000 << 8) = 0xA0001010. The trace then holds the read's
    // log line only; a write attempted after it would have added a second one.
    EXPECT_EQ(QV_CSL_VELT_REGS_set_PortCfg4_smpte_fld(chip.handle(), kDirectPort, 1), QV_CSL_ERR_NOT_SUPPORTED);
    ASSERT_EQ(chip.trace().size(), 1u);
    EXPECT_EQ(chip.trace().events()[0].text, "CSL: How to read direct register???\n");
}

TEST(FieldCore, PutsAndTakesAtTheFieldsBits)
{
    constexpr Field whole{31, 0};
    constexpr Field bit{31, 31};
    constexpr Field mid{28, 16};
    // A field from 28 down to 16 is 13 bits wide, so its mask is 0x1FFF << 16 = 0x1FFF0000. These
    // checks run in the compiler, which rejects undefined behaviour in a constant expression, such
    // as a 32-bit shift by 32 for the whole-word field.
    static_assert(whole.mask() == 0xFFFFFFFFu && bit.mask() == 0x80000000u && mid.mask() == 0x1FFF0000u);
    static_assert(velt::regs::put(0xFFFFFFFFu, mid, 0) == 0xE000FFFFu);
    static_assert(velt::regs::put(0, mid, 0xFFFFFFFFu) == 0x1FFF0000u);  // cut to width
    static_assert(velt::regs::put(0x12345678u, whole, 0xCAFEF00Du) == 0xCAFEF00Du);
    // 0x9FFF1234 >> 16 is 0x9FFF, and cutting it to 13 bits drops bit 31 of the word and leaves
    // 0x1FFF.
    static_assert(velt::regs::take(0x9FFF1234u, mid) == 0x1FFFu && velt::regs::take(0x80000000u, bit) == 1u);
    SUCCEED();
}

}  // namespace
