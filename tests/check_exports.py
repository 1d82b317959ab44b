#!/usr/bin/env python3
"""Compare the library's exported symbols with the accessors the register map implies."""
import argparse
import re
import subprocess
import sys

ap = argparse.ArgumentParser()
ap.add_argument("--nm", required=True)
ap.add_argument("--library", required=True)
ap.add_argument("--accessors", required=True)
args = ap.parse_args()

# A shared library's dynamic symbols; a static archive's global ones.
table = "-g" if args.library.endswith(".a") else "-D"
out = subprocess.run([args.nm, table, "--defined-only", args.library],
                     check=True, capture_output=True, text=True).stdout
exported = {line.split()[-1] for line in out.splitlines() if len(line.split()) >= 3}
exported = {s.split("@")[0] for s in exported}
expected = {line.strip() for line in open(args.accessors) if line.strip()}

accessors = {s for s in exported if s.startswith("QV_CSL_VELT_REGS_")}
missing = sorted(expected - accessors)
extra = sorted(accessors - expected)
# Besides the API, the library exports its documented data objects only.
foreign = sorted(s for s in exported
                 if not s.startswith("QV_CSL_") and not re.match(r"^(usDefaultFont|ui\w+Table|uiDsfThr|stQV_CSL_\w+|pstQV_CSL_\w+)$", s)
                 and not s.startswith("_"))
for name, items in (("missing accessors", missing), ("accessors the map excludes", extra),
                    ("symbols outside the library's names", foreign)):
    if items:
        print(f"{name} ({len(items)}):", *items[:40], sep="\n  ")
print(f"{len(accessors)} accessors exported, {len(expected)} expected")
sys.exit(1 if missing or extra or foreign else 0)
