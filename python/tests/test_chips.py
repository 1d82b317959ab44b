"""Kept chips shared with veltctl, boards, and what closing releases."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

import velt
from velt.chip import veltctl


def test_a_kept_chip_is_the_one_veltctl_sees(kept_name):
    with velt.Chip.simulated(name=kept_name) as chip:
        chip.up(preset="480p_VP3")
        chip.regs.CodingCfg1.update(sliceMbs=77, stream=2)
        ours = chip.status()
    # closed: stored and unlocked, so veltctl gets the chip at once
    theirs = json.loads(veltctl("--chip", kept_name, "--json", "status"))
    assert theirs["streams"] == ours["streams"] and theirs["ports"] == ours["ports"]
    assert theirs["chip"]["target"] == ours["chip"]["target"] == f"kept simulated chip {kept_name}"
    veltctl("--chip", kept_name, "write", "CodingCfg1.sliceMbs=78", "--stream", "2")
    with velt.Chip.simulated(name=kept_name) as chip:
        assert chip.regs.CodingCfg1.read(stream=2).sliceMbs == 78


def test_up_is_veltctl_up_and_status_its_report():
    up = json.loads(veltctl("--json", "up", "--preset", "720p_VP3"))
    with velt.Chip.simulated() as chip:
        with chip.trace() as t:
            chip.up(preset="720p_VP3")
        doc = chip.status()
    assert (len(t.of("write")), len(t.of("shm"))) == (up["traffic"]["writes"], up["traffic"]["sharedMemory"])
    assert doc["chip"]["target"] == "simulated chip"
    parts = ("streams", "ports", "decoder", "errors")
    assert {k: doc[k] for k in parts} == {k: up[k] for k in parts}


def test_bad_kept_chip_names_are_refused_before_any_object():
    for name in ("", "../x", "a" * 65, "lab/x"):
        with pytest.raises(ValueError, match="bad chip name"):
            velt.Chip.simulated(name=name)


def test_a_closed_chip_refuses_calls():
    chip = velt.Chip.simulated()
    chip.close()
    chip.close()
    with pytest.raises(TypeError):
        chip.trace()


BOARD = textwrap.dedent("""
    import sys, velt
    window, name = sys.argv[1], sys.argv[2]
    with velt.Chip.board("file:" + window, name=name) as chip:
        chip.lib.QV_CSL_ENC_init(0, 1, 0)
        chip.regs.CodingCfg1.write(sliceMbs=5, stream=1)
        print(chip.regs.CodingCfg1.read(stream=1).sliceMbs)
        try:
            velt.Chip.simulated()
        except RuntimeError as e:
            print("one kind:", e)
    with velt.Chip.board("file:" + window, name=name) as chip:   # the lock was let go
        print(chip.handle.encState == velt.native.ffi.NULL)
""")


def test_a_board_chip_in_a_process_of_its_own(tmp_path):
    window = tmp_path / "window"
    window.write_bytes(bytes(0x40000))
    name = f"pytest-board-{os.getpid()}"
    p = subprocess.run([sys.executable, "-c", BOARD, str(window), name], capture_output=True, text=True)
    try:
        assert p.returncode == 0, p.stderr
        lines = p.stdout.splitlines()
        assert lines[0] == "5" and lines[1].startswith("one kind:") and lines[2] == "True"
    finally:  # the board's blocks, removed by a process of the board kind
        subprocess.run([sys.executable, "-c", f"import velt; velt.native.board().velt_board_remove(b'{name}')"])


def _copies():
    """The temporary kept chips this process made to show veltctl a chip."""
    ours = f"velt-py-{os.getpid()}-"
    return [c["name"] for c in json.loads(veltctl("--json", "chip", "--list"))["chips"] if c["name"].startswith(ours)]


def test_osd_png_is_veltctls_picture_and_leaves_no_copy(kept_name, tmp_path):
    with velt.Chip.simulated(name=kept_name) as chip:
        chip.up(preset="720p_VP3", font=True)
        blank = tmp_path / "blank.png"
        assert chip.osd_png(2, blank) == (1280, 720)
        chip.lib.QV_CSL_ENC_OSD_enable(0, 2, 1)
        chip.lib.QV_CSL_ENC_OSD_writeString(2, 1, 4, 0x0F, "BENCH 7")
        ours = tmp_path / "ours.png"
        chip.osd_png(2, str(ours))
        chip.status()
    assert _copies() == []
    theirs = tmp_path / "theirs.png"
    veltctl("--chip", kept_name, "osd", "2", "--png", str(theirs))
    assert ours.read_bytes() == theirs.read_bytes() != blank.read_bytes()
    with velt.Chip.simulated() as chip, pytest.raises(ValueError):
        chip.osd_png(32, tmp_path / "x.png")
