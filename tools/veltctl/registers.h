// Registers by name: the register description generated from the map, the
// library's accessors found by name, and the text and JSON of a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "regmap/description.h"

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

// Up to five register names close to name, nearest first.
std::vector<std::string> nearestNames(std::string_view name);
// The same over any list of names.
std::vector<std::string> nearestOf(std::string_view name, const std::vector<std::string> &candidates);

// Through the library's accessor for the register or field (a ToolError when
// the register cannot be read or written that way).
std::uint32_t readRegister(QV_CSL_HANDLE *h, const RegisterRef &ref, std::uint32_t *value);
std::uint32_t writeRegister(QV_CSL_HANDLE *h, const RegisterRef &ref, std::uint32_t value);

// The accessor's name, for error messages.
std::string accessorName(const RegisterRef &ref, bool set);

// A register's value with its fields decoded, as text lines and as JSON.
std::string registerText(const velt::regmap::RegisterInfo &reg, std::uint32_t value,
                         std::optional<std::uint32_t> stream);
nlohmann::json registerJson(const velt::regmap::RegisterInfo &reg, std::uint32_t value,
                            std::optional<std::uint32_t> stream);

std::string hex(std::uint32_t value, int digits = 0);

}  // namespace veltctl
