#!/usr/bin/env python3
"""Make the package's C declarations from the public headers.

The headers are run through the C preprocessor with the standard headers
replaced by empty ones (cffi knows their types) and the export markers
empty, so the output is the plain declarations that cffi's cdef takes.
Integer constants defined as macros are added as `#define NAME VALUE`.
With --statuses, the simulated chip's statuses (its header's constants of
the form `kName = 0xE...; // meaning`) are written as JSON: status -> meaning.
"""

import argparse
import json
import os
import re
import subprocess
import sys

SIM_STATUS = re.compile(r"constexpr std::uint32_t k\w+ = (0xE[0-9A-Fa-f]{7});\s*//+<? ?(.*)$")
MACRO = re.compile(r"^#define ((?:QV_CSL|VELT)_\w+) (0x[0-9A-Fa-f]+|\d+)[uU]?$")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cc", required=True)
    ap.add_argument("--stub", required=True, help="directory of the empty standard headers")
    ap.add_argument("--include", action="append", required=True, help="header directories")
    ap.add_argument("--header", action="append", required=True, help="headers to declare, in order")
    ap.add_argument("--out", required=True)
    ap.add_argument("--statuses", help="write the simulated chip's statuses (velt/sim.h) here")
    args = ap.parse_args()

    source = "".join(f"#include <{h}>\n" for h in args.header)
    flags = [args.cc, "-x", "c", "-std=c99", "-nostdinc", "-I", args.stub]
    for d in args.include:
        flags += ["-I", d]
    run = lambda extra: subprocess.run(flags + extra + ["-"], input=source, capture_output=True,
                                       text=True, check=True).stdout
    try:
        body = run(["-E", "-P"])
        macros = [f"#define {m.group(1)} {m.group(2)}" for m in map(MACRO.match, run(["-E", "-dM"]).splitlines())
                  if m]
    except subprocess.CalledProcessError as e:
        sys.exit(f"declarations: the preprocessor failed:\n{e.stderr}")
    lines = [l for l in body.splitlines() if l.strip()]
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("\n".join(sorted(macros) + lines) + "\n")
    if args.statuses:
        header = next(os.path.join(d, "velt/sim.h") for d in args.include if os.path.exists(os.path.join(d, "velt/sim.h")))
        with open(header, encoding="utf-8") as f:
            statuses = {int(m.group(1), 16): "simulated chip: " + m.group(2).strip()
                        for m in map(SIM_STATUS.search, f) if m}
        with open(args.statuses, "w", encoding="utf-8") as out:
            json.dump(statuses, out, indent=1)


if __name__ == "__main__":
    main()
