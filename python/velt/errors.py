"""The failure of a library call, a host call or the simulated chip."""

import json
import os

from . import native

# The simulated chip's statuses and their meanings, from its header.
with open(os.path.join(native.HERE, "sim_statuses.json"), encoding="utf-8") as _f:
    SIM_STATUSES = {int(k): v for k, v in json.load(_f).items()}


def status_text(status):
    """The meaning of a status: the simulated chip's, else the library's."""
    if native._host == "sim" and status in SIM_STATUSES:
        return SIM_STATUSES[status]
    out = native.ffi.new("const char **")
    if native.csl().QV_CSL_statusText(status, out) == 0 and out[0] != native.ffi.NULL:
        return native.text(out[0])
    return "a host status"


class Error(Exception):
    """A non-zero status: .code (the status), .function (who returned it), .text (its meaning)."""

    def __init__(self, code, function, text=None):
        self.code = code
        self.function = function
        self.text = text if text is not None else status_text(code)
        super().__init__(f"{function}: status 0x{code:08X} ({self.text})")


def check(function, status):
    if status:
        raise Error(status, function)
    return status
