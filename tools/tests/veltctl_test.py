#!/usr/bin/env python3
"""veltctl run as a user runs it: as a process, reading what it prints."""
import argparse
import json
import os
import pty
import random
import re
import select
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import threading
import time
import unittest
import uuid
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = os.path.join(HERE, "..", "..", "osd", "font", "default.font")
VELTCTL = None
WORK = None
CATALOGUE = None
# The board runs' shared blocks go by a name of their own, never the default
# one a developer's real board uses; they are removed when the tests end.
BOARD_CHIP = f"t-board-{uuid.uuid4().hex[:12]}"


def on_own_board_chip(args):
    """args, with --chip BOARD_CHIP where they run on a board under the default chip name."""
    return ("--chip", BOARD_CHIP, *args) if "--board" in args and "--chip" not in args else tuple(args)


def run(*args, check=None, cwd=None):
    args = on_own_board_chip(args)
    p = subprocess.run([VELTCTL, *args], capture_output=True, text=True, timeout=120, cwd=cwd)
    if check is not None and p.returncode != check:
        raise AssertionError(f"veltctl {' '.join(args)}: exit {p.returncode}, expected {check}\n"
                             f"stdout:\n{p.stdout}\nstderr:\n{p.stderr}")
    return p


def run_json(*args):
    return json.loads(run("--json", *args, check=0).stdout)


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 2), "not 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride, bpp, rows, prev = width * 3, 3, [], bytearray(width * 3)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * 3:x * 3 + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def font_glyphs():
    """code -> 16 rows of 16 booleans (ink), from the font's source text."""
    glyphs, code, rows = {}, None, []
    with open(FONT) as f:
        lines = f.read().splitlines()
    for line in lines:
        if line.startswith("glyph "):
            code, rows = int(line.split()[1]), []
        elif code is not None and line and line[0] in "#.":
            rows.append([ch == "#" for ch in line[:16]])
            if len(rows) == 16:
                glyphs[code], code = rows, None
    return glyphs


def check_glyphs(test, rows, y0, x0, text):
    """The text drawn white, glyph by glyph, in 16 x 16 cells from (x0, y0), and nothing right before or after it."""
    glyphs = font_glyphs()
    for i, ch in enumerate(text):
        for r in range(16):
            for c in range(16):
                ink = rows[y0 + r][x0 + i * 16 + c] == (255, 255, 255)
                test.assertEqual(ink, ord(ch) in glyphs and glyphs[ord(ch)][r][c], f"{ch} row {r} column {c}")
    for x in ([x0 - 16] if x0 >= 16 else []) + [x0 + len(text) * 16]:
        test.assertTrue(all(rows[y0 + r][x + c] != (255, 255, 255) for r in range(16) for c in range(16)), x)


def trace_writes(trace, register):
    """The values written to a register, in order, from a --trace listing."""
    return [int(line.split()[4], 16) for line in trace if line.startswith("W ") and line.split()[2] == register]


def run_on_terminal(args, answer):
    """(exit status, what the terminal showed) of veltctl run with a terminal as its input and error output, the
    answer typed once it asks."""
    main, side = pty.openpty()
    p = subprocess.Popen([VELTCTL, *on_own_board_chip(args)], stdin=side, stderr=side, stdout=subprocess.DEVNULL)
    os.close(side)
    shown = b""
    while b"[y/N]" not in shown and select.select([main], [], [], 30)[0]:
        shown += os.read(main, 4096)
    os.write(main, answer.encode() + b"\n")
    p.wait(timeout=60)
    while select.select([main], [], [], 0.2)[0]:
        try:
            more = os.read(main, 4096)
        except OSError:  # the terminal closed with the process
            break
        if not more:
            break
        shown += more
    os.close(main)
    return p.returncode, shown.decode(errors="replace")


def shm_path(name):
    return f"/dev/shm/veltsim.{name}"


class KeptChip(unittest.TestCase):
    """A test on its own kept chip, removed afterwards."""

    def setUp(self):
        self.name = "t-" + uuid.uuid4().hex[:12]
        run("chip", "--create", self.name, check=0)

    def tearDown(self):
        run("chip", "--remove", self.name)

    def image(self):
        with open(shm_path(self.name), "rb") as f:
            return f.read()

    def chip(self, *args, check=0):
        return run("--chip", self.name, *args, check=check)

    def set_outputs(self, ports):
        """The kept chip's port directions: the given ports outputs (the vpType word of the valid slot,
        which its checksum covers: header magic, version, capacity, commit; slot generation, image size,
        chipId, chipRev, vpType, crc32, image)."""
        with open(shm_path(self.name), "r+b") as f:
            _, _, capacity, commit = struct.unpack("=4I", f.read(16))
            f.seek(16 + (commit & 1) * (24 + capacity))
            slot = bytearray(f.read(24 + capacity))
            size = struct.unpack_from("=I", slot, 4)[0]
            struct.pack_into("=I", slot, 16, sum(1 << p for p in ports))
            struct.pack_into("=I", slot, 20, zlib.crc32(bytes(slot[:20]) + bytes(slot[24:24 + size])))
            f.seek(16 + (commit & 1) * (24 + capacity))
            f.write(slot)


class BringUp(unittest.TestCase):
    def test_up_json_reports_the_chip_read_back(self):
        doc = run_json("up")
        chip = doc["chip"]
        self.assertEqual(chip["target"], "simulated chip")
        self.assertEqual(chip["id"], 0x56454C54)
        self.assertEqual(chip["revision"], {"year": 2024, "month": 3, "day": 15, "rev": 1})
        self.assertTrue(chip["encoderOpen"])
        self.assertTrue(chip["decoderOpen"])
        t = doc["traffic"]
        # A cold bring-up with a reset: the stream loop's 32 selections (the
        # report's read-back selects streams too), both shared blocks.
        self.assertGreaterEqual(t["streamSelections"], 32)
        self.assertEqual(t["sharedMemory"], 2)
        self.assertGreater(t["writes"], 1400)

    # preset -> (ports, width, height, fieldMode, frames a second, timing, layer MB rows x cols)
    PRESETS = {
        "720p_VP3": ([3, 4], 1280, 720, 0, 60, "720p60", (45, 80)),
        "720p_VP2": ([2, 4], 1280, 720, 0, 60, "720p60", (45, 80)),
        "1080i_VP3": ([3, 4], 1920, 1088, 1, 30, "1080i30", (68, 120)),
        "1080i_VP2": ([2, 4], 1920, 1088, 1, 30, "1080i30", (68, 120)),
        "480p_VP3": ([3, 4], 720, 480, 0, 60, "480p60", (30, 45)),
        "480p_VP2": ([2, 4], 720, 480, 0, 60, "480p60", (30, 45)),
    }

    def check_preset(self, doc, name):
        ports, width, height, field, fps, timing, (rows, cols) = self.PRESETS[name]
        self.assertEqual(doc["preset"], name)
        self.assertEqual([p["port"] for p in doc["ports"]], ports)
        porches = {"720p60": (260, 110, 25, 5), "1080i30": (192, 88, 40, 5), "480p60": (122, 16, 36, 9)}[timing]
        for port in doc["ports"]:
            with self.subTest(preset=name, port=port["port"]):
                self.assertEqual((port["type"], port["portType"], port["enabled"]), ("input", 0, True))
                self.assertEqual((port["width"], port["height"], port["fieldMode"]), (width, height, field))
                t = port["timing"]
                self.assertEqual(t["name"], timing)
                self.assertEqual((t["horBackPorch"], t["horFrontPorch"], t["verBackPorch"], t["verFrontPorch"]),
                                 porches)
                self.assertEqual(port["layers"], [{"layer": 0, "firstStream": 0, "numStreams": 1, "streams": [0],
                                                   "mbRows": rows, "mbCols": cols, "vertMbOffset": 0,
                                                   "horzOffset": 0}])
        self.assertEqual([s["stream"] for s in doc["streams"]], [0])
        s = doc["streams"][0]
        # the frame size reads back in whole macroblocks, as the port carries it
        self.assertEqual((s["width"], s["height"], s["fieldMode"]), (width, height, field))
        self.assertEqual((s["frameRate"], s["frameRateMult"], s["frameRateDiv"], s["encodedFps"]), (fps, 1, 1, fps))
        self.assertEqual((s["gopSize"], s["fixedSlices"], s["bytesPerSlice"]), (300, True, 1400))
        self.assertEqual(s["rateControl"], {"mode": "constantQP", "qp": 30})
        self.assertTrue(s["running"])
        self.assertEqual(doc["decoder"], [])

    def test_up_json_is_what_the_720p_preset_configures(self):
        self.check_preset(run_json("up"), "720p_VP3")

    def test_every_whole_chip_preset(self):
        for name in self.PRESETS:
            with self.subTest(preset=name):
                self.check_preset(run_json("up", "--preset", name), name)

    def test_the_readme_main_job_command_prints_the_720p_report(self):
        with open(os.path.join(HERE, "..", "..", "README.md")) as f:
            readme = f.read()
        quick = readme[readme.index("## Quick start"):readme.index("\n## ", readme.index("## Quick start") + 1)]
        command = next(line.strip() for line in quick.splitlines() if "veltctl up" in line)
        self.assertIn("--target veltctl", command)
        self.assertTrue(command.endswith("build/tools/veltctl up"), command)
        out = run("up", check=0).stdout
        self.assertIn("brought up with preset 720p_VP3", out)
        for port in (3, 4):
            self.assertRegex(out, rf"port {port} +input, 1280 x 720, timing 720p60 .*enabled; layer 0 -> stream 0 ")
        self.assertRegex(out, r"stream 0 +1280 x 720, 60 fps, GOP 300, slices 1400 bytes, constant QP 30, running")

    def test_up_font_loads_every_word_of_the_font(self):
        def font_words(*args):
            return [(w >> 16 & 0xFFF, w & 0xFFFF) for w in trace_writes(run_json("--trace", "up", *args)["trace"],
                                                                         "osdFont")]
        self.assertEqual(font_words(), [])
        # one word per glyph row, glyph * 16 + row, the leftmost pixel in bit 0
        glyphs, blank = font_glyphs(), [[False] * 16] * 16
        want = [(code * 16 + r, sum(1 << c for c, ink in enumerate(row) if ink))
                for code in range(256) for r, row in enumerate(glyphs.get(code, blank))]
        self.assertEqual(font_words("--font"), want)

    def test_up_on_a_board_asks_first(self):
        p = run("--board", "file:/nonexistent-velt-window", "up", check=1)
        self.assertIn("up resets and reconfigures the chip on the board file:/nonexistent-velt-window: give --yes",
                      p.stderr)
        p = run("--board", "file:/nonexistent-velt-window", "--yes", "up", check=1)
        self.assertIn("cannot open the board", p.stderr)

    def test_up_on_a_board_asks_on_a_terminal_and_runs_only_on_yes(self):
        window = os.path.join(WORK, "window-asked")
        for answer, code, changed in (("n", 1, False), ("", 1, False), ("yes", 0, True)):
            with self.subTest(answer=answer):
                with open(window, "wb") as f:
                    f.write(bytes(0x40000))
                rc, terminal = run_on_terminal(["--board", "file:" + window, "--force", "up"], answer)
                self.assertIn(f"up resets and reconfigures the chip on the board file:{window}. Go on? [y/N]", terminal)
                self.assertEqual(rc, code, terminal)
                with open(window, "rb") as f:
                    self.assertEqual(f.read() != bytes(0x40000), changed)
                if not changed:
                    self.assertIn("not confirmed: nothing was done", terminal)

    def test_a_chip_never_brought_up_is_named_as_such(self):
        for args in (["status"], ["errors"], ["decode", "0"], ["port", "3"], ["osd", "0"], ["encode", "0"], ["fifo"]):
            with self.subTest(args=args):
                p = run(*args, check=1)
                self.assertIn("the simulated chip was never brought up", p.stderr)
                self.assertIn("veltctl up", p.stderr)


