"""The library's records, made from their C types.

velt.record("QV_CSL_ENC_H264ENCODER_RC_CBR", bitRate=4000, bufferSize=4000000)
gives a zero-filled record with its size word (and, for the records that
have one, its type word) filled in and the named fields set; its fields read
and write as attributes.
"""

import cffi

from . import native


def type_word(name):
    """The type word of a record that has one: the constant PREFIX_TYPE_SUFFIX of PREFIX_SUFFIX."""
    parts = name.split("_")
    for cut in range(len(parts) - 1, 0, -1):
        constant = "_".join(parts[:cut]) + "_TYPE_" + "_".join(parts[cut:]).upper()
        value = getattr(native.csl(), constant, None)
        if value is not None:
            return value
    return None


def record(name, **fields):
    try:
        rec = native.ffi.new(name + " *")
    except (cffi.CDefError, cffi.FFIError) as e:
        raise TypeError(f"no record type {name}") from e
    members = dict(native.ffi.typeof(rec).item.fields or ())
    if "size" in members:
        rec.size = native.ffi.sizeof(name)
    if "type" in members:
        word = type_word(name)
        if word is None:
            raise TypeError(f"{name}: no type constant for its type word")
        rec.type = word
    for key, value in fields.items():
        if key not in members:
            raise TypeError(f"{name} has no field {key}")
        setattr(rec, key, value)
    return rec


def copy(rec):
    """A copy of a record (a preset, say) that can be changed without changing the original."""
    out = native.ffi.new(native.ffi.typeof(rec))
    out[0] = rec[0]
    return out
