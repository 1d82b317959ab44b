"""The VELT chip for Python test benches.

    import velt
    with velt.Chip.simulated() as chip:
        chip.up(preset="720p_VP3")
        cfg = chip.regs.CodingCfg1.read(stream=0)
        rc = velt.record("QV_CSL_ENC_H264ENCODER_RC_CBR", bitRate=4000, bufferSize=4000000,
                         maxDelay=1000, tuningLevel=2)
        chip.lib.QV_CSL_ENC_H264ENCODER_setStreamParams(0, rc, 6)
"""

from . import presets
from .chip import Chip
from .errors import Error
from .records import copy, record

__all__ = ["Chip", "Error", "copy", "presets", "record"]
