// The trace of host calls and its symbolic text.
#include <velt/sim.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "hal/field.h"
#include "sim/register_table.h"

namespace velt::sim {

namespace {

// The buffer holds 23 characters and snprintf cuts anything longer. The longest text made here, "
// failed 0x%08X", comes to 18, so a longer format needs a larger buffer. A format must take
// exactly one unsigned 32-bit value.
std::string printf32(const char *format, std::uint32_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Field values: small ones in decimal, the others in hex.
std::string fieldValue(std::uint32_t v) { return v < 10 ? std::to_string(v) : printf32("0x%x", v); }

// "CodingCfg1 = 0x1FFF0000 {constrIntra=0 ... bytesPerSlice=0} [stream 3]" and its read form.
std::string access(const Event &e)
{
    const bool write = e.call == Call::Write;
    // Null for an address that is not a multiple of 4, lies at or above 0x40000 or has no
    // register; the line then shows "?" for the name and leaves out the fields and the stream.
    const detail::RegisterSlot *slot = detail::RegisterTable::get().find(e.address);
    std::string line = printf32(write ? "W 0x%04X " : "R 0x%04X ", e.address);
    line += slot ? slot->name : "?";
    if (write || e.status == 0) {  // a failed read returned no value
        line += write ? " = " : " -> ";
        line += printf32("0x%08X", e.value);
        if (slot && !slot->info->fields.empty()) {
            line += " {";
            bool first = true;
            // The fields come from slot->info, so a number shared by two registers is shown with
            // the chip register's fields, whichever accessor was called.
            for (const regmap::FieldInfo &f : slot->info->fields) {
                if (!first) line += ' ';
                first = false;
                line += f.name;
                line += '=';
                // For sliceMbs at 28:16, the word 0xFFFFABCD gives 0x1FFF, printed as
                // "sliceMbs=0x1fff".
                line += fieldValue(regs::take(e.value, regs::Field{f.msb, f.lsb}));
            }
            line += '}';
        }
    }
    if (slot && slot->perStream) line += " [stream " + std::to_string(e.stream) + "]";
    return line;
}

}  // namespace

void Trace::add(Event event)
{
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

void Trace::clear()
{
    std::lock_guard lock(mutex_);
    events_.clear();
}

std::size_t Trace::count(Call call) const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(events_.begin(), events_.end(), [&](const Event &e) { return e.call == call; }));
}

std::size_t Trace::readsOf(std::uint32_t address) const
{
    std::lock_guard lock(mutex_);
    // The status is not looked at, so a recorded read that failed counts too.
    return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(), [&](const Event &e) {
        return e.call == Call::Read && e.address == address;
    }));
}

std::size_t Trace::writesTo(std::uint32_t address) const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(), [&](const Event &e) {
        return e.call == Call::Write && e.address == address;
    }));
}

std::vector<std::uint32_t> Trace::valuesWrittenTo(std::uint32_t address) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> values;
    for (const Event &e : events_)
        if (e.call == Call::Write && e.address == address) values.push_back(e.value);
    return values;
}

std::string Trace::format(const Event &e)
{
    std::string line;
    switch (e.call) {
    case Call::Read:
    case Call::Write: line = access(e); break;
    case Call::SetSid: line = "S stream " + std::to_string(e.value); break;
    case Call::MallocShm:
        line = "M side " + std::to_string(e.side) + " size " + std::to_string(e.size);
        if (e.status == 0) line += " -> existed " + std::to_string(e.value);
        break;
    case Call::FreeShm: line = "F side " + std::to_string(e.side); break;
    case Call::Log: {
        // Trailing line ends are dropped because str() ends each event with its own; line breaks
        // inside the text stay.
        std::string_view text = e.text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        line = "L ";
        line += text;
        break;
    }
    }
    // The suffix applies to every kind of call: a failed stream selection reads "S stream 3 failed
    // 0x00000077", with " (injected)" after it when the event is marked so.
    if (e.status != 0) line += printf32(" failed 0x%08X", e.status) + (e.injected ? " (injected)" : "");
    return line;
}

std::string Trace::str() const
{
    // The lock is held over the whole loop so that the text shows one state of events_. format()
    // takes no lock itself, which lets it be called here.
    std::lock_guard lock(mutex_);
    std::string text;
    for (const Event &e : events_) {
        text += format(e);
        text += '\n';
    }
    return text;
}

}  // namespace velt::sim
