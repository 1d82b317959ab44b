"""The register table: every register's name, address, access, banks and
fields, as the register map gives them. This module alone knows where the
table comes from (registers.json, written at build time from the map by the
accessor generator's parser); the rest of the package asks it."""

import json
import os

_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "registers.json")


class Field:
    def __init__(self, row):
        self.name, self.msb, self.lsb = row["name"], row["msb"], row["lsb"]
        self.ro, self.param = row["ro"], row["param"]
        self.width = self.msb - self.lsb + 1

    def take(self, value):
        return (value >> self.lsb) & ((1 << self.width) - 1)


class Register:
    def __init__(self, row):
        self.name, self.address, self.access = row["name"], row["address"], row["access"]
        self.space = row["space"]
        self.index = tuple(row["index"])           # ("port",), ("port", "pip") or ()
        self.per_stream = row["perStream"]
        self.fields_get_only = row["fieldsGetOnly"]
        self.fields = [Field(f) for f in row["fields"]]
        self.instances = row["instances"]          # the named per-port and per-layer forms

    @property
    def readable(self):
        return "R" in self.access

    @property
    def writable(self):
        return "W" in self.access

    def field(self, name):
        return next((f for f in self.fields if f.name == name), None)


def _load():
    with open(_PATH, encoding="utf-8") as f:
        return [Register(r) for r in json.load(f)["registers"]]


REGISTERS = {r.name: r for r in _load()}


def _by_address():
    # An address shared by a host-interface and a chip register is the chip register's.
    table = {}
    for reg in sorted(REGISTERS.values(), key=lambda r: r.space != "HostInterface"):
        fields = {f.name: f for f in reg.fields}
        if reg.instances:
            for form in reg.instances:
                table[form["address"]] = (form["name"], [fields[n] for n in form["fields"]])
        else:
            table[reg.address] = (reg.name, reg.fields)
    return table


BY_ADDRESS = _by_address()
