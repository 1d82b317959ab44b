#!/usr/bin/env python3
"""Turn velt_bench's JSON output into the README's table of figures.

Times are medians when the run had repetitions. Every operation is measured
twice: the library's call, and the host calls it made replayed bare into an
identical simulated chip ("<operation> [replayed bare]"). The last column
divides the first by the second: 1.00 means the library adds nothing to the
host's own work."""
import json
import sys

SUFFIX = " [replayed bare]"

data = json.load(open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin)
rows, order = {}, []
for b in data["benchmarks"]:
    name = b.get("run_name", b["name"]).removesuffix("/manual_time")
    if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
        continue
    if name not in rows and not name.endswith(SUFFIX) and not name.startswith("growth: "):
        order.append(name)
    if b.get("run_type") == "aggregate" or name not in rows:
        rows[name] = b
growth = [n for n in rows if n.startswith("growth: ")]

scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def ns(name):
    return rows[name]["real_time"] * scale[rows[name]["time_unit"]]


def fmt(t):
    return f"{t:.1f} ns" if t < 1e4 else f"{t / 1e3:.1f} µs"


print("| operation | reads | writes | SetSid | shm | time | same traffic bare | × the same traffic replayed bare |")
print("|---|---:|---:|---:|---:|---:|---:|---:|")
for n in order:
    r, w, sid, shm = (int(rows[n].get(k, 0)) for k in ("reads", "writes", "set_sid", "shm"))
    bare = ns(n + SUFFIX) if n + SUFFIX in rows else float("nan")
    print(f"| {n} | {r} | {w} | {sid} | {shm} | {fmt(ns(n))} | {fmt(bare)} | {ns(n) / bare:.2f} |")

print()
print("| work | n | reads | writes | SetSid | time | time / n |")
print("|---|---:|---:|---:|---:|---:|---:|")
for n in growth:
    what, count = n.removeprefix("growth: ").rsplit("/", 1)
    r, w, sid = (int(rows[n].get(k, 0)) for k in ("reads", "writes", "set_sid"))
    print(f"| {what} | {count} | {r} | {w} | {sid} | {fmt(ns(n))} | {fmt(ns(n) / int(count))} |")