class Report(KeptChip):
    def test_errors_after_bring_up(self):
        self.chip("up")
        nal = ["badInfo", "twoEnds", "twoStarts", "streamIdMismatch", "writeConflict", "infoFifoOverflow",
               "infoFifoUnderflow", "dataFifoOverflow", "dataFifoUnderflow"]
        memory = ["dramFifoOverflow", "dramFifoUnderflow", "reqFifoOverflow", "reqFifoUnderflow"]
        self.assertEqual(json.loads(self.chip("--json", "errors").stdout),
                         {"errors": {"nal": dict.fromkeys(nal, 0), "vldStreamErrors": 0,
                                     "memory": dict.fromkeys(memory, 0)}})
        self.assertEqual(self.chip("errors").stdout, "errors    NAL: none; VLD streams: 0x00000000; memory: none\n")

    def test_text_report_and_trace(self):
        self.chip("up")
        p = self.chip("--trace", "status")
        self.assertIn("identity  ChipId 0x56454C54, revision 1 (date 2024-03-15)", p.stdout)
        self.assertIn("host traffic:", p.stdout)
        self.assertIn("R 0x0004 ChipRev -> 0x24031501", p.stdout)
        # the trace comes after the report, one line per host call
        self.assertLess(p.stdout.index("traffic "), p.stdout.index("host traffic:"))
        self.assertEqual(json.loads(self.chip("--json", "status").stdout)["chip"]["revision"]["year"], 2024)

    def test_a_stream_without_an_encoded_rate_is_flagged(self):
        self.chip("up")
        doc = json.loads(self.chip("--json", "encode", "3", "--size", "640x480").stdout)["stream"]
        self.assertEqual((doc["frameRate"], doc["frameRateMult"], doc["frameRateDiv"]), (60, 0, 0))
        self.assertEqual((doc["encodedFps"], doc["canEncode"]), (0.0, False))
        self.assertIn("no encoded frame rate, cannot encode", self.chip("encode", "3").stdout)
        # --fps gives the stream its rate with multiplier and divisor 1; --fps-ratio converts it
        for args, want in ((["--fps", "30"], (30, 1, 1, 30.0)), (["--fps-ratio", "1/2"], (30, 1, 2, 15.0)),
                           (["--fps", "50", "--fps-ratio", "3/2"], (50, 3, 2, 75.0))):
            with self.subTest(args=args):
                doc = json.loads(self.chip("--json", "encode", "3", *args).stdout)["stream"]
                self.assertEqual((doc["frameRate"], doc["frameRateMult"], doc["frameRateDiv"], doc["encodedFps"]),
                                 want)
                self.assertTrue(doc["canEncode"])


class Memories(KeptChip):
    def test_tables_and_font_loaded_by_bring_up_and_lost_to_a_reset(self):
        def memories(*up):
            if up:
                self.chip("up", *up)
            return json.loads(self.chip("--json", "status").stdout)["memories"]
        self.assertEqual(memories("--font"), {"readable": True, "tablesLoaded": True, "emptyTables": [],
                                              "fontLoaded": True})
        self.assertFalse(memories("--preset", "720p_VP3")["fontLoaded"])
        self.chip("write", "ResetControl=0x80000000")
        lost = memories()
        self.assertFalse(lost["tablesLoaded"])
        self.assertEqual(len(lost["emptyTables"]), 6)
        self.assertIn("tables not loaded (empty: MesCostTable, ", self.chip("status").stdout)

    def test_up_sets_the_motion_a_kept_chip_keeps(self):
        self.chip("up", "--busy-polls", "0x10", "--fifo-queue", "on")
        self.chip("up")  # a later bring-up without the options leaves them
        self.assertEqual(json.loads(self.chip("--json", "status").stdout)["motion"],
                         {"busyPolls": 16, "fifoQueue": True})
        self.assertIn("MrfBusy for 16 reads", self.chip("status").stdout)
        for args, message in ((["up", "--busy-polls", "65536"], "--busy-polls"),
                              (["up", "--fifo-queue", "yes"], "--fifo-queue"),
                              (["--board", "/nonexistent", "up", "--busy-polls", "1"], "a board's chip")):
            with self.subTest(args=args):
                self.assertIn(message, run(*args, check=2).stderr)


# A mount namespace of its own with an empty /dev/shm: the kept chips made in
# it are seen by no other process and go with it.
PRIVATE_SHM = ["unshare", "--user", "--map-root-user", "--mount"]


def run_all_apart(commands, cwd):
    """(exit status, stdout, stderr) of each command line, run in order in a namespace of its own whose /dev/shm
    is empty and private, so that their kept chips are not the developer's; None when the kernel gives none."""
    try:
        probe = subprocess.run([*PRIVATE_SHM, "sh", "-c", "mount -t tmpfs tmpfs /dev/shm"], capture_output=True)
    except FileNotFoundError:
        return None
    if probe.returncode:
        return None
    script = ["set -u", "mount -t tmpfs -o mode=0700 tmpfs /dev/shm"]
    for i, command in enumerate(commands):
        args = " ".join(shlex.quote(a) for a in shlex.split(command)[1:])
        script.append(f"{shlex.quote(VELTCTL)} {args} >out.{i} 2>err.{i}; echo $? >rc.{i}")
    subprocess.run([*PRIVATE_SHM, "sh", "-c", "\n".join(script)], cwd=cwd, check=True, timeout=600)
    results = []
    for i in range(len(commands)):
        with open(os.path.join(cwd, f"rc.{i}")) as rc, open(os.path.join(cwd, f"out.{i}")) as out, \
                open(os.path.join(cwd, f"err.{i}")) as err:
            results.append((int(rc.read()), out.read(), err.read()))
    return results


class Readme(unittest.TestCase):
    def test_every_example_runs_as_printed(self):
        with open(os.path.join(HERE, "..", "..", "README.md")) as f:
            readme = f.read()
        start = readme.index("`veltctl` is the command-line tool")
        block = readme[start:readme.index("\n\n", readme.index("\n\n", start) + 2)]
        commands = [re.split(r"\s{2,}", line.strip())[0] for line in block.splitlines()
                    if line.strip().startswith("veltctl ")]
        self.assertGreater(len(commands), 10)
        self.assertEqual(commands[-1], "veltctl chip --remove lab")
        where = os.path.join(WORK, "readme")
        os.makedirs(where, exist_ok=True)
        results = run_all_apart(commands, where)
        if results is None:  # no namespace: only where no chip of that name is somebody's
            if os.path.exists(shm_path("lab")):
                self.skipTest("no private /dev/shm here, and the kept chip lab exists: the examples would change it")
            try:
                results = [(p.returncode, p.stdout, p.stderr)
                           for p in (run(*shlex.split(command)[1:], cwd=where) for command in commands)]
            finally:  # the chip lab is this test's own: there was none
                run("chip", "--remove", "lab")
        outputs = {}
        for command, (rc, out, err) in zip(commands, results):
            with self.subTest(command=command):
                self.assertEqual(rc, 0, err)
            outputs[command] = out
        # what the examples promise
        self.assertIn("cbr", commands[1])
        self.assertRegex(outputs[commands[1]], r"stream 0 .* 30 fps, .*CBR 3999 kbit/s")
        self.assertIn('line 0: "LINE ZERO"', outputs["veltctl --chip lab osd 0"])
        self.assertRegex(outputs["veltctl --chip lab status"], r"stream 3 +640 x 480, 25 fps, .*running")


class Registers(unittest.TestCase):
    def test_read_by_name_decodes_fields(self):
        p = run("read", "ChipRev", check=0)
        self.assertIn("ChipRev 0x0004 RO = 0x24031501", p.stdout)
        self.assertRegex(p.stdout, r"year\s+31:24\s+0x24")
        doc = run_json("read", "ChipRev.month", "CodingCfg1", "--stream", "5")
        self.assertEqual(doc["registers"][0]["value"], 3)
        self.assertEqual(doc["registers"][1]["stream"], 5)

    def test_indexed_names_reach_the_port(self):
        a = run_json("read", "PortCfg4", "--port", "3")["registers"][0]
        b = run_json("read", "Port3Cfg4")["registers"][0]
        self.assertEqual(a["register"], "Port3Cfg4")
        self.assertEqual(a["address"], b["address"])

    def test_a_bad_name_gets_the_nearest_names(self):
        p = run("read", "CodngCfg1", check=2)
        self.assertIn("no register CodngCfg1", p.stderr)
        self.assertIn("nearest: CodingCfg1", p.stderr)
        self.assertEqual(p.stderr.splitlines()[-1], "see `veltctl read --help`")
        p = run("write", "CodingCfg1.sliceMb=3", check=2)
        self.assertIn("no field sliceMb in CodingCfg1", p.stderr)
        self.assertIn("sliceMbs", p.stderr)
        p = run("regs", "NothingLikeThis", check=2)
        self.assertIn("no register matches", p.stderr)

    def test_regs_lists_matching_registers_with_values(self):
        doc = run_json("regs", "ChipR*")
        names = [r["register"] for r in doc["registers"]]
        self.assertIn("ChipRev", names)
        self.assertTrue(all(n.lower().startswith("chipr") for n in names))

    def test_regs_without_a_pattern_lists_every_register(self):
        # A register the library reads by field only is listed, not read.
        doc = run_json("regs")
        entries = {r["register"]: r for r in doc["registers"]}
        self.assertEqual(entries["VldInfoFifo"]["access"], "fields only")
        self.assertNotIn("value", entries["VldInfoFifo"])
        self.assertIn("value", entries["ChipRev"])
        self.assertEqual(run_json("read", "VldInfoFifo.streamId")["registers"][0]["value"], 0)


