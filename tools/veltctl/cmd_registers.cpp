// regs, read and write: registers and fields by name.
#include <cstdio>
#include <cstring>
#include <fnmatch.h>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <velt/csl.h>
#include <velt/hal.h>

#include "veltctl/run.h"
#include <velt/osal.h>

#include "veltctl/registers.h"

namespace veltctl {
namespace {

using nlohmann::json;

namespace regmap = velt::regmap;

// ---- registers ------------------------------------------------------------------

struct RegisterOptions {
    std::string pattern;
    std::vector<std::string> names;  // read: REGISTER[.FIELD] or 0xADDR; write: REGISTER[.FIELD]=VALUE or 0xADDR=VALUE
    std::optional<std::uint32_t> port, pip, stream;
    std::string field;               // read --field
    bool value = false;              // read --value
    bool allStreams = false;         // regs --all-streams
};

// The register window every address of the chip lies in (a board maps at
// least this much); a raw address is 4-aligned and inside it.
constexpr std::uint32_t kWindow = 0x40000;

// A raw address as typed: a name starting with a digit. Null for a register name.
std::optional<std::uint32_t> rawAddress(const std::string &name)
{
    if (name.empty() || name[0] < '0' || name[0] > '9') return std::nullopt;
    const std::uint32_t address = parseNumber(name, "address");
    if (address % 4) throw UsageError(hex(address) + " is not a multiple of 4");
    if (address >= kWindow)
        throw UsageError(hex(address) + " is outside the register window 0x0 to " + hex(kWindow - 4));
    return address;
}

// A raw access, decoded when the address is a register of the map.
void readRaw(Host &host, Output &out, std::uint32_t address, bool bare, json &list)
{
    std::uint32_t value = 0;
    check("QV_CSL_HAL_readRegister", QV_CSL_HAL_readRegister(host.handle(), address, &value));
    const regmap::RegisterInfo *reg = regmap::findByAddress(address);
    const std::optional<std::uint32_t> stream =
        reg && reg->perStream ? std::optional<std::uint32_t>(host.selectedStream()) : std::nullopt;
    if (bare)
        out.text += hex(value, 8) + "\n";
    else if (reg)
        out.text += registerText(*reg, value, stream);
    else
        out.text += hex(address, 4) + " = " + hex(value, 8) + "\n";
    json j = reg ? registerJson(*reg, value, stream) : json::object();
    j["address"] = address;
    j["value"] = value;
    list.push_back(j);
}

// Selects the stream a per-stream register is read or written for; returns the stream it reaches.
std::optional<std::uint32_t> selectFor(Host &host, const regmap::RegisterInfo &reg, std::optional<std::uint32_t> stream)
{
    if (!reg.perStream) return std::nullopt;
    if (stream) check("OSAL_SetSid", OSAL_SetSid(host.handle(), *stream));
    return host.selectedStream();
}

std::uint32_t readOne(Host &host, Output &out, const RegisterRef &ref, std::optional<std::uint32_t> stream,
                      json &list, bool bare = false)
{
    const std::optional<std::uint32_t> reached = selectFor(host, *ref.reg, stream);
    std::uint32_t value = 0;
    readRegister(host.handle(), ref, &value);
    if (bare) {
        out.text += ref.field ? std::to_string(value) + "\n" : hex(value, 8) + "\n";
        list.push_back({{"register", ref.reg->name}, {"value", value}});
    } else if (ref.field) {
        const std::uint32_t width = widthOf(*ref.field);
        json j = {{"register", ref.reg->name}, {"field", ref.field->name}, {"address", ref.reg->address},
                  {"bits", std::to_string(ref.field->msb) + ":" + std::to_string(ref.field->lsb)}, {"value", value}};
        if (reached) j["stream"] = *reached;
        list.push_back(j);
        out.text += ref.name() + " (" + hex(ref.reg->address, 4) + " bits " + std::to_string(ref.field->msb) + ":" +
                    std::to_string(ref.field->lsb) + ", " + std::to_string(width) + " wide) = " + hex(value) +
                    " (" + std::to_string(value) + ")" + (reached ? " [stream " + std::to_string(*reached) + "]" : "") +
                    "\n";
    } else {
        list.push_back(registerJson(*ref.reg, value, reached));
        out.text += registerText(*ref.reg, value, reached);
    }
    return value;
}

// --stream selects the stream of the per-stream registers named; it must name at least one.
void checkStreamOption(const std::vector<RegisterRef> &refs, std::optional<std::uint32_t> stream)
{
    if (!stream) return;
    for (const RegisterRef &ref : refs)
        if (ref.reg->perStream) return;
    throw UsageError("--stream: " + std::string(refs.front().reg->name) + " is not a per-stream register");
}

// One per-stream register across the 32 stream banks, eight banks a line.
void allStreams(Host &host, Output &out, const regmap::RegisterInfo &r, json &list)
{
    json banks = json::array();
    out.text += std::string(r.name) + " " + hex(r.address, 4) + " in the 32 stream banks:";
    for (std::uint32_t s = 0; s < velt::sim::kStreams; ++s) {
        check("OSAL_SetSid", OSAL_SetSid(host.handle(), s));
        std::uint32_t value = 0;
        readRegister(host.handle(), RegisterRef{&r, nullptr}, &value);
        banks.push_back(value);
        out.text += (s % 8 ? "  " : format("\n  %2u-%2u ", s, s + 7)) + hex(value, 8);
    }
    out.text += "\n";
    list.push_back({{"register", r.name}, {"address", r.address}, {"banks", banks}});
}

int cmdRegs(const Run &run, const RegisterOptions &o)
{
    std::vector<const regmap::RegisterInfo *> matches;
    const bool glob = o.pattern.find_first_of("*?[") != std::string::npos;
    for (const regmap::RegisterInfo &r : regmap::registers()) {
        const bool hit = o.pattern.empty() || (glob ? fnmatch(o.pattern.c_str(), r.name, FNM_CASEFOLD) == 0
                                                    : strcasestr(r.name, o.pattern.c_str()) != nullptr);
        const bool inBank = (!o.port || r.port == static_cast<std::int64_t>(*o.port)) &&
                            (!o.pip || r.pip == static_cast<std::int64_t>(*o.pip)) &&
                            (!(o.stream || o.allStreams) || r.perStream);
        if (hit && inBank) matches.push_back(&r);
    }
    if (matches.empty())
        throw UsageError(withNearest("no register matches \"" + o.pattern + "\"", nearestNames(o.pattern)));
    return onChip(run, Mode::Shows, [&](Host &host, Output &out) {
        json list = json::array();
        for (const regmap::RegisterInfo *r : matches) {
            if (!r->readable()) {
                json j = {{"register", r->name}, {"address", r->address}, {"access", "WO"}};
                list.push_back(j);
                out.text += std::string(r->name) + " " + hex(r->address, 4) + " WO (write-only)\n";
                continue;
            }
            if (!hasGetter(RegisterRef{r, nullptr})) {
                json j = {{"register", r->name}, {"address", r->address}, {"access", "fields only"}};
                list.push_back(j);
                out.text += std::string(r->name) + " " + hex(r->address, 4) + " read by field only\n";
                continue;
            }
            if (o.allStreams) {
                allStreams(host, out, *r, list);
                continue;
            }
            readOne(host, out, RegisterRef{r, nullptr}, o.stream, list);
        }
        out.doc["registers"] = list;
    });
}

int cmdRead(const Run &run, const RegisterOptions &o)
{
    std::vector<RegisterRef> refs;
    std::vector<std::uint32_t> raw;  // addresses read as they are, after the named registers
    for (const std::string &typed : o.names) {
        if (const std::optional<std::uint32_t> address = rawAddress(typed)) {
            if (!o.field.empty()) throw UsageError("--field: name the register, not its address " + typed);
            raw.push_back(*address);
            continue;
        }
        const std::string name = o.field.empty() ? typed : typed + "." + o.field;
        try {
            refs.push_back(resolveRegister(name, o.port, o.pip));
        } catch (const ToolError &e) {
            throw UsageError(e.what());
        }
        if (!refs.back().reg->readable())
            throw UsageError(std::string(refs.back().reg->name) + " is write-only: it cannot be read");
        if (!hasGetter(refs.back()))
            throw UsageError(std::string(refs.back().reg->name) + " is read by field only: name one of its fields");
    }
    if (!refs.empty()) checkStreamOption(refs, o.stream);
    return onChip(run, Mode::Shows, [&](Host &host, Output &out) {
        json list = json::array();
        for (const RegisterRef &ref : refs) readOne(host, out, ref, o.stream, list, o.value || !o.field.empty());
        if (o.stream && !raw.empty()) check("OSAL_SetSid", OSAL_SetSid(host.handle(), *o.stream));
        for (std::uint32_t address : raw) readRaw(host, out, address, o.value, list);
        out.doc["registers"] = list;
    });
}

// A write that does not read back as written: read-only bits, or a register
// the chip changes itself.
void warnReadBack(const std::string &what, std::uint32_t written, std::uint32_t back)
{
    if (written != back)
        std::fprintf(stderr, "veltctl: warning: wrote %s to %s, it reads back %s\n", hex(written, 8).c_str(),
                     what.c_str(), hex(back, 8).c_str());
}

int cmdWrite(const Run &run, const RegisterOptions &o)
{
    struct Assignment {
        RegisterRef ref;
        std::uint32_t value;
    };
    std::vector<Assignment> writes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> raw;  // address, value
    for (const std::string &item : o.names) {
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) throw UsageError("\"" + item + "\": write REGISTER[.FIELD]=VALUE or 0xADDR=VALUE");
        if (const std::optional<std::uint32_t> address = rawAddress(item.substr(0, eq))) {
            raw.emplace_back(*address, parseNumber(item.substr(eq + 1), item.substr(0, eq)));
            continue;
        }
        Assignment a{};
        try {
            a.ref = resolveRegister(item.substr(0, eq), o.port, o.pip);
        } catch (const ToolError &e) {
            throw UsageError(e.what());
        }
        a.value = parseNumber(item.substr(eq + 1), a.ref.name());
        if (!a.ref.reg->writable())
            throw UsageError(std::string(a.ref.reg->name) + " is read-only: it cannot be written");
        if (a.ref.field) {
            if (a.ref.field->readOnly) throw UsageError(a.ref.name() + " is a read-only field: it cannot be written");
            const std::uint32_t width = widthOf(*a.ref.field);
            if (width < 32 && a.value >> width)
                throw UsageError(a.ref.name() + ": " + hex(a.value) + " does not fit in " +
                                 std::to_string(width) + " bits");
        }
        writes.push_back(a);
    }
    std::vector<RegisterRef> refs;
    for (const Assignment &a : writes) refs.push_back(a.ref);
    if (!refs.empty()) checkStreamOption(refs, o.stream);
    return onChip(run, Mode::Changes, [&](Host &host, Output &out) {
        json list = json::array();
        for (const Assignment &a : writes) {
            selectFor(host, *a.ref.reg, o.stream);
            writeRegister(host.handle(), a.ref, a.value);
            out.text += "wrote " + a.ref.name() + " = " + hex(a.value) + "\n";
            if (a.ref.reg->readable() && hasGetter(RegisterRef{a.ref.reg, nullptr})) {
                const std::uint32_t back = readOne(host, out, RegisterRef{a.ref.reg, nullptr}, std::nullopt, list);
                if (!a.ref.field) warnReadBack(a.ref.name(), a.value, back);
            } else {
                list.push_back({{"register", a.ref.reg->name}, {"address", a.ref.reg->address}, {"written", a.value}});
            }
        }
        if (o.stream && !raw.empty()) check("OSAL_SetSid", OSAL_SetSid(host.handle(), *o.stream));
        for (const auto &[address, value] : raw) {
            check("QV_CSL_HAL_writeRegister", QV_CSL_HAL_writeRegister(host.handle(), address, value));
            out.text += "wrote " + hex(address, 4) + " = " + hex(value, 8) + "\n";
            const regmap::RegisterInfo *reg = regmap::findByAddress(address);
            if (reg && !reg->readable()) continue;  // a write-only register reads as 0
            readRaw(host, out, address, false, list);
            warnReadBack(hex(address, 4), value, list.back()["value"].get<std::uint32_t>());
        }
        out.doc["registers"] = list;
    });
}

}  // namespace

