#include "veltctl/registers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>

#include "regmap/accessors.h"
#include "veltctl/command.h"
#include "veltctl/host.h"

namespace veltctl {

namespace regmap = velt::regmap;
using velt::regmap::Accessor;
using velt::regmap::Kind;

namespace {

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

const std::map<std::string, const Accessor *, std::less<>> &accessorsByName()
{
    static const auto map = [] {
        std::map<std::string, const Accessor *, std::less<>> m;
        for (const Accessor &a : velt::regmap::accessors()) m.emplace(a.name, &a);
        return m;
    }();
    return map;
}

// The accessor of a register or field, and the index arguments it takes.
struct Bound {
    const Accessor *accessor = nullptr;
    std::uint32_t index[2] = {0, 0};
};

Bound bind(const RegisterRef &ref, bool set)
{
    const std::string kind = set ? "set_" : "get_";
    const std::string tail = ref.field ? std::string("_") + ref.field->name + "_fld" : std::string();
    const auto &map = accessorsByName();
    Bound b;
    auto it = map.find("QV_CSL_VELT_REGS_" + kind + ref.reg->name + tail);
    if (it == map.end() && ref.reg->indexedName)
        it = map.find("QV_CSL_VELT_REGS_" + kind + ref.reg->indexedName + tail);
    if (it == map.end()) return b;
    b.accessor = it->second;
    if (b.accessor->indices > 0) b.index[0] = static_cast<std::uint32_t>(ref.reg->port);
    if (b.accessor->indices > 1) b.index[1] = static_cast<std::uint32_t>(ref.reg->pip);
    return b;
}

std::string fieldValue(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, v < 10 ? "%u" : "0x%X", static_cast<unsigned>(v));
    return text;
}

std::string_view accessText(regmap::Access a)
{
    switch (a) {
    case regmap::Access::Read: return "RO";
    case regmap::Access::Write: return "WO";
    case regmap::Access::ReadWrite: return "RW";
    }
    return "?";
}

}  // namespace

std::string hex(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string vformat(const char *fmt, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, args);
    return text;
}

std::string format(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = vformat(fmt, args);
    va_end(args);
    return text;
}

std::string RegisterRef::name() const
{
    std::string n = reg->name;
    if (field) n += std::string(".") + field->name;
    return n;
}

