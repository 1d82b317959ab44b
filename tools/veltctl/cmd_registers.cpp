// regs, read and write: registers and fields by name.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fnmatch.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <velt/csl.h>
#include <velt/hal.h>

#include <velt/osal.h>

#include "veltctl/registers.h"
#include "veltctl/run.h"

namespace veltctl {
namespace {

using nlohmann::json;

namespace regmap = velt::regmap;

// ---- registers ------------------------------------------------------------------

struct RegisterOptions {
    // Used by regs only; empty matches every register.
    std::string pattern;
    std::vector<std::string> names;  // read: REGISTER[.FIELD] or 0xADDR; write: REGISTER[.FIELD]=VALUE or 0xADDR=VALUE
    // Optional because 0 is a valid port, layer and stream, so "not given" needs a state of its
    // own.
    std::optional<std::uint32_t> port, pip, stream;
    std::string field;               // read --field
    bool value = false;              // read --value
    bool allStreams = false;         // regs --all-streams
    bool allPorts = false;           // regs --all-ports
};

// Sizes PortBanks and bounds the loops over it, so a register's port number can serve directly as
// an index.
constexpr std::size_t kPorts = 8;

// The register window every address of the chip lies in (a board maps at
// least this much); a raw address is 4-aligned and inside it.
constexpr std::uint32_t kWindow = 0x40000;

// A raw address as typed: a name starting with a digit. Null for a register name.
std::optional<std::uint32_t> rawAddress(const std::string &name)
{
    // Only the first character decides: "0x0004" and "4" are addresses, anything starting with a
    // letter goes on to the name lookup.
    if (name.empty() || name[0] < '0' || name[0] > '9') return std::nullopt;
    const std::uint32_t address = parseNumber(name, "address");
    if (address % 4) throw UsageError(hex(address) + " is not a multiple of 4");
    // With a window of 0x40000 the last address accepted is 0x3FFFC.
    if (address >= kWindow)
        throw UsageError(hex(address) + " is outside the register window 0x0 to " + hex(kWindow - 4));
    return address;
}

// A raw access at the output's current place, decoded when the address is a
// register of the map; returns the value read.
std::uint32_t readRaw(Host &host, Output &out, std::uint32_t address, bool bare)
{
    std::uint32_t value = 0;
    check("QV_CSL_HAL_readRegister", QV_CSL_HAL_readRegister(host.handle(), address, &value));
    const regmap::RegisterInfo *reg = regmap::findByAddress(address);
    if (reg && !bare) {
        // An address does not say which stream bank it reaches, so the label is the stream
        // selected at this moment. A caller that wants another one must select it first.
        const std::optional<std::uint32_t> stream =
            reg->perStream ? std::optional<std::uint32_t>(host.selectedStream()) : std::nullopt;
        showRegister(out, *reg, value, stream);
        return value;
    }
    // An address outside the map has no name to give and is reported by address and value alone.
    if (reg) out.field("register", reg->name, nullptr);
    out.field("address", address, bare ? nullptr : "0x%04X = ");
    out.field("value", value, "0x%08X\n");
    return value;
}

// Selects the stream a per-stream register is read or written for; returns the stream it reaches.
std::optional<std::uint32_t> selectFor(Host &host, const regmap::RegisterInfo &reg, std::optional<std::uint32_t> stream)
{
    // An empty result tells the caller to print no stream, and the selection is left as it was.
    if (!reg.perStream) return std::nullopt;
    // The selection stays in force after the access, so later per-stream reads and raw accesses
    // reach the same stream until it is changed. Without a stream given, the current one is used.
    if (stream) check("OSAL_SetSid", OSAL_SetSid(host.handle(), *stream));
    return host.selectedStream();
}

// A register or field read and shown at the output's current place.
std::uint32_t readOne(Host &host, Output &out, const RegisterRef &ref, std::optional<std::uint32_t> stream,
                      bool bare = false)
{
    // Selecting must come before the read, which for a per-stream register reaches whichever bank
    // is selected.
    const std::optional<std::uint32_t> reached = selectFor(host, *ref.reg, stream);
    std::uint32_t value = 0;
    readRegister(host.handle(), ref, &value);
    if (!ref.field && !bare) {
        showRegister(out, *ref.reg, value, reached);
        return value;
    }
    out.field("register", ref.reg->name, nullptr);
    if (bare) {
        // A bare field prints in decimal and a bare register as 0x and 8 digits, as the help of
        // --value promises.
        out.field("value", value, ref.field ? "%u\n" : "0x%08X\n");
        return value;
    }
    // From here on `ref.field` is set: a whole register has returned above, either decoded or
    // bare.
    out.field("field", ref.field->name, nullptr);
    out.words(ref.name());
    out.field("address", ref.reg->address, " (0x%04X");
    out.field("bits", bitsOf(*ref.field), " bits %s");
    out.words(format(", %u wide) = ", widthOf(*ref.field)));
    out.field("value", value, "0x%X");
    // The value appears in both bases, so a field holding 26 reads "0x1A (26)".
    out.words(format(" (%u)", value));
    if (reached) out.field("stream", *reached, " [stream %u]");
    out.endLine();
    return value;
}

// --stream selects the stream of the per-stream registers named; it must name at least one.
void checkStreamOption(const std::vector<RegisterRef> &refs, std::optional<std::uint32_t> stream)
{
    if (!stream) return;
    // One per-stream register is enough; the others in the list simply ignore the option.
    for (const RegisterRef &ref : refs)
        if (ref.reg->perStream) return;
    // The message names the first register, so the list must not be empty; both callers test that
    // before calling.
    throw UsageError("--stream: " + std::string(refs.front().reg->name) + " is not a per-stream register");
}

// One per-stream register across the 32 stream banks, eight banks a line.
void allStreams(Host &host, Output &out, const regmap::RegisterInfo &r)
{
    out.field("register", r.name, "%s ");
    out.field("address", r.address, "0x%04X in the 32 stream banks:");
    const Output::Scope banks = out.array("banks");
    for (std::uint32_t s = 0; s < velt::sim::kStreams; ++s) {
        // Each pass moves the selection, so when the loop ends stream 31 is the one selected.
        check("OSAL_SetSid", OSAL_SetSid(host.handle(), s));
        std::uint32_t value = 0;
        readRegister(host.handle(), RegisterRef{&r, nullptr}, &value);
        // A new line with its range label starts at every multiple of 8: s = 8 prints the label
        // 8-15, and 9 to 15 follow on that line.
        out.words(s % 8 ? "  " : format("\n  %2u-%2u ", s, s + 7));
        out.element(value, "0x%08X");
    }
    out.endLine();
}

// A per-port register (or one layer's control register) in the eight port
// banks: the register of each port, in port order.
using PortBanks = std::array<const regmap::RegisterInfo *, kPorts>;

// The banks of every per-port register that PATTERN hits in any of its
// forms, in map order; per-layer registers once per layer (only `pip`'s when given).
std::vector<PortBanks> portBanksOf(const std::function<bool(const char *)> &hit, std::optional<std::uint32_t> pip)
{
    // `any` is the first register found of the group and stands for its shared name and layer;
    // `hit` records whether the pattern matched at least one member.
    struct Group {
        PortBanks banks{};
        const regmap::RegisterInfo *any;
        bool hit;
    };
    std::vector<Group> groups;
    for (const regmap::RegisterInfo &r : regmap::registers()) {
        // A negative port marks a register that is not per port. When a layer is asked for,
        // registers without one drop out as well, since their layer number cannot equal it.
        if (r.port < 0 || (pip && r.pip != static_cast<std::int64_t>(*pip))) continue;
        // Registers belong together when both the indexed name and the layer agree. The eight
        // PortCfg4 registers make one group, while PortPipCtrl makes one for each layer.
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group &x) {
            return std::string_view(x.any->indexedName) == r.indexedName && x.any->pip == r.pip;
        });
        // Inserting at the end keeps map order, and the returned iterator must replace `g`,
        // because growing the vector can move its elements.
        if (g == groups.end()) g = groups.insert(g, Group{{}, &r, false});
        g->banks[static_cast<std::size_t>(r.port)] = &r;
        // One match brings in the whole group: a pattern that fits only port 3's name still shows
        // all eight ports. Groups are filled even without a match, since a later member may be the
        // one that hits.
        g->hit = g->hit || hit(r.name) || hit(r.indexedName);
    }
    std::vector<PortBanks> hits;
    for (const Group &g : groups)
        if (g.hit) hits.push_back(g.banks);
    return hits;
}

