// Registers by name: the register description generated from the map, the
// library's accessors found by name, and the text and JSON of a value.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "regmap/description.h"
#include "veltctl/output.h"

#include <velt/types.h>

namespace veltctl {

struct RegisterRef {
    const velt::regmap::RegisterInfo *reg = nullptr;
    const velt::regmap::FieldInfo *field = nullptr;  // null: the whole register
    std::string name() const;                        // "CodingCfg1.sliceMbs"
};

// "Register" or "Register.field", with the port and layer of an indexed name
// ("PortCfg4" with port 3 is Port3Cfg4). Throws ToolError naming the nearest
// names when there is no such register or field.
RegisterRef resolveRegister(std::string_view name, std::optional<std::uint32_t> port,
                            std::optional<std::uint32_t> pip);

// A field's width in bits, and its value taken out of a register's value.
inline std::uint32_t widthOf(const velt::regmap::FieldInfo &f) { return f.msb - f.lsb + 1u; }
inline std::uint32_t fieldValue(std::uint32_t value, const velt::regmap::FieldInfo &f)
{
    const std::uint32_t width = widthOf(f);
    return width >= 32 ? value : value >> f.lsb & ((1u << width) - 1u);
}

// Up to five register names close to name, nearest first.
std::vector<std::string> nearestNames(std::string_view name);
// The same over any list of names.
std::vector<std::string> nearestOf(std::string_view name, const std::vector<std::string> &candidates);
// what, then "; nearest: " and the names when there are any.
std::string withNearest(std::string what, const std::vector<std::string> &near);

// Through the library's accessor for the register or field: a ToolError when
// the library has none, a LibraryError naming the accessor when it fails.
// The caller has already refused a write-only register for a read, and a
// read-only register or field for a write.
void readRegister(QV_CSL_HANDLE *h, const RegisterRef &ref, std::uint32_t *value);
// Whether the library has a getter for the register or field: a register of
// the map may be readable by its fields only.
bool hasGetter(const RegisterRef &ref);
void writeRegister(QV_CSL_HANDLE *h, const RegisterRef &ref, std::uint32_t value);

// A register's value with its fields decoded, at the output's current place
// ("register", "address", "access", "value", "stream" when given, "fields").
void showRegister(Output &out, const velt::regmap::RegisterInfo &reg, std::uint32_t value,
                  std::optional<std::uint32_t> stream);
// A field's bits as the map writes them: "16" or "26:16".
std::string bitsOf(const velt::regmap::FieldInfo &f);

std::string hex(std::uint32_t value, int digits = 0);

// printf into a string, cut at 511 characters.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char *fmt, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace veltctl
