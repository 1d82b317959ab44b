// The simulated chip: value store, access rules, stream banks, scripts,
// faults and shared state blocks.
#include <velt/sim.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "hal/field.h"
#include "regmap/description.h"
#include "sim/live_chips.h"
#include "sim/register_table.h"

namespace velt::sim {

namespace {

using detail::Effect;
using detail::ReadEffect;
using detail::RegisterSlot;
using detail::RegisterTable;

// Simulates register access on one store of 32-bit cells, values_, with the register table telling
// where a register's cells lie and what a read or write of it does. A host call first notifies the
// observer, then asks the armed faults, then checks its arguments and acts, and at the end adds an
// event to the trace if that is enabled; it reports trouble as a status. Direct access by address
// or name works on the same cells without those steps and throws instead. Saving and loading turn
// this state into a fixed-length image and back.
const RegisterTable &table() { return RegisterTable::get(); }

std::string hex(std::uint32_t v)
{
    // The longest text is 0xFFFFFFFF, ten characters plus the terminator, so it fits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// A side other than the encoder gets the decoder's size, so unknown sides must be ruled out first:
// mallocShm tests the side before the size, and createBlock goes through blockOf, which throws.
std::uint32_t blockSize(std::uint32_t side) { return side == kEncoderSide ? kEncoderBlockSize : kDecoderBlockSize; }

void checkSide(std::uint32_t side)
{
    if (side > kDecoderSide) throw std::invalid_argument("no side " + std::to_string(side));
}

// "Reg.field" -> the register and its field; unknown names throw.
std::pair<const regmap::RegisterInfo *, regs::Field> namedField(std::string_view name)
{
    // The split is at the first dot, and the rest is the field name. The returned register pointer
    // stays valid because the description behind it is a static object.
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) throw std::invalid_argument("not Register.field: " + std::string(name));
    const regmap::RegisterInfo *reg = regmap::findByName(name.substr(0, dot));
    if (!reg) throw std::invalid_argument("no register " + std::string(name.substr(0, dot)));
    const regmap::FieldInfo *f = regmap::findField(*reg, name.substr(dot + 1));
    if (!f) throw std::invalid_argument("no field " + std::string(name));
    return {reg, regs::Field{f->msb, f->lsb}};
}

const regmap::RegisterInfo &namedRegister(std::string_view name)
{
    const regmap::RegisterInfo *reg = regmap::findByName(name);
    if (!reg) throw std::invalid_argument("no register " + std::string(name));
    return *reg;
}

// The registers that tell the chip's identity and port directions, with the
// member of the configuration each one resets to.
struct IdentityRegister {
    const char *name;
    std::uint32_t ChipConfig::*value;
};
constexpr IdentityRegister kIdentityRegisters[] = {
    {"ChipId", &ChipConfig::chipId},
    {"ChipRev", &ChipConfig::chipRev},
    {"vpType", &ChipConfig::vpType},
};

// How many cells of the value store a register has.
std::uint32_t cellCount(const RegisterSlot &slot) { return slot.perStream ? kStreams : 1; }

bool isIdentity(const RegisterSlot &slot)
{
    for (const IdentityRegister &id : kIdentityRegisters)
        if (std::string_view(slot.info->name) == id.name) return true;
    return false;
}

// The configuration's reset values that give a store of reset values: every
// register other than the identity whose first cell is not 0.
std::map<std::uint32_t, std::uint32_t> resetValuesOf(const std::vector<std::uint32_t> &reset)
{
    // Zero cells are left out because the constructor starts from a zeroed store. Only the first
    // cell of a per-stream register is looked at, since a configuration holds one value per
    // address and the constructor copies it to every stream.
    std::map<std::uint32_t, std::uint32_t> values;
    for (const RegisterSlot &slot : table().slots())
        if (!isIdentity(slot) && reset[slot.cell] != 0) values[slot.info->address] = reset[slot.cell];
    return values;
}

const detail::MemoryPortInfo &memoryPort(Memory memory)
{
    // The enum value may have been cast from any number, so it is checked here before anything
    // indexes memories_ with it.
    const auto m = static_cast<std::size_t>(memory);
    if (m >= kMemories) throw std::invalid_argument("no memory " + std::to_string(m));
    return table().memory(m);
}

// The low bits of a word that its memory's data field holds.
std::uint32_t dataMask(const detail::MemoryPortInfo &port)
{
    // Words are kept shifted down to bit 0, wherever the data field sits in the port register, so
    // the mask depends on the width alone: a data field 8 bits wide gives bits 7 to 0, 0xFF.
    return regs::Field{static_cast<std::uint8_t>(port.data.width() - 1u), 0}.mask();
}

}  // namespace

std::size_t memoryWords(Memory memory) { return memoryPort(memory).words; }
const char *memoryName(Memory memory) { return memoryPort(memory).name; }

// The order matters. Identity values go in first so that resetValues can override them, and reset_
// is copied only after both, as it is what softReset restores. An unknown address in resetValues
// throws from slotAt; the chip joins the live chips last, so a construction that fails this way
// leaves no entry behind.
Chip::Chip(ChipConfig config) : config_(std::move(config)), values_(table().cells(), 0)
{
    for (std::size_t m = 0; m < kMemories; ++m) memories_[m].assign(table().memory(m).words, 0);
    handle_.fontLoad = config_.fontLoad;
    handle_.host = this;

    auto setReset = [this](std::uint32_t address, std::uint32_t value) {
        const RegisterSlot &slot = slotAt(address);
        for (std::uint32_t s = 0; s < cellCount(slot); ++s) values_[slot.cell + s] = value;
    };
    for (const IdentityRegister &id : kIdentityRegisters)
        if (const regmap::RegisterInfo *reg = regmap::findByName(id.name)) setReset(reg->address, config_.*id.value);
    for (const auto &[address, value] : config_.resetValues) setReset(address, value);
    reset_ = values_;

    detail::addLiveChip(*this);
}

Chip::~Chip() { detail::removeLiveChip(*this); }

// ---- value store --------------------------------------------------------

const RegisterSlot &Chip::slotAt(std::uint32_t address) const
{
    // For callers that treat an unknown address as an error of their own. The host calls use
    // table().find instead, because they must answer with kNoRegister rather than throw.
    const RegisterSlot *slot = table().find(address);
    if (!slot) throw std::invalid_argument("no register at " + hex(address));
    return *slot;
}

std::uint32_t &Chip::cell(const RegisterSlot &slot, std::uint32_t stream)
{
    // A per-stream register has kStreams cells in a row: with slot.cell 40, stream 2 is cell 42.
    // For other registers the stream is ignored, so callers may pass whatever is selected. No
    // bounds check is made here; streamArg does that for direct access.
    return values_[slot.cell + (slot.perStream ? stream : 0)];
}

std::uint32_t Chip::cell(const RegisterSlot &slot, std::uint32_t stream) const
{
    return values_[slot.cell + (slot.perStream ? stream : 0)];
}

// The stream selected now in the bank of a register: the stream field of the
// bank's selection register.
std::uint32_t Chip::selected(const RegisterSlot &slot) const
{
    // The selection is not kept apart from the store: it is read from the selection register's
    // cell each time, so a host write, setSid, poke, a reset or a loaded image changes it at once.
    // A side without a selection register counts as stream 0.
    const RegisterSlot *select = table().select(slot.side);
    return select ? regs::take(values_[select->cell], table().selectField(slot.side)) : 0;
}

std::uint32_t Chip::selectedStream(std::uint32_t side) const
{
    checkSide(side);
    const RegisterSlot *select = table().select(side);
    return select ? selected(*select) : 0;
}

std::uint32_t Chip::streamArg(const RegisterSlot &slot, std::uint32_t stream) const
{
    // kSelected has to be tested before the range, since it stands for the current selection and
    // is not a stream number.
    if (stream == kSelected) return selected(slot);
    if (stream >= kStreams) throw std::out_of_range("no stream " + std::to_string(stream));
    return stream;
}

// ---- host calls -----------------------------------------------------------

std::uint32_t Chip::readReg(std::uint32_t bus, std::uint32_t address, std::uint32_t *value)
{
    // The observer is told before any check, so it also hears of calls that then fail. An injected
    // fault skips the checks and the access below: no scripted value is used up, the FIFO does not
    // move, and *value is left as it was.
    if (observer_) observer_(Call::Read);
    std::uint32_t status = faults_.empty() ? 0 : injectedFault(Call::Read, address);
    const bool injected = status != 0;
    std::uint32_t result = 0;
    const RegisterSlot *slot = table().find(address);
    if (!status) {
        if (!value)
            status = kNullArgument;
        else if (bus != 1)
            status = kBadBus;
        else if (!slot)
            status = kNoRegister;
        else {
            // A scripted value replaces the whole read, including readEffect, so it neither pops
            // the FIFO nor counts down the busy reads. Without one, a register that is not
            // readable supplies 0 and the call still succeeds.
            if (scripts_.empty() || !takeScripted(*slot, address, result))
                result = readEffect(*slot, slot->readable ? cell(*slot, selected(*slot)) : 0);
            *value = result;
        }
    }
    if (trace_.enabled()) {
        const std::uint32_t stream = slot && slot->perStream ? selected(*slot) : selectedStream();
        trace_.add(Event{Call::Read, address, status ? 0 : result, status, stream, 0, 0, injected, {}});
    }
    return status;
}

// A read of a register whose value moves by itself: the fed FIFO and the
// memory manager's busy flag, when the configuration asks for them.
std::uint32_t Chip::readEffect(const RegisterSlot &slot, std::uint32_t value)
{
    switch (slot.readEffect) {
    case ReadEffect::None: break;
    case ReadEffect::InfoFifo:
        if (!config_.fifoQueue) break;
        // Reading the info pops the block and latches its timestamp, so the host reads info first,
        // then timestamp. With a block of info 5 and timestamp 90 queued, the info read gives 5
        // and timestamp reads give 90 until another block is popped. An empty queue reads 0 and
        // leaves the latched timestamp alone.
        if (fifo_.empty()) return 0;
        fifoTimestamp_ = fifo_.front().timestamp;
        value = fifo_.front().info;
        fifo_.erase(fifo_.begin());
        break;
    case ReadEffect::TimestampFifo:
        if (config_.fifoQueue) return fifoTimestamp_;
        break;
    case ReadEffect::BufferBusy:
        // Each read uses up one busy poll of the selected stream. With 3 left, three reads show
        // the busy bits set and the fourth returns the stored value unchanged. The bits are added
        // to the result only, never to the cell.
        if (std::uint32_t &left = busy_[selected(slot)]) {
            --left;
            value |= table().bufferBusy().mask();
        }
        break;
    }
    return value;
}

std::uint32_t Chip::writeReg(std::uint32_t bus, std::uint32_t address, std::uint32_t value)
{
    if (observer_) observer_(Call::Write);
    std::uint32_t status = faults_.empty() ? 0 : injectedFault(Call::Write, address);
    const bool injected = status != 0;
    const RegisterSlot *slot = table().find(address);
    // The stream selected before the write, in the register's bank.
    const std::uint32_t stream = slot && slot->perStream ? selected(*slot) : selectedStream();
    if (!status) {
        if (bus != 1)
            status = kBadBus;
        else if (!slot)
            status = kNoRegister;
        else {
            std::uint32_t &stored = cell(*slot, stream);
            switch (slot->effect) {
            // Bits outside the write mask keep their stored value: 0xA5 stored, mask 0x0F and 0x3C
            // written give 0xA0 | 0x0C = 0xAC.
            case Effect::None: stored = (stored & ~slot->writeMask) | (value & slot->writeMask); break;
            // A written 1 clears its bit and a written 0 leaves it: 0xB stored and 0x3 written,
            // with both bits in the mask, leave 0x8.
            case Effect::WriteOneToClear: stored &= ~(value & slot->writeMask); break;
            case Effect::SoftReset:
                // The reset comes before the store, because it overwrites every cell; the other
                // way round the value just written would be lost.
                if (regs::take(value, table().softResetBit())) softReset();
                cell(*slot, 0) = value;
                break;
            case Effect::MemoryPort:
                stored = value;
                memoryPortWrite(*slot, value);
                break;
            case Effect::OsdCommand:
                // The cell takes only the writable bits, but osdCommand is given the value as the
                // host wrote it.
                stored = (stored & ~slot->writeMask) | (value & slot->writeMask);
                osdCommand(value);
                break;
            case Effect::StreamSelect: {
                // Only the stream field is kept and the other bits become 0. The trace event below
                // still names the stream selected before this write.
                const regs::Field f = table().selectField(slot->side);
                stored = regs::put(0, f, regs::take(value, f));
                break;
            }
            case Effect::BufferMove:
                stored = (stored & ~slot->writeMask) | (value & slot->writeMask);
                // Starts the count that readEffect takes down, one per read of the busy register.
                // A new move sets the count afresh rather than adding to what is left.
                busy_[stream] = config_.busyPolls;
                break;
            }
        }
    }
    if (trace_.enabled()) trace_.add(Event{Call::Write, address, value, status, stream, 0, 0, injected, {}});
    return status;
}

// A write of a memory's port: the data goes to the entry at the index, or,
// for a read command, the entry goes to the port's read-data register.
void Chip::memoryPortWrite(const RegisterSlot &slot, std::uint32_t value)
{
    const detail::MemoryPortInfo &port = table().memory(slot.memory);
    std::vector<std::uint32_t> &words = memories_[slot.memory];
    const std::uint32_t index = regs::take(value, port.index);
    // A read command leaves the memory unchanged and ignores the data bits. The host gets the word
    // by a second step, a read of the read-data register; a port without such a register drops it.
    if (port.readCommand && regs::take(value, *port.readCommand)) {
        if (port.readData) values_[port.readData->cell] = words[index];
    } else {
        words[index] = regs::take(value, port.data);
    }
}

// As the board platform does it: the stream goes to both selection registers.
std::uint32_t Chip::setSid(std::uint32_t stream)
{
    if (observer_) observer_(Call::SetSid);
    std::uint32_t status = faults_.empty() ? 0 : injectedFault(Call::SetSid, 0);
    const bool injected = status != 0;
    const std::uint32_t before = selectedStream();
    if (!status) {
        // A stream out of range changes neither selection. The event records the requested stream
        // as its value and the earlier selection as its stream, so a trace shows both.
        if (stream >= kStreams)
            status = kBadStream;
        else
            for (std::uint32_t side = kEncoderSide; side <= kDecoderSide; ++side)
                if (const RegisterSlot *select = table().select(side))
                    values_[select->cell] = regs::put(0, table().selectField(side), stream);
    }
    if (trace_.enabled()) trace_.add(Event{Call::SetSid, 0, stream, status, before, 0, 0, injected, {}});
    return status;
}

std::uint32_t Chip::mallocShm(std::uint32_t side, std::uint32_t size, void **slot, std::uint32_t *existed)
{
    if (observer_) observer_(Call::MallocShm);
    std::uint32_t status = faults_.empty() ? 0 : injectedFault(Call::MallocShm, 0);
    const bool injected = status != 0;
    std::uint32_t had = 0;
    if (!status) {
        if (side > kDecoderSide)
            status = kBadSide;
        else if (size != blockSize(side))
            status = kBadSize;
        else if (!slot || !existed)
            status = kNullArgument;
        else {
            // Whether the block was there must be noted before createBlock, which makes it. The
            // first call for a side reports 0 and a zeroed block; a second one reports 1 and the
            // same pointer with its contents kept.
            had = block(side) ? 1 : 0;
            *slot = createBlock(side);
            *existed = had;
        }
    }
    if (trace_.enabled())
        trace_.add(Event{Call::MallocShm, 0, had, status, selectedStream(), side, size, injected, {}});
    return status;
}

std::uint32_t Chip::freeShm(QV_CSL_HANDLE &handle, std::uint32_t side, void *blockToFree)
{
    if (observer_) observer_(Call::FreeShm);
    std::uint32_t status = faults_.empty() ? 0 : injectedFault(Call::FreeShm, 0);
    const bool injected = status != 0;
    if (!status) {
        // Only the handle's pointer is cleared. The chip still owns the block and its contents, so
        // a later mallocShm for this side finds it and reports it as existing. The pointer passed
        // must be the one the chip holds for that side.
        if (side > kDecoderSide)
            status = kBadSide;
        else if (!blockToFree || blockToFree != block(side))
            status = kBadBlock;
        else
            (side == kEncoderSide ? handle.encState : handle.decState) = nullptr;
    }
    if (trace_.enabled()) trace_.add(Event{Call::FreeShm, 0, 0, status, selectedStream(), side, 0, injected, {}});
    return status;
}

void Chip::log(std::string_view line)
{
    if (trace_.enabled()) trace_.add(Event{Call::Log, 0, 0, 0, selectedStream(), 0, 0, false, std::string(line)});
}

// ---- direct access ----------------------------------------------------------

std::uint32_t Chip::peek(std::uint32_t address, std::uint32_t stream) const
{
    // Reads the cell alone: no script, fault, FIFO step or busy count is involved, and registers
    // the host cannot read show their stored value.
    const RegisterSlot &slot = slotAt(address);
    return cell(slot, streamArg(slot, stream));
}

void Chip::poke(std::uint32_t address, std::uint32_t value, std::uint32_t stream)
{
    // Stores the value whole, past the write mask and without the register's effect. Poking a
    // memory port therefore leaves the memory untouched, while poking a selection register does
    // move the selection, since that is read from the cell.
    const RegisterSlot &slot = slotAt(address);
    cell(slot, streamArg(slot, stream)) = value;
}

std::uint32_t Chip::reg(std::string_view name, std::uint32_t stream) const
{
    return peek(namedRegister(name).address, stream);
}

std::uint32_t Chip::field(std::string_view name, std::uint32_t stream) const
{
    const auto [reg, f] = namedField(name);
    return regs::take(peek(reg->address, stream), f);
}

void Chip::setField(std::string_view name, std::uint32_t value, std::uint32_t stream)
{
    const auto [reg, f] = namedField(name);
    // Read, change and store on the same stream, so the neighbouring fields keep their bits. As
    // with poke, fields that the host cannot write can be set too.
    poke(reg->address, regs::put(peek(reg->address, stream), f, value), stream);
}

void Chip::raiseInterrupt(std::uint32_t bits)
{
    const RegisterSlot *slot = table().intStatus();
    if (!slot) throw std::logic_error("the register map has no IntStatus");
    // Bits are added to those already pending. This goes to the cell directly because a host write
    // would apply the register's own write effect.
    cell(*slot, 0) |= bits;
}

void Chip::softReset()
{
    // Scripts, armed faults, queued FIFO blocks and the shared state blocks are not touched here,
    // so they outlast a reset. The reset values come from reset_, which setPortDirections and
    // loadState may have changed since construction.
    values_ = reset_;
    for (std::vector<std::uint32_t> &words : memories_) std::fill(words.begin(), words.end(), 0);
    osd_.reset();
    busy_ = {};
}

// ---- memories and the fed FIFO ----------------------------------------------------

const std::vector<std::uint32_t> &Chip::memory(Memory memory) const
{
    memoryPort(memory);
    return memories_[static_cast<std::size_t>(memory)];
}

void Chip::setMemoryWord(Memory memory, std::size_t index, std::uint32_t word)
{
    const std::uint32_t mask = dataMask(memoryPort(memory));  // checks the memory first
    // Masking keeps the rule that a stored word has no bits outside the data field, which
    // loadState relies on when it refuses an image. An index past the end throws from at().
    memories_[static_cast<std::size_t>(memory)].at(index) = word & mask;
}

void Chip::setPortDirections(std::uint32_t vpType)
{
    config_.vpType = vpType;
    const RegisterSlot &slot = slotAt(namedRegister("vpType").address);
    // The reset copy is changed with the current value; otherwise the next softReset would bring
    // back the old directions. loadState also takes them from reset_.
    values_[slot.cell] = reset_[slot.cell] = vpType;
}

bool Chip::pushFifo(FifoBlock block)
{
    // Blocks are accepted whether or not fifoQueue is set, but reads take them only when it is. A
    // full queue refuses the new block and keeps the old ones.
    if (fifo_.size() >= kFifoDepth) return false;
    fifo_.push_back(block);
    return true;
}

// ---- scripts --------------------------------------------------------------------

void Chip::script(std::uint32_t address, std::vector<std::uint32_t> values, std::optional<std::uint32_t> stream)
{
    // Called only for its check, so that a wrong address fails here and not as a script that no
    // read ever meets.
    slotAt(address);
    if (stream) streamArg(slotAt(address), *stream);
    // An empty list is not stored, because takeScripted reads the next value of a matching script
    // without testing that there is one.
    if (!values.empty()) scripts_.push_back(Script{address, stream, std::move(values), 0});
}

std::size_t Chip::scriptRemaining(std::uint32_t address, std::optional<std::uint32_t> stream) const
{
    std::size_t n = 0;
    // The stream must match exactly: without a stream argument, only values scripted for every
    // stream are counted, not those for single streams.
    for (const Script &s : scripts_)
        if (s.address == address && s.stream == stream) n += s.values.size() - s.next;
    return n;
}

// The next scripted value for a read of address: first those of the selected
// stream, then those for every stream, each in the order they were scripted.
bool Chip::takeScripted(const RegisterSlot &slot, std::uint32_t address, std::uint32_t &value)
{
    const std::uint32_t stream = selected(slot);
    auto take = [&](auto matches) {
        auto it = std::find_if(scripts_.begin(), scripts_.end(), matches);
        if (it == scripts_.end()) return false;
        value = it->values[it->next++];
        // A script is removed with its last value, so each one in the list has at least one left.
        // With values 7 and 9, two reads return them and the third falls back to the next matching
        // script or the store.
        if (it->next == it->values.size()) scripts_.erase(it);
        return true;
    };
    return take([&](const Script &s) { return s.address == address && s.stream == stream; }) ||
           take([&](const Script &s) { return s.address == address && !s.stream; });
}

// ---- faults ------------------------------------------------------------------------

namespace {
void checkFaultKind(Call call)
{
    // Chip::log never asks for an injected fault, so one armed for it could not fire.
    if (call == Call::Log) throw std::invalid_argument("log lines cannot fail");
}
}  // namespace

void Chip::failNth(Call call, std::uint64_t n, std::uint32_t status)
{
    checkFaultKind(call);
    // A remaining count of 0 marks a fault that fires on every call, as failEvery arms it, so n =
    // 0 would mean something else entirely.
    if (n == 0) throw std::invalid_argument("failNth counts from 1");
    faults_.push_back(Fault{call, std::nullopt, n, status});
}

void Chip::failEvery(Call call, std::uint32_t status)
{
    checkFaultKind(call);
    faults_.push_back(Fault{call, std::nullopt, 0, status});
}

void Chip::failAddress(std::uint32_t address, std::uint32_t status, std::optional<Call> only)
{
    if (only && *only != Call::Read && *only != Call::Write)
        throw std::invalid_argument("address faults are for reads and writes");
    // Without a call given, both reads and writes of the address fail. The address need not belong
    // to a register, since faults are looked up before the register is.
    faults_.push_back(Fault{only, address, 0, status});
}

void Chip::clearFaults() { faults_.clear(); }

// The status of the first armed fault that this call meets, 0 if none. Every
// n-th-call fault of the kind counts the call, whether it fires or not.
std::uint32_t Chip::injectedFault(Call call, std::uint32_t address)
{
    const bool access = call == Call::Read || call == Call::Write;
    std::uint32_t status = 0;
    for (auto it = faults_.begin(); it != faults_.end();) {
        const Fault &f = *it;
        bool fires = false;
        bool spent = false;
        if (f.address) {
            // The test for an access matters because the other calls pass address 0, which is also
            // a real register address; a fault armed there must not hit them.
            fires = access && *f.address == address && (!f.call || *f.call == call);
        } else if (f.call == call) {
            if (f.remaining == 0)
                fires = true;
            else if (--it->remaining == 0)
                fires = spent = true;
        }
        // The loop goes on after a hit so that later counting faults also see this call. The
        // status is copied before the erase, which ends the life of the fault that f refers to.
        if (fires && !status) status = f.status;
        it = spent ? faults_.erase(it) : it + 1;
    }
    return status;
}

// ---- shared state blocks ---------------------------------------------------------

std::unique_ptr<std::byte[]> &Chip::blockOf(std::uint32_t side)
{
    checkSide(side);
    return side == kEncoderSide ? encoderBlock_ : decoderBlock_;
}

const std::unique_ptr<std::byte[]> &Chip::blockOf(std::uint32_t side) const
{
    checkSide(side);
    return side == kEncoderSide ? encoderBlock_ : decoderBlock_;
}

void *Chip::block(std::uint32_t side) const { return blockOf(side).get(); }

void *Chip::createBlock(std::uint32_t side)
{
    std::unique_ptr<std::byte[]> &b = blockOf(side);
    // The trailing parentheses zero the new block. An existing block is kept as it is, so pointers
    // to it stay valid.
    if (!b) b.reset(new std::byte[blockSize(side)]());
    return b.get();
}

void Chip::discardBlock(std::uint32_t side)
{
    std::unique_ptr<std::byte[]> &b = blockOf(side);
    void *&slot = side == kEncoderSide ? handle_.encState : handle_.decState;
    // The chip's own handle is cleared before the block is freed, so that it does not keep a
    // dangling pointer. A handle that points elsewhere is left alone.
    if (b && slot == b.get()) slot = nullptr;
    b.reset();
}

// ---- the whole state as an image ----------------------------------------------
//
// Host byte order, a row of sections, each a tag, its length in bytes and its
// contents, in this order and with these fixed lengths:
//   1 registers       every cell (u32)
//   2 memories        every word of every memory, in Memory order (u32)
//   3 blocks          encoder and decoder block present (u32 0 or 1), then
//                     both blocks at their full sizes (zero when absent)
//   4 configuration   the reset value of every cell (u32), busyPolls, fifoQueue (u32 0 or 1)
//   5 motion          busy reads left per stream (u32), blocks in the fed FIFO,
//                     the timestamp read last, then kFifoDepth blocks (info, timestamp)
//   6 OSD text        what the OSD shows (Chip::saveOsd)
// A new kind of state gets a section of its own at the end.

namespace {

enum SectionTag : std::uint32_t { kRegisters = 1, kMemoriesSection, kBlocks, kConfiguration, kMotion, kOsdText };

struct Section {
    std::uint32_t tag;
    std::size_t size;
};

std::size_t memoryImageWords()
{
    std::size_t n = 0;
    for (std::size_t m = 0; m < kMemories; ++m) n += table().memory(m).words;
    return n;
}

constexpr std::size_t kSections = 6;

std::array<Section, kSections> sections(std::size_t osdSize)
{
    constexpr std::size_t u32 = sizeof(std::uint32_t);
    const std::size_t cells = table().cells() * u32;
    return {{{kRegisters, cells},
             {kMemoriesSection, memoryImageWords() * u32},
             {kBlocks, 2 * u32 + kEncoderBlockSize + kDecoderBlockSize},
             {kConfiguration, cells + 2 * u32},
             {kMotion, (kStreams + 2 + 2 * kFifoDepth) * u32},
             {kOsdText, osdSize}}};
}

constexpr std::size_t kSectionHead = 2 * sizeof(std::uint32_t);

// Checks no bounds: the target must have the full stateSize() bytes, as saveState allocates. A
// null source only moves on, leaving the zeros the buffer was made with, which is how an absent
// block is saved.
class ImageWriter {
public:
    explicit ImageWriter(std::byte *p) : p_(p) {}
    void bytes(const void *from, std::size_t n)
    {
        if (from) std::memcpy(p_, from, n);
        p_ += n;
    }
    void u32(std::uint32_t v) { bytes(&v, sizeof v); }
    void words(const std::vector<std::uint32_t> &w) { bytes(w.data(), w.size() * sizeof(std::uint32_t)); }
    void section(const Section &s)
    {
        u32(s.tag);
        u32(static_cast<std::uint32_t>(s.size));
    }
    std::byte *skip(std::size_t n) { return std::exchange(p_, p_ + n); }  // for a writer of its own

private:
    std::byte *p_;
};

// Reads within the image's bounds; every shortfall or mismatch throws.
class ImageReader {
public:
    ImageReader(const std::byte *p, std::size_t size) : p_(p), end_(p + size) {}
    void bytes(void *to, std::size_t n)
    {
        // Compares with the bytes left instead of forming p_ + n, which could point past the
        // buffer. Since p_ never passes end_, the difference is not negative.
        if (static_cast<std::size_t>(end_ - p_) < n) refuse();
        std::memcpy(to, p_, n);
        p_ += n;
    }
    std::uint32_t u32()
    {
        std::uint32_t v;
        bytes(&v, sizeof v);
        return v;
    }
    std::uint32_t flag()
    {
        const std::uint32_t v = u32();
        if (v > 1) refuse();
        return v;
    }
    void words(std::vector<std::uint32_t> &w) { bytes(w.data(), w.size() * sizeof(std::uint32_t)); }
    void section(const Section &s)
    {
        if (u32() != s.tag || u32() != s.size) refuse();
    }
    const std::byte *skip(std::size_t n)  // for a reader of its own
    {
        if (static_cast<std::size_t>(end_ - p_) < n) refuse();
        return std::exchange(p_, p_ + n);
    }
    bool atEnd() const { return p_ == end_; }
    [[noreturn]] static void refuse() { throw std::invalid_argument("not a state image of this chip"); }

private:
    const std::byte *p_;
    const std::byte *end_;
};

}  // namespace

std::size_t Chip::stateSize() const
{
    std::size_t n = 0;
    // The six section heads add 8 bytes each, 48 in all, to the contents.
    for (const Section &s : sections(osdStateSize())) n += kSectionHead + s.size;
    return n;
}

std::vector<std::byte> Chip::saveState() const
{
    std::vector<std::byte> image(stateSize());
    ImageWriter out(image.data());
    const std::array<Section, kSections> parts = sections(osdStateSize());

    out.section(parts[0]);
    out.words(values_);

    out.section(parts[1]);
    for (const std::vector<std::uint32_t> &words : memories_) out.words(words);

    out.section(parts[2]);
    out.u32(encoderBlock_ ? 1u : 0u);
    out.u32(decoderBlock_ ? 1u : 0u);
    out.bytes(encoderBlock_.get(), kEncoderBlockSize);
    out.bytes(decoderBlock_.get(), kDecoderBlockSize);

    out.section(parts[3]);
    out.words(reset_);
    out.u32(config_.busyPolls);
    out.u32(config_.fifoQueue ? 1u : 0u);

    out.section(parts[4]);
    for (std::uint32_t left : busy_) out.u32(left);
    out.u32(static_cast<std::uint32_t>(fifo_.size()));
    out.u32(fifoTimestamp_);
    for (std::size_t i = 0; i < kFifoDepth; ++i) {
        // Unused places are written as zero blocks, so the section's length does not depend on how
        // many are queued.
        const FifoBlock b = i < fifo_.size() ? fifo_[i] : FifoBlock{};
        out.u32(b.info);
        out.u32(b.timestamp);
    }

    out.section(parts[5]);
    saveOsd(out.skip(parts[5].size));
    return image;
}

void Chip::loadState(const void *image, std::size_t size)
{
    // The exact size is required first, so an image from a chip with a different table or OSD size
    // is usually refused before anything is read.
    if (!image || size != stateSize()) ImageReader::refuse();
    ImageReader in(static_cast<const std::byte *>(image), size);
    const std::array<Section, kSections> parts = sections(osdStateSize());

    // Everything is read and checked before the chip changes.
    in.section(parts[0]);
    std::vector<std::uint32_t> values(values_.size());
    in.words(values);

    in.section(parts[1]);
    std::array<std::vector<std::uint32_t>, kMemories> memories;
    for (std::size_t m = 0; m < kMemories; ++m) {
        memories[m].resize(memories_[m].size());
        in.words(memories[m]);
        const std::uint32_t mask = dataMask(table().memory(m));
        // Bits outside the data field cannot come from a port write or setMemoryWord, so such a
        // word marks a foreign image.
        for (std::uint32_t w : memories[m])
            if (w & ~mask) ImageReader::refuse();
    }

    in.section(parts[2]);
    const std::uint32_t present[2] = {in.flag(), in.flag()};
    std::vector<std::byte> blocks(kEncoderBlockSize + kDecoderBlockSize);
    in.bytes(blocks.data(), blocks.size());

    in.section(parts[3]);
    std::vector<std::uint32_t> reset(reset_.size());
    in.words(reset);
    const std::uint32_t busyPolls = in.u32();
    const bool fifoQueue = in.flag() != 0;

    in.section(parts[4]);
    std::array<std::uint32_t, kStreams> busy{};
    for (std::uint32_t &left : busy) left = in.u32();
    const std::uint32_t fifoCount = in.u32();
    // Checked before the resize below, which could otherwise add blocks beyond the depth that
    // pushFifo allows.
    if (fifoCount > kFifoDepth) ImageReader::refuse();
    const std::uint32_t fifoTimestamp = in.u32();
    std::vector<FifoBlock> fifo(kFifoDepth);
    for (FifoBlock &b : fifo) {
        b.info = in.u32();
        b.timestamp = in.u32();
    }
    fifo.resize(fifoCount);

    in.section(parts[5]);
    const std::byte *osdText = in.skip(parts[5].size);  // every byte of it is a valid overlay
    if (!in.atEnd()) ImageReader::refuse();

    // Identity and port directions are the chip's, not state: they come from
    // its configuration (and resetValues, which may override it), whatever
    // the image holds.
    for (const IdentityRegister &id : kIdentityRegisters)
        if (const regmap::RegisterInfo *reg = regmap::findByName(id.name)) {
            const RegisterSlot &slot = slotAt(reg->address);
            for (std::uint32_t s = 0; s < cellCount(slot); ++s)
                values[slot.cell + s] = reset[slot.cell + s] = reset_[slot.cell + s];
        }

    values_ = std::move(values);
    reset_ = std::move(reset);
    memories_ = std::move(memories);
    const std::byte *block = blocks.data();
    for (std::uint32_t side = kEncoderSide; side <= kDecoderSide; ++side) {
        // createBlock reuses a block that is there, so a host pointer to it stays valid and sees
        // the loaded contents. The source position moves on for an absent block too, because the
        // image holds both at full size.
        if (present[side])
            std::memcpy(createBlock(side), block, blockSize(side));
        else
            discardBlock(side);
        block += blockSize(side);
    }
    config_.busyPolls = busyPolls;
    config_.fifoQueue = fifoQueue;
    // Rebuilt from the loaded reset store so that the configuration agrees with what softReset
    // will now restore.
    config_.resetValues = resetValuesOf(reset_);
    busy_ = busy;
    fifo_ = std::move(fifo);
    fifoTimestamp_ = fifoTimestamp;
    loadOsd(osdText);
}

}  // namespace velt::sim
