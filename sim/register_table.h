// The chip's registers as the model sees them: one slot per register number,
// built once from the register map, with the access rules, the side effect and
// the place of the register's value (or of its 32 stream copies) in a chip's
// value store. The table is immutable; every chip shares it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hal/field.h"
#include "regmap/description.h"

namespace velt::sim::detail {

// What a write does besides storing.
enum class Effect : std::uint8_t {
    None,
    WriteOneToClear,  // IntStatus: a 1 clears the bit
    SoftReset,        // ResetControl: softReset = 1 resets every register
    FontWrite,        // osdFont: data goes to the font memory at addr
    OsdCommand,       // osdData: the stored word is also a command to the chip's OSD
};

// The fields of an osdData command word that the OSD reads.
struct OsdWord {
    regs::Field stream{28, 24};
    regs::Field line{23, 22};
    regs::Field column{21, 16};
    regs::Field colour{15, 8};
    regs::Field code{7, 0};
};

struct RegisterSlot {
    const regmap::RegisterInfo *info = nullptr;   // whose access rules apply (the chip register on a shared number)
    const regmap::RegisterInfo *alias = nullptr;  // the host-interface register sharing the number, or null
    std::string name;                             // "CodingCfg1", "Port4Cfg0|VlcInfoFifo"
    std::uint32_t writeMask = 0;                  // bits a write may change
    std::size_t cell = 0;                         // its first cell in a chip's value store
    Effect effect = Effect::None;
    bool readable = false;
    bool perStream = false;
};

class RegisterTable {
public:
    static constexpr std::uint32_t kSpace = 0x40000;  // every register lies below
    static const RegisterTable &get();

    // The slot of a register number, or null when the map has no register there.
    const RegisterSlot *find(std::uint32_t address) const
    {
        if (address >= kSpace || (address & 3u) != 0) return nullptr;
        const std::uint16_t i = index_[address >> 2];
        return i == kNone ? nullptr : &slots_[i];
    }
    const std::vector<RegisterSlot> &slots() const { return slots_; }
    std::size_t cells() const { return cells_; }

    // Where the side effects live; null when the map lacks the register.
    const RegisterSlot *intStatus() const { return intStatus_; }
    regs::Field softResetBit() const { return softReset_; }
    regs::Field fontAddr() const { return fontAddr_; }
    regs::Field fontData() const { return fontData_; }
    const OsdWord &osdWord() const { return osdWord_; }
    const RegisterSlot *osdCfg() const { return osdCfg_; }
    regs::Field osdFullScreen() const { return osdFullScreen_; }  // in osdCfg
    const RegisterSlot *osdEnable() const { return osdEnable_; }

private:
    static constexpr std::uint16_t kNone = 0xFFFF;
    RegisterTable();

    std::vector<RegisterSlot> slots_;
    std::vector<std::uint16_t> index_;
    std::size_t cells_ = 0;
    const RegisterSlot *intStatus_ = nullptr;
    regs::Field softReset_{31, 31};
    regs::Field fontAddr_{27, 16};
    regs::Field fontData_{15, 0};
    OsdWord osdWord_;
    const RegisterSlot *osdCfg_ = nullptr;
    regs::Field osdFullScreen_{0, 0};
    const RegisterSlot *osdEnable_ = nullptr;
};

}  // namespace velt::sim::detail
