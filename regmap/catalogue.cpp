// Lookups over the generated register catalogue.
#include <velt/catalogue.h>

#include <cstring>

// Both lookups scan in order with a case-sensitive comparison and return a pointer to the first
// match, or null when nothing matches or an argument is null, so a failed register lookup can feed
// velt_catalogue_field_of directly.
extern "C" const velt_catalogue_register *velt_catalogue_find(const char *name)
{
    if (!name) return nullptr;
    uint32_t count = 0;
    const velt_catalogue_register *regs = velt_catalogue_registers(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (std::strcmp(regs[i].name, name) == 0) return &regs[i];
    return nullptr;
}

extern "C" const velt_catalogue_field *velt_catalogue_field_of(const velt_catalogue_register *reg, const char *name)
{
    if (!reg || !name) return nullptr;
    for (uint32_t i = 0; i < reg->fieldCount; ++i)
        if (std::strcmp(reg->fields[i].name, name) == 0) return &reg->fields[i];
    return nullptr;
}
