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

    python3 bench/instructions.py build-bench/bench/velt_bench [NAME-SUBSTRING]"""
import os
import re
import subprocess
import sys
import tempfile

bench = sys.argv[1]
pick = sys.argv[2] if len(sys.argv) > 2 else ""
names = [n for n in subprocess.run([bench, "--list"], check=True, capture_output=True, text=True).stdout.splitlines()
         if pick in n]
program = os.path.basename(bench)


def profile(mode, name, function):
    """(all instructions, instructions of the benchmark program's own code) while function runs."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                        f"--toggle-collect=*{function}*", bench, "--once", mode, name],
                       check=True, capture_output=True, env=dict(os.environ, LD_BIND_NOW="1"))
        annotated = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", out],
                                   check=True, capture_output=True, text=True).stdout
    total = int(re.search(r"^\s*([\d,]+)\s+(?:\(100.0%\)\s+)?PROGRAM TOTALS", annotated, re.M).group(1)
                .replace(",", ""))
    own = sum(int(m.group(1).replace(",", ""))
              for m in re.finditer(r"^\s*([\d,]+)\s.*\[[^\]]*/" + re.escape(program) + r"\]\s*$", annotated, re.M))
    return total, own


print("| operation | library and host calls | bare host calls | left out: the row's call, the replay loop "
      "| × the bare host calls |")
print("|---|---:|---:|---:|---:|")
for n in names:
    lib, call = profile("library", n, "libraryRun")
    bare, loop = profile("bare", n, "bareRun")
    print(f"| {n} | {lib - call} | {bare - loop} | {call}, {loop} | {(lib - call) / (bare - loop):.2f} |")
