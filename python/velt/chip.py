"""A VELT chip: a simulated one (of the process's own, or kept between
processes like veltctl's --chip) or a board's, with the library's
functions, its registers by name and, on a simulated chip, its trace,
faults and OSD."""

import os
import secrets
import subprocess

from . import native, places, presets
from .errors import Error, check
from .regs import Registers
from .trace import Trace

# The kinds of host call a fault can hit, as the model numbers them.
_FAULT_KINDS = {"read": 0, "write": 1, "select": 2, "malloc": 3, "free": 4}
_STREAMS = 32


class Functions:
    """Every library function as chip.lib.NAME, with the chip's handle passed first."""

    def __init__(self, chip):
        self._chip = chip

    def __getattr__(self, name):
        if not name.startswith("QV_CSL_"):
            raise AttributeError(name)
        try:
            function = getattr(native.csl(), name)
        except AttributeError:
            raise AttributeError(f"the library has no function {name}") from None
        args = native.ffi.typeof(function).args
        takes_handle = bool(args) and args[0].cname == "QV_CSL_HANDLE *"

        def call(*values):
            if takes_handle:
                values = (self._chip.handle, *values)
            values = [v.encode() if isinstance(v, str) else v for v in values]
            return check(name, function(*values))

        call.__name__ = name
        return call

    def __dir__(self):
        return [n for n in dir(native.csl()) if n.startswith("QV_CSL_") and callable(getattr(native.csl(), n))]


def veltctl(*args):
    """Runs the installed veltctl (the one of this package's tree, else the
    one on PATH); its standard output. veltctl finds its libraries by its own
    run path; one that cannot (the loader refuses to start it) is run again
    with this package's libraries on LD_LIBRARY_PATH."""
    here = os.path.dirname(os.path.abspath(__file__))
    beside = os.path.normpath(os.path.join(here, places.PROGRAMS, "veltctl"))
    program = beside if os.access(beside, os.X_OK) else "veltctl"
    p = subprocess.run([program, *args], capture_output=True, text=True)
    if p.returncode == 127 and "error while loading shared libraries" in p.stderr:
        env = dict(os.environ)
        libraries = os.path.normpath(os.path.join(here, places.LIBRARIES))
        env["LD_LIBRARY_PATH"] = os.pathsep.join(filter(None, [libraries, env.get("LD_LIBRARY_PATH")]))
        p = subprocess.run([program, *args], capture_output=True, text=True, env=env)
    if p.returncode:
        raise RuntimeError(f"veltctl {' '.join(args)}: exit {p.returncode}: {p.stderr.strip()}")
    return p.stdout