// One register across the eight ports side by side: a column per port, a
// row for the value and one for each field.
void allPorts(Host &host, Output &out, const PortBanks &banks)
{
    // All eight slots must be filled, as they are used without a null test. The first one supplies
    // the heading, which is the same for every port.
    const regmap::RegisterInfo &first = *banks[0];
    std::array<std::uint32_t, kPorts> values{};
    // Each register is read once, up front, so the value row and all field rows are decoded from
    // the same words.
    for (std::size_t p = 0; p < kPorts; ++p) readRegister(host.handle(), RegisterRef{banks[p], nullptr}, &values[p]);
    out.field("register", first.indexedName, "%s");
    if (first.pip >= 0) out.field("layer", first.pip, " layer %d");
    // The 14 spaces stand above the row labels, which are padded to 14. Each column is 11 wide,
    // which is also the length of a value: one space, 0x and 8 digits.
    out.words(" in the 8 port banks:\n  " + std::string(14, ' '));
    {
        const Output::Scope names = out.array("registers");
        for (const regmap::RegisterInfo *r : banks) out.element(r->name, nullptr);
    }
    {
        const Output::Scope addresses = out.array("addresses");
        for (const regmap::RegisterInfo *r : banks) out.element(r->address, nullptr);
    }
    for (std::size_t p = 0; p < kPorts; ++p) out.words(format("%11s", ("port " + std::to_string(p)).c_str()));
    out.words(format("\n  %-14s", "value"));
    {
        const Output::Scope row = out.array("values");
        for (std::uint32_t v : values) out.element(v, " 0x%08X");
    }
    out.endLine();
    // The fields of every port's form in map order (some exist on some ports
    // only): null and "-" where a port's register lacks one.
    std::vector<std::string_view> names;
    // The union of the field names in order of first appearance, so a field that only port 5 has
    // comes after all those of ports 0 to 4.
    for (const regmap::RegisterInfo *r : banks)
        for (const regmap::FieldInfo &f : r->fields)
            if (std::find(names.begin(), names.end(), f.name) == names.end()) names.push_back(f.name);
    const Output::Scope fields = out.object("fields");
    for (std::string_view name : names) {
        json row = json::array();
        std::string text = format("  %-14s", std::string(name).c_str());
        for (std::size_t p = 0; p < kPorts; ++p) {
            // Fields are matched by name for each port, so a field that sits at different bits on
            // two ports is still decoded correctly in each column.
            const regmap::FieldInfo *f = regmap::findField(*banks[p], name);
            row.push_back(f ? json(fieldValue(values[p], *f)) : json());
            text += f ? format("%11u", fieldValue(values[p], *f)) : format("%11s", "-");
        }
        out.merge(std::string(name).c_str(), row, text + "\n");
    }
}

