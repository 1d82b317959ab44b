"""The register table: every register's name, address, access, banks and
fields, from the register catalogue the project installs beside the
library (share/veltcsl/registers.json, written from the register map with
the accessors). This module alone knows where the table comes from; the
rest of the package asks it."""

import json
import os

from . import places

PATH = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), places.CATALOGUE))

_ACCESSOR = "QV_CSL_VELT_REGS_"


class Field:
    def __init__(self, row):
        self.name, self.msb, self.lsb = row["name"], row["msb"], row["lsb"]
        self.ro = row["access"] == "RO"
        self.width = self.msb - self.lsb + 1

    def take(self, value):
        return (value >> self.lsb) & ((1 << self.width) - 1)


class Register:
    def __init__(self, row):
        self.name, self.address, self.access = row["name"], row["address"], row["access"]
        self.index = ("port", "pip") if row["perLayer"] else ("port",) if row["perPort"] else ()
        self.per_stream = row["perStream"]
        self.fields = [Field(f) for f in row["fields"]]
        self.instances = row.get("instances", [])  # the named per-port and per-layer forms
        # A register the library reads field by field has no whole-register getter.
        self.fields_get_only = self.readable and _ACCESSOR + "get_" + self.name not in row["accessors"]

    @property
    def readable(self):
        return "R" in self.access

    @property
    def writable(self):
        return "W" in self.access

    def field(self, name):
        return next((f for f in self.fields if f.name == name), None)


def _load():
    try:
        with open(PATH, encoding="utf-8") as f:
            return [Register(r) for r in json.load(f)["registers"]]
    except OSError as e:
        raise ImportError(f"velt: the register catalogue {PATH} cannot be read ({e.strerror}); "
                          "the package needs the project's installed share/veltcsl/registers.json") from None


_ROWS = _load()
REGISTERS = {r.name: r for r in _ROWS}


def _by_address():
    # The host interface's registers come first in the catalogue; where a chip
    # register shares an address with one of them, the later, chip register's
    # name is the one a traced access gets.
    table = {}
    for reg in _ROWS:
        fields = {f.name: f for f in reg.fields}
        if reg.instances:
            for form in reg.instances:
                table[form["address"]] = (form["name"], [fields[f["name"]] for f in form["fields"]])
        else:
            table[reg.address] = (reg.name, reg.fields)
    return table


BY_ADDRESS = _by_address()
