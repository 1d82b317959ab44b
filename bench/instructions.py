#!/usr/bin/env python3
"""Instructions per operation under callgrind: the library's call against the
same host traffic replayed bare (velt_bench --once). Counts are repeatable for
the same binary, whatever else the machine is doing.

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


def instructions(mode, name, function):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                        f"--toggle-collect=*{function}*", bench, "--once", mode, name],
                       check=True, capture_output=True, env=dict(os.environ, LD_BIND_NOW="1"))
        text = open(out).read()
        m = re.search(r"^(?:summary|totals):\s*(\d+)", text, re.M)
        return int(m.group(1))


print("| operation | instructions | same traffic bare | × the same traffic replayed bare |")
print("|---|---:|---:|---:|")
for n in names:
    lib = instructions("library", n, "libraryRun")
    bare = instructions("bare", n, "bareRun")
    print(f"| {n} | {lib} | {bare} | {lib / bare:.2f} |")
