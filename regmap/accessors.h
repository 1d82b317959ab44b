// Every generated register accessor as data, and a way to call any of them
// with values from a table: the register catalogue's accessors, for the
// tools, the generated checks and the fuzzer.
#pragma once

#include <cstdint>
#include <span>

#include <velt/types.h>

namespace velt::regmap {

enum class Kind : std::uint8_t { Get, Set, GetFields, SetFields, GetField, SetField };

struct Accessor {
    const char *name;
    void (*fn)();             // the accessor, to be called through call()
    unsigned arity;           // arguments after the handle
    unsigned indices;         // port (and pip) arguments among them
    Kind kind;
    const char *reg;          // register name; the port-0 name for the indexed form
    const char *field;        // the field of a single-field accessor, else null

    unsigned values() const { return arity - indices; }
    bool getter() const { return kind == Kind::Get || kind == Kind::GetFields || kind == Kind::GetField; }
};

std::span<const Accessor> accessors();

constexpr unsigned kMaxValues = 32;

// Calls the accessor with the index arguments and then, for a setter, the
// values in `values`, for a getter pointers to them.
std::uint32_t call(const Accessor &a, QV_CSL_HANDLE *h, const std::uint32_t *index, std::uint32_t *values);

}  // namespace velt::regmap
