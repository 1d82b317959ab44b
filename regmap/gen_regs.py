#!/usr/bin/env python3
"""Generate the register accessors and the register description from regmap/*.map.

Each .map file holds one line per register:

    name  address  access  field msb[:lsb] [ro] [ports=a,b], ...  [attributes]

access is R, W or RW. Register attributes follow the last field:
    per-port Port{p}Cfg0        one bank per port p (0..7) at +0x100*p
    per-pip  Port{p}Pip{k}Ctrl  one register per port p and layer k (+4*k)
    per-stream                  one copy per stream, selected by the host
    const 0xFF040000            bits the whole-register field setter forces
    fields-get-only             no whole-register getters, field getters only
A field flag ports=a,b keeps the field in the named per-port forms of those
ports only; a flag {off=1, on=3} names values of the field. A line
`space host-interface` puts the following registers of the file in the
host-interface space. A line

    layout  name  fields, most significant first

gives the register above a second layout of its bits (a command word whose
bits mean other things in another mode); only the typed layer uses it.

Outputs (into the directory given by --out):
    include/velt/regs.h        accessor declarations
    regs_accessors.cpp         accessor definitions
    catalogue_data.cpp         the register catalogue of <velt/catalogue.h>
    accessor_manifest.inc      every accessor with its argument count, for tests
    regs_exports.txt           every exported accessor name
    registers.json             the register catalogue for tools and bindings (the
                               register reference, docs/register_reference.py, is
                               rendered from it)
    internal/regs_typed.h      the library's typed register values (not exported)
"""

import argparse
import json
import keyword
import os
import re
import sys

MAP_ORDER = ["host_interface", "system", "gpio", "videoports", "dram",
             "encoder", "decoder", "dma", "flash", "i2c"]
PORTS = range(8)
PIPS = range(4)
C_KEYWORDS = {"int", "char", "short", "long", "float", "double", "void", "auto",
              "break", "case", "const", "continue", "default", "do", "else",
              "enum", "extern", "for", "goto", "if", "register", "return",
              "signed", "sizeof", "static", "struct", "switch", "typedef",
              "union", "unsigned", "volatile", "while", "inline", "restrict",
              "bool", "true", "false", "new", "delete", "class", "this"}


class MapError(Exception):
    pass


class Field:
    def __init__(self, name, msb, lsb, ro, ports, values=None):
        self.name, self.msb, self.lsb, self.ro, self.ports = name, msb, lsb, ro, ports
        self.values = values or {}   # value name -> number, from {name=value, ...}

    @property
    def width(self):
        return self.msb - self.lsb + 1

    @property
    def param(self):
        """The field's name as a C parameter name."""
        ok = re.match(r"^[A-Za-z_]\w*$", self.name) and self.name not in C_KEYWORDS
        return self.name if ok else "field_" + self.name


class Register:
    def __init__(self, name, address, access, fields, space, where):
        self.name, self.address, self.access, self.fields = name, address, access, fields
        self.space, self.where = space, where
        self.per_port = None     # name pattern of the named per-port forms
        self.per_pip = None
        self.per_stream = False
        self.const = 0
        self.fields_get_only = False
        self.layouts = []        # (name, fields): other layouts of the same bits

    @property
    def readable(self):
        return self.access in ("R", "RW")

    @property
    def writable(self):
        return self.access in ("W", "RW")

    def fields_for_port(self, port):
        return [f for f in self.fields if f.ports is None or port in f.ports]


FIELD_RE = re.compile(r"^(\w+) (\d+)(?::(\d+))?((?: \S+)*)$")
ATTRS = {"per-port", "per-pip", "per-stream", "const", "fields-get-only"}


VALUES_RE = re.compile(r"\{(\s*\w+\s*=[^}]*)\}")


def parse_values(text, where):
    """The value names of a field entry, {off=1, on=3}, and the entry without them."""
    m = VALUES_RE.search(text)
    if not m:
        return {}, text
    values = {}
    for item in m.group(1).split(","):
        name, _, number = item.strip().partition("=")
        if not re.match(r"^[A-Za-z_]\w*$", name) or not number:
            raise MapError(f"{where}: bad value name '{item.strip()}'")
        values[name] = int(number, 0)
    return values, text[:m.start()] + text[m.end():]


