"""Registers by name, through the library's generated accessors.

chip.regs.CodingCfg1.read(stream=3)            one read; a value with one attribute per field and .raw
chip.regs.CodingCfg1.write(sliceMbs=8, stream=3) the whole register from the named fields, the rest 0
chip.regs.CodingCfg1.update(sliceMbs=8, stream=3) one field through its field setter
chip.regs.PortCfg2.read(port=3), chip.regs.PortPipCtrl.read(port=3, pip=1)

A per-stream register's stream= selects the stream first (OSAL_SetSid);
without it the access reaches the stream selected now.
"""

from . import catalogue, native
from .errors import check

_LIMITS = {"port": 8, "pip": 4, "stream": 32}


class Value:
    """A register's value: .raw and one attribute per field."""

    def __init__(self, register, raw, fields):
        self.register, self.raw = register, raw
        self.__dict__.update(fields)

    def fields(self):
        return {f.name: getattr(self, f.name) for f in catalogue.REGISTERS[self.register].fields}

    def __eq__(self, other):
        return isinstance(other, Value) and (self.register, self.raw) == (other.register, other.raw)

    def __repr__(self):
        inner = " ".join(f"{k}={v:#x}" for k, v in self.fields().items())
        return f"<{self.register} {self.raw:#010x} {inner}>"


def _index(name, value):
    if not isinstance(value, int) or not 0 <= value < _LIMITS[name]:
        raise ValueError(f"{name}={value!r}: give {name} 0 to {_LIMITS[name] - 1}")
    return value


class Register:
    def __init__(self, chip, reg):
        self._chip, self._reg = chip, reg

    def __repr__(self):
        return f"<register {self._reg.name} {self._reg.address:#07x} {self._reg.access}>"

    @property
    def fields(self):
        return [f.name for f in self._reg.fields]

    def _call(self, kind, *args, where):
        """The accessor QV_CSL_VELT_REGS_<kind> with the handle and the indices first."""
        name = "QV_CSL_VELT_REGS_" + kind
        return check(name, getattr(native.csl(), name)(self._chip.handle, *where, *args))

    def _where(self, stream, port, pip):
        reg = self._reg
        given = {"port": port, "pip": pip}
        for name in ("port", "pip"):
            if (given[name] is not None) != (name in reg.index):
                need = "needs" if name in reg.index else "takes no"
                raise TypeError(f"{reg.name} {need} {name}=")
        if stream is not None:
            if not reg.per_stream:
                raise TypeError(f"{reg.name} is not a per-stream register: it takes no stream=")
            self._chip.select(_index("stream", stream))
        return [_index(n, given[n]) for n in reg.index]

    def read(self, stream=None, port=None, pip=None):
        reg = self._reg
        if not reg.readable:
            raise TypeError(f"{reg.name} is write-only")
        where = self._where(stream, port, pip)
        out = native.ffi.new("uint32_t *")
        if not reg.fields_get_only:
            self._call(f"get_{reg.name}", out, where=where)
            raw = out[0]
            return Value(reg.name, raw, {f.name: f.take(raw) for f in reg.fields})
        # A register read by field only: one field getter per field, as the library reads it.
        values = {}
        for f in reg.fields:
            self._call(f"get_{reg.name}_{f.name}_fld", out, where=where)
            values[f.name] = out[0]
        raw = sum(v << f.lsb for f, v in zip(reg.fields, values.values()))
        return Value(reg.name, raw, values)

    def _value(self, field, value):
        if not isinstance(value, int) or not 0 <= value < 1 << field.width:
            raise ValueError(f"{self._reg.name}.{field.name}={value!r}: a {field.width}-bit field")
        return value

    def _writable_field(self, name):
        f = self._reg.field(name)
        if f is None:
            raise TypeError(f"{self._reg.name} has no field {name}")
        if f.ro:
            raise TypeError(f"{self._reg.name}.{name} is read-only")
        return f

    def write(self, stream=None, port=None, pip=None, raw=None, **fields):
        """The whole register: raw=VALUE, or named fields (those not given are 0)."""
        reg = self._reg
        if not reg.writable:
            raise TypeError(f"{reg.name} is read-only")
        if raw is not None and fields:
            raise TypeError("give raw= or fields, not both")
        values = {n: self._value(self._writable_field(n), v) for n, v in fields.items()}
        where = self._where(stream, port, pip)
        if raw is not None:
            if not isinstance(raw, int) or not 0 <= raw <= 0xFFFFFFFF:
                raise ValueError(f"raw={raw!r}: a 32-bit value")
            self._call(f"set_{reg.name}", raw, where=where)
        else:
            self._call(f"set_{reg.name}_flds", *(values.get(f.name, 0) for f in reg.fields), where=where)

    def update(self, stream=None, port=None, pip=None, **field):
        """One field, through the library's field setter."""
        if len(field) != 1:
            raise TypeError("update takes exactly one field")
        (name, value), = field.items()
        if not self._reg.writable:
            raise TypeError(f"{self._reg.name} is read-only")
        f = self._writable_field(name)
        value = self._value(f, value)
        where = self._where(stream, port, pip)
        self._call(f"set_{self._reg.name}_{name}_fld", value, where=where)


class Registers:
    """Every register of the chip as an attribute: chip.regs.CodingCfg1."""

    def __init__(self, chip):
        self._chip = chip

    def __getattr__(self, name):
        reg = catalogue.REGISTERS.get(name)
        if reg is None:
            raise AttributeError(f"the chip has no register {name}")
        return Register(self._chip, reg)

    def __getitem__(self, name):
        return getattr(self, name)

    def __dir__(self):
        return list(catalogue.REGISTERS)
