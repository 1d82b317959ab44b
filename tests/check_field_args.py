#!/usr/bin/env python3
"""Refuse library sources that name a whole-register field accessor of more than three fields.

Beyond three fields, code hands values by position, where two swapped values
still compile; such registers are read and written through their typed values
(hal/typed.h) instead, which name every field."""
import argparse
import pathlib
import re
import sys

LIBRARY_DIRS = ["core", "dec", "enc", "global", "hal", "osd", "presets", "videoports"]
MAX_FIELDS = 3

ap = argparse.ArgumentParser()
ap.add_argument("--manifest", required=True, help="accessor_manifest.inc of the build")
ap.add_argument("--source", required=True, help="the source tree")
args = ap.parse_args()

# Manifest rows: {"name", pointer, arguments after the handle, index arguments, Kind::..., ...}
fields = {}
for m in re.finditer(r'^\{"(QV_CSL_VELT_REGS_\w+_flds)", .*?\)\), (\d+), (\d+), Kind::',
                     pathlib.Path(args.manifest).read_text(), re.M):
    fields[m.group(1)] = int(m.group(2)) - int(m.group(3))
if not fields:
    sys.exit("no _flds accessors in the manifest: is it the right file?")

found = []
root = pathlib.Path(args.source)
for d in LIBRARY_DIRS:
    for path in sorted((root / d).rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            for name in re.findall(r"\bQV_CSL_VELT_REGS_\w+_flds\b", line):
                if fields.get(name, 0) > MAX_FIELDS:
                    found.append(f"{path.relative_to(root)}:{number}: {name} ({fields[name]} fields)")
if found:
    print(f"accessors of more than {MAX_FIELDS} fields named in library code:", *found, sep="\n  ")
    sys.exit(1)