def parse_field_and_attrs(text, where):
    """One comma-separated field entry; the last one may carry register attributes."""
    values, text = parse_values(text, where)
    tokens = text.split()
    if len(tokens) < 2:
        raise MapError(f"{where}: bad field '{text}'")
    name, bits = tokens[0], tokens[1]
    m = re.match(r"^(\d+)(?::(\d+))?$", bits)
    if not m:
        raise MapError(f"{where}: bad bits '{bits}' of field {name}")
    msb = int(m.group(1))
    lsb = int(m.group(2)) if m.group(2) is not None else msb
    if not (0 <= lsb <= msb <= 31):
        raise MapError(f"{where}: bits {bits} of {name} outside 31:0")
    ro, ports, rest = False, None, tokens[2:]
    while rest and rest[0] not in ATTRS:
        flag = rest.pop(0)
        if flag == "ro":
            ro = True
        elif flag.startswith("ports="):
            ports = {int(p) for p in flag[6:].split(",")}
        else:
            raise MapError(f"{where}: unknown flag '{flag}' of field {name}")
    field = Field(name, msb, lsb, ro, ports, values)
    for value_name, value in values.items():
        if value >> field.width:
            raise MapError(f"{where}: value {value_name} of {name} does not fit {bits}")
    return field, rest


def parse_attrs(reg, tokens, where):
    while tokens:
        t = tokens.pop(0)
        if t in ("per-port", "per-pip"):
            if not tokens:
                raise MapError(f"{where}: {t} needs a name pattern")
            setattr(reg, t.replace("-", "_"), tokens.pop(0))
        elif t == "per-stream":
            reg.per_stream = True
        elif t == "const":
            reg.const = int(tokens.pop(0), 16)
        elif t == "fields-get-only":
            reg.fields_get_only = True
        else:
            raise MapError(f"{where}: unknown attribute '{t}'")


def split_entries(rest):
    """Comma-separated field entries; commas inside a field's {value names} stay."""
    return [s.strip() for s in re.split(r",\s+(?![^{]*\})", rest)]


def parse_layout(regs, line, where):
    m = re.match(r"^\s*layout\s+(\w+)\s+(.*)$", line)
    if not m or not regs:
        raise MapError(f"{where}: a layout needs a name, fields and a register above it")
    reg = regs[-1]
    fields = [parse_field_and_attrs(e, where)[0] for e in split_entries(m.group(2))]
    alt = Register(reg.name, reg.address, reg.access, fields, reg.space, where)
    check_register(alt)
    reg.layouts.append((m.group(1), fields))


def parse_map(path):
    regs, space = [], "Chip"
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        where = f"{os.path.basename(path)}:{number}"
        line = line.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if line.startswith("space "):
            space = {"host-interface": "HostInterface", "chip": "Chip"}[line.split()[1]]
            continue
        if line.lstrip().startswith("layout "):
            parse_layout(regs, line, where)
            continue
        m = re.match(r"^(\w+)\s+(0x[0-9A-Fa-f]+)\s+(RW|R|W)\s+(.*)$", line)
        if not m:
            raise MapError(f"{where}: cannot read '{line}'")
        name, address, access, rest = m.groups()
        entries = split_entries(rest)
        fields, attrs = [], []
        for i, entry in enumerate(entries):
            field, extra = parse_field_and_attrs(entry, where)
            if extra and i != len(entries) - 1:
                raise MapError(f"{where}: attributes before the last field")
            fields.append(field)
            attrs = extra
        reg = Register(name, int(address, 16), access, fields, space, where)
        parse_attrs(reg, attrs, where)
        check_register(reg)
        regs.append(reg)
    return regs


