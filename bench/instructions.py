#!/usr/bin/env python3
"""Instructions per operation under callgrind: the library's call against the
host calls it makes, made bare (velt_bench --once). Counts are repeatable for
the same binary, whatever else the machine is doing.

The bare side replays the recorded calls from a loop over the recording. The
loop's own instructions (the self cost of the benchmark program's code while
the bare run is collected) are measured and shown, and left out of the
baseline: the baseline is the host calls alone, what no library can undercut.
The library side leaves out the benchmark program's code the same way (the
few instructions of the row's call into the library), so a row that only
makes the host call is 1.00.

Where the operation must compute something per call that its host calls do
not show (the OSD clear asks the stream's frame size again at every cell), the
computation is measured alone, as the instructions executed inside the
functions that make it, split into the library's own and the host calls it
makes; the row is then also shown without it, the computation's own
instructions left out of the library side and its host calls out of both.

    python3 bench/instructions.py build-bench/bench/velt_bench [NAME-SUBSTRING]

With --board, the operations velt_board_bench runs on the board platform
through a file: window are counted the same way on the library side; their
bare side is the operation's host-call counts (from velt_bench's counters on
the simulated chip) each at the cost of one bare board call, as the two bare
rows measure it: a board read or write costs the same at every address.

    python3 bench/instructions.py --board build-bench/bench/velt_board_bench build-bench/bench/velt_bench"""
import json
import os
import re
import subprocess
import sys
import tempfile

board = len(sys.argv) > 1 and sys.argv[1] == "--board"
if board:
    sys.argv.pop(1)
bench = sys.argv[1]
pick = sys.argv[2] if len(sys.argv) > 2 and not board else ""
names = [n for n in subprocess.run([bench, "--list"], check=True, capture_output=True, text=True).stdout.splitlines()
         if pick in n]
program = os.path.basename(bench)
library = "libveltcsl"

# Rows whose operation has a computation the description requires, and the
# functions that make it (a callgrind function pattern).
REQUIRED = {"OSD full-screen clear": "*coderGrid*", "decoder open": "*fillBlock*",
            "CBR computation": "*rc::(anonymous namespace)::compute*",
            "VBR computation": "*rc::(anonymous namespace)::compute*"}


def profile(mode, name, function):
    """(all instructions, the benchmark program's own, the library's own) while function runs."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                        f"--toggle-collect={function}", bench, *([mode] if mode == "--once" else ["--once", mode]), name],
                       check=True, capture_output=True, env=dict(os.environ, LD_BIND_NOW="1"))
        annotated = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", out],
                                   check=True, capture_output=True, text=True).stdout
    total = int(re.search(r"^\s*([\d,]+)\s+(?:\(100.0%\)\s+)?PROGRAM TOTALS", annotated, re.M).group(1)
                .replace(",", ""))

    def within(obj):
        return sum(int(m.group(1).replace(",", ""))
                   for m in re.finditer(r"^\s*([\d,]+)\s.*\[[^\]]*/" + re.escape(obj) + r"[^\]/]*\]\s*$",
                                        annotated, re.M))
    return total, within(program), within(library)




def board_table(simulated):
    """The board rows: library instructions against the host-call counts at the bare board calls' cost."""
    runs = json.loads(subprocess.run([simulated, "--benchmark_min_time=0.001", "--benchmark_format=json"],
                                     check=True, capture_output=True, text=True).stdout)["benchmarks"]
    counts = {b["name"]: b for b in runs if "reads" in b}
    own = {}
    for n in names:
        lib, call, _ = profile("--once", n, "*libraryRun*")
        own[n] = lib - call
    read, write = own["bare host call (OSAL_ReadReg)"], own["bare host call (OSAL_WriteReg)"]
    print(f"Bare board calls: a read {read} instructions, a write {write}.\n")
    print("| operation | reads | writes | library and host calls | bare host calls | × the bare host calls |")
    print("|---|---:|---:|---:|---:|---:|")
    for n in names:
        c = counts[n]  # every board row is a row of the simulated chip's table, by name
        if c["set_sid"] or c["shm"]:
            sys.exit(f"{n}: the board table has no cost for SetSid or shared blocks")
        bare = int(c["reads"]) * read + int(c["writes"]) * write
        print(f"| {n} | {int(c['reads'])} | {int(c['writes'])} | {own[n]} | {bare} | {own[n] / bare:.2f} |")


if board:
    board_table(sys.argv[2])
    sys.exit(0)

print("| operation | library and host calls | bare host calls | left out: the row's call, the replay loop "
      "| × the bare host calls | required computation: library's own, its host calls | × without it |")
print("|---|---:|---:|---:|---:|---:|---:|")
for n in names:
    lib, call, _ = profile("library", n, "*libraryRun*")
    bare, loop, _ = profile("bare", n, "*bareRun*")
    row = f"| {n} | {lib - call} | {bare - loop} | {call}, {loop} | {(lib - call) / (bare - loop):.2f} |"
    pattern = next((p for k, p in REQUIRED.items() if k in n), None)
    if pattern:
        total, _, own = profile("fresh", n, pattern)
        host = total - own
        row += f" {own}, {host} | {(lib - call - total) / (bare - loop - host):.2f} |"
    else:
        row += " | |"
    print(row)
