"""The shared libraries, opened with cffi in ABI mode over the declarations
made from the public headers at build time.

The library calls the host platform functions (OSAL_*) of whichever host is
loaded first into the process's global scope: the simulated chip or the
board platform. One process therefore drives chips of one kind; the first
chip opened decides which.
"""

import os

import cffi

from . import places

HERE = os.path.dirname(os.path.abspath(__file__))

ffi = cffi.FFI()
with open(os.path.join(HERE, "declarations.h"), encoding="utf-8") as _f:
    ffi.cdef(_f.read())

# Each library by its run-time name first, then its development link.
LIBRARIES = {
    "csl": ["libveltcsl.so.0", "libveltcsl.so"],
    "sim": ["libveltsim.so.0", "libveltsim.so"],
    "board": ["libveltboard.so.0", "libveltboard.so"],
}

_GLOBAL = ffi.RTLD_NOW | ffi.RTLD_GLOBAL
_loaded = {}
_host = None


def _open(kind, flags):
    """The library of that kind: beside the package's install place, else on the loader's path."""
    if kind in _loaded:
        return _loaded[kind]
    tried = []
    for name in LIBRARIES[kind]:
        for path in (os.path.normpath(os.path.join(HERE, places.LIBRARIES, name)), name):
            try:
                _loaded[kind] = ffi.dlopen(path, flags)
                return _loaded[kind]
            except OSError as e:
                tried.append(str(e))
    raise OSError(f"velt: cannot load the {kind} library: " + "; ".join(tried))


def host(kind):
    """Load the host of that kind ("sim" or "board") and the library over it."""
    global _host
    if _host is None:
        _open(kind, _GLOBAL)
        _open("csl", ffi.RTLD_NOW)
        # After both libraries it needs, so that the loader finds them
        # loaded already wherever they were installed.
        if kind == "sim":
            _loaded["py"] = ffi.dlopen(os.path.join(HERE, "libveltpy.so"), _GLOBAL)
        _host = kind
    elif _host != kind:
        raise RuntimeError(f"velt: this process drives {_host} chips; a {kind} chip needs a process of its own")
    return _loaded["csl"]


def csl():
    """The library, over the host loaded already (the simulated chip if none is)."""
    return host(_host or "sim")


def sim():
    host("sim")
    return _loaded["py"]


def board():
    host("board")
    return _loaded["board"]


def text(pointer):
    return ffi.string(pointer).decode("utf-8", "replace") if pointer != ffi.NULL else None
