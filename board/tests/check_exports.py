#!/usr/bin/env python3
"""libveltboard exports the host platform functions and its own velt_board_ functions, and nothing else."""
import argparse
import subprocess
import sys

EXPECTED = {
    "OSAL_ReadReg", "OSAL_WriteReg", "OSAL_MallocShm", "OSAL_FreeShm", "OSAL_SetSid", "print_to_file",
    "velt_board_open", "velt_board_attach", "velt_board_lock", "velt_board_trylock", "velt_board_lock_timeout",
    "velt_board_unlock", "velt_board_status_text", "velt_board_log_to",
    "velt_board_close", "velt_board_remove", "velt_board_read", "velt_board_write",
    "velt_board_select_stream", "velt_board_map_block", "velt_board_unmap_block",
}

ap = argparse.ArgumentParser()
ap.add_argument("--nm", required=True)
ap.add_argument("--library", required=True)
args = ap.parse_args()

out = subprocess.run([args.nm, "-D", "--defined-only", args.library], check=True, capture_output=True, text=True).stdout
exported = {line.split()[-1].split("@")[0] for line in out.splitlines() if len(line.split()) >= 3}
exported = {s for s in exported if not s.startswith("_")}
missing, extra = sorted(EXPECTED - exported), sorted(exported - EXPECTED)
for title, items in (("missing", missing), ("not expected", extra)):
    if items:
        print(f"{title} ({len(items)}):", *items, sep="\n  ")
print(f"{len(exported)} symbols exported, {len(EXPECTED)} expected")
sys.exit(1 if missing or extra else 0)
