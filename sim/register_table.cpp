#include "sim/register_table.h"

#include <velt/sim.h>

#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace velt::sim::detail {

namespace {

using regmap::RegisterInfo;
using regmap::Space;

regs::Field fieldOf(const RegisterInfo &reg, std::string_view name, regs::Field otherwise)
{
    const regmap::FieldInfo *f = regmap::findField(reg, name);
    return f ? regs::Field{f->msb, f->lsb} : otherwise;
}

// Bits of a writable register that a write may change: all but its read-only fields.
std::uint32_t writeMaskOf(const RegisterInfo &reg)
{
    if (!reg.writable()) return 0;
    std::uint32_t mask = ~0u;
    for (const regmap::FieldInfo &f : reg.fields)
        if (f.readOnly) mask &= ~regs::Field{f.msb, f.lsb}.mask();
    return mask;
}

// The chip's memories, in the order of sim::Memory, with the fields of their
// ports: the index, the data, and the read command of a port that has one.
struct MemoryPortRow {
    const char *port;
    const char *index;
    const char *data;
    const char *readCommand;  // null: the port only writes
    const char *readData;     // the register a read command fills
};
constexpr MemoryPortRow kMemoryPorts[] = {
    {"MesCostTable", "address", "cost", nullptr, nullptr},
    {"IspCostTable", "qp", "cost", nullptr, nullptr},
    {"IspQpOffsetTable", "qp", "cost", nullptr, nullptr},
    {"MesStaticTable", "addr", "data", nullptr, nullptr},
    {"PatternTableWr", "addr", "data", nullptr, nullptr},
    {"DsfThrCmd", "addr", "data", "r_wn", "DsfThrRdData"},
    {"osdFont", "addr", "data", nullptr, nullptr},
};
static_assert(std::size(kMemoryPorts) == kMemories);

// The stream selection registers, by side; each heads the block of its bank.
constexpr const char *kSelectRegisters[] = {"EncStreamIdSelect", "DecStreamIdSelect"};

Effect effectOf(std::string_view name)
{
    if (name == "IntStatus") return Effect::WriteOneToClear;
    if (name == "ResetControl") return Effect::SoftReset;
    if (name == "osdData") return Effect::OsdCommand;
    if (name == "MrfMemoryCfg") return Effect::BufferMove;
    for (const char *select : kSelectRegisters)
        if (name == select) return Effect::StreamSelect;
    for (const MemoryPortRow &row : kMemoryPorts)
        if (name == row.port) return Effect::MemoryPort;
    return Effect::None;
}

ReadEffect readEffectOf(const RegisterSlot &slot)
{
    const std::string_view alias = slot.alias ? slot.alias->name : "";
    if (alias == "VlcInfoFifo") return ReadEffect::InfoFifo;
    if (alias == "VlcTimestampFifo") return ReadEffect::TimestampFifo;
    if (std::string_view(slot.info->name) == "MrfMemoryCfg") return ReadEffect::BufferBusy;
    return ReadEffect::None;
}

}  // namespace

const RegisterTable &RegisterTable::get()
{
    static const RegisterTable table;
    return table;
}

RegisterTable::RegisterTable() : index_(kSpace / 4, kNone)
{
    // Place every register at its number; where a host-interface register and
    // a chip register share a number, the chip register's rules apply.
    for (const RegisterInfo &reg : regmap::registers()) {
        if (reg.address >= kSpace || (reg.address & 3u) != 0)
            throw std::logic_error(std::string("register outside the register space: ") + reg.name);
        std::uint16_t &i = index_[reg.address >> 2];
        if (i == kNone) {
            i = static_cast<std::uint16_t>(slots_.size());
            RegisterSlot slot;
            slot.info = &reg;
            slots_.push_back(std::move(slot));
            continue;
        }
        RegisterSlot &slot = slots_[i];
        if (reg.space == Space::HostInterface) {
            slot.alias = &reg;
        } else {
            slot.alias = slot.info;
            slot.info = &reg;
        }
    }

    for (RegisterSlot &slot : slots_) {
        const RegisterInfo &reg = *slot.info;
        slot.name = slot.alias ? std::string(reg.name) + "|" + slot.alias->name : std::string(reg.name);
        slot.writeMask = writeMaskOf(reg);
        slot.readable = reg.readable();
        slot.perStream = reg.perStream;
        slot.effect = effectOf(reg.name);
        slot.readEffect = readEffectOf(slot);
        slot.cell = cells_;
        cells_ += slot.perStream ? kStreams : 1;

        switch (slot.effect) {
        case Effect::WriteOneToClear: intStatus_ = &slot; break;
        case Effect::SoftReset: softReset_ = fieldOf(reg, "softReset", softReset_); break;
        case Effect::MemoryPort: break;  // below, once every slot has its place
        case Effect::StreamSelect: break;
        case Effect::BufferMove: bufferBusy_ = fieldOf(reg, "MrfBusy", bufferBusy_); break;
        case Effect::OsdCommand:
            osdWord_.stream = fieldOf(reg, "streamId", osdWord_.stream);
            osdWord_.line = fieldOf(reg, "row", osdWord_.line);
            osdWord_.column = fieldOf(reg, "col", osdWord_.column);
            osdWord_.colour = fieldOf(reg, "color", osdWord_.colour);
            osdWord_.code = fieldOf(reg, "ascii", osdWord_.code);
            break;
        case Effect::None: break;
        }
        // What the OSD reads besides its command words: the mode and the enable bits.
        const std::string_view name = reg.name;
        if (name == "osdCfg") {
            osdCfg_ = &slot;
            osdFullScreen_ = fieldOf(reg, "osdFullScreen", osdFullScreen_);
        } else if (name == "osdEnable") {
            osdEnable_ = &slot;
        }
    }

    // A per-stream register belongs to the bank whose selection register is
    // the nearest one below it.
    for (std::uint32_t side = 0; side < std::size(kSelectRegisters); ++side)
        if (const RegisterInfo *reg = regmap::findByName(kSelectRegisters[side])) {
            select_[side] = find(reg->address);
            selectField_[side] = fieldOf(*reg, "stream", selectField_[side]);
        }
    for (RegisterSlot &slot : slots_) {
        std::uint32_t side = 0;
        for (std::uint32_t s = 0; s < select_.size(); ++s)
            if (select_[s] && select_[s]->info->address <= slot.info->address) side = s;
        slot.side = static_cast<std::uint8_t>(side);
    }

    for (std::size_t m = 0; m < kMemories; ++m) {
        const MemoryPortRow &row = kMemoryPorts[m];
        memories_[m].name = row.port;
        const RegisterInfo *reg = regmap::findByName(row.port);
        if (!reg) continue;
        RegisterSlot &slot = slots_[index_[reg->address >> 2]];
        slot.memory = static_cast<std::uint8_t>(m);
        MemoryPortInfo &port = memories_[m];
        port.index = fieldOf(*reg, row.index, port.index);
        port.data = fieldOf(*reg, row.data, port.data);
        port.words = std::size_t{1} << port.index.width();
        if (row.readCommand) {
            port.readCommand = fieldOf(*reg, row.readCommand, regs::Field{0, 0});
            const RegisterInfo *readData = regmap::findByName(row.readData);
            port.readData = readData ? find(readData->address) : nullptr;
        }
    }
}

}  // namespace velt::sim::detail
