// regs, read and write: registers and fields by name.
#include <cstring>
#include <fnmatch.h>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <velt/csl.h>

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
    std::vector<std::string> names;  // read: REGISTER[.FIELD]; write: REGISTER[.FIELD]=VALUE
    std::optional<std::uint32_t> port, pip, stream;
};

// Selects the stream a per-stream register is read or written for; returns the stream it reaches.
std::optional<std::uint32_t> selectFor(Host &host, const regmap::RegisterInfo &reg, std::optional<std::uint32_t> stream)
{
    if (!reg.perStream) return std::nullopt;
    if (stream) check("OSAL_SetSid", OSAL_SetSid(host.handle(), *stream));
    return host.selectedStream();
}

void readOne(Host &host, Output &out, const RegisterRef &ref, std::optional<std::uint32_t> stream, json &list)
{
    const std::optional<std::uint32_t> reached = selectFor(host, *ref.reg, stream);
    std::uint32_t value = 0;
    readRegister(host.handle(), ref, &value);
    if (ref.field) {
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
}

// --stream selects the stream of the per-stream registers named; it must name at least one.
void checkStreamOption(const std::vector<RegisterRef> &refs, std::optional<std::uint32_t> stream)
{
    if (!stream) return;
    for (const RegisterRef &ref : refs)
        if (ref.reg->perStream) return;
    throw UsageError("--stream: " + std::string(refs.front().reg->name) + " is not a per-stream register");
}

int cmdRegs(const Run &run, const RegisterOptions &o)
{
    std::vector<const regmap::RegisterInfo *> matches;
    const bool glob = o.pattern.find_first_of("*?[") != std::string::npos;
    for (const regmap::RegisterInfo &r : regmap::registers()) {
        if (o.pattern.empty()) {
            matches.push_back(&r);
            continue;
        }
        const bool hit = glob ? fnmatch(o.pattern.c_str(), r.name, FNM_CASEFOLD) == 0
                              : strcasestr(r.name, o.pattern.c_str()) != nullptr;
        if (hit) matches.push_back(&r);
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
            readOne(host, out, RegisterRef{r, nullptr}, std::nullopt, list);
        }
        out.doc["registers"] = list;
    });
}

int cmdRead(const Run &run, const RegisterOptions &o)
{
    std::vector<RegisterRef> refs;
    for (const std::string &name : o.names) {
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
    checkStreamOption(refs, o.stream);
    return onChip(run, Mode::Shows, [&](Host &host, Output &out) {
        json list = json::array();
        for (const RegisterRef &ref : refs) readOne(host, out, ref, o.stream, list);
        out.doc["registers"] = list;
    });
}

int cmdWrite(const Run &run, const RegisterOptions &o)
{
    struct Assignment {
        RegisterRef ref;
        std::uint32_t value;
    };
    std::vector<Assignment> writes;
    for (const std::string &item : o.names) {
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) throw UsageError("\"" + item + "\": write REGISTER[.FIELD]=VALUE");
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
    checkStreamOption(refs, o.stream);
    return onChip(run, Mode::Changes, [&](Host &host, Output &out) {
        json list = json::array();
        for (const Assignment &a : writes) {
            selectFor(host, *a.ref.reg, o.stream);
            writeRegister(host.handle(), a.ref, a.value);
            out.text += "wrote " + a.ref.name() + " = " + hex(a.value) + "\n";
            if (a.ref.reg->readable() && hasGetter(RegisterRef{a.ref.reg, nullptr})) {
                readOne(host, out, RegisterRef{a.ref.reg, nullptr}, std::nullopt, list);
            } else {
                list.push_back({{"register", a.ref.reg->name}, {"address", a.ref.reg->address}, {"written", a.value}});
            }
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
    cmds.add("regs", "every register matching PATTERN (a name part or a glob), decoded",
             [regs, raw](Run run) { return cmdRegs(raw(run), *regs); })
        ->add_option("PATTERN", regs->pattern, "part of a register name, or a glob such as 'Port3*'");

    auto rd = std::make_shared<RegisterOptions>();
    CLI::App *read = cmds.add("read", "read registers or fields by name (writes nothing)",
                              [rd, raw](Run run) { return cmdRead(raw(run), *rd); });
    read->add_option("REGISTER", rd->names, "REGISTER or REGISTER.FIELD")->required();
    addIndexOptions(read, *rd);

    auto wr = std::make_shared<RegisterOptions>();
    CLI::App *write = cmds.add("write", "write registers or fields by name",
                               [wr, raw](Run run) { return cmdWrite(raw(run), *wr); });
    write->add_option("ASSIGNMENT", wr->names,
                      "REGISTER=VALUE or REGISTER.FIELD=VALUE (VALUE decimal or 0x hexadecimal, 32 bits or the "
                      "field's width)")
        ->required();
    addIndexOptions(write, *wr);
}

}  // namespace veltctl
