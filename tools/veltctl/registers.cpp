/*
 * Resolves a register name given as text to a RegisterRef and turns that reference into a call of
 * the matching library accessor. resolveRegister settles name, port, layer and field against the
 * register description; readRegister and writeRegister then build the accessor's symbol name, look
 * it up at run time and pass its result to check. The lookup is repeated on each access, since
 * nothing is cached between calls. showRegister works on a value that was read earlier and makes
 * no chip access itself. The string helpers feed error messages and text, with nearestOf choosing
 * the suggestions for an unknown name.
 */
#include "veltctl/registers.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>

#include <velt/catalogue.h>

#include "veltctl/command.h"
#include "veltctl/host.h"

namespace veltctl {

namespace regmap = velt::regmap;

namespace {

// The inner cast matters: std::tolower is undefined for a negative char, which a byte above 127 is
// where char is signed.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Levenshtein distance kept in one row instead of a full table: before round i, row[j] is the cost
// of turning the first i - 1 characters of a into the first j of b. "cfg1" against "cfg2" gives 1,
// and an empty a gives b's length.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The cell up and to the left is overwritten before it is needed, so it is carried in
        // diagonal, and up saves the old row[j] for the next column.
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

// The library's accessor of a register or field, found by the name the
// register catalogue lists for the register's form. Every named form (the
// per-port ones included) has accessors without index arguments, so a getter
// takes the handle and a value pointer, a setter the handle and a value.
struct Bound {
    std::string name;
    void *fn = nullptr;
};

// For the field sliceMbs of CodingCfg1 the getter sought is
// QV_CSL_VELT_REGS_get_CodingCfg1_sliceMbs_fld. An accessor the catalogue does not list leaves fn
// null, which callers must test before calling.
Bound bind(const RegisterRef &ref, bool set)
{
    const std::string wanted = std::string("QV_CSL_VELT_REGS_") + (set ? "set_" : "get_") + ref.reg->name +
                               (ref.field ? std::string("_") + ref.field->name + "_fld" : std::string());
    Bound b;
    const velt_catalogue_register *form = velt_catalogue_find(ref.reg->name);
    if (!form) return b;
    for (std::uint32_t i = 0; i < form->accessorCount; ++i) {
        if (wanted != form->accessors[i]) continue;
        b.name = wanted;
        // RTLD_DEFAULT searches the symbols already loaded with global scope, so the library has
        // to be linked in or loaded that way. A listed name with no symbol throws, unlike an
        // unlisted one.
        b.fn = dlsym(RTLD_DEFAULT, wanted.c_str());
        if (!b.fn) throw ToolError("the library does not export " + wanted + ", which the register catalogue lists");
        break;
    }
    return b;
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

// digits is a minimum width padded with zeros: 0x1A gives "0x001A" with 4 and "0x1A" with 0. The
// buffer has room for 13 digits after the prefix.
std::string hex(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// The call consumes args, so a caller that needs the arguments again must va_copy them first.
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

// Comparison ignores case, but the names come back as the candidates spell them. Containing the
// wanted text caps a candidate's distance at 1, so a short fragment still finds long names; the
// reverse containment needs at least 4 wanted characters, or tiny candidates would match too
// easily.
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
    // The stable sort keeps candidates of equal distance in their given order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Longer names tolerate more errors: 6 characters allow a distance of 3, 12 allow 4.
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

// An exact register name is tried first and must come without port or layer; otherwise the name is
// taken as a family's indexed name and the two options pick the member.
RegisterRef resolveRegister(std::string_view name, std::optional<std::uint32_t> port,
                            std::optional<std::uint32_t> pip)
{
    // Without a dot, substr(0, npos) yields the whole name. A trailing dot still asks for a field,
    // with an empty name.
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
        // By now the register has a port of its own, so even a matching --port is refused:
        // Port3Cfg4 with port 3 is told to leave it out.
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
            // A layered family needs both options and an unlayered one refuses a layer. Comparing
            // in 64 bits keeps a port of 4294967295 from equalling -1.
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

// The cast must match the getter's real signature exactly, as nothing checks it once dlsym has
// returned a plain pointer.
void readRegister(QV_CSL_HANDLE *h, const RegisterRef &ref, std::uint32_t *value)
{
    const Bound b = bind(ref, false);
    if (!b.fn) throw ToolError("the library has no getter for " + ref.name());
    check(b.name.c_str(), reinterpret_cast<std::uint32_t (*)(QV_CSL_HANDLE *, std::uint32_t *)>(b.fn)(h, value));
}

// Not a pure yes or no: bind throws when the catalogue lists the getter but the symbol cannot be
// found.
bool hasGetter(const RegisterRef &ref) { return bind(ref, false).fn != nullptr; }

void writeRegister(QV_CSL_HANDLE *h, const RegisterRef &ref, std::uint32_t value)
{
    const Bound b = bind(ref, true);
    if (!b.fn) throw ToolError("the library has no setter for " + ref.name());
    check(b.name.c_str(), reinterpret_cast<std::uint32_t (*)(QV_CSL_HANDLE *, std::uint32_t)>(b.fn)(h, value));
}

void showRegister(Output &out, const regmap::RegisterInfo &reg, std::uint32_t value, std::optional<std::uint32_t> stream)
{
    out.field("register", reg.name, "%s ");
    out.field("address", reg.address, "0x%04X ");
    out.field("access", std::string(accessText(reg.access)), "%s = ");
    out.field("value", value, "0x%08X");
    if (stream) out.field("stream", *stream, " [stream %u]");
    out.endLine();
    const Output::Scope fields = out.object("fields");
    for (const regmap::FieldInfo &f : reg.fields) {
        out.words(format("  %-22s %-6s ", f.name, bitsOf(f).c_str()));
        const std::uint32_t v = fieldValue(value, f);
        // Small values read the same in both bases, so 9 prints as "9" and 10 as "0xA".
        out.field(f.name, v, v < 10 ? "%u" : "0x%X");
        if (f.readOnly) out.words("  (read-only)");
        out.endLine();
    }
}

std::string bitsOf(const regmap::FieldInfo &f)
{
    return f.msb == f.lsb ? std::to_string(f.msb) : std::to_string(f.msb) + ":" + std::to_string(f.lsb);
}

}  // namespace veltctl