class RawAndBanks(KeptChip):
    def test_bare_values_for_scripts(self):
        for args, printed in ((["read", "0x0004", "--value"], "0x24031501\n"),
                              (["read", "ChipRev", "--value"], "0x24031501\n"),
                              (["read", "ChipRev", "--field", "rev"], "1\n"),
                              (["read", "ChipRev.month", "--value"], "3\n")):
            with self.subTest(args=args):
                self.assertEqual(run(*args, check=0).stdout, printed)

    def test_raw_access_goes_through_the_library_and_is_decoded(self):
        trace = run_json("--trace", "read", "0x0004")["trace"]
        self.assertEqual(trace, ["R 0x0004 ChipRev -> 0x24031501 {year=0x24 month=3 day=0x15 rev=1}"])
        p = self.chip("write", "0x0008=0x12345678")
        self.assertEqual(p.stderr, "")
        self.assertEqual(self.chip("read", "IndirectScratchPad", "--value").stdout, "0x12345678\n")
        p = self.chip("write", "0x0060=5")  # vpType is read-only
        self.assertIn("warning: wrote 0x00000005 to 0x0060, it reads back 0x00000000", p.stderr)
        p = self.chip("write", "VlcFifoCfgStat=0xFFFFFFFF")  # its status bits are read-only
        self.assertIn("warning: wrote 0xFFFFFFFF to VlcFifoCfgStat, it reads back 0xE0FFFFFF", p.stderr)
        before = self.image()
        for args, text in ((["read", "0x0003"], "0x3 is not a multiple of 4"),
                           (["read", "0x40000"], "outside the register window"),
                           (["write", "0x40000=1"], "outside the register window"),
                           (["write", "0x0002=1"], "is not a multiple of 4"),
                           (["read", "0x0004", "--field", "rev"], "--field: name the register")):
            with self.subTest(args=args):
                self.assertIn(text, self.chip(*args, check=2).stderr)
        self.assertEqual(self.image(), before)
        self.assertIn("no register at that address", self.chip("read", "0x3FFFC", check=1).stderr)

    def test_a_register_across_every_bank(self):
        self.chip("write", "GopCfg.gopSize=45", "--stream", "3")
        banks = json.loads(self.chip("--json", "regs", "GopCfg", "--all-streams").stdout)["registers"]
        self.assertEqual([b["register"] for b in banks], ["GopCfg"])
        self.assertEqual([i for i, v in enumerate(banks[0]["banks"]) if v], [3])
        self.assertEqual(banks[0]["banks"][3] & 0xFFFF, 45)
        one = json.loads(self.chip("--json", "regs", "GopCfg", "--stream", "3").stdout)["registers"]
        self.assertEqual((one[0]["stream"], one[0]["fields"]["gopSize"]), (3, 45))
        names = {r["register"] for r in json.loads(self.chip("--json", "regs", "--port", "5").stdout)["registers"]}
        self.assertIn("Port5Cfg2", names)
        self.assertFalse(any(n.startswith("Port") and not n.startswith("Port5") for n in names), names)

    def test_a_port_register_across_the_eight_ports(self):
        self.chip("write", "PortCfg2.horRes=640", "--port", "6")
        self.chip("write", "PortPipCtrl.maxMbCol=5", "--port", "1", "--pip", "2")
        for args, shown in ((["Port3Cfg2"], [("PortCfg2", None)]),
                            (["PortPipCtrl"], [("PortPipCtrl", k) for k in range(4)]),
                            (["PipCtrl", "--pip", "2"], [("PortPipCtrl", 2)])):
            with self.subTest(args=args):
                doc = json.loads(self.chip("--json", "regs", *args, "--all-ports").stdout)["registers"]
                self.assertEqual([(r["register"], r.get("layer")) for r in doc], shown)
        cfg2 = json.loads(self.chip("--json", "regs", "PortCfg2", "--all-ports").stdout)["registers"][0]
        self.assertEqual(cfg2["fields"]["horRes"], [0] * 6 + [640, 0])
        self.assertEqual((cfg2["registers"][6], cfg2["addresses"][6]), ("Port6Cfg2", 0x1608))
        layer = json.loads(self.chip("--json", "regs", "PipCtrl", "--pip", "2", "--all-ports").stdout)["registers"][0]
        self.assertEqual(layer["fields"]["maxMbCol"], [0, 5] + [0] * 6)
        text = self.chip("regs", "PortCfg4", "--all-ports").stdout.splitlines()
        self.assertEqual(text[1].split(), [w for p in range(8) for w in ("port", str(p))])
        self.assertEqual(next(l for l in text if l.split()[0] == "hostIf").split()[1:], ["0", "-", "-", "-", "0", "-", "-", "-"])
        for args in (["--port", "2"], ["--all-streams"], ["--stream", "1"]):
            with self.subTest(args=args):
                self.chip("regs", "PortCfg2", "--all-ports", *args, check=2)


class Services(KeptChip):
    def test_gpio_pins_are_set_one_at_a_time(self):
        pins = run_json("gpio")["pins"]  # a fresh chip
        self.assertEqual([(p["pin"], p["direction"], p["level"]) for p in pins], [(p, 0, 0) for p in range(7)])
        self.chip("gpio", "3", "--out", "1")
        self.chip("gpio", "5", "--out", "0")
        self.chip("gpio", "3", "--in")
        pins = json.loads(self.chip("--json", "gpio").stdout)["pins"]
        self.assertEqual({p["pin"]: (p["direction"], p["level"]) for p in pins if p["direction"] or p["level"]},
                         {3: (0, 1), 5: (1, 0)})
        self.assertEqual(self.chip("read", "GpioConfig", "--value").stdout, "0x00000020\n")
        self.assertIn("name a pin", self.chip("gpio", "--out", "1", check=2).stderr)
        # the sides' GPIO entries serve nothing: a look says so, a set fails naming the call, neither touches the chip
        for side in ("enc", "dec"):
            with self.subTest(side=side):
                doc = json.loads(self.chip("--json", "--trace", "gpio", "--side", side).stdout)
                self.assertEqual((doc["side"], doc["supported"], doc["status"]), (side, False, 0x10000003))
                self.assertEqual(doc["trace"], [])
                p = self.chip("gpio", "--side", side, "4", "--out", "1", check=1)
                self.assertIn(f"QV_CSL_{side.upper()}_GLOBAL_setGPIO failed", p.stderr)
        self.assertEqual(self.chip("read", "GpioConfig", "GpioData", "--value").stdout, "0x00000020\n0x00000008\n")

    def test_irq_shows_the_mask_and_clears_by_writing_ones(self):
        sources = run_json("irq")["sources"]  # a fresh chip
        self.assertEqual(len(sources), 30)
        self.chip("write", "IntMask=0x80000201")
        doc = json.loads(self.chip("--json", "irq").stdout)
        self.assertEqual(sorted(s["source"] for s in doc["sources"] if s["mask"]), ["forcedInt", "mmErr", "vlcErr"])
        for args, value in ((["--clear", "5"], "0x00000020"), (["--clear-all"], "0xFFFFFFFF")):
            with self.subTest(args=args):
                trace = json.loads(self.chip("--json", "--trace", "irq", *args).stdout)["trace"]
                self.assertEqual([t.split(" = ")[1][:10] for t in trace if t.startswith("W ")], [value])


    def test_fifo_reports_the_next_block_and_where_its_words_came_from(self):
        self.chip("up")  # port 4 at 720p60: Port4Cfg0 holds the porches less one, 259 and 109
        self.chip("write", "Port5Cfg0=0x12345678")
        doc = json.loads(self.chip("--json", "fifo", "1").stdout)["fifo"]
        self.assertEqual(doc["source"], {"simulated": True, "fed": False})
        self.assertEqual(doc["block"], {"streamId": 1, "type": 0, "size": 109, "valid": True, "endOfFrame": False,
                                        "endOfVlc": True, "timestamp": 0x12345678})
        self.assertEqual((doc["stream"], doc["forStream"]), (1, True))
        self.assertEqual(doc["status"], dict.fromkeys(["infoSizeZero", "infoOvf", "infoUnd", "dataOvf", "dataUnd"],
                                                      False))
        self.assertIn("another stream's", self.chip("fifo", "3").stdout)
        self.assertIn("FIFO not fed", self.chip("fifo").stdout)
        # a fed FIFO with nothing in it reads as no block
        self.chip("up", "--fifo-queue", "on")
        doc = json.loads(self.chip("--json", "fifo").stdout)["fifo"]
        self.assertEqual(doc["source"], {"simulated": True, "fed": True, "queued": 0})
        self.assertEqual((doc["block"]["valid"], doc["block"]["size"], doc["block"]["timestamp"]), (False, 0, 0))

    def test_led_says_the_library_serves_none(self):
        doc = run_json("--trace", "led", "7")
        self.assertEqual(doc["led"], {"led": 7, "supported": False, "status": 0x10000003})
        self.assertEqual(doc["trace"], [])
        p = self.chip("led", "0", "--set", "1", check=1)
        self.assertIn("QV_CSL_DEC_GLOBAL_setLED failed: status 0x10000003", p.stderr)


class Catalogue(unittest.TestCase):
    def test_the_catalogue_is_the_map_the_tool_reads(self):
        with open(CATALOGUE) as f:
            catalogue = json.load(f)["registers"]
        named = {}
        for reg in catalogue:
            for form in reg.get("instances", [reg]):
                named[form["name"]] = (form["address"], reg["access"], [fl["name"] for fl in form["fields"]])
        listed = {r["register"]: r for r in run_json("regs")["registers"]}
        self.assertEqual(sorted(listed), sorted(n for n in named if n in listed))
        self.assertEqual(set(listed), set(named) - {r["name"] for r in catalogue if r["perPort"]})
        for name, r in listed.items():
            self.assertEqual(named[name][0], r["address"], name)
            if "fields" in r:
                self.assertEqual(sorted(named[name][2]), sorted(r["fields"]), name)
        by_name = {r["name"]: r for r in catalogue}
        coding = by_name["CodingCfg1"]
        self.assertEqual((coding["address"], coding["access"], coding["perStream"]), (0x13018, "RW", True))
        self.assertEqual({f["name"]: (f["msb"], f["lsb"]) for f in coding["fields"]}["sliceMbs"], (28, 16))
        self.assertIn("QV_CSL_VELT_REGS_set_CodingCfg1_sliceMbs_fld", coding["accessors"])
        stat = {f["name"]: f["access"] for f in by_name["VlcFifoCfgStat"]["fields"]}
        self.assertEqual(stat["infoOvf"], "RO")
        pip = by_name["PortPipCtrl"]
        self.assertTrue(pip["perLayer"])
        self.assertEqual(len(pip["instances"]), 32)
        self.assertIn("QV_CSL_VELT_REGS_get_Port3Pip2Ctrl", next(i for i in pip["instances"]
                                                                  if i["name"] == "Port3Pip2Ctrl")["accessors"])


