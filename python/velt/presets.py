"""The library's presets by name, as copies that may be changed:

velt.presets.timing("1080p60")             encoder-side port timing (side="dec": the decoder's)
velt.presets.layer("720")                  a layer (side="dec" as well)
velt.presets.port("720p")                  a whole encoder port
velt.presets.encoder("720p")               an encoder stream's ALL record
velt.presets.chip("720p_VP3")              a whole chip
velt.presets.names("timing")               the names of a kind
"""

from . import native
from .records import copy

# kind: the exported records' name prefix, by side
_KINDS = {
    "timing": {"enc": "ENC_VIDEOPORTS_PORT_CFG_", "dec": "DEC_VIDEOPORTS_PORT_CFG_"},
    "layer": {"enc": "ENC_VIDEOPORTS_LAYER_", "dec": "DEC_VIDEOPORTS_LAYER_"},
    "port": {"enc": "ENC_VIDEOPORTS_ALL_"},
    "encoder": {"enc": "ENC_H264ENCODER_ALL_"},
    "chip": {"enc": "ENC_GLOBAL_ALL_"},
}


def _prefix(kind, side):
    sides = _KINDS[kind]
    if side not in sides:
        raise ValueError(f"{kind} presets: side {side!r} (there are: {', '.join(sides)})")
    return "stQV_CSL_" + sides[side]


def names(kind, side="enc"):
    prefix = _prefix(kind, side)
    return [n[len(prefix):] for n in dir(native.csl()) if n.startswith(prefix)]


def address(kind, name, side="enc"):
    """The library's own preset record (not a copy)."""
    if name not in names(kind, side):
        raise ValueError(f"no {kind} preset {name!r}; there are: {', '.join(names(kind, side))}")
    return native.ffi.addressof(native.csl(), _prefix(kind, side) + name)


def _getter(kind):
    def get(name, side="enc"):
        return copy(address(kind, name, side))
    get.__name__ = kind
    get.__doc__ = f"A copy of the {kind} preset of that name."
    return get


timing, layer, port, encoder, chip = (_getter(k) for k in ("timing", "layer", "port", "encoder", "chip"))