def check_register(reg):
    used = 0
    last_lsb = 32
    for f in reg.fields:
        mask = ((1 << f.width) - 1) << f.lsb
        if used & mask:
            raise MapError(f"{reg.where}: field {f.name} overlaps another field")
        if f.msb >= last_lsb:
            raise MapError(f"{reg.where}: fields of {reg.name} not listed most significant first")
        used |= mask
        last_lsb = f.lsb
    if (reg.address & 0xA0000000) == 0xA0000000:
        raise MapError(f"{reg.where}: {reg.name} sits on the direct route, which the accessors do not take")
    if reg.const & used:
        raise MapError(f"{reg.where}: constant bits of {reg.name} overlap its fields")
    names = [f.name for f in reg.fields]
    if len(set(names)) != len(names):
        raise MapError(f"{reg.where}: duplicate field name in {reg.name}")


# ---------------------------------------------------------------------------
# Accessor model: every accessor as (name, kind, register, field, index args)

class Accessor:
    def __init__(self, name, kind, reg, fields, field=None, index=(), address=None, instance=None):
        self.name, self.kind, self.reg, self.fields = name, kind, reg, fields
        self.instance = instance  # the register's name in the accessor: "Port3Cfg4", "PortCfg4"
        self.field, self.index, self.address = field, index, address


def instances(reg):
    """(accessor register name, index args, address expression, fields) per form."""
    if reg.per_pip:
        yield reg.name, ("port", "pip"), f"pipAddress(0x{reg.address:05X}, port, pip)", reg.fields
        for p in PORTS:
            for k in PIPS:
                yield (reg.per_pip.format(p=p, k=k), (),
                       f"0x{(reg.address | p << 8) + (k << 2):05X}", reg.fields_for_port(p))
    elif reg.per_port:
        yield reg.name, ("port",), f"portAddress(0x{reg.address:05X}, port)", reg.fields
        for p in PORTS:
            yield (reg.per_port.format(p=p), (), f"0x{reg.address | p << 8:05X}",
                   reg.fields_for_port(p))
    else:
        yield reg.name, (), f"0x{reg.address:05X}", reg.fields


def accessors(reg):
    pre = "QV_CSL_VELT_REGS_"
    for name, index, address, fields in instances(reg):
        def acc(n, kind, field=None):
            return Accessor(pre + n, kind, reg, fields, field, index, address, name)
        if reg.readable:
            if not reg.fields_get_only:
                yield acc(f"get_{name}", "get")
                yield acc(f"get_{name}_flds", "get_flds")
            for f in fields:
                yield acc(f"get_{name}_{f.name}_fld", "get_fld", f)
        if reg.writable:
            yield acc(f"set_{name}", "set")
            yield acc(f"set_{name}_flds", "set_flds")
            for f in fields:
                if not f.ro:
                    yield acc(f"set_{name}_{f.name}_fld", "set_fld", f)


def params(a):
    """C parameter list after the handle."""
    idx = [f"uint32_t {i}" for i in a.index]
    if a.kind in ("get", "get_fld"):
        return idx + ["uint32_t *value"]
    if a.kind in ("set", "set_fld"):
        return idx + ["uint32_t value"]
    if a.kind == "get_flds":
        return idx + [f"uint32_t *{f.param}" for f in a.fields]
    return idx + [f"uint32_t {f.param}" for f in a.fields]


def declaration(a):
    return f"VELT_API uint32_t {a.name}(QV_CSL_HANDLE *handle, {', '.join(params(a))})"


def field_table_name(a):
    return "k" + a.reg.name + ("_" + str(len(a.fields)) if len(a.fields) != len(a.reg.fields) else "")


