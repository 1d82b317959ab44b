#include "sim/register_table.h"

#include <velt/sim.h>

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

Effect effectOf(std::string_view name)
{
    if (name == "IntStatus") return Effect::WriteOneToClear;
    if (name == "ResetControl") return Effect::SoftReset;
    if (name == "osdFont") return Effect::FontWrite;
    if (name == "osdData") return Effect::OsdCommand;
    return Effect::None;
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
        slot.cell = cells_;
        cells_ += slot.perStream ? kStreams : 1;

        switch (slot.effect) {
        case Effect::WriteOneToClear: intStatus_ = &slot; break;
        case Effect::SoftReset: softReset_ = fieldOf(reg, "softReset", softReset_); break;
        case Effect::FontWrite:
            fontAddr_ = fieldOf(reg, "addr", fontAddr_);
            fontData_ = fieldOf(reg, "data", fontData_);
            break;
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
}

}  // namespace velt::sim::detail
