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
using detail::RegisterSlot;
using detail::RegisterTable;

const RegisterTable &table() { return RegisterTable::get(); }

std::string hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

std::uint32_t blockSize(std::uint32_t side) { return side == kEncoderSide ? kEncoderBlockSize : kDecoderBlockSize; }

void checkSide(std::uint32_t side)
{
    if (side > kDecoderSide) throw std::invalid_argument("no side " + std::to_string(side));
}

// "Reg.field" -> the register and its field; unknown names throw.
std::pair<const regmap::RegisterInfo *, regs::Field> namedField(std::string_view name)
{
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

}  // namespace

Chip::Chip(ChipConfig config) : config_(std::move(config)), values_(table().cells(), 0)
{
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
    const RegisterSlot *slot = table().find(address);
    if (!slot) throw std::invalid_argument("no register at " + hex(address));
    return *slot;
}

std::uint32_t &Chip::cell(const RegisterSlot &slot, std::uint32_t stream)
{
    return values_[slot.cell + (slot.perStream ? stream : 0)];
}

std::uint32_t Chip::cell(const RegisterSlot &slot, std::uint32_t stream) const
{
    return values_[slot.cell + (slot.perStream ? stream : 0)];
}

std::uint32_t Chip::streamArg(std::uint32_t stream) const
{
    if (stream == kSelected) return stream_;
    if (stream >= kStreams) throw std::out_of_range("no stream " + std::to_string(stream));
    return stream;
}

// ---- host calls -----------------------------------------------------------

std::uint32_t Chip::readReg(std::uint32_t bus, std::uint32_t address, std::uint32_t *value)
{
    if (observer_) observer_(Call::Read);
    std::uint32_t status = faults_.empty() ? 0 : injectedFault(Call::Read, address);
    const bool injected = status != 0;
    std::uint32_t result = 0;
    if (!status) {
        const RegisterSlot *slot = table().find(address);
        if (!value)
            status = kNullArgument;
        else if (bus != 1)
            status = kBadBus;
        else if (!slot)
            status = kNoRegister;
        else {
            if (scripts_.empty() || !takeScripted(address, result))
                result = slot->readable ? cell(*slot, stream_) : 0;
            *value = result;
        }
    }
    if (trace_.enabled())
        trace_.add(Event{Call::Read, address, status ? 0 : result, status, stream_, 0, 0, injected, {}});
    return status;
}

std::uint32_t Chip::writeReg(std::uint32_t bus, std::uint32_t address, std::uint32_t value)
{
    if (observer_) observer_(Call::Write);
    std::uint32_t status = faults_.empty() ? 0 : injectedFault(Call::Write, address);
    const bool injected = status != 0;
    if (!status) {
        const RegisterSlot *slot = table().find(address);
        if (bus != 1)
            status = kBadBus;
        else if (!slot)
            status = kNoRegister;
        else {
            std::uint32_t &stored = cell(*slot, stream_);
            switch (slot->effect) {
            case Effect::None: stored = (stored & ~slot->writeMask) | (value & slot->writeMask); break;
            case Effect::WriteOneToClear: stored &= ~(value & slot->writeMask); break;
            case Effect::SoftReset:
                if (regs::take(value, table().softResetBit())) softReset();
                cell(*slot, stream_) = value;
                break;
            case Effect::FontWrite:
                stored = value;
                font_[regs::take(value, table().fontAddr()) % kFontWords] =
                    static_cast<std::uint16_t>(regs::take(value, table().fontData()));
                break;
            case Effect::OsdCommand:
                stored = (stored & ~slot->writeMask) | (value & slot->writeMask);
                osdCommand(value);
                break;
            }
        }
    }
    if (trace_.enabled()) trace_.add(Event{Call::Write, address, value, status, stream_, 0, 0, injected, {}});
    return status;
}

std::uint32_t Chip::setSid(std::uint32_t stream)
{
    if (observer_) observer_(Call::SetSid);
    std::uint32_t status = faults_.empty() ? 0 : injectedFault(Call::SetSid, 0);
    const bool injected = status != 0;
    const std::uint32_t before = stream_;
    if (!status) {
        if (stream >= kStreams)
            status = kBadStream;
        else
            stream_ = stream;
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
            had = block(side) ? 1 : 0;
            *slot = createBlock(side);
            *existed = had;
        }
    }
    if (trace_.enabled()) trace_.add(Event{Call::MallocShm, 0, had, status, stream_, side, size, injected, {}});
    return status;
}

std::uint32_t Chip::freeShm(QV_CSL_HANDLE &handle, std::uint32_t side, void *blockToFree)
{
    if (observer_) observer_(Call::FreeShm);
    std::uint32_t status = faults_.empty() ? 0 : injectedFault(Call::FreeShm, 0);
    const bool injected = status != 0;
    if (!status) {
        if (side > kDecoderSide)
            status = kBadSide;
        else if (!blockToFree || blockToFree != block(side))
            status = kBadBlock;
        else
            (side == kEncoderSide ? handle.encState : handle.decState) = nullptr;
    }
    if (trace_.enabled()) trace_.add(Event{Call::FreeShm, 0, 0, status, stream_, side, 0, injected, {}});
    return status;
}

void Chip::log(std::string_view line)
{
    if (trace_.enabled()) trace_.add(Event{Call::Log, 0, 0, 0, stream_, 0, 0, false, std::string(line)});
}

// ---- direct access ----------------------------------------------------------

std::uint32_t Chip::peek(std::uint32_t address, std::uint32_t stream) const
{
    return cell(slotAt(address), streamArg(stream));
}