def body(a):
    addr = a.address
    # A fixed address never takes the direct route: its accessor calls the
    # core's indirect forms, which skip the route check.
    fixed = not a.index
    sfx = "Indirect" if fixed else ""
    if a.kind == "get":
        return f"return getIndirect(handle, kBus, {addr}, value);" if fixed else f"return get(handle, {addr}, value);"
    if a.kind == "set":
        return f"return setIndirect(handle, kBus, {addr}, value);" if fixed else f"return set(handle, {addr}, value);"
    if a.kind == "get_fld":
        return f"return getField{sfx}(handle, {addr}, {{{a.field.msb}, {a.field.lsb}}}, value);"
    if a.kind == "set_fld":
        f = a.field
        if f.width == 32 or a.reg.access == "W":
            return f"return writeField{sfx}(handle, {addr}, {{{f.msb}, {f.lsb}}}, value);"
        return f"return update{sfx}(handle, {addr}, {{{f.msb}, {f.lsb}}}, value);"
    args = ", ".join(f.param for f in a.fields)
    if a.kind == "get_flds":
        table = field_table_name(a)
        getter = f"<{len(a.fields)}, getOnBus>" if fixed else ""
        return f"return getFields{getter}(handle, {addr}, {table}, {{{args}}});"
    const = f", 0x{a.reg.const:08X}u" if a.reg.const else ""
    value = f"place({field_table_name(a)}, {{{args}}}{const})"
    return f"return setIndirect(handle, kBus, {addr}, {value});" if fixed else f"return set(handle, {addr}, {value});"


# ---------------------------------------------------------------------------
# Emitters

HEADER_TOP = """/** @file
 * Register accessors of the VELT chip, one family per register.
 * Generated from the register map (regmap/) by regmap/gen_regs.py; do not edit.
 *
 * - get_R / set_R: the whole register, one host access
 * - get_R_flds / set_R_flds: every field at once, most significant first; the
 *   setter builds the value from 0 (plus the register's constant bits) and
 *   writes without reading
 * - get_R_f_fld: one field, right-aligned
 * - set_R_f_fld: read-modify-write of one field; a 32-bit field or a
 *   write-only register is written without reading
 *
 * Per-port registers take the port (and layer) number right after the handle;
 * the indices are not checked. */
#ifndef VELT_REGS_H
#define VELT_REGS_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN
"""


def emit_header(regs, path):
    out = [HEADER_TOP]
    for reg in regs:
        out.append(f"\n/* {reg.name} 0x{reg.address:05X} {reg.access} */")
        for a in accessors(reg):
            out.append(accessor_doc(a))
            out.append(declaration(a) + ";")
    out.append("\nVELT_EXTERN_C_END\n\n#endif\n")
    write(path, "\n".join(out))


def emit_sources(regs, path):
    out = ["// Generated from the register map (regmap/) by regmap/gen_regs.py; do not edit.",
           '#include <velt/regs.h>', "", '#include "hal/access.h"', "", "using namespace velt::regs;", "",
           "namespace {", ""]
    seen = set()
    for reg in regs:
        for a in accessors(reg):
            if a.kind in ("get_flds", "set_flds"):
                t = field_table_name(a)
                if t not in seen:
                    seen.add(t)
                    fl = ", ".join(f"{{{f.msb}, {f.lsb}}}" for f in a.fields)
                    out.append(f"constexpr Field {t}[] = {{{fl}}};")
    out += ["", "}  // namespace", "", "extern \"C\" {", ""]
    for reg in regs:
        for a in accessors(reg):
            out.append(declaration(a).replace("VELT_API ", "") + " {")
            out.append(f"    {body(a)}")
            out.append("}")
    out += ["", "}  // extern \"C\"", ""]
    write(path, "\n".join(out))