class KeptChips(KeptChip):
    def test_write_in_one_run_read_in_another(self):
        self.chip("write", "CodingCfg1.sliceMbs=0x55", "--stream", "2")
        doc = json.loads(self.chip("--json", "read", "CodingCfg1.sliceMbs", "--stream", "2").stdout)
        self.assertEqual(doc["registers"][0]["value"], 0x55)
        doc = json.loads(self.chip("--json", "read", "CodingCfg1.sliceMbs", "--stream", "3").stdout)
        self.assertEqual(doc["registers"][0]["value"], 0)  # every stream has its own bank
        st = os.stat(shm_path(self.name))
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o600)

    def test_a_command_that_changes_attaches_without_an_open(self):
        self.chip("up")
        self.chip("write", "FrameDropCfg=1")
        doc = json.loads(self.chip("--json", "--trace", "decode", "0", "--display-time", "5").stdout)
        trace = doc["trace"]
        shm = [line for line in trace if line.startswith("M ")]
        self.assertEqual(len(shm), 2, trace)
        self.assertTrue(all(line.endswith("existed 1") for line in shm), shm)
        writes = [line.split()[2].split("|")[0] for line in trace if line.startswith("W ")]
        self.assertNotIn("FrameDropCfg", writes)
        self.assertNotIn("VlcEndian", writes)
        self.assertEqual(json.loads(self.chip("--json", "read", "FrameDropCfg").stdout)["registers"][0]["value"], 1)
        # a chip never brought up is opened: the look finds no block, the open initialises one
        fresh = run_json("--trace", "decode", "0", "--display-time", "5")["trace"]
        self.assertEqual([line for line in fresh if line.startswith("M ")],
                         ["M side 0 size 448 -> existed 0"] * 2 + ["M side 1 size 412 -> existed 0"] * 2)
        self.assertIn("W 0x10024 FrameDropCfg = 0x00000000 {data=0}", fresh)

    def test_looking_writes_nothing_but_stream_selections(self):
        self.chip("up")
        self.chip("write", "FrameDropCfg=1")
        self.chip("write", "CodingCfg1.sliceMbs=5", "--stream", "7")  # leaves stream 7 selected
        png = os.path.join(WORK, f"look-{self.name}.png")
        snapshot = os.path.join(WORK, f"look-{self.name}.json")
        for args in (["save", snapshot], ["diff", snapshot], ["status"], ["errors"], ["decode", "0"], ["port", "3"], ["osd", "0"], ["osd", "0", "--png", png],
                     ["encode", "0"], ["regs"], ["read", "CodingCfg1", "--stream", "3"], ["read", "ChipId"],
                     ["read", "0x13018", "--stream", "2"], ["regs", "GopCfg", "--all-streams"], ["gpio"], ["irq"],
                     ["fifo", "3"], ["led", "0"], ["port", "4", "--side", "enc"]):
            with self.subTest(args=args):
                before = self.image()
                trace = json.loads(self.chip("--json", "--trace", *args).stdout)["trace"]
                self.assertEqual([line for line in trace if line.startswith(("W ", "F "))], [])
                self.assertTrue(all(line.endswith("existed 1") for line in trace if line.startswith("M ")), trace)
                selections = [line for line in trace if line.startswith("S ")]
                if selections:
                    self.assertEqual(selections[-1].split()[2], "7", selections[-1])
                self.assertEqual(self.image(), before)
        doc = json.loads(self.chip("--json", "read", "FrameDropCfg", "CodingCfg1").stdout)
        self.assertEqual([r.get("stream") for r in doc["registers"]], [None, 7])
        self.assertEqual(doc["registers"][0]["value"], 1)

    def test_runs_at_once_are_serialised(self):
        procs = [subprocess.Popen([VELTCTL, "--chip", self.name, "write", f"CodingCfg1.sliceMbs={s + 1}",
                                   "--stream", str(s)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                 for s in range(32)]
        for p in procs:
            self.assertEqual(p.wait(timeout=60), 0, p.stderr.read())
        for s in range(32):
            doc = json.loads(self.chip("--json", "read", "CodingCfg1.sliceMbs", "--stream", str(s)).stdout)
            self.assertEqual(doc["registers"][0]["value"], s + 1, f"stream {s} lost its write")

    def test_up_makes_the_preset_ports_inputs_and_keeps_the_others(self):
        self.set_outputs([4, 6])
        outputs = lambda: [r["value"] for r in json.loads(self.chip("--json", "read", "vpType.vp4",
                                                                    "vpType.vp6").stdout)["registers"]]
        self.assertEqual(outputs(), [1, 1])
        doc = json.loads(self.chip("--json", "up").stdout)
        self.assertEqual([(p["port"], p["type"]) for p in doc["ports"]], [(3, "input"), (4, "input")])
        self.assertEqual(outputs(), [0, 1])
        port = lambda p: json.loads(self.chip("--json", "port", str(p)).stdout)["port"]
        self.assertEqual((port(4)["type"], port(6)["type"]), ("input", "output"))

    def test_runs_killed_at_random_instants_leave_the_old_or_the_new_state(self):
        start = time.monotonic()
        self.chip("write", "CodingCfg1.sliceMbs=0")  # kills fall anywhere in a run of this build (slower under the sanitizers)
        span = 1.5 * (time.monotonic() - start)
        rnd = random.Random(19)
        last, changed = 0, 0
        for trial in range(1, 151):
            p = subprocess.Popen([VELTCTL, "--chip", self.name, "write", f"CodingCfg1.sliceMbs={trial}"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(rnd.uniform(0, span))
            p.kill()
            p.wait()
            value = json.loads(self.chip("--json", "read", "CodingCfg1.sliceMbs").stdout)["registers"][0]["value"]
            self.assertIn(value, (last, trial), f"trial {trial}")
            changed += value != last
            last = value
        self.assertGreater(changed, 0)

    def test_only_up_and_create_make_a_kept_chip(self):
        run("chip", "--remove", self.name, check=0)
        for args in (["status"], ["read", "ChipId"], ["write", "DbgCfg=1"], ["encode", "0", "--gop", "5"],
                     ["port", "3", "--timing", "720p60"]):
            with self.subTest(args=args):
                p = self.chip(*args, check=1)
                self.assertIn(f"there is no kept chip {self.name}", p.stderr)
                self.assertIn("chip --create", p.stderr)
                self.assertFalse(os.path.exists(shm_path(self.name)))
        run("chip", "--create", self.name, check=0)
        self.assertIn(f"chip {self.name} exists already", run("chip", "--create", self.name, check=1).stderr)
        listed = {c["name"]: c for c in run_json("chip", "--list")["chips"]}
        self.assertEqual(listed[self.name]["bytes"], os.stat(shm_path(self.name)).st_size)
        self.assertRegex(listed[self.name]["stored"], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC$")
        self.assertIn(self.name, self.chip("status", check=1).stderr)  # never brought up, but named
        self.assertIn(self.name, run("--chip", self.name + "x", "status", check=1).stderr)  # listed as existing

    def test_a_look_that_fails_stores_nothing(self):
        before = self.image()
        for args in (["status"], ["errors"], ["osd", "0"], ["decode", "0"]):
            with self.subTest(args=args):
                self.assertIn("never brought up", self.chip(*args, check=1).stderr)
                self.assertEqual(self.image(), before)

    def test_remove(self):
        self.assertTrue(os.path.exists(shm_path(self.name)))
        run("chip", "--remove", self.name, check=0)
        self.assertFalse(os.path.exists(shm_path(self.name)))
        p = run("chip", "--remove", self.name, check=1)
        self.assertIn("no simulated chip", p.stderr)

    def test_an_object_that_is_no_chip_is_refused(self):
        with open(shm_path(self.name), "wb") as f:
            f.write(b"not a chip at all, just bytes")
        os.chmod(shm_path(self.name), 0o600)
        p = self.chip("read", "ChipId", check=1)
        self.assertIn("holds no simulated chip", p.stderr)


class Snapshots(KeptChip):
    def path(self, label):
        return os.path.join(WORK, f"{label}-{self.name}.json")

    def test_save_reconfigure_diff_load_diff(self):
        first, second = self.path("first"), self.path("second")
        self.chip("up", "--preset", "720p_VP2")
        self.chip("save", first)
        self.chip("up", "--preset", "1080i_VP2")
        lines = self.chip("diff", first, check=1).stdout.splitlines()
        for line in ("Port2Cfg2.horRes: 1279 (0x4FF) -> 1919 (0x77F)", "stream 0 CodingCfg0.fieldMode: 0 -> 1",
                     "encoder block streams[0].frameRate: 60 (0x3C) -> 30 (0x1E)"):
            self.assertIn(line, lines)
        self.assertFalse(any("ChipId" in line or "stream 1 " in line for line in lines), lines)
        doc = json.loads(self.chip("--json", "diff", first, check=1).stdout)
        self.assertIn({"field": "Port2Cfg2.horRes", "from": 1279, "to": 1919}, doc["differences"])
        self.assertEqual(len(doc["differences"]), len(lines))
        self.chip("save", second)
        self.assertEqual(run("diff", first, second, check=1).stdout.splitlines(), lines)
        self.chip("load", first)
        self.assertIn("no difference", self.chip("diff", first).stdout)
        run("diff", first, first, check=0)

    def test_the_font_memory_and_the_osd_overlay_travel_with_a_snapshot(self):
        saved = self.path("saved")
        self.chip("up", "--font")
        self.chip("osd", "0", "--text", "LINE ZERO")
        self.chip("save", saved)
        self.chip("osd", "0", "--text", "ZERO")
        self.chip("osd", "0", "--text", "X", "--row", "2")
        self.chip("write", "osdFont=0x00410F0F")  # glyph 4, row 1
        lines = self.chip("diff", saved, check=1).stdout.splitlines()
        for line in ('osd stream 0 line 0 text: "LINE ZERO" -> "ZERO ZERO"', 'osd stream 0 line 2 text: "" -> "X"',
                     "osd stream 0 line 2 placed: no -> yes", "font memory: 1 of 4096 words differ, in the glyphs 0x04"):
            self.assertIn(line, lines)
        doc = json.loads(self.chip("--json", "diff", saved, check=1).stdout)
        font = [d for d in doc["differences"] if d["field"] == "font memory"]
        self.assertEqual([(d["words"], d["glyphs"]) for d in font], [([0x41], [4])])
        self.chip("load", saved)
        self.chip("diff", saved, check=0)
        shown = run_json("--chip", self.name, "osd", "0")
        self.assertEqual([line["text"] for line in shown["lines"]], ["LINE ZERO", "", "", ""])

    def test_a_snapshot_of_the_former_format_loads_and_says_what_it_lacks(self):
        saved, former = self.path("saved"), self.path("former")
        self.chip("up")
        self.chip("save", saved)
        with open(saved) as f:
            doc = json.load(f)
        doc["snapshot"] = 1
        del doc["font"], doc["osd"]
        with open(former, "w") as f:
            json.dump(doc, f)
        self.chip("osd", "0", "--text", "KEPT")
        p = self.chip("load", former)
        self.assertIn("kept the chip's own font memory and OSD overlay: " + former + " holds neither", p.stdout)
        self.assertIn('line 0: "KEPT"', self.chip("osd", "0").stdout)
        for args in ((former,), (former, saved)):
            with self.subTest(args=args):
                p = self.chip("diff", *args, check=0)
                self.assertIn("not compared: the font memory and the OSD overlay: " + former + " holds neither "
                              "(it is of the former format)", p.stdout)

    def test_load_refuses_a_board_before_asking_or_touching_it(self):
        saved, window = self.path("saved"), os.path.join(WORK, f"window-{self.name}")
        self.chip("save", saved)
        with open(window, "wb") as f:
            f.write(bytes(0x40000))
        board = json.loads(run("--json", "--board", "file:" + window, "--force", "save", self.path("b"), check=0).stdout)
        self.assertEqual([n["memory"] for n in board["notCaptured"] if "memory" in n], ["font memory", "OSD overlay"])
        self.assertIn("holds neither (it was taken on a board", self.chip("diff", self.path("b"), check=1).stdout)
        for extra in ([], ["--yes"], ["--force", "--yes"]):
            with self.subTest(extra=extra):
                p = run("--board", "file:" + window, *extra, "load", saved, check=1)
                self.assertIn("load puts a snapshot onto a simulated chip only", p.stderr)
                self.assertNotIn("Go on?", p.stderr)
        with open(window, "rb") as f:
            self.assertEqual(f.read(), bytes(0x40000))

    def test_a_snapshot_moves_a_board_state_onto_a_fresh_chip(self):
        saved = self.path("saved")
        self.chip("up", "--preset", "480p_VP3")
        self.chip("write", "CodingCfg1.sliceMbs=9", "--stream", "5")  # leaves stream 5 selected
        self.chip("save", saved)
        other = KeptChip()
        other.name = "t-" + uuid.uuid4().hex[:12]
        run("chip", "--create", other.name, check=0)
        try:
            run("--chip", other.name, "diff", saved, check=1)
            run("--chip", other.name, "load", saved, check=0)
            run("--chip", other.name, "diff", saved, check=0)
            doc = run_json("--chip", other.name, "read", "CodingCfg1.sliceMbs")
            self.assertEqual((doc["registers"][0]["value"], doc["registers"][0]["stream"]), (9, 5))
        finally:
            run("chip", "--remove", other.name)

    def test_registers_a_read_would_disturb_are_never_read(self):
        doc = json.loads(self.chip("--json", "--trace", "save", self.path("t")).stdout)
        skipped = {n["register"]: n["address"] for n in doc["notCaptured"]}
        for name in ("IntStatus", "VlcInfoFifo", "VldDataFifo", "osdData", "ResetControl"):
            self.assertIn(name, skipped)
        with open(self.path("t")) as f:
            snap = json.load(f)
        self.assertNotIn("IntStatus", snap["registers"])
        read = {int(line.split()[1], 16) for line in doc["trace"] if line.startswith("R ")}
        chip_only = {a for n, a in skipped.items() if n in ("IntStatus", "IntForce", "ResetControl", "osdData")}
        self.assertEqual(read & chip_only, set())
        self.assertEqual(len([line for line in doc["trace"] if line.startswith("S ")]), 32 + 1)

    def test_a_broken_snapshot_is_refused_and_loads_nothing(self):
        good = self.path("good")
        self.chip("up")
        self.chip("save", good)
        with open(good) as f:
            snap = json.load(f)
        def broken(change):
            doc = json.loads(json.dumps(snap))
            change(doc)
            return doc
        cases = [
            ("not a JSON document", "{"),
            ("not a veltctl snapshot", {"snapshot": 7}),
            ("IntStatus is no chip-wide register", broken(lambda d: d["registers"].update(IntStatus=1))),
            ("GopCfg is no chip-wide register", broken(lambda d: d["registers"].update(GopCfg=1))),
            ("not a 32-bit value", broken(lambda d: d["registers"].update(ChipRev=1 << 32))),
            ("not a 32-bit value", broken(lambda d: d["streams"][3].update(GopCfg=-1))),
            ("32 stream banks", broken(lambda d: d["streams"].pop())),
            ("is not 448 bytes", broken(lambda d: d["blocks"]["encoder"].update(raw="00"))),
            ("selectedStream above 31", broken(lambda d: d.update(selectedStream=32))),
            ("the font memory is not 8192 bytes", broken(lambda d: d.update(font=d["font"][2:]))),
            ("without the other", broken(lambda d: d.update(osd=None))),
            ("stream 31 lines: not 4 entries", broken(lambda d: d["osd"]["streams"][31]["lines"].pop())),
            ("stream 2 line 1 vpos: not a byte", broken(lambda d: d["osd"]["streams"][2]["lines"][1].update(vpos=256))),
            ("screen properties.stats: not true or false",
             broken(lambda d: d["osd"]["screen"]["properties"].update(stats=1))),
        ]
        self.chip("up", "--preset", "1080i_VP3")
        before = self.image()
        for text, doc in cases:
            with self.subTest(text=text):
                bad = self.path("bad")
                with open(bad, "w") as f:
                    f.write(doc if isinstance(doc, str) else json.dumps(doc))
                p = self.chip("load", bad, check=1)
                self.assertIn(text, p.stderr)
                self.assertEqual(self.image(), before)


class Streams(KeptChip):
    def test_a_stream_configured_by_one_run_is_reported_by_another(self):
        doc = json.loads(self.chip("--json", "encode", "3", "--size", "640x480", "--fps", "25", "--gop", "50",
                                   "--slice-bytes", "1500", "--start").stdout)["stream"]
        self.assertEqual((doc["width"], doc["height"], doc["frameRate"], doc["gopSize"]), (640, 480, 25, 50))
        self.assertEqual((doc["fixedSlices"], doc["bytesPerSlice"], doc["running"]), (True, 1500, True))
        streams = json.loads(self.chip("--json", "status").stdout)["streams"]
        self.assertEqual([s["stream"] for s in streams], [3])
        self.assertEqual((streams[0]["width"], streams[0]["height"], streams[0]["running"]), (640, 480, True))
        stopped = json.loads(self.chip("--json", "encode", "3", "--stop").stdout)["stream"]
        self.assertFalse(stopped["running"])

    def test_numbers_are_decimal_or_hexadecimal_never_octal(self):
        for text, value in (("010", 10), ("0x10", 16), ("0X1f", 31), ("0", 0), ("00000000000042", 42)):
            with self.subTest(text=text):
                gop = json.loads(self.chip("--json", "encode", "3", "--gop", text).stdout)["stream"]["gopSize"]
                self.chip("write", f"CodingCfg1.sliceMbs={text}", "--stream", "010")
                doc = json.loads(self.chip("--json", "read", "CodingCfg1.sliceMbs", "--stream", "10").stdout)
                self.assertEqual((gop, doc["registers"][0]["value"]), (value, value))

    def test_every_size_the_library_takes(self):
        # (size, options, what reads back: whole macroblocks)
        for size, opts, want in (("1920x1080", [], (1920, 1088, 0)), ("1x1", [], (16, 16, 0)),
                                 ("2048x2048", [], (2048, 2048, 0)), ("720x2", ["--interlaced"], (720, 32, 1))):
            with self.subTest(size=size):
                doc = json.loads(self.chip("--json", "encode", "2", "--size", size, *opts).stdout)["stream"]
                self.assertEqual((doc["width"], doc["height"], doc["fieldMode"]), want)

    def test_a_failing_call_names_what_reached_the_chip(self):
        self.chip("up")
        p = self.chip("encode", "0", "--size", "640x480", "--gop", "45", "--rc", "vbr:4000:1000:0", "--start",
                      check=1)
        self.assertIn("--rc: QV_CSL_ENC_H264ENCODER_setStreamParams failed: status 0x", p.stderr)
        self.assertIn("reached the chip: --size, --gop", p.stderr)
        self.assertIn("not applied: --start", p.stderr)
        doc = json.loads(self.chip("--json", "encode", "0").stdout)["stream"]
        self.assertEqual((doc["width"], doc["gopSize"], doc["running"]), (640, 45, True))  # up started it
        # CBR and VBR on a stream without an encoded rate: refused before any write, saying why
        p = self.chip("encode", "5", "--gop", "9", "--rc", "cbr:4000:4000000:1000:2", check=1)
        self.assertIn("stream 5 has no encoded frame rate (60 fps x 0/0)", p.stderr)
        self.assertIn("give --fps", p.stderr)
        self.assertEqual(json.loads(self.chip("--json", "encode", "5").stdout)["stream"]["gopSize"], 0)

    def test_interlaced_codes_fields_and_a_size_without_it_frames(self):
        field_mode = lambda s: json.loads(self.chip("--json", "read", "CodingCfg0.fieldMode", "--stream",
                                                    str(s)).stdout)["registers"][0]["value"]
        for flags, mode in ((["--interlaced"], 1), ([], 0)):
            with self.subTest(flags=flags):
                doc = json.loads(self.chip("--json", "encode", "1", "--size", "1920x1088", *flags).stdout)["stream"]
                self.assertEqual((doc["width"], doc["height"], doc["fieldMode"]), (1920, 1088, mode))
                self.assertEqual((field_mode(1), field_mode(0)), (mode, 0))

    def test_iframe_pulses_the_stream_bit_of_the_request(self):
        for s in (0, 31):
            with self.subTest(stream=s):
                trace = json.loads(self.chip("--json", "--trace", "encode", str(s), "--iframe").stdout)["trace"]
                self.assertEqual(trace_writes(trace, "EncoderIframeReq"), [1 << s, 0])


class Decoder(KeptChip):
    def test_start_display_time_and_stop_are_kept_by_the_chip(self):
        doc = json.loads(self.chip("--json", "--trace", "decode", "2", "--display-time", "1234", "--start").stdout)
        self.assertEqual((doc["stream"]["running"], doc["stream"]["displayTime"]), (True, 1234))
        # the display time register is write-only: the write itself, to stream 2's bank
        self.assertTrue(any(line.startswith("W 0x24048 DcdStreamConfigData = 0x04D20000") and
                            line.endswith("[stream 2]") for line in doc["trace"]), doc["trace"])
        enable = lambda s: json.loads(self.chip("--json", "read", "VldConfig.Enable", "--stream",
                                                str(s)).stdout)["registers"][0]["value"]
        decoding = lambda: [d["stream"] for d in json.loads(self.chip("--json", "status").stdout)["decoder"]]
        self.assertEqual((enable(2), enable(3), decoding()), (1, 0, [2]))
        # a later run stops it and still finds the display time
        doc = json.loads(self.chip("--json", "decode", "2", "--stop").stdout)["stream"]
        self.assertEqual((doc["running"], doc["displayTime"]), (False, 1234))
        self.assertEqual((enable(2), decoding()), (0, []))


    def test_decode_reports_every_group_from_the_stream_bank(self):
        self.chip("up")
        snapshot = os.path.join(WORK, f"decode-{self.name}.json")
        self.chip("save", snapshot)
        with open(snapshot) as f:
            doc = json.load(f)
        doc["streams"][2].update({"VuiParam0": 0x301, "VuiParam2": 1001, "SpsPpsLog": 0x03052D50,
                                  "FrameCropParams": 0x00080000, "VldErrLog": 0x0409, "MrfErrorStatus": 1,
                                  "VldConfig": 0x18, "DcdStreamParamData": 0x1234})
        doc["registers"]["NalErrStatus"] = 0x121
        with open(snapshot, "w") as f:
            json.dump(doc, f)
        self.chip("load", snapshot)
        got = json.loads(self.chip("--json", "decode", "2").stdout)
        s = got["stream"]
        self.assertEqual({k: v for k, v in s["vui"].items() if v},
                         {"vui_parameters_present_flag": 1, "timing_info_present_flag": 1, "fixed_frame_rate_flag": 1,
                          "num_units_in_tick": 1001})
        self.assertEqual(s["streamParams"], {"numRefFrames": 3, "constrainedIntra": 1, "dbfControl": 0, "frameOnly": 1,
                                             "mbRows": 45, "mbCols": 80, "cropTop": 0, "cropBottom": 8, "cropLeft": 0,
                                             "cropRight": 0, "fieldMode": 0, "height": 0x12, "width": 0x34})
        self.assertEqual(s["errorLog"], {"errorCount": 4, "errorId": 9, "dpbSizeExceeded": True})
        self.assertEqual([k for k, v in s["vld"].items() if v], ["iSliceUnfreeze", "spsPpsUnfreeze"])
        self.assertEqual({k for k, v in got["errors"]["nal"].items() if v}, {"badInfo", "streamIdMismatch",
                                                                           "dataFifoUnderflow"})
        # another bank holds none of it
        self.assertEqual(json.loads(self.chip("--json", "decode", "3").stdout)["stream"]["errorLog"]["errorCount"], 0)
        text = self.chip("decode", "2").stdout
        self.assertIn("vui       fixed_frame_rate_flag 1, timing_info_present_flag 1, vui_parameters_present_flag 1, "
                      "num_units_in_tick 1001\n", text)
        self.assertIn("error log 4 errors (last id 9), picture buffer exceeded\n", text)

    def test_throughput_from_the_dram_configuration(self):
        self.chip("up")  # bring-up sets the PLL (M 4, N 32) and the TDM cycles, not the refresh
        self.assertIn("DrcCfg2.refreshInterval", self.chip("decode", "0", "--ref-clock", "540", check=1).stderr)
        self.chip("write", "DrcCfg2.refreshInterval=10", "DrcCfg2.refreshLength=1", "DrcCfg3.tdmCycles=12")
        for args, speed in ((["--ref-clock", "540"], 324), (["--ref-clock", "540", "--speed-scale", "1/4"], 81)):
            with self.subTest(args=args):
                doc = json.loads(self.chip("--json", "decode", "0", *args).stdout)["stream"]["throughput"]
                self.assertEqual(doc["speedMb"], speed)


class RateControl(KeptChip):
    def rc(self, *args):
        return json.loads(self.chip("--json", "encode", "0", *args).stdout)["stream"]["rateControl"]

    def test_each_mode_is_set_and_read_back(self):
        self.chip("up")
        cbr = self.rc("--rc", "cbr:4000:4000000:1000:2")
        self.assertEqual((cbr["mode"], cbr["tuningLevel"]), ("CBR", 2))
        self.assertAlmostEqual(cbr["bitRate"], 4000, delta=1)
        self.assertAlmostEqual(cbr["bufferSize"], 4000000, delta=4000000 // 100)
        # the buffer is capped at the bit rate times the delay
        small = self.rc("--rc", "cbr:4000:8000000:500:0")
        self.assertAlmostEqual(small["bufferSize"], 4000 * 500, delta=4000 * 500 * 3 // 100)
        vbr = self.rc("--rc", "vbr:2000:3000000:1")
        self.assertEqual((vbr["mode"], vbr["tuningLevel"]), ("VBR", 1))
        self.assertAlmostEqual(vbr["bitRate"], 2000, delta=1)
        self.assertAlmostEqual(vbr["bufferSize"], 3000000, delta=3000000 // 100)
        self.assertEqual(self.rc("--rc", "cqp:17"), {"mode": "constantQP", "qp": 17})
        # another run reads the same mode back from the chip
        status = json.loads(self.chip("--json", "status").stdout)
        self.assertEqual(status["streams"][0]["rateControl"], {"mode": "constantQP", "qp": 17})

    def test_a_value_the_library_refuses_fails_with_its_status(self):
        self.chip("up")
        # a VBR buffer smaller than one 720p60 frame at 4000 kbit/s
        p = self.chip("encode", "0", "--rc", "vbr:4000:1000:0", check=1)
        self.assertRegex(p.stderr, r"QV_CSL_ENC_H264ENCODER_setStreamParams failed: status 0x[0-9A-F]{8} \(.+\)")
        self.assertEqual(p.stdout, "")
        status = json.loads(self.chip("--json", "status").stdout)
        self.assertEqual(status["streams"][0]["rateControl"], {"mode": "constantQP", "qp": 30})

    def test_each_stream_is_read_from_its_own_bank(self):
        self.chip("up")
        self.chip("encode", "3", "--size", "640x480", "--fps", "30", "--rc", "cqp:40")
        streams = {s["stream"]: s for s in json.loads(self.chip("--json", "status").stdout)["streams"]}
        self.assertEqual(sorted(streams), [0, 3])
        self.assertEqual((streams[0]["width"], streams[0]["height"], streams[0]["frameRate"]), (1280, 720, 60))
        self.assertEqual(streams[0]["rateControl"]["qp"], 30)
        self.assertEqual((streams[3]["width"], streams[3]["height"], streams[3]["frameRate"]), (640, 480, 30))
        self.assertEqual(streams[3]["rateControl"]["qp"], 40)


class Ports(KeptChip):
    def test_a_port_from_a_timing_preset(self):
        port = json.loads(self.chip("--json", "port", "5", "--timing", "1080p60").stdout)["port"]
        self.assertEqual((port["port"], port["type"], port["enabled"]), (5, "input", True))
        self.assertEqual((port["width"], port["height"], port["timing"]["name"]), (1920, 1088, "1080p60"))
        self.assertEqual([p["port"] for p in json.loads(self.chip("--json", "status").stdout)["ports"]], [5])
        port = json.loads(self.chip("--json", "port", "5", "--disable").stdout)["port"]
        self.assertEqual((port["enabled"], port["timing"]["name"]), (False, "1080p60"))
        self.assertEqual(json.loads(self.chip("--json", "status").stdout)["ports"], [])
        port = json.loads(self.chip("--json", "port", "5", "--timing", "720p60_2", "--disable").stdout)["port"]
        self.assertEqual((port["enabled"], port["timing"]["name"]), (False, "720p60_2"))

    def test_a_display_port_is_set_from_the_decoder_side_record(self):
        self.set_outputs([5])
        port = json.loads(self.chip("--json", "port", "5", "--timing", "1080p60").stdout)["port"]
        self.assertEqual((port["type"], port["portType"], port["enabled"]), ("output", 2, True))
        self.assertEqual((port["width"], port["height"], port["timing"]["name"]), (1920, 1080, "1080p60"))
        port = json.loads(self.chip("--json", "port", "5", "--disable").stdout)["port"]
        self.assertEqual((port["enabled"], port["height"]), (False, 1080))

    def test_up_outputs_gives_the_port_directions_a_reset_and_later_runs_keep(self):
        # from the start: the bring-up's reset and its report find the ports as given
        trace = json.loads(self.chip("--json", "--trace", "up", "--outputs", "0x60").stdout)["trace"]
        reads = {line.split()[4] for line in trace if line.startswith("R 0x0060 vpType")}
        self.assertEqual(reads, {"0x00000060"})
        directions = lambda: [r["value"] for r in json.loads(self.chip("--json", "read", *(f"vpType.vp{p}" for p in
                                                                                        range(8))).stdout)["registers"]]
        self.assertEqual(directions(), [0, 0, 0, 0, 0, 1, 1, 0])
        self.chip("write", "ResetControl=0x80000000")
        self.chip("up")
        self.assertEqual(directions(), [0, 0, 0, 0, 0, 1, 1, 0])
        self.chip("up", "--outputs", "0")
        self.assertEqual(directions(), [0] * 8)
        p = self.chip("up", "--outputs", "0x18", check=2)
        self.assertIn("the preset 720p_VP3 configures ports 3 and 4 as encoder input ports; leave ports 3 and 4 out "
                      "of MASK", p.stderr)
        self.assertIn("port 2 out of MASK", self.chip("up", "--preset", "480p_VP2", "--outputs", "0x24",
                                                      check=2).stderr)

    def test_the_decoder_side_configures_an_output_port(self):
        self.chip("up", "--outputs", "0x20")
        doc = json.loads(self.chip("--json", "--trace", "port", "5", "--side", "dec", "--timing", "1080p60").stdout)
        port = doc["port"]
        self.assertEqual((port["side"], port["type"], port["portType"], port["enabled"]), ("dec", "output", 2, True))
        self.assertEqual((port["width"], port["height"], port["timing"]["name"]), (1920, 1080, "1080p60"))
        self.assertEqual(trace_writes(doc["trace"], "Port5Cfg2"), [(1919 << 16) | 1079])
        self.assertRegex(self.chip("port", "5").stdout,
                         r"^port 5 +output \(display\), decoder side, 1920 x 1080, timing 1080p60 .*enabled\n$")
        shown = {p["port"]: p for p in json.loads(self.chip("--json", "status").stdout)["ports"]}
        self.assertEqual((shown[5]["side"], shown[5]["timing"]["name"], shown[3]["side"]), ("dec", "1080p60", "enc"))
        # a change of the enable keeps what the decoder-side getter does not read
        self.chip("write", "Port5Cfg5=0x00100020", "Port5Cfg4.vsyncPolarity=1")
        self.assertFalse(json.loads(self.chip("--json", "port", "5", "--disable").stdout)["port"]["enabled"])
        regs = json.loads(self.chip("--json", "read", "Port5Cfg5", "Port5Cfg4.vsyncPolarity").stdout)["registers"]
        self.assertEqual([r["value"] for r in regs], [0x00100020, 1])
        for args, text in ((["port", "3", "--side", "dec", "--timing", "720p60"], "port 3 is an input port"),
                           (["port", "5", "--side", "enc", "--enable"], "port 5 is an output port in display mode")):
            with self.subTest(args=args):
                p = self.chip("--json", "--trace", *args, check=1)
                self.assertIn(text, p.stderr)
                self.assertEqual([t for t in json.loads(p.stdout)["trace"] if t.startswith("W ")], [])

    def test_presets_lists_every_kind(self):
        doc = run_json("presets")
        timings = {t["name"]: t for t in doc["timings"]}
        self.assertEqual(len(timings), 65)
        self.assertEqual((timings["1080i30"]["encoder"]["height"], timings["1080i30"]["decoder"]["height"]),
                         (1088, 1080))
        self.assertEqual((timings["720p60"]["encoder"]["enable"], timings["720p60"]["decoder"]["enable"]), (1, 0))
        chips = {c["name"]: c for c in doc["chips"]}
        self.assertEqual(sorted(chips), sorted(BringUp.PRESETS))
        self.assertEqual(chips["720p_VP3"]["inputPorts"], [3, 4])
        self.assertEqual(chips["720p_VP3"]["ports"], {"3": "stQV_CSL_ENC_VIDEOPORTS_ALL_720p",
                                                      "4": "stQV_CSL_ENC_VIDEOPORTS_ALL_720p"})
        self.assertEqual(chips["720p_VP3"]["streams"], {"0": "stQV_CSL_ENC_H264ENCODER_ALL_720p"})
        streams = {s["name"]: s for s in doc["streams"]}
        self.assertEqual(streams["stQV_CSL_ENC_H264ENCODER_ALL_720p"]["rateControl"], {"mode": "constantQP", "qp": 30})
        self.assertEqual([r["name"] for r in doc["rateControl"]],
                         ["stQV_CSL_ENC_H264ENCODER_RC_CBR", "stQV_CSL_ENC_H264ENCODER_RC_VBR",
                          "stQV_CSL_ENC_H264ENCODER_RC_ConstantQ", "stQV_CSL_ENC_H264ENCODER_RC_ALL"])
        self.assertEqual(len(doc["layers"]), 6)
        self.assertEqual(len(doc["ports"]), 3)
        text = run("presets", check=0).stdout
        self.assertRegex(text, r"1080i30 +1920 x 1088, h 192/88, v 40/5, fields; decoder 1920 x 1080, h 192/88, v 39/5")


    def test_presets_show_each_timing_beside_its_standard(self):
        timings = {t["name"]: t for t in run_json("presets")["timings"]}
        kinds = {}
        for name, t in timings.items():
            found = {d["kind"] for d in t["standard"]["differences"]}
            self.assertLessEqual(len(found), 1, name)
            kinds.setdefault(found.pop() if found else "exact", []).append(name)
        self.assertEqual({k: len(v) for k, v in kinds.items()}, {"exact": 48, "convention": 6, "real": 11})
        t = timings["1920x1200p60"]["standard"]
        self.assertEqual((t["name"], t["vertical"]["frontPorch"], t["vertical"]["total"]), ("DMT", 3, 1245))
        self.assertIn({"side": "both", "quantity": "VerFrontPorch", "preset": 38, "standard": 3, "kind": "real",
                       "reason": "GTF's totals with the sync on the wrong side (GTF: 544/128 and 41/1)"},
                      t["differences"])
        self.assertEqual([d["side"] for d in timings["1080i30"]["standard"]["differences"]], ["decoder"] * 2)
        text = run("presets", check=0).stdout
        self.assertRegex(text, r"\n! 1080i30 .*\[CEA-861 VIC 5: decoder vertical sync \+ back porch 39 lines "
                               r"\(standard 40\)")
        self.assertRegex(text, r"\n~ 480i30 .*\[CEA-861 VIC 6, 720 samples: horizontal front porch 16")
        self.assertRegex(text, r"\n  720p60 .*\[CEA-861 VIC 4\]\n")

    def test_a_timing_that_differs_from_its_standard_is_warned_of(self):
        self.set_outputs([5])
        # (port, timing, what the warning says; None: no warning). Port 5 is an output, so
        # it takes the decoder-side record; port 3 the encoder-side one.
        cases = [(3, "720p60_2", r"the encoder-side record differs from GTF \(formula\): vertical sync \+ "
                                 r"back porch 24 lines \(standard 25\), frame 745 lines \(standard 746\)"),
                 (3, "1080i30", None),
                 (5, "1080i30", r"the decoder-side record differs from CEA-861 \(VIC 5\): vertical sync \+ "
                                r"back porch 39 lines \(standard 40\)"),
                 (3, "480i30", r"by a convention: horizontal front porch 16 samples \(standard 19\)"),
                 (5, "720p60", None)]
        for port, timing, warning in cases:
            with self.subTest(port=port, timing=timing):
                p = self.chip("port", str(port), "--timing", timing)
                if warning:
                    self.assertRegex(p.stderr, rf"^veltctl: warning: timing {timing}: .*{warning}")
                else:
                    self.assertEqual(p.stderr, "")
                self.assertRegex(p.stdout, rf"timing {timing}\b")


class Osd(KeptChip):
    def osd(self, *args):
        return json.loads(self.chip("--json", "osd", "0", *args).stdout)

    def test_osd_text_is_drawn_in_its_cells(self):
        self.chip("up", "--font")
        path = os.path.join(WORK, f"osd-{self.name}.png")
        doc = self.osd("--text", "HELLO", "--png", path)
        line = doc["lines"][0]
        self.assertEqual((line["text"], line["notShown"]), ("HELLO", []))
        width, height, rows = read_png(path)
        self.assertEqual((width, height), (doc["png"]["width"], doc["png"]["height"]))
        check_glyphs(self, rows, line["vpos"] * 16, line["hpos"] * 16, "HELLO")  # line 0, from column 0

    def test_column_and_colour_reach_the_chip(self):
        self.chip("up", "--font")
        # (options, column, colour byte, text drawn, shortened)
        cases = [([], 0, 0x0F, "HI", False),
                 (["--col", "5", "--colour", "0x3C"], 5, 0x3C, "HI", False),
                 (["--col", "61", "--colour", "255"], 61, 0xFF, "H", True)]  # the last column: cut there
        path = os.path.join(WORK, f"osdcol-{self.name}.png")
        for opts, col, colour, drawn, shortened in cases:
            with self.subTest(opts=opts):
                self.chip("osd", "0", "--text", " " * 62)  # a blank line to write on
                doc = self.osd("--trace", "--text", "HI", *opts, "--png", path)
                self.assertEqual(doc["written"]["shortened"], shortened)
                line = doc["lines"][0]
                self.assertEqual(line["text"], " " * col + drawn)  # cells before the text show as blanks
                chars = [(w >> 16 & 0x3F, w >> 8 & 0xFF, chr(w & 0xFF))
                         for w in trace_writes(doc["trace"], "osdData") if w >> 16 & 0x3F < 62]
                self.assertEqual(chars, [(col + i, colour, ch) for i, ch in enumerate(drawn)])
                _, _, rows = read_png(path)
                check_glyphs(self, rows, line["vpos"] * 16, (line["hpos"] + col) * 16, drawn)

    def test_after_up_the_picture_has_the_stream_size(self):
        self.chip("up", "--preset", "480p_VP3", "--font")
        path = os.path.join(WORK, f"osd480-{self.name}.png")
        doc = self.osd("--text", "HELLO", "--row", "1", "--png", path)
        width, height, rows = read_png(path)
        self.assertEqual((width, height, doc["png"]["width"], doc["png"]["height"]), (720, 480, 720, 480))
        check_glyphs(self, rows, doc["lines"][1]["vpos"] * 16, doc["lines"][1]["hpos"] * 16, "HELLO")

    def test_lines_written_in_separate_runs_all_show(self):
        self.chip("up", "--font")
        self.chip("osd", "0", "--text", "LINE ZERO")
        self.chip("osd", "0", "--text", "LINE ONE", "--row", "1")
        lines = self.osd()["lines"]
        self.assertEqual([l["text"] for l in lines], ["LINE ZERO", "LINE ONE", "", ""])
        self.assertEqual([(l["placed"], l["vpos"], l["hpos"]) for l in lines[:2]], [(True, 1, 1), (True, 3, 1)])
        path = os.path.join(WORK, f"osdkept-{self.name}.png")
        self.osd("--png", path)
        _, _, rows = read_png(path)
        check_glyphs(self, rows, 16, 16, "LINE ZERO")
        check_glyphs(self, rows, 48, 16, "LINE ONE")

    def test_full_screen_mode_draws_the_grid(self):
        self.chip("up", "--font")
        # the OSD in full-screen mode (osdCfg.osdFullScreen), then a cell of the grid written directly:
        # row 2, column 3 -> position 2 * 120 + 3
        self.chip("write", "osdCfg.osdFullScreen=1")
        self.chip("write", f"osdData={(2 * 120 + 3) << 16 | 0x0F00 | ord('Q'):#x}")
        path = os.path.join(WORK, f"osdgrid-{self.name}.png")
        doc = self.osd("--png", path)
        self.assertTrue(doc["fullScreen"])
        self.assertEqual([(r["row"], r["text"]) for r in doc["rows"]], [(2, "   Q")])
        _, _, rows = read_png(path)
        check_glyphs(self, rows, 2 * 16, 3 * 16, "Q")

    def test_the_decoder_side_writes_and_shows_its_own_text(self):
        self.chip("up", "--font")
        path = os.path.join(WORK, f"osddec-{self.name}.png")
        doc = json.loads(self.chip("--json", "--trace", "osd", "2", "--side", "dec", "--text", "DEC", "--row", "2",
                                   "--png", path).stdout)
        self.assertEqual((doc["side"], doc["lines"][2]["text"]), ("dec", "DEC"))
        self.assertEqual(doc["png"]["width"], 1920)
        chars = [chr(w & 0xFF) for w in trace_writes(doc["trace"], "osdData") if w >> 16 & 0x3F < 62]
        self.assertEqual(chars, list("DEC"))
        _, _, rows = read_png(path)
        check_glyphs(self, rows, doc["lines"][2]["vpos"] * 16, doc["lines"][2]["hpos"] * 16, "DEC")
        shown = json.loads(self.chip("--json", "--trace", "osd", "2", "--side", "dec").stdout)
        self.assertEqual(shown["lines"][2]["text"], "DEC")
        self.assertEqual([l for l in shown["trace"] if l.startswith("M ")], ["M side 1 size 412 -> existed 1"])

    def test_an_unloaded_font_shows_nothing_and_says_so(self):
        self.chip("up")  # no --font: the font memory stays blank
        path = os.path.join(WORK, f"osdblank-{self.name}.png")
        doc = self.osd("--text", "HI X", "--png", path)
        line = doc["lines"][0]
        self.assertEqual((line["text"], line["notShown"]), ("HI X", [0, 1, 3]))  # the space needs no glyph
        _, _, rows = read_png(path)
        self.assertFalse(any(px == (255, 255, 255) for row in rows for px in row))
        self.assertIn("not shown: the font has no glyph at column 0 1 3", self.chip("osd", "0").stdout)

    def test_characters_the_font_lacks_are_named(self):
        self.chip("up", "--font")
        doc = self.osd("--text", "caf\u00e9 \u00fc")
        line = doc["lines"][0]
        self.assertEqual(line["codes"], list("caf\u00e9 \u00fc".encode()))
        missing = [i for i, c in enumerate(line["codes"]) if c != 32 and c not in font_glyphs()]
        self.assertEqual(line["notShown"], missing)
        self.assertTrue(missing)


class Pictures(unittest.TestCase):
    def test_font_sheet_shows_every_glyph_in_its_cell(self):
        path = os.path.join(WORK, "font.png")
        run("font", "--png", path, check=0)
        width, height, rows = read_png(path)
        scale, cell = 2, 36
        self.assertEqual((width, height), (16 * cell + 1, 16 * cell + 1))
        glyphs = font_glyphs()
        self.assertIn(ord("H"), glyphs)
        for code in range(256):
            want = glyphs.get(code, [[False] * 16] * 16)
            x0, y0 = (code % 16) * cell + scale, (code // 16) * cell + scale
            for r in range(16):
                for c in range(16):
                    px = rows[y0 + r * scale][x0 + c * scale]
                    self.assertEqual(px == (0, 0, 0), want[r][c], f"glyph {code} row {r} column {c}")


BAD_INPUT = [
    # (arguments, exit status, what stderr says)
    ([], 2, "A subcommand is required"),
    (["frobnicate"], 2, "unknown subcommand: frobnicate"),
    (["--chip", "a/b", "status"], 2, "bad chip name"),
    (["--chip", "", "status"], 2, "bad chip name"),
    (["--chip", "x" * 65, "status"], 2, "bad chip name"),
    (["--chip", "ok", "--chip", "twice", "status"], 2, "chip"),
    (["read"], 2, "REGISTER is required"),
    (["read", "PortCfg4"], 2, "give --port"),
    (["read", "VldInfoFifo"], 2, "read by field only"),
    (["read", "PortCfg4", "--port", "8"], 2, "port"),
    (["read", "CodingCfg1", "--stream", "32"], 2, "stream"),
    (["read", "ChipRev", "--stream", "1"], 2, "not a per-stream register"),
    (["read", "Port3Cfg4", "--port", "2"], 2, "Port3Cfg4 names its port (3): leave out --port"),
    (["read", "CodingCfg1", "--port", "3"], 2, "CodingCfg1 is not a per-port register: leave out --port"),
    (["read", "PortPipCtrl", "--port", "3"], 2, "one register per port and layer: give --port 0..7 and --pip 0..3, "
                                                "or a name such as Port3Pip0Ctrl"),
    (["read", "PortCfg4", "--pip", "1"], 2, "give --port 0..7, not --pip, or a name such as Port0Cfg4"),
    (["read", "PortPipCtrl", "--port", "3", "--pip", "4"], 2, "--pip: Value 4 not in range 0 to 3"),
    (["read", "IspCostTable"], 2, "IspCostTable is write-only: it cannot be read"),
    (["write", "CodingCfg1"], 2, "REGISTER[.FIELD]=VALUE"),
    (["write", "CodingCfg1=banana"], 2, "\"banana\" is not a number"),
    (["write", "CodingCfg1="], 2, "an empty value is not a number"),
    (["write", "CodingCfg1=-1"], 2, "not a number"),
    (["write", "CodingCfg1=0x100000000"], 2, "not a 32-bit number"),
    (["write", "CodingCfg1.patTable=4"], 2, "does not fit in 2 bits"),
    (["write", "ChipRev=1"], 2, "read-only"),
    (["write", "VlcFifoCfgStat.infoOvf=1"], 2, "VlcFifoCfgStat.infoOvf is a read-only field: it cannot be written"),
    (["write", "DbgCfg=1", "--stream", "1"], 2, "--stream: DbgCfg is not a per-stream register"),
    (["up", "--preset"], 2, "preset"),
    (["up", "--preset", "1080p_VP3"], 2, "no whole-chip preset \"1080p_VP3\"; the presets: 1080i_VP2"),
    (["encode", "0", "--rc", "cqp:52"], 2, "QP 52 is not in 0 to 51"),
    (["encode", "0", "--rc", "cqp"], 2, "is not cqp:QP"),
    (["encode", "0", "--rc", "cqp:x"], 2, "QP: \"x\" is not a number"),
    (["encode", "0", "--rc", ""], 2, "--rc: an empty value"),
    (["encode", "0", "--size", ""], 2, "--size: an empty value"),
    (["port", "3", "--timing", ""], 2, "--timing: an empty value"),
    (["--board", "", "status"], 2, "--board: an empty value"),
    (["encode", "0", "--gop", "1f"], 2, "--gop: \"1f\" is not a number"),
    (["read", "CodingCfg1", "--stream", "1f"], 2, "--stream: \"1f\" is not a number"),
    (["encode", "0", "--fps-ratio", "2"], 2, "--fps-ratio: \"2\" is not MULT/DIV"),
    (["encode", "0", "--fps-ratio", "0/1"], 2, "MULT and DIV are 1 to 255"),
    (["encode", "0", "--fps-ratio", "1/256"], 2, "MULT and DIV are 1 to 255"),
    (["encode", "0", "--fps", "256"], 2, "--fps: 1 to 255 frames per second"),
    (["encode", "0", "--rc", "cbr:0:1000:100:1"], 2, "KBPS 0 is not in 1 to 200000"),
    (["encode", "0", "--rc", "cbr:200001:1000:100:1"], 2, "KBPS 200001"),
    (["encode", "0", "--rc", "cbr:1000:1000:100"], 2, "is not cqp:QP"),
    (["encode", "0", "--rc", "cbr:1000:0:100:1"], 2, "BUFFER (bits) 0"),
    (["encode", "0", "--rc", "vbr:1000:1000:9"], 2, "LEVEL 9 is not in 0 to 8"),
    (["encode", "0", "--rc", "abr:1000"], 2, "is not cqp:QP"),
    (["port", "8"], 2, "P"),
    (["port"], 2, "P is required"),
    (["port", "3", "--timing", "720p59"], 2, "no timing preset \"720p59\"; nearest: 720p50"),
    (["port", "3", "--enable", "--disable"], 2, "excludes"),
    (["font"], 2, "--png is required"),
    (["chip"], 2, "Exactly 1 option from [--create,--list,--remove] is required"),
    (["chip", "--create", "a", "--list"], 2, "excludes"),
    (["chip", "--remove", "../x"], 2, "bad chip name"),
    (["encode", "32"], 2, "STREAM"),
    (["encode", "0", "--size", "1280by720"], 2, "not WIDTHxHEIGHT"),
    (["encode", "0", "--size", "2049x720"], 2, "the width is 1 to 2048 pixels"),
    (["encode", "0", "--size", "16x0"], 2, "rounded up to whole 16-pixel macroblocks"),
    (["encode", "0", "--fps", "0"], 2, "--fps"),
    (["encode", "0", "--slice-bytes", "31"], 2, "--slice-bytes"),
    (["encode", "0", "--interlaced"], 2, "--interlaced goes with --size"),
    (["encode", "0", "--gop", "65536"], 2, "--gop: 0 to 65535 frames"),
    (["encode", "0", "--start", "--stop"], 2, "excludes"),
    (["decode", "0", "--start", "--stop"], 2, "excludes"),
    (["decode", "0", "--display-time", "65536"], 2, "--display-time: 0 to 65535"),
    (["decode", "32"], 2, "STREAM: Value 32 not in range 0 to 31"),
    (["decode", "0", "--ref-clock", "0"], 2, "--ref-clock"),
    (["decode", "0", "--speed-scale", "1/2"], 2, "--speed-scale goes with --ref-clock"),
    (["decode", "0", "--ref-clock", "27", "--speed-scale", "1/0"], 2, "DEN is 1 or more"),
    (["decode", "0", "--ref-clock", "27", "--speed-scale", "2"], 2, "is not NUM/DEN"),
    (["fifo", "32"], 2, "STREAM: Value 32 not in range 0 to 31"),
    (["led"], 2, "LED is required"),
    (["led", "256"], 2, "LED: Value 256 not in range 0 to 255"),
    (["led", "0", "--set", "2"], 2, "--set: Value 2 not in range 0 to 1"),
    (["port", "5", "--side", "both"], 2, "--side"),
    (["up", "--outputs", "0x100"], 2, "--outputs: Value 256 not in range 0 to 255"),
    (["up", "--outputs", "0x10"], 2, "leave port 4 out of MASK"),
    (["--board", "/nonexistent", "up", "--outputs", "1"], 2, "a board's ports are wired"),
    (["osd", "0", "--text", "HI", "--png", ""], 2, "--png: an empty value"),
    (["osd", "0", "--text", "HI", "--row", "4", "--png", "x.png"], 2, "--row"),
    (["osd", "0", "--text", "", "--png", "x.png"], 2, "--text"),
    (["osd", "0", "--text", "HI", "--col", "62", "--png", "x.png"], 2, "--col: columns 0 to 61"),
    (["osd", "0", "--text", "HI", "--colour", "0x100", "--png", "x.png"], 2, "--colour: 0 to 0xFF"),
    (["osd", "32", "--text", "HI", "--png", "x.png"], 2, "STREAM: Value 32 not in range 0 to 31"),
    (["--board", "uio:/dev/uio0", "osd", "0", "--text", "HI", "--png", "x.png"], 2, "not on a board"),
    (["--board", "w" * 257, "status"], 2, "--board: the window name is too long"),
    (["status", "--watch", "0"], 2, "--watch: Value 0 not in range 1 to 3600"),
    (["errors", "--watch", "3601"], 2, "--watch: Value 3601 not in range 1 to 3600"),
    (["status", "--watch", "soon"], 2, "--watch: \"soon\" is not a number"),
    (["encode", "0", "--watch", "1"], 2, "--watch"),
]


class Watching(KeptChip):
    """status and errors --watch: rounds on the chip as it stands, the changes marked, ended by a signal."""

    def watch(self, args, split, done, stop, prepare=(("up",),),
              change=("write", "GopCfg.gopSize=45", "--stream", "0")):
        """Runs a watch on the chip after the prepare commands, makes the change from a second process once
        the first round is out, reads rounds (split tells a new round's first line) until done(rounds)
        holds for the rounds read whole (or for eight rounds), then sends stop. Returns those rounds and
        the exit status."""
        for command in prepare:
            self.chip(*command)
        with subprocess.Popen([VELTCTL, "--chip", self.name, *args], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True) as proc:
            timer = threading.Timer(60, proc.kill)
            timer.start()
            rounds = []
            try:
                for line in proc.stdout:
                    if split(line):
                        if len(rounds) == 1:
                            self.chip(*change)
                        if rounds and (done(rounds) or len(rounds) == 8):
                            break
                        rounds.append([])
                    rounds[-1].append(line.rstrip("\n"))
                proc.send_signal(stop)
                proc.stdout.read()
                return rounds, proc.wait(timeout=30)
            finally:
                timer.cancel()

    def test_status_marks_the_changed_line_writes_nothing_and_ends_on_sigint(self):
        marked = lambda lines: [l for l in lines if l.startswith("* ")]
        rounds, code = self.watch(["--trace", "status", "--watch", "1"], lambda l: l.startswith("round "),
                                  lambda rs: marked(rs[-1]), signal.SIGINT)
        self.assertEqual(code, 0)
        self.assertEqual(rounds[0][0], "round 1 (every 1 s)")
        self.assertTrue(rounds[-1][0].endswith("1 value changed since round %d" % (len(rounds) - 1)), rounds[-1][0])
        self.assertEqual([l.split(",")[2] for l in marked(rounds[-1])], [" GOP 45"])
        self.assertEqual([marked(r) for r in rounds[:-1]], [[]] * (len(rounds) - 1))
        trace = [l for r in rounds for l in r[r.index("host traffic:") + 1:]]
        self.assertEqual([l for l in trace if l.startswith(("W ", "F "))], [])
        self.assertTrue(all(l.endswith("existed 1") for l in trace if l.startswith("M ")), trace)

    def test_a_report_line_that_goes_away_is_named(self):
        rounds, code = self.watch(["status", "--watch", "1"], lambda l: l.startswith("round "),
                                  lambda rs: "changed since" in rs[-1][0] and "nothing" not in rs[-1][0],
                                  signal.SIGINT, prepare=(("up",), ("decode", "2", "--start")),
                                  change=("decode", "2", "--stop"))
        self.assertEqual(code, 0)
        self.assertTrue(any(l.startswith("  decoder 2 ") for l in rounds[0]), rounds[0])
        self.assertEqual([l for l in rounds[-1] if l.startswith("* ")], ["* gone since round %d: /decoder/0"
                                                                         % (len(rounds) - 1)])
        self.assertTrue(rounds[-1][0].endswith(": 8 values changed since round %d" % (len(rounds) - 1)))

    def test_errors_and_status_in_json_list_the_changed_values_and_end_on_sigterm(self):
        # errors does not show the GOP: three rounds, none with a change
        for command, key in (("status", "/streams/0/gopSize"), ("errors", None)):
            with self.subTest(command=command):
                done = lambda rs: json.loads(rs[-1][0])["watch"]["changed"] if key else len(rs) == 3
                rounds, code = self.watch(["--json", command, "--watch", "1"], lambda l: True, done,
                                          signal.SIGTERM)
                self.assertEqual(code, 0)
                docs = [json.loads(r[0]) for r in rounds]
                self.assertEqual([d["watch"]["round"] for d in docs], list(range(1, len(docs) + 1)))
                self.assertEqual([d["watch"]["changed"] for d in docs], [[]] * (len(docs) - 1) + [[key] if key else []])
                self.assertIn("streams" if key else "errors", docs[-1])


class BadInput(KeptChip):
    def test_every_bad_input_is_refused_and_changes_nothing(self):
        self.chip("write", "CodingCfg1.sliceMbs=7", "--stream", "1")
        before = self.image()
        for args, code, text in BAD_INPUT:
            with self.subTest(args=args):
                full = args if not args or args[0] in ("--chip", "chip") else ["--chip", self.name, *args]
                p = run(*full)
                self.assertEqual(p.returncode, code, p.stderr)
                self.assertIn(text, p.stderr)
                self.assertEqual(p.stdout, "")
                if code == 2:  # the one line, and where the usage is
                    self.assertEqual(len(p.stderr.splitlines()), 2, p.stderr)
                    self.assertRegex(p.stderr.splitlines()[1], r"^see `veltctl ([a-z]+ )?--help`$")
        self.assertEqual(self.image(), before)
        self.assertFalse(os.path.exists(shm_path("ok")))

    def test_an_unwritable_picture_fails_cleanly(self):
        p = run("font", "--png", "/nonexistent-dir/font.png", check=1)
        self.assertIn("cannot write /nonexistent-dir/font.png", p.stderr)


def main():
    global VELTCTL, WORK, CATALOGUE
    ap = argparse.ArgumentParser()
    ap.add_argument("--veltctl", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--catalogue", required=True, help="the generated registers.json")
    args, rest = ap.parse_known_args()
    VELTCTL = os.path.abspath(args.veltctl)
    WORK = args.work
    CATALOGUE = args.catalogue
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    subprocess.run([VELTCTL, "--board", "file:/nonexistent", "chip", "--remove", BOARD_CHIP], capture_output=True)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
