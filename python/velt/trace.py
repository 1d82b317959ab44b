"""The simulated chip's record of every host call, as entries.

with chip.trace() as t:
    chip.regs.CodingCfg1.update(sliceMbs=8, stream=3)
[(e.kind, e.register, e.fields) for e in t if e.kind == "write"]
"""

from . import catalogue, native

# The model's kinds of call, in its order.
_KINDS = ("read", "write", "select", "shm", "shm", "log")


class Entry:
    """One host call: .kind ("read", "write", "select", "shm", "log"), .address,
    .register (its name, None where there is none), .value (read: the value
    returned; write: written; select: the stream asked for), .fields (the
    value by field, for reads and writes of a register), .stream (the stream
    selected when the call was made; select: the stream it selects),
    .status, .injected, .text (a log line)."""

    __slots__ = ("kind", "address", "register", "value", "fields", "stream", "status", "injected", "text")

    def __init__(self, event, text):
        self.kind = _KINDS[event.call]
        self.value, self.status, self.injected, self.text = event.value, event.status, bool(event.injected), text
        self.stream = event.value if self.kind == "select" else event.stream
        self.address, self.register, self.fields = None, None, {}
        if self.kind in ("read", "write"):
            self.address = event.address
            name, fields = catalogue.BY_ADDRESS.get(event.address, (None, []))
            self.register = name
            self.fields = {f.name: f.take(event.value) for f in fields}

    def __repr__(self):
        where = f" {self.register or hex(self.address)}" if self.address is not None else ""
        return f"<{self.kind}{where} {self.value:#x} stream {self.stream}>"


class Trace:
    """Records while its with-block runs; afterwards holds what it recorded."""

    def __init__(self, chip):
        self._chip, self._entries, self._live = chip, [], False

    def __enter__(self):
        lib = native.sim()
        lib.velt_py_trace_clear(self._chip._sim)
        lib.velt_py_trace_enable(self._chip._sim, 1)
        self._live = True
        return self

    def __exit__(self, *exc):
        native.sim().velt_py_trace_enable(self._chip._sim, 0)
        self._entries = self._fetch()
        self._live = False
        return False

    def _fetch(self):
        lib, chip = native.sim(), self._chip._sim
        event = native.ffi.new("velt_py_event *")
        out = []
        for i in range(lib.velt_py_trace_size(chip)):
            lib.velt_py_trace_event(chip, i, event)
            out.append(Entry(event, native.text(lib.velt_py_trace_text(chip, i)) or None))
        return out

    def _now(self):
        return self._fetch() if self._live else self._entries

    def __iter__(self):
        return iter(self._now())

    def __len__(self):
        return len(self._now())

    def __getitem__(self, i):
        return self._now()[i]

    def of(self, kind=None, register=None):
        """The entries of one kind and/or one register."""
        return [e for e in self._now() if kind in (None, e.kind) and register in (None, e.register)]