def emit_catalogue(regs, path):
    """The register catalogue of <velt/catalogue.h> as C data: every form of every
    register with its fields, their named values and the form's accessors."""
    access = {"R": "VELT_CATALOGUE_READ", "W": "VELT_CATALOGUE_WRITE", "RW": "VELT_CATALOGUE_READ_WRITE"}
    space = {"Chip": "VELT_CATALOGUE_CHIP", "HostInterface": "VELT_CATALOGUE_HOST_INTERFACE"}
    out = ["// Generated from the register map (regmap/) by regmap/gen_regs.py; do not edit.",
           "#include <velt/catalogue.h>", "", "namespace {", ""]
    rows, emitted = [], set()
    for reg in regs:
        for f in reg.fields:
            if f.values:
                vl = ", ".join(f'{{"{n}", {v}u}}' for n, v in f.values.items())
                out.append(f"constexpr velt_catalogue_value kValues_{reg.name}_{f.name}[] = {{{vl}}};")
        for name, index, address, fields in instances(reg):
            tname = f"kFields_{reg.name}" + (f"_{len(fields)}" if len(fields) != len(reg.fields) else "")
            if tname not in emitted:
                emitted.add(tname)
                fl = ", ".join(
                    f'{{"{f.name}", {f"kValues_{reg.name}_{f.name}" if f.values else "nullptr"}, '
                    f'{len(f.values)}, {f.msb}, {f.lsb}, {access[field_access(reg, f)]}, 0}}'
                    for f in fields)
                out.append(f"constexpr velt_catalogue_field {tname}[] = {{{fl}}};")
            names = [a.name for a in accessors(reg) if a.instance == name]
            out.append(f"constexpr const char *kAccessors_{name}[] = {{"
                       + ", ".join(f'"{n}"' for n in names) + "};")
            port = pip = -1
            m = re.match(r"^Port(\d)(?:Pip(\d))?", name) if (reg.per_port or reg.per_pip) and not index else None
            if m:
                port = int(m.group(1))
                pip = int(m.group(2)) if m.group(2) else -1
            indexed = f'"{reg.name}"' if m else "nullptr"
            addr = f"0x{reg.address:05X}u" if index else address + "u"
            ports = 8 if index else 0
            layers = 4 if len(index) == 2 else 0
            rows.append(f'    {{"{name}", {indexed}, {tname}, kAccessors_{name}, {len(fields)}, {len(names)}, '
                        f'{addr}, 0x{reg.const:08X}u, {access[reg.access]}, {space[reg.space]}, '
                        f'{1 if reg.per_stream else 0}, {ports}, {layers}, {port}, {pip}, 0}},')
    out += ["", "constexpr velt_catalogue_register kRegisters[] = {"] + rows + ["};", "",
            "}  // namespace", "",
            'extern "C" const velt_catalogue_register *velt_catalogue_registers(uint32_t *count)',
            "{",
            "    if (count) *count = sizeof kRegisters / sizeof kRegisters[0];",
            "    return kRegisters;",
            "}", ""]
    write(path, "\n".join(out))


KIND_NAMES = {"get": "Get", "set": "Set", "get_flds": "GetFields", "set_flds": "SetFields",
              "get_fld": "GetField", "set_fld": "SetField"}


def arity(a):
    """Arguments after the handle, counted straight from the access rules."""
    n = len(a.index)
    return n + (len(a.fields) if a.kind in ("get_flds", "set_flds") else 1)


def emit_manifest(regs, path, names_path):
    out = ["// Generated from the register map (regmap/) by regmap/gen_regs.py; do not edit.",
           "// One row per accessor: name, function pointer of the documented type, arguments after",
           "// the handle, index arguments among them, kind, register (port-0 name for the indexed",
           "// form), field."]
    names = []
    for reg in regs:
        for a in accessors(reg):
            ptr = "uint32_t *" if a.kind.startswith("get") else "uint32_t"
            types = ["uint32_t"] * len(a.index) + [ptr] * (arity(a) - len(a.index))
            sig = f"uint32_t (*)(QV_CSL_HANDLE *, {', '.join(types)})"
            field = f'"{a.field.name}"' if a.field else "nullptr"
            out.append(f'{{"{a.name}", reinterpret_cast<void (*)()>(static_cast<{sig}>(&{a.name})), '
                       f'{arity(a)}, {len(a.index)}, Kind::{KIND_NAMES[a.kind]}, "{a.instance}", {field}}},')
            names.append(a.name)
    write(path, "\n".join(out) + "\n")
    write(names_path, "\n".join(names) + "\n")


