// The register description as the C++ code of the model and the tools uses
// it, built once from the register catalogue (<velt/catalogue.h>): the named
// forms of every register, without the indexed forms of per-port registers.
#include "regmap/description.h"

#include <velt/catalogue.h>

#include <vector>

namespace velt::regmap {
namespace {

struct Description {
    std::vector<RegisterInfo> registers;
    std::vector<std::vector<FieldInfo>> fields;  // one list per register, in the same order

    Description()
    {
        std::uint32_t count = 0;
        const velt_catalogue_register *regs = velt_catalogue_registers(&count);
        registers.reserve(count);
        fields.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const velt_catalogue_register &r = regs[i];
            if (r.ports != 0) continue;  // the indexed form: its named forms follow
            std::vector<FieldInfo> &list = fields.emplace_back();
            for (std::uint32_t k = 0; k < r.fieldCount; ++k) {
                const velt_catalogue_field &f = r.fields[k];
                list.push_back({f.name, f.msb, f.lsb,
                                f.access == VELT_CATALOGUE_READ && r.access != VELT_CATALOGUE_READ});
            }
            registers.push_back({r.name, r.address, static_cast<Access>(r.access), static_cast<Space>(r.space),
                                 r.perStream != 0, r.constBits, list, r.indexedName, r.port, r.layer});
        }
    }
};

const Description &description()
{
    static const Description d;
    return d;
}

}  // namespace

std::span<const RegisterInfo> registers() { return description().registers; }

const RegisterInfo *findByAddress(std::uint32_t address)
{
    const RegisterInfo *hostInterface = nullptr;
    for (const RegisterInfo &r : registers()) {
        if (r.address != address) continue;
        if (r.space == Space::Chip) return &r;
        if (!hostInterface) hostInterface = &r;
    }
    return hostInterface;
}

const RegisterInfo *findByName(std::string_view name)
{
    for (const RegisterInfo &r : registers())
        if (name == r.name) return &r;
    return nullptr;
}

const FieldInfo *findField(const RegisterInfo &reg, std::string_view field)
{
    for (const FieldInfo &f : reg.fields)
        if (field == f.name) return &f;
    return nullptr;
}

}  // namespace velt::regmap
