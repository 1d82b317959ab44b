// The chip's registers as the model sees them: one slot per register number,
// built once from the register map, with the access rules, the side effect and
// the place of the register's value (or of its 32 stream copies) in a chip's
// value store. The table is immutable; every chip shares it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hal/field.h"
#include "regmap/description.h"

#include <velt/sim.h>

namespace velt::sim::detail {

// What a write does besides storing.
enum class Effect : std::uint8_t {
    None,
    WriteOneToClear,  // IntStatus: a 1 clears the bit
    SoftReset,        // ResetControl: softReset = 1 resets every register
    MemoryPort,       // a table port or osdFont: data goes to its memory at the index
    OsdCommand,       // osdData: the stored word is also a command to the chip's OSD
    StreamSelect,     // EncStreamIdSelect, DecStreamIdSelect: only the stream field is kept
    BufferMove,       // MrfMemoryCfg: the memory manager turns busy (when configured)
};

// What a read returns besides the stored value.
enum class ReadEffect : std::uint8_t {
    None,
    InfoFifo,       // VlcInfoFifo's number: the head of the fed FIFO (when configured)
    TimestampFifo,  // VlcTimestampFifo's number: the timestamp of the block read last
    BufferBusy,     // MrfMemoryCfg: MrfBusy while the memory manager is busy
};

// A memory of the chip and the port register that fills it: one write puts
// data at index; a command port (DsfThrCmd) reads instead when its command
// bit is set, into its read-data register.
struct MemoryPortInfo {
    const char *name = "";  // the port register
    regs::Field index{0, 0};
    regs::Field data{0, 0};
    std::optional<regs::Field> readCommand;  // the bit that makes a write a read
    const struct RegisterSlot *readData = nullptr;
    std::size_t words = 0;  // 2 ^ the index field's width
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
    ReadEffect readEffect = ReadEffect::None;
    std::uint8_t memory = 0;                      // MemoryPort: which memory (a sim::Memory)
    std::uint8_t side = 0;                        // per-stream or StreamSelect: 0 encoder, 1 decoder bank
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
    // The chip's memories, by sim::Memory; a memory whose port the map lacks has no words.
    const MemoryPortInfo &memory(std::size_t m) const { return memories_[m]; }
    // The stream selection registers of the encoder (side 0) and decoder (side 1) banks.
    const RegisterSlot *select(std::uint32_t side) const { return select_[side]; }
    regs::Field selectField(std::uint32_t side) const { return selectField_[side]; }
    regs::Field bufferBusy() const { return bufferBusy_; }  // in MrfMemoryCfg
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
    std::array<MemoryPortInfo, kMemories> memories_{};
    std::array<const RegisterSlot *, 2> select_{};
    std::array<regs::Field, 2> selectField_{regs::Field{4, 0}, regs::Field{4, 0}};
    regs::Field bufferBusy_{31, 31};
    OsdWord osdWord_;
    const RegisterSlot *osdCfg_ = nullptr;
    regs::Field osdFullScreen_{0, 0};
    const RegisterSlot *osdEnable_ = nullptr;
};

}  // namespace velt::sim::detail
