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

The rows with a hand-written floor (bench/floors.h: the row's host calls and
its work at its least, no checks) get a second table: the floor is counted
like the library side, its own instructions (the floor functions', less the
one jump of the program's linkage stub before each host call, which the
library's calls do not have) with the host calls it makes, the row's call into
it left out; then the floor's own
instructions, the floor against the bare host calls, and the library against
the floor (library and host calls / floor and host calls). Where the row has
a required computation, the floor makes it in functions of its own
(FLOOR_REQUIRED); both computations are counted alone and the row is given
without them: the floor less its computation against the bare host calls,
the library less its computation against the floor less its own.

With --board, the operations velt_board_bench runs on the board platform
through a file: window are counted the same way on the library side; their
bare side is the operation's host-call counts (from velt_bench's counters on
the simulated chip) each at the cost of one bare board call, as the three bare
rows measure it: a board read, write or stream selection costs the same at
every address and stream. The board run must make exactly those host calls
(counted from callgrind's call counts), or the script stops.

    python3 bench/instructions.py --board build-bench/bench/velt_board_bench build-bench/bench/velt_bench

The board rows with a floor get the floor's table too, the floor run on the
board (velt_board_bench --floor) and checked for the same host calls."""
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
# The same computation in a row's floor.
FLOOR_REQUIRED = {"CBR computation": "*floors::(anonymous namespace)::compute*",
                  "VBR computation": "*floors::(anonymous namespace)::compute*"}


def required(n, table=REQUIRED):
    return next((p for k, p in table.items() if k in n), None)


HOST_CALLS = ("OSAL_ReadReg", "OSAL_WriteReg", "OSAL_SetSid", "OSAL_MallocShm", "OSAL_FreeShm")


def calls_in(out):
    """How often each host function ran while collecting: the count of its first instruction.

    (callgrind's own call counts include the calls made while not collecting, in the set-up.)"""
    entry = {}  # host function: {instruction address: times executed}
    fn, after_call = None, False
    with open(out) as f:
        for line in f:
            if after_call:  # the cost line of a call, inclusive: not the caller's own
                after_call = False
                continue
            if line.startswith("fn="):
                fn = line[3:].strip()
            elif line.startswith("calls="):
                after_call = True
            elif fn in HOST_CALLS and line.startswith("0x"):
                fields = line.split()  # address, source line, Ir
                counts = entry.setdefault(fn, {})
                address = int(fields[0], 16)
                counts[address] = counts.get(address, 0) + int(fields[-1])
    return {f: entry[f][min(entry[f])] if f in entry else 0 for f in HOST_CALLS}


FLOOR_CODE = "velt::bench::floors::"


def profile(mode, name, function, floor=None):
    """(all instructions, the benchmark program's own, the library's own, host calls) while function runs.

    With floor, a fifth: the instructions of the functions whose name holds it."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", "--dump-instr=yes",
                        "--compress-strings=no", "--compress-pos=no",
                        f"--toggle-collect={function}", bench,
                        *([mode] if mode.startswith("--") else ["--once", mode]), name],
                       check=True, capture_output=True, env=dict(os.environ, LD_BIND_NOW="1"))
        annotated = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", out],
                                   check=True, capture_output=True, text=True).stdout
        calls = calls_in(out)
    total = int(re.search(r"^\s*([\d,]+)\s+(?:\(100.0%\)\s+)?PROGRAM TOTALS", annotated, re.M).group(1)
                .replace(",", ""))

    def within(obj):
        return sum(int(m.group(1).replace(",", ""))
                   for m in re.finditer(r"^\s*([\d,]+)\s.*\[[^\]]*/" + re.escape(obj) + r"[^\]/]*\]\s*$",
                                        annotated, re.M))
    counts = total, within(program), within(library), calls
    if floor is None:
        return counts
    own = sum(int(m.group(1).replace(",", ""))
              for m in re.finditer(r"^\s*([\d,]+)\s.*" + re.escape(floor) + r".*\[[^\]]*\]\s*$", annotated, re.M))
    return counts + (own,)


def print_floor_header():
    print("| operation | library and host calls | floor and host calls | bare host calls | floor's own "
          "| floor × the bare host calls | library × the floor "
          "| required computation: library's own, floor's own "
          "| without it: floor × the bare host calls, library × the floor |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")


def without_computation(n, library_mode, floor_mode, lib, floor, bare):
    """A floor row's last two cells: the required computation of the library and of the floor, each
    measured alone (neither makes a host call), and the row without them on both sides."""
    pattern = required(n)
    if not pattern:
        return " | |"
    lib_own, _, _, lib_calls = profile(library_mode, n, pattern)
    floor_own, _, _, floor_calls = profile(floor_mode, n, required(n, FLOOR_REQUIRED))
    if any(lib_calls.values()) or any(floor_calls.values()):
        sys.exit(f"{n}: a required computation made host calls")
    return (f" {lib_own}, {floor_own} | {(floor - floor_own) / bare:.2f}, "
            f"{(lib - lib_own) / (floor - floor_own):.2f} |")


def board_table(simulated):
    """The board rows: library instructions against the host-call counts at the bare board calls' cost.

    Every row but the bare stream selection is a row of the simulated chip's table, by name; the board
    run must make exactly the host calls counted there, or the row's baseline would be another
    operation's."""
    runs = json.loads(subprocess.run([simulated, "--benchmark_min_time=0.001", "--benchmark_format=json"],
                                     check=True, capture_output=True, text=True).stdout)["benchmarks"]
    # Rows timed by hand (their state rebuilt before every run) carry a suffix.
    counts = {b["name"].removesuffix("/manual_time"): {"reads": int(b["reads"]), "writes": int(b["writes"]), "set_sid": int(b["set_sid"]),
                          "shm": int(b["shm"])} for b in runs if "reads" in b}
    counts["bare host call (OSAL_SetSid)"] = {"reads": 0, "writes": 0, "set_sid": 1, "shm": 0}
    def check(n, made, run):
        c = counts[n]
        want = (c["reads"], c["writes"], c["set_sid"], c["shm"])
        got = (made["OSAL_ReadReg"], made["OSAL_WriteReg"], made["OSAL_SetSid"],
               made["OSAL_MallocShm"] + made["OSAL_FreeShm"])
        if got != want:
            sys.exit(f"{n}: the board {run} made {got} host calls (reads, writes, SetSid, shm), "
                     f"the simulated chip {want}")
        if c["shm"]:
            sys.exit(f"{n}: the board table has no cost for shared blocks")

    own = {}
    for n in names:
        lib, call, _, made = profile("--once", n, "*libraryRun*")
        check(n, made, "run")
        own[n] = lib - call
    floored = set(subprocess.run([bench, "--floors"], check=True, capture_output=True, text=True).stdout.splitlines())
    floor = {}
    for n in names:
        if n in floored:
            total, program_own, _, made, mine = profile("--floor", n, "*floorRun*", FLOOR_CODE)
            check(n, made, "floor")
            floor[n] = (total - program_own + mine - sum(made.values()), mine - sum(made.values()))
    read, write = own["bare host call (OSAL_ReadReg)"], own["bare host call (OSAL_WriteReg)"]
    select = own["bare host call (OSAL_SetSid)"]
    print(f"Bare board calls: a read {read} instructions, a write {write}, a stream selection {select}.\n")
    print("| operation | reads | writes | SetSid | library and host calls | bare host calls | × the bare host calls |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for n in names:
        c = counts[n]
        bare = c["reads"] * read + c["writes"] * write + c["set_sid"] * select
        print(f"| {n} | {c['reads']} | {c['writes']} | {c['set_sid']} | {own[n]} | {bare} | {own[n] / bare:.2f} |")
    if floor:
        print()
        print_floor_header()
    for n in names:
        if n in floor:
            c = counts[n]
            bare = c["reads"] * read + c["writes"] * write + c["set_sid"] * select
            f, mine = floor[n]
            print(f"| {n} | {own[n]} | {f} | {bare} | {mine} | {f / bare:.2f} | {own[n] / f:.2f} |"
                  + without_computation(n, "--once", "--floor", own[n], f, bare))


if board:
    board_table(sys.argv[2])
    sys.exit(0)

floored = set(subprocess.run([bench, "--floors"], check=True, capture_output=True, text=True).stdout.splitlines())
measured = {}  # row: (library and host calls, bare host calls), for the floors' table
print("| operation | library and host calls | bare host calls | left out: the row's call, the replay loop "
      "| × the bare host calls | required computation: library's own, its host calls | × without it |")
print("|---|---:|---:|---:|---:|---:|---:|")
for n in names:
    lib, call, _, _ = profile("library", n, "*libraryRun*")
    bare, loop, _, _ = profile("bare", n, "*bareRun*")
    measured[n] = (lib - call, bare - loop)
    row = f"| {n} | {lib - call} | {bare - loop} | {call}, {loop} | {(lib - call) / (bare - loop):.2f} |"
    pattern = required(n)
    if pattern:
        total, _, own, _ = profile("fresh", n, pattern)
        host = total - own
        row += f" {own}, {host} | {(lib - call - total) / (bare - loop - host):.2f} |"
    else:
        row += " | |"
    print(row)

rows = [n for n in names if n in floored]
if rows:
    print()
    print_floor_header()
for n in rows:
    lib, bare = measured[n]
    total, program_own, _, made, own = profile("floor", n, "*floorRun*", FLOOR_CODE)
    # callgrind counts the jump of the program's linkage stub before each host
    # call as the floor's; the library makes its host calls without stubs.
    own -= sum(made.values())
    floor = total - program_own + own  # the floor's code and its host calls; the row's call into it left out
    print(f"| {n} | {lib} | {floor} | {bare} | {own} | {floor / bare:.2f} | {lib / floor:.2f} |"
          + without_computation(n, "fresh", "floor", lib, floor, bare))