void Chip::poke(std::uint32_t address, std::uint32_t value, std::uint32_t stream)
{
    cell(slotAt(address), streamArg(stream)) = value;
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
    poke(reg->address, regs::put(peek(reg->address, stream), f, value), stream);
}

void Chip::raiseInterrupt(std::uint32_t bits)
{
    const RegisterSlot *slot = table().intStatus();
    if (!slot) throw std::logic_error("the register map has no IntStatus");
    cell(*slot, 0) |= bits;
}

void Chip::softReset() { values_ = reset_; }

// ---- scripts --------------------------------------------------------------------

void Chip::script(std::uint32_t address, std::vector<std::uint32_t> values, std::optional<std::uint32_t> stream)
{
    slotAt(address);
    if (stream) streamArg(*stream);
    if (!values.empty()) scripts_.push_back(Script{address, stream, std::move(values), 0});
}

std::size_t Chip::scriptRemaining(std::uint32_t address, std::optional<std::uint32_t> stream) const
{
    std::size_t n = 0;
    for (const Script &s : scripts_)
        if (s.address == address && s.stream == stream) n += s.values.size() - s.next;
    return n;
}

// The next scripted value for a read of address: first those of the selected
// stream, then those for every stream, each in the order they were scripted.
bool Chip::takeScripted(std::uint32_t address, std::uint32_t &value)
{
    auto take = [&](auto matches) {
        auto it = std::find_if(scripts_.begin(), scripts_.end(), matches);
        if (it == scripts_.end()) return false;
        value = it->values[it->next++];
        if (it->next == it->values.size()) scripts_.erase(it);
        return true;
    };
    return take([&](const Script &s) { return s.address == address && s.stream == stream_; }) ||
           take([&](const Script &s) { return s.address == address && !s.stream; });
}

// ---- faults ------------------------------------------------------------------------

namespace {
void checkFaultKind(Call call)
{
    if (call == Call::Log) throw std::invalid_argument("log lines cannot fail");
}
}  // namespace

void Chip::failNth(Call call, std::uint64_t n, std::uint32_t status)
{
    checkFaultKind(call);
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
            fires = access && *f.address == address && (!f.call || *f.call == call);
        } else if (f.call == call) {
            if (f.remaining == 0)
                fires = true;
            else if (--it->remaining == 0)
                fires = spent = true;
        }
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
    if (!b) b.reset(new std::byte[blockSize(side)]());
    return b.get();
}

void Chip::discardBlock(std::uint32_t side)
{
    std::unique_ptr<std::byte[]> &b = blockOf(side);
    void *&slot = side == kEncoderSide ? handle_.encState : handle_.decState;
    if (b && slot == b.get()) slot = nullptr;
    b.reset();
}

// ---- the whole state as an image ----------------------------------------------
//
// Host byte order: cell count, stream selection, encoder block present,
// decoder block present (four u32), every cell (u32), the font memory (u16),
// both blocks at their full sizes (zero when absent), then the OSD overlay.

std::size_t Chip::stateSize() const
{
    return 4 * sizeof(std::uint32_t) + values_.size() * sizeof(std::uint32_t) + sizeof font_ +
           kEncoderBlockSize + kDecoderBlockSize + osdStateSize();
}

std::vector<std::byte> Chip::saveState() const
{
    std::vector<std::byte> image(stateSize());
    std::byte *p = image.data();
    auto put = [&p](const void *from, std::size_t n) {
        if (from) std::memcpy(p, from, n);
        p += n;
    };
    const std::uint32_t head[4] = {static_cast<std::uint32_t>(values_.size()), stream_,
                                   encoderBlock_ ? 1u : 0u, decoderBlock_ ? 1u : 0u};
    put(head, sizeof head);
    put(values_.data(), values_.size() * sizeof(std::uint32_t));
    put(font_.data(), sizeof font_);
    put(encoderBlock_.get(), kEncoderBlockSize);
    put(decoderBlock_.get(), kDecoderBlockSize);
    saveOsd(p);
    return image;
}

void Chip::loadState(const void *image, std::size_t size)
{
    if (!image || size != stateSize()) throw std::invalid_argument("not a state image of this chip");
    const auto *p = static_cast<const std::byte *>(image);
    std::uint32_t head[4];
    std::memcpy(head, p, sizeof head);
    p += sizeof head;
    if (head[0] != values_.size() || head[1] >= kStreams || head[2] > 1 || head[3] > 1)
        throw std::invalid_argument("not a state image of this chip");
    std::memcpy(values_.data(), p, values_.size() * sizeof(std::uint32_t));
    p += values_.size() * sizeof(std::uint32_t);
    // Identity and port directions are the chip's, not state: they come from
    // its configuration, whatever the image holds. They are taken from
    // reset_, since resetValues may override the configuration's.
    for (const IdentityRegister &id : kIdentityRegisters)
        if (const regmap::RegisterInfo *reg = regmap::findByName(id.name)) {
            const RegisterSlot &slot = slotAt(reg->address);
            for (std::uint32_t s = 0; s < cellCount(slot); ++s) values_[slot.cell + s] = reset_[slot.cell + s];
        }
    std::memcpy(font_.data(), p, sizeof font_);
    p += sizeof font_;
    stream_ = head[1];
    for (std::uint32_t side = kEncoderSide; side <= kDecoderSide; ++side) {
        if (head[2 + side])
            std::memcpy(createBlock(side), p, blockSize(side));
        else
            discardBlock(side);
        p += blockSize(side);
    }
    loadOsd(p);
}

}  // namespace velt::sim