def emit_catalogue_json(regs, path):
    """The register catalogue for tools and bindings: every register of the map
    with its address, access, per-stream / per-port / per-layer nature, reset
    constant, fields (bits and access) and accessors; a per-port register also
    lists its named forms with their addresses and fields."""
    access = {"R": "RO", "W": "WO", "RW": "RW"}

    def fields_json(fields):
        return [{"name": f.name, "msb": f.msb, "lsb": f.lsb, "access": "RO" if f.ro or reg.access == "R" else
                 "WO" if reg.access == "W" else "RW"} for f in fields]

    out = []
    for reg in regs:
        forms = list(instances(reg))
        entry = {"name": reg.name, "address": reg.address, "access": access[reg.access],
                 "perStream": reg.per_stream, "perPort": bool(reg.per_port or reg.per_pip),
                 "perLayer": bool(reg.per_pip), "const": reg.const, "fields": fields_json(reg.fields),
                 "accessors": [a.name for a in accessors(reg) if a.instance == reg.name],
                 "space": {"Chip": "chip", "HostInterface": "hostInterface"}[reg.space],
                 "block": os.path.basename(reg.where.split(".map")[0])}
        if reg.per_port or reg.per_pip:
            entry["instances"] = []
            for name, index, address, fields in forms:
                if index:
                    continue
                m = re.match(r"^Port(\d)(?:Pip(\d))?", name)
                inst = {"name": name, "address": int(address, 16), "port": int(m.group(1)),
                        "fields": fields_json(fields),
                        "accessors": [a.name for a in accessors(reg) if a.instance == name]}
                if m.group(2):
                    inst["layer"] = int(m.group(2))
                entry["instances"].append(inst)
        out.append(entry)
    write(path, json.dumps({"registers": out}, indent=1) + "\n")
TYPED_TOP = """// Typed register values of the VELT chip, for the library's own code.
// Generated from the register map (regmap/) by regmap/gen_regs.py; do not edit.
//
// Per register a value type with one member per field, its fields' bit
// positions in Fields, the values the map names as <field>_<name>, and pack /
// unpack between the value and the register word. A second layout of a
// register is a type of its own, <register>_<layout>, at the same address.
// Reading and writing them is hal/typed.h; nothing here is exported.
#pragma once

#include <cstdint>

#include "hal/field.h"

namespace velt::regs {

enum class Index { None, Port, Pip };
"""


def member(reg_name, f):
    """The field's member name; a member may not share its register's name."""
    return "field_" + f.name if f.name == reg_name else f.param


def typed_value(type_name, reg, fields):
    index = "Pip" if reg.per_pip else "Port" if reg.per_port else "None"
    out = [f"\n// {reg.name} 0x{reg.address:05X} {reg.access}",
           f"struct {type_name} {{"]
    out += [f"    std::uint32_t {member(type_name, f)} = 0;" for f in fields]
    out += [f"    static constexpr std::uint32_t kAddress = 0x{reg.address:05X}u;",
            f"    static constexpr std::uint32_t kConst = 0x{reg.const:08X}u;",
            f"    static constexpr Index kIndex = Index::{index};",
            f"    static constexpr bool kReadable = {'true' if reg.readable else 'false'};",
            f"    static constexpr bool kWritable = {'true' if reg.writable else 'false'};",
            "    struct Fields {"]
    out += [f"        static constexpr Field {member(type_name, f)}{{{f.msb}, {f.lsb}}};" for f in fields]
    out.append("    };")
    out.append("    // The fields most significant first, for lists that follow the register's order.")
    out.append("    static constexpr Field kFields[] = {"
               + ", ".join(f"Fields::{member(type_name, f)}" for f in fields) + "};")
    names = {member(type_name, f) for f in fields}
    for f in fields:
        for value_name, value in f.values.items():
            if f"{f.name}_{value_name}" in names:
                raise MapError(f"{reg.where}: value {value_name} of {f.name} takes the name of a field")
            out.append(f"    static constexpr std::uint32_t {f.name}_{value_name} = {value}u;")
    finds = "".join(f"\n        if (m == &{type_name}::{member(type_name, f)}) return Fields::{member(type_name, f)};"
                    for f in fields)
    out += ["    // The bit position of a member: fieldOf(&R::member), at compile time.",
            f"    static consteval Field fieldOf(std::uint32_t {type_name}::*m)",
            "    {" + finds,
            "        return {0, 0};  // not reached: every member is a field",
            "    }"]
    puts = "".join(f"\n        r = put(r, Fields::{m}, {m});" for m in (member(type_name, f) for f in fields))
    takes = "".join(f"\n        v.{m} = take(r, Fields::{m});" for m in (member(type_name, f) for f in fields))
    out += ["    // The fields put into a word: by default the register's constant bits, for a",
            "    // read-modify-write the word as read, whose bits outside the fields stay.",
            "    constexpr std::uint32_t pack(std::uint32_t r = kConst) const",
            "    {",
            f"        {puts.lstrip()}",
            "        return r;",
            "    }",
            f"    static constexpr {type_name} unpack(std::uint32_t r)",
            "    {",
            f"        {type_name} v;{takes}",
            "        return v;",
            "    }",
            "};"]
    return out