std::vector<std::string> nearestOf(std::string_view name, const std::vector<std::string> &candidates)
{
    const std::string want = lower(name);
    std::vector<std::pair<std::size_t, std::string>> scored;
    for (const std::string &c : candidates) {
        const std::string have = lower(c);
        std::size_t d = editDistance(want, have);
        if (have.find(want) != std::string::npos || (want.size() >= 4 && want.find(have) != std::string::npos))
            d = std::min<std::size_t>(d, 1);
        scored.emplace_back(d, c);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const std::size_t limit = std::max<std::size_t>(3, want.size() / 3);
    std::vector<std::string> out;
    for (const auto &[d, n] : scored) {
        if (d > limit || out.size() == 5) break;
        if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    }
    return out;
}

std::vector<std::string> nearestNames(std::string_view name)
{
    std::vector<std::string> names;
    for (const regmap::RegisterInfo &r : regmap::registers()) names.emplace_back(r.name);
    return nearestOf(name, names);
}

std::string withNearest(std::string what, const std::vector<std::string> &near)
{
    for (std::size_t i = 0; i < near.size(); ++i) what += (i ? ", " : "; nearest: ") + near[i];
    return what;
}

RegisterRef resolveRegister(std::string_view name, std::optional<std::uint32_t> port,
                            std::optional<std::uint32_t> pip)
{
    const std::size_t dot = name.find('.');
    const std::string_view regName = name.substr(0, dot);
    const std::string_view fieldName = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (regName.empty()) throw ToolError("no register name in \"" + std::string(name) + "\"");

    RegisterRef ref;
    ref.reg = regmap::findByName(regName);
    if (ref.reg) {
        const regmap::RegisterInfo &r = *ref.reg;
        if (port && r.port < 0) throw ToolError(std::string(r.name) + " is not a per-port register: leave out --port");
        if (pip && r.pip < 0) throw ToolError(std::string(r.name) + " is not a per-layer register: leave out --pip");
        if (port || pip)
            throw ToolError(std::string(r.name) + " names its port" + (r.pip < 0 ? "" : " and layer") + " (" +
                            std::to_string(r.port) + (r.pip < 0 ? "" : ", layer " + std::to_string(r.pip)) +
                            "): leave out " + (port ? "--port" : "") + (port && pip ? " and " : "") +
                            (pip ? "--pip" : ""));
    } else {
        // A name of a per-port (and per-layer) family; the example named is
        // one of the family's registers, of the given port when there is one.
        const regmap::RegisterInfo *example = nullptr;
        for (const regmap::RegisterInfo &r : regmap::registers()) {
            if (!r.indexedName || regName != r.indexedName) continue;
            if (!example && (!port || r.port == static_cast<std::int64_t>(*port))) example = &r;
            if (port && r.port == static_cast<std::int64_t>(*port) &&
                (r.pip < 0 ? !pip : pip && r.pip == static_cast<std::int64_t>(*pip))) {
                ref.reg = &r;
                break;
            }
        }
        if (example && !ref.reg) {
            const bool layered = example->pip >= 0;
            throw ToolError(std::string(regName) + " is one register per port" + (layered ? " and layer" : "") +
                            ": give --port 0..7" + (layered ? " and --pip 0..3" : "") + (!layered && pip ? ", not --pip" : "") +
                            ", or a name such as " + example->name);
        }
        if (!ref.reg)
            throw ToolError(withNearest("no register " + std::string(regName) + " in the register map",
                                        nearestNames(regName)));
    }
    if (dot != std::string_view::npos) {
        ref.field = regmap::findField(*ref.reg, fieldName);
        if (!ref.field) {
            std::vector<std::string> fields;
            for (const regmap::FieldInfo &f : ref.reg->fields) fields.push_back(f.name);
            std::string what = "no field " + std::string(fieldName) + " in " + ref.reg->name;
            std::string list;
            for (const std::string &f : fields) list += (list.empty() ? "" : ", ") + f;
            throw ToolError(what + (list.empty() ? "; it has no fields" : "; its fields: " + list));
        }
    }
    return ref;
}

void readRegister(QV_CSL_HANDLE *h, const RegisterRef &ref, std::uint32_t *value)
{
    const Bound b = bind(ref, false);
    if (!b.accessor) throw ToolError("the library has no getter for " + ref.name());
    std::uint32_t values[velt::regmap::kMaxValues] = {};
    check(b.accessor->name, velt::regmap::call(*b.accessor, h, b.index, values));
    *value = values[0];
}

bool hasGetter(const RegisterRef &ref) { return bind(ref, false).accessor != nullptr; }

void writeRegister(QV_CSL_HANDLE *h, const RegisterRef &ref, std::uint32_t value)
{
    const Bound b = bind(ref, true);
    if (!b.accessor) throw ToolError("the library has no setter for " + ref.name());
    std::uint32_t values[velt::regmap::kMaxValues] = {value};
    check(b.accessor->name, velt::regmap::call(*b.accessor, h, b.index, values));
}

std::string registerText(const regmap::RegisterInfo &reg, std::uint32_t value, std::optional<std::uint32_t> stream)
{
    std::string text = std::string(reg.name) + " " + hex(reg.address, 4) + " " + std::string(accessText(reg.access)) +
                       " = " + hex(value, 8);
    if (stream) text += " [stream " + std::to_string(*stream) + "]";
    text += '\n';
    for (const regmap::FieldInfo &f : reg.fields) {
        char bits[16];
        if (f.msb == f.lsb)
            std::snprintf(bits, sizeof bits, "%u", f.msb);
        else
            std::snprintf(bits, sizeof bits, "%u:%u", f.msb, f.lsb);
        const std::uint32_t v = fieldValue(value, f);
        char line[128];
        std::snprintf(line, sizeof line, "  %-22s %-6s %s%s\n", f.name, bits, fieldValue(v).c_str(),
                      f.readOnly ? "  (read-only)" : "");
        text += line;
    }
    return text;
}

nlohmann::json registerJson(const regmap::RegisterInfo &reg, std::uint32_t value, std::optional<std::uint32_t> stream)
{
    nlohmann::json j;
    j["register"] = reg.name;
    j["address"] = reg.address;
    j["access"] = accessText(reg.access);
    j["value"] = value;
    if (stream) j["stream"] = *stream;
    nlohmann::json fields = nlohmann::json::object();
    for (const regmap::FieldInfo &f : reg.fields) fields[f.name] = fieldValue(value, f);
    j["fields"] = fields;
    return j;
}

}  // namespace veltctl
