#!/usr/bin/env python3
"""Every exported function of the library has a row in the fuzz harness's driver table, and every row an export."""
import argparse
import subprocess
import sys

ap = argparse.ArgumentParser()
ap.add_argument("--nm", required=True)
ap.add_argument("--library", required=True)
ap.add_argument("--lister", required=True, help="velt_fuzz_replay, which prints its rows with --list")
args = ap.parse_args()

out = subprocess.run([args.nm, "-D", "--defined-only", args.library], check=True, capture_output=True, text=True).stdout
functions = {line.split()[-1].split("@")[0] for line in out.splitlines()
             if len(line.split()) >= 3 and line.split()[1] in ("T", "W", "i")}
functions = {f for f in functions if f.startswith("QV_CSL_")}
rows = [r for r in subprocess.run([args.lister, "--list"], check=True, capture_output=True,
                                  text=True).stdout.splitlines() if r]

prefixes = [r[:-1] for r in rows if r.endswith("*")]
names = {r for r in rows if not r.endswith("*")}
covered = {f for f in functions if f in names or any(f.startswith(p) for p in prefixes)}
problems = [("exported functions without a driver row", sorted(functions - covered)),
            ("driver rows without an exported function", sorted(names - functions)),
            ("driver prefixes matching no export", sorted(p for p in prefixes if not any(f.startswith(p) for f in functions))),
            ("rows named twice", sorted({r for r in rows if rows.count(r) > 1}))]
for title, items in problems:
    if items:
        print(f"{title} ({len(items)}):", *items, sep="\n  ")
print(f"{len(functions)} exported functions, {len(rows)} driver rows")
sys.exit(1 if any(items for _, items in problems) else 0)
