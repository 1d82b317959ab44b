#!/usr/bin/env python3
"""Turn velt_bench's JSON output into the README's table of figures.

Times are medians when the run had repetitions. The last column divides an
operation's time by the time of the same host calls made bare (reads, SetSid and
shared-memory calls at the bare read's cost, writes at the bare write's): 1.00 means
the library adds nothing to the host's own work."""
import json
import sys

data = json.load(open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin)
rows, order = {}, []
for b in data["benchmarks"]:
    name = b.get("run_name", b["name"]).removesuffix("/manual_time")
    if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
        continue
    if name not in rows:
        order.append(name)
    if b.get("run_type") == "aggregate" or name not in rows:
        rows[name] = b

scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
ns = {n: rows[n]["real_time"] * scale[rows[n]["time_unit"]] for n in order}
bare_read = ns["bare host call (OSAL_ReadReg)"]
bare_write = ns["bare host call (OSAL_WriteReg)"]


def fmt(t):
    return f"{t:.1f} ns" if t < 1e4 else f"{t / 1e3:.1f} µs"


print("| operation | reads | writes | SetSid | shm | time | × the same host calls made bare |")
print("|---|---:|---:|---:|---:|---:|---:|")
for n in order:
    r, w, sid, shm = (int(rows[n].get(k, 0)) for k in ("reads", "writes", "set_sid", "shm"))
    bare = (r + sid + shm) * bare_read + w * bare_write
    print(f"| {n} | {r} | {w} | {sid} | {shm} | {fmt(ns[n])} | {ns[n] / bare:.2f} |")