int cmdRegs(const Run &run, const RegisterOptions &o)
{
    // A pattern with any of these characters must match the whole name, as 'Port3*' does; without
    // them it is searched for anywhere in the name. Both ways ignore case.
    const bool glob = o.pattern.find_first_of("*?[") != std::string::npos;
    const std::function<bool(const char *)> hit = [&](const char *name) {
        return o.pattern.empty() || (glob ? fnmatch(o.pattern.c_str(), name, FNM_CASEFOLD) == 0
                                          : strcasestr(name, o.pattern.c_str()) != nullptr);
    };
    std::vector<const regmap::RegisterInfo *> matches;
    std::vector<PortBanks> portBanks;
    // Just one of the two lists is filled, so only one of the loops inside onChip has work to do.
    if (o.allPorts) {
        portBanks = portBanksOf(hit, o.pip);
    } else {
        for (const regmap::RegisterInfo &r : regmap::registers()) {
            // A filter that is not given lets everything pass. One that is given also removes
            // registers lacking that index: --port 3 drops all that are not per port.
            const bool inBank = (!o.port || r.port == static_cast<std::int64_t>(*o.port)) &&
                                (!o.pip || r.pip == static_cast<std::int64_t>(*o.pip)) &&
                                (!(o.stream || o.allStreams) || r.perStream);
            // Only the register's own name is tried here, whereas portBanksOf also accepts the
            // indexed form.
            if (hit(r.name) && inBank) matches.push_back(&r);
        }
    }
    // An empty result is a usage error raised before the chip is opened.
    if (matches.empty() && portBanks.empty())
        throw UsageError(withNearest("no " + std::string(o.allPorts ? "per-port " : "") + "register matches \"" +
                                         o.pattern + "\"",
                                     nearestNames(o.pattern)));
    return onChip(run, Mode::Shows, [&](Host &host, Output &out) {
        const Output::Scope list = out.array("registers");
        for (const PortBanks &banks : portBanks) {
            const Output::Scope item = out.item();
            allPorts(host, out, banks);
        }
        for (const regmap::RegisterInfo *r : matches) {
            const Output::Scope item = out.item();
            // Reading is skipped in two cases: the register is write-only, or it is readable but
            // has no getter for the whole word.
            if (!r->readable() || !hasGetter(RegisterRef{r, nullptr})) {
                out.field("register", r->name, "%s ");
                out.field("address", r->address, "0x%04X ");
                // The %.0s takes the argument without printing it, so the text says "read by field
                // only" while the recorded value is "fields only".
                out.field("access", r->readable() ? "fields only" : "WO",
                          r->readable() ? "read by %.0sfield only\n" : "%s (write-only)\n");
            } else if (o.allStreams) {
                allStreams(host, out, *r);
            } else {
                readOne(host, out, RegisterRef{r, nullptr}, o.stream);
            }
        }
    });
}

