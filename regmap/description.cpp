// Lookups over the generated register description.
#include "regmap/description.h"

namespace velt::regmap {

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
