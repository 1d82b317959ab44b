#!/usr/bin/env python3
"""The register map's value names and second layouts: what the generator refuses, and what it makes."""
import os
import subprocess
import sys
import tempfile

GEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "regmap", "gen_regs.py")
MAPS = ["host_interface", "system", "gpio", "videoports", "dram", "encoder", "decoder", "dma", "flash", "i2c"]

# map text of encoder.map, what the generator must say (None: it must succeed)
CASES = [
    ("Mode 0x10 RW mode 2:0 {off=1, on=9}", "value on of mode does not fit 2:0"),
    ("Mode 0x10 RW mode 2:0 {1x=1}", "bad value name"),
    ("Mode 0x10 RW mode_b 4, mode 3:0 {b=1}", "value b of mode takes the name of a field"),
    ("  layout other  a 3:0", "a layout needs a name, fields and a register above it"),
    ("Word 0x10 W a 7:0\n  layout other  b 7:0, c 3:0", "overlaps another field"),
    ("Word 0x10 W a 15:8 {top=0xFF}, b 3:0\n  layout other  c 15:0 {mark=0x1FFF}", None),
]

failed = 0
for text, expected in CASES:
    with tempfile.TemporaryDirectory() as tmp:
        for name in MAPS:
            with open(os.path.join(tmp, name + ".map"), "w") as f:
                f.write(text + "\n" if name == "encoder" else "")
        run = subprocess.run([sys.executable, GEN, "--maps", tmp, "--out", os.path.join(tmp, "out")],
                             capture_output=True, text=True)
        if expected is None:
            typed = open(os.path.join(tmp, "out", "internal", "regs_typed.h")).read() if run.returncode == 0 else ""
            ok = all(s in typed for s in ("struct Word {", "a_top = 255u;", "struct Word_other {",
                                          "c_mark = 8191u;", "static constexpr Field c{15, 0};"))
        else:
            ok = run.returncode != 0 and expected in run.stderr
        if not ok:
            failed += 1
            print(f"map {text!r}: expected {expected or 'success'}, got exit {run.returncode}: {run.stderr.strip()}")
sys.exit(1 if failed else 0)