def emit_typed(regs, path):
    out = [TYPED_TOP]
    for reg in regs:
        out += typed_value(reg.name, reg, reg.fields)
        for layout, fields in reg.layouts:
            out += typed_value(f"{reg.name}_{layout}", reg, fields)
    out.append("\n}  // namespace velt::regs\n")
    write(path, "\n".join(out))


# ---------------------------------------------------------------------------
# Reference documentation: a doc comment per accessor


def address_text(a):
    """The accessor's register address as a reader writes it."""
    if a.index == ("port", "pip"):
        return f"0x{a.reg.address:05X} + 0x100 * port + 4 * pip"
    if a.index == ("port",):
        return f"0x{a.reg.address:05X} + 0x100 * port"
    return a.address


def accessor_doc(a):
    """One doc comment line: what the accessor does, register, field, bits, access."""
    where = f"{address_text(a)}, {a.reg.access}" + (", per stream" if a.reg.per_stream else "")
    reg = a.instance
    if a.kind == "get":
        what = f"Reads {reg} whole"
    elif a.kind == "set":
        what = f"Writes {reg} whole"
    elif a.kind == "get_flds":
        what = f"Reads every field of {reg}, most significant first"
    elif a.kind == "set_flds":
        const = f", constant bits 0x{a.reg.const:08X}" if a.reg.const else ""
        what = f"Writes every field of {reg} at once, other bits 0{const}"
    else:
        f = a.field
        bits = f"bit {f.msb}" if f.width == 1 else f"bits {f.msb}:{f.lsb}"
        if a.kind == "get_fld":
            what = f"Reads {reg}.{f.name}, {bits}" + (", read-only field" if f.ro else "")
        elif f.width == 32 or a.reg.access == "W":
            what = f"Writes {reg}.{f.name}, {bits}, without reading"
        else:
            what = f"Sets {reg}.{f.name}, {bits}, read-modify-write"
    return f"/** {what} ({where}). */"


def field_access(reg, f):
    if f.ro or reg.access == "R":
        return "R"
    return reg.access


def write(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
    if old != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--maps", required=True, help="directory of the .map files")
    ap.add_argument("--out", required=True, help="output directory")
    args = ap.parse_args()
    try:
        regs = []
        for name in MAP_ORDER:
            regs += parse_map(os.path.join(args.maps, name + ".map"))
        names = [r.name for r in regs]
        dup = {n for n in names if names.count(n) > 1}
        if dup:
            raise MapError(f"registers defined twice: {sorted(dup)}")
    except (MapError, OSError, KeyError, ValueError) as e:
        sys.exit(f"gen_regs: {e}")
    emit_header(regs, os.path.join(args.out, "include/velt/regs.h"))
    emit_sources(regs, os.path.join(args.out, "regs_accessors.cpp"))
    emit_catalogue(regs, os.path.join(args.out, "catalogue_data.cpp"))
    emit_manifest(regs, os.path.join(args.out, "accessor_manifest.inc"),
                  os.path.join(args.out, "regs_exports.txt"))
    emit_catalogue_json(regs, os.path.join(args.out, "registers.json"))
    try:
        emit_typed(regs, os.path.join(args.out, "internal/regs_typed.h"))
    except MapError as e:
        sys.exit(f"gen_regs: {e}")


if __name__ == "__main__":
    main()