int cmdRead(const Run &run, const RegisterOptions &o)
{
    // All names are resolved and checked before onChip, so one bad name in the list means that
    // nothing is read.
    std::vector<RegisterRef> refs;
    std::vector<std::uint32_t> raw;  // addresses read as they are, after the named registers
    for (const std::string &typed : o.names) {
        if (const std::optional<std::uint32_t> address = rawAddress(typed)) {
            if (!o.field.empty()) throw UsageError("--field: name the register, not its address " + typed);
            raw.push_back(*address);
            continue;
        }
        // --field is appended to each name, so `PortCfg4` with --field X is looked up exactly like
        // `PortCfg4.X`.
        const std::string name = o.field.empty() ? typed : typed + "." + o.field;
        // A name that does not resolve is the user's mistake, so the lookup's error is passed on
        // as a usage error.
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
    // With addresses alone there is no name to judge --stream by, so the check is skipped and the
    // option takes effect in the selection below.
    if (!refs.empty()) checkStreamOption(refs, o.stream);
    return onChip(run, Mode::Shows, [&](Host &host, Output &out) {
        const Output::Scope list = out.array("registers");
        for (const RegisterRef &ref : refs) {
            const Output::Scope item = out.item();
            readOne(host, out, ref, o.stream, o.value || !o.field.empty());
        }
        // One selection serves all the raw reads. It is needed even after the named reads, since
        // those select a stream only for per-stream registers.
        if (o.stream && !raw.empty()) check("OSAL_SetSid", OSAL_SetSid(host.handle(), *o.stream));
        for (std::uint32_t address : raw) {
            const Output::Scope item = out.item();
            readRaw(host, out, address, o.value);
        }
    });
}

// A write that does not read back as written: read-only bits, or a register
// the chip changes itself.
void warnReadBack(const std::string &what, std::uint32_t written, std::uint32_t back)
{
    // A difference only warns; the value stays written and the caller carries on.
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
        // The first '=' splits the item; the value is whatever follows it.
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
            // The width test comes first because shifting a 32-bit value by 32 is undefined. For a
            // 4-bit field 16 >> 4 is 1 and is refused, while 15 >> 4 is 0 and passes.
            if (width < 32 && a.value >> width)
                throw UsageError(a.ref.name() + ": " + hex(a.value) + " does not fit in " +
                                 std::to_string(width) + " bits");
        }
        writes.push_back(a);
    }
    // checkStreamOption takes plain references, so they are copied out of the assignments.
    std::vector<RegisterRef> refs;
    for (const Assignment &a : writes) refs.push_back(a.ref);
    if (!refs.empty()) checkStreamOption(refs, o.stream);
    // Every item has been parsed and checked by now, so a mistake in the last one leaves the first
    // unwritten. Named registers are written first and raw addresses after them, each group in the
    // order typed, even if the two were mixed on the command line.
    return onChip(run, Mode::Changes, [&](Host &host, Output &out) {
        const Output::Scope list = out.array("registers");
        for (const Assignment &a : writes) {
            const Output::Scope item = out.item();
            // The result is not needed; the call is made for the selection, which both the write
            // and the read back rely on.
            selectFor(host, *a.ref.reg, o.stream);
            writeRegister(host.handle(), a.ref, a.value);
            out.words("wrote " + a.ref.name() + " = ");
            out.field("written", a.value, "0x%X\n");
            if (a.ref.reg->readable() && hasGetter(RegisterRef{a.ref.reg, nullptr})) {
                // The whole register is shown even after a field write, so its other fields can be
                // seen too. No stream is passed, since the one selected above still holds.
                const std::uint32_t back = readOne(host, out, RegisterRef{a.ref.reg, nullptr}, std::nullopt);
                // After a field write `back` is the whole word and `a.value` only the field's
                // value, so comparing them would warn for no reason.
                if (!a.ref.field) warnReadBack(a.ref.name(), a.value, back);
            } else {
                out.field("register", a.ref.reg->name, nullptr);
                out.field("address", a.ref.reg->address, nullptr);
            }
        }
        if (o.stream && !raw.empty()) check("OSAL_SetSid", OSAL_SetSid(host.handle(), *o.stream));
        for (const auto &[address, value] : raw) {
            check("QV_CSL_HAL_writeRegister", QV_CSL_HAL_writeRegister(host.handle(), address, value));
            const Output::Scope item = out.item();
            out.words(format("wrote 0x%04X = ", address));
            out.field("written", value, "0x%08X\n");
            const regmap::RegisterInfo *reg = regmap::findByAddress(address);
            if (reg && !reg->readable()) {  // a write-only register reads as 0
                out.field("address", address, nullptr);
                continue;
            }
            // readRaw also prints the decoded register, so the warning follows once the value has
            // been shown.
            warnReadBack(hex(address, 4), value, readRaw(host, out, address, false));
        }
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
        // `run` is taken by value, so the flag is set on this command's copy and returned with it.
        run.options.rawAccess = true;
        return run;
    };

    auto regs = std::make_shared<RegisterOptions>();
    CLI::App *cRegs = cmds.add("regs", "every register matching PATTERN (a name part or a glob), decoded",
                               [regs, raw](Run run) { return cmdRegs(raw(run), *regs); });
    cRegs->add_option("PATTERN", regs->pattern, "part of a register name, or a glob such as 'Port3*'");
    // The option is kept in a variable so that --all-ports can exclude it below.
    CLI::Option *port = cRegs->add_option("--port", regs->port, "only the registers of port 0 to 7")->transform(kNumber)->check(CLI::Range(0, 7));
    cRegs->add_option("--pip", regs->pip, "only the registers of layer 0 to 3")->transform(kNumber)->check(CLI::Range(0, 3));
    CLI::Option *bank = cRegs->add_option("--stream", regs->stream, "only the per-stream registers, of stream 0 to 31's bank")
                            ->transform(kNumber)
                            ->check(CLI::Range(0, 31));
    CLI::Option *allStreams =
        cRegs->add_flag("--all-streams", regs->allStreams, "each per-stream register across the 32 stream banks")
            ->excludes(bank);
    // Showing all ports rules out picking one port or any stream, but --pip stays allowed because
    // portBanksOf filters by layer.
    cRegs->add_flag("--all-ports", regs->allPorts,
                    "each per-port register across the 8 port banks side by side, its fields a row each (per-layer "
                    "registers once per layer, or only layer --pip's)")
        ->excludes(bank)
        ->excludes(allStreams)
        ->excludes(port);

    // Each command has its own options object, so the defaults of one are untouched by what is
    // parsed for another.
    auto rd = std::make_shared<RegisterOptions>();
    CLI::App *read = cmds.add("read", "read registers or fields by name (writes nothing)",
                              [rd, raw](Run run) { return cmdRead(raw(run), *rd); });
    // Being required, the list holds at least one entry when cmdRead runs, though all of them may
    // be addresses.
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
    // The same three options as for read, bound to the write command's own object.
    addIndexOptions(write, *wr);
}

}  // namespace veltctl