void addRegisterCommands(Commands &cmds)
{
    // --port, --pip and --stream of read and write
    auto addIndexOptions = [](CLI::App *cmd, RegisterOptions &o) {
        cmd->add_option("--port", o.port, "port 0 to 7 of a per-port register name (PortCfg4 is Port<P>Cfg4)")
            ->transform(kNumber)
            ->check(CLI::Range(0, 7));
        cmd->add_option("--pip", o.pip, "layer 0 to 3 of a per-layer register name (PortPipCtrl is Port<P>Pip<L>Ctrl)")
            ->transform(kNumber)
            ->check(CLI::Range(0, 3));
        cmd->add_option("--stream", o.stream, "stream 0 to 31 of a per-stream register (default: the selected one)")
            ->transform(kNumber)
            ->check(CLI::Range(0, 31));
    };
    // read, write and regs run on a board whatever its ChipId says
    auto raw = [](Run run) {
        run.options.rawAccess = true;
        return run;
    };

    auto regs = std::make_shared<RegisterOptions>();
    CLI::App *cRegs = cmds.add("regs", "every register matching PATTERN (a name part or a glob), decoded",
                               [regs, raw](Run run) { return cmdRegs(raw(run), *regs); });
    cRegs->add_option("PATTERN", regs->pattern, "part of a register name, or a glob such as 'Port3*'");
    cRegs->add_option("--port", regs->port, "only the registers of port 0 to 7")->transform(kNumber)->check(CLI::Range(0, 7));
    cRegs->add_option("--pip", regs->pip, "only the registers of layer 0 to 3")->transform(kNumber)->check(CLI::Range(0, 3));
    CLI::Option *bank = cRegs->add_option("--stream", regs->stream, "only the per-stream registers, of stream 0 to 31's bank")
                            ->transform(kNumber)
                            ->check(CLI::Range(0, 31));
    cRegs->add_flag("--all-streams", regs->allStreams, "each per-stream register across the 32 stream banks")
        ->excludes(bank);

    auto rd = std::make_shared<RegisterOptions>();
    CLI::App *read = cmds.add("read", "read registers or fields by name (writes nothing)",
                              [rd, raw](Run run) { return cmdRead(raw(run), *rd); });
    read->add_option("REGISTER", rd->names,
                     "REGISTER, REGISTER.FIELD, or a 4-aligned address of the register window such as 0x0004")
        ->required();
    read->add_option("--field", rd->field, "the named field of each register, printed bare")->check(kNonEmpty);
    read->add_flag("--value", rd->value, "print only the value (0x and 8 hex digits; a field's in decimal)");
    addIndexOptions(read, *rd);

    auto wr = std::make_shared<RegisterOptions>();
    CLI::App *write = cmds.add("write", "write registers or fields by name",
                               [wr, raw](Run run) { return cmdWrite(raw(run), *wr); });
    write->add_option("ASSIGNMENT", wr->names,
                      "REGISTER=VALUE, REGISTER.FIELD=VALUE or 0xADDR=VALUE (VALUE decimal or 0x hexadecimal, 32 bits or the "
                      "field's width)")
        ->required();
    addIndexOptions(write, *wr);
}

}  // namespace veltctl