class Chip:
    def __init__(self, kind):
        self._kind = kind
        self._sim = None
        self._board = None
        self._name = None
        self._window = None
        self.handle = None
        self.regs = Registers(self)
        self.lib = Functions(self)

    # ---- opening and closing ------------------------------------------------

    @classmethod
    def simulated(cls, name=None):
        """A simulated chip of this process's own, or with name the kept chip
        that veltctl --chip NAME sees: locked while this Chip is open, its
        state stored back when it closes."""
        chip = cls("sim")
        chip._name = name
        chip._open_sim(0)
        return chip

    def _open_sim(self, input_ports):
        lib = native.sim()
        name = self._name.encode() if self._name is not None else native.ffi.NULL
        self._sim = lib.velt_py_open(name, input_ports)
        if self._sim == native.ffi.NULL:
            self._sim = None
            raise ValueError(f"simulated chip {self._name}: {native.text(lib.velt_py_error())}")
        self.handle = lib.velt_py_handle(self._sim)

    @staticmethod
    def remove(name):
        """Removes the kept simulated chip of that name (veltctl chip --remove); False when there was none."""
        lib = native.sim()
        removed = lib.velt_py_remove(name.encode())
        if removed < 0:
            raise ValueError(f"simulated chip {name}: {native.text(lib.velt_py_error())}")
        return removed == 1

    @classmethod
    def board(cls, window, name="velt"):
        """The chip behind a board's register window ("uio:/dev/uio0",
        "pci:DDDD:BB:DD.F", "mem:0xBASE", "file:PATH"); name: its shared
        blocks and lock. The lock is held while this Chip is open."""
        chip = cls("board")
        lib = native.board()
        out = native.ffi.new("velt_board **")
        check("velt_board_open", lib.velt_board_open(window.encode(), name.encode(), out))
        chip._board, chip._window, chip._name = out[0], window, name
        chip.handle = native.ffi.new("QV_CSL_HANDLE *")
        lib.velt_board_attach(chip._board, chip.handle)
        try:
            check("velt_board_lock", lib.velt_board_lock(chip._board))
        except Error:
            chip.close()
            raise
        return chip

    def close(self):
        """Releases what the chip holds: a kept chip is stored and unlocked,
        a board unlocked and closed. A second close does nothing."""
        if self._sim is not None:
            native.sim().velt_py_close(self._sim, 1)
            self._sim = None
        if self._board is not None:
            native.board().velt_board_close(self._board)
            self._board = None
        self.handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    def _need_sim(self, what):
        if self._sim is None:
            raise TypeError(f"{what} is the simulated chip's, and this chip is {'closed' if self._kind == 'sim' else 'a board'}")
        return native.sim()

    def store(self):
        """Writes a kept chip's state back now (close does it too)."""
        lib = self._need_sim("store")
        if lib.velt_py_store(self._sim):
            raise RuntimeError(native.text(lib.velt_py_error()))

    # ---- what veltctl does, as calls ----------------------------------------

    def select(self, stream):
        """Selects the stream whose per-stream registers later accesses reach."""
        if not isinstance(stream, int) or not 0 <= stream < _STREAMS:
            raise ValueError(f"stream={stream!r}: give 0 to {_STREAMS - 1}")
        host = native.sim() if self._kind == "sim" else native.board()
        check("OSAL_SetSid", host.OSAL_SetSid(self.handle, stream))

    def up(self, preset="720p_VP3", font=False):
        """Brings the chip up as veltctl up does: reset and open both sides,
        then the whole-chip preset (its ports made input ports of a simulated chip)."""
        whole = presets.address("chip", preset)
        if self._name is not None and self._sim is not None:
            # A kept chip takes its port directions when it is opened.
            ports = sum(1 << p for p in range(8) if whole.ports[p] != native.ffi.NULL)
            native.sim().velt_py_close(self._sim, 1)
            self._sim = None
            self._open_sim(ports)
        self.handle.fontLoad = 1 if font else 0
        self.lib.QV_CSL_ENC_forcedInit(1, 1, 0)
        self.lib.QV_CSL_DEC_forcedInit(0, 1)
        self.lib.QV_CSL_ENC_GLOBAL_config(whole)

    def _veltctl(self, *args):
        """veltctl --json ARGS on this chip, its document. On a board, the
        chip's lock is lent to veltctl for the run; a simulated chip is shown
        to it as a temporary kept copy of its state, removed afterwards."""
        import json
        if self._board is not None:
            native.board().velt_board_unlock(self._board)
            try:
                return json.loads(veltctl("--board", self._window, "--chip", self._name, "--json", *args))
            finally:
                check("velt_board_lock", native.board().velt_board_lock(self._board))
        lib = self._need_sim(args[0])
        copy = f"velt-py-{os.getpid()}-{secrets.token_hex(6)}"
        if lib.velt_py_keep_copy(self._sim, copy.encode()):
            raise RuntimeError(native.text(lib.velt_py_error()))
        try:
            return json.loads(veltctl("--chip", copy, "--json", *args))
        finally:
            lib.velt_py_remove(copy.encode())

    def status(self):
        """The chip's report, the document of veltctl status --json. The
        library has no call for it: veltctl makes it."""
        doc = self._veltctl("status")
        if self._sim is not None:
            # The report names the chip it read: this one, not its copy.
            doc["chip"]["target"] = f"kept simulated chip {self._name}" if self._name else "simulated chip"
        return doc

    # ---- the simulated chip's own powers --------------------------------------

    def trace(self):
        """with chip.trace() as t: records every host call of the block."""
        self._need_sim("trace")
        return Trace(self)

    def fail(self, after=0, kind="write", status=0xE00000FF, every=False):
        """The call of that kind after `after` more succeed fails with status,
        once (every=True: that call and every later one, until clear_faults)."""
        lib = self._need_sim("fail")
        if kind not in _FAULT_KINDS:
            raise ValueError(f"kind={kind!r}: one of {', '.join(_FAULT_KINDS)}")
        if not isinstance(after, int) or after < 0 or (every and after):
            raise ValueError(f"after={after!r}: a count of calls from 0 (every=True takes none)")
        if not isinstance(status, int) or not 0 < status <= 0xFFFFFFFF:
            raise ValueError(f"status={status!r}: a non-zero 32-bit status")
        lib.velt_py_fail(self._sim, _FAULT_KINDS[kind], 0 if every else after + 1, status)

    def clear_faults(self):
        native.sim().velt_py_clear_faults(self._need_sim("clear_faults") and self._sim)

    def osd_lines(self, stream):
        """The OSD lines of an encoder stream as the chip shows them: (text, vpos, hpos) per line."""
        lib = self._need_sim("osd")
        if not isinstance(stream, int) or not 0 <= stream < _STREAMS:
            raise ValueError(f"stream={stream!r}: give 0 to {_STREAMS - 1}")
        codes = native.ffi.new("uint8_t[62]")
        placed, vpos, hpos = (native.ffi.new("uint32_t *") for _ in range(3))
        lines = []
        for line in range(4):
            lib.velt_py_osd_line(self._sim, stream, line, codes, placed, vpos, hpos)
            text = bytes(codes).split(b"\n")[0].replace(b"\0", b" ").decode("latin-1").rstrip()
            lines.append((text, vpos[0] if placed[0] else line, hpos[0] if placed[0] else 0))
        return lines

    def osd(self, stream):
        """The OSD text of an encoder stream, one line of text per OSD line."""
        return "\n".join(text for text, _, _ in self.osd_lines(stream))

    def osd_png(self, stream, path):
        """Draws what the chip shows on an encoder stream's picture into the
        PNG file path, as veltctl osd --png does (veltctl draws it, from the
        chip's font memory and overlay); returns the picture's width and height."""
        if not isinstance(stream, int) or not 0 <= stream < _STREAMS:
            raise ValueError(f"stream={stream!r}: give 0 to {_STREAMS - 1}")
        path = os.fspath(path)
        if not isinstance(path, str) or not path:
            raise ValueError(f"path={path!r}: give the PNG file's path")
        picture = self._veltctl("osd", str(stream), "--png", os.path.abspath(path))["png"]
        return picture["width"], picture["height"]
