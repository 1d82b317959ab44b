// The chip's register map as the model, the tools and the tests use it in
// C++: a view of the register catalogue (<velt/catalogue.h>), which is
// generated from regmap/*.map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velt::regmap {

enum class Access : std::uint8_t { Read, Write, ReadWrite };

// Two register spaces share one numbering: the host-interface registers and
// the chip registers (ChipId and DirectChipRev are both 0x0000).
enum class Space : std::uint8_t { Chip, HostInterface };

struct FieldInfo {
    const char *name;
    std::uint8_t msb;
    std::uint8_t lsb;
    bool readOnly;  // getter only, inside a read/write register
};

struct RegisterInfo {
    const char *name;     // as the accessors spell it: "CodingCfg1", "Port3Pip2Ctrl"
    std::uint32_t address;
    Access access;
    Space space;
    bool perStream;       // one copy per encoder or decoder stream
    std::uint32_t constBits;  // forced by the whole-register field setter
    std::span<const FieldInfo> fields;  // most significant first
    const char *indexedName;  // "PortCfg4" for Port3Cfg4; null for other registers
    std::int8_t port;     // 0 to 7 for a per-port register, else -1
    std::int8_t pip;      // 0 to 3 for a layer control register, else -1

    bool readable() const { return access != Access::Write; }
    bool writable() const { return access != Access::Read; }
};

// Every register of the map, in map order; the per-port registers appear once
// per port (and layer) under their named form.
std::span<const RegisterInfo> registers();

// The register at an address. Where a host-interface register shares the
// number with a chip register, the chip register is returned.
const RegisterInfo *findByAddress(std::uint32_t address);
const RegisterInfo *findByName(std::string_view name);
const FieldInfo *findField(const RegisterInfo &reg, std::string_view field);

}  // namespace velt::regmap
