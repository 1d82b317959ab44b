#!/usr/bin/env python3
"""The published timing of every timing preset, and the header that carries it.

Television formats are the CEA-861 video formats, computer formats the VESA
DMT timings, typed in below as those tables give them (active, front porch,
sync, back porch; interlaced formats per field). Where DMT lists no timing
for a preset's format, its row comes from the VESA GTF or CVT formula,
computed here; a DMT timing that DMT itself took from CVT is recomputed too
and must agree, which checks the formulas.

    timing_standards.py            write presets/timing_standards.h
    timing_standards.py --check    exit 1 when the header is not what this writes
"""
import argparse
import math
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
HEADER = HERE / "timing_standards.h"

CELL = 8  # character cell: horizontal values are multiples of it


def gtf(h, v, rate):
    """VESA GTF, default parameters (C 40, M 600, K 128, J 20), no margins,
    progressive, from the vertical refresh rate."""
    c_prime, m_prime = (40 - 20) * 128 / 256 + 20, 128 / 256 * 600
    min_vsync_bp, min_porch, vsync = 550.0, 1, 3
    active = round(h / CELL) * CELL
    h_period_est = (1 / rate - min_vsync_bp / 1e6) / (v + min_porch) * 1e6
    vsync_bp = round(min_vsync_bp / h_period_est)
    total_v = v + vsync_bp + min_porch
    v_rate_est = 1 / h_period_est / total_v * 1e6
    h_period = h_period_est / (rate / v_rate_est)
    duty = c_prime - m_prime * h_period / 1000
    blank = round(active * duty / (100 - duty) / (2 * CELL)) * 2 * CELL
    hsync = round(0.08 * (active + blank) / CELL) * CELL
    return ((active, blank // 2 - hsync, hsync, blank // 2),
            (v, min_porch, vsync, vsync_bp - vsync))


def cvt_vsync(h, v):
    """CVT's vertical sync width names the aspect ratio."""
    for (x, y), lines in (((4, 3), 4), ((16, 9), 5), ((16, 10), 6), ((5, 4), 7), ((15, 9), 7)):
        if h * y == v * x:
            return lines
    return 10


def cvt(h, v, rate):
    """VESA CVT, standard blanking, progressive, no margins."""
    min_vsync_bp, min_porch, min_bporch = 550.0, 3, 6
    active = h // CELL * CELL
    vsync = cvt_vsync(active, v)
    h_period_est = (1 / rate - min_vsync_bp / 1e6) / (v + min_porch) * 1e6
    vsync_bp = max(math.floor(min_vsync_bp / h_period_est) + 1, vsync + min_bporch)
    duty = max(30 - 300 * h_period_est / 1000, 20)
    blank = math.floor(active * duty / (100 - duty) / (2 * CELL)) * 2 * CELL
    hsync = math.floor(0.08 * (active + blank) / CELL) * CELL
    return ((active, blank // 2 - hsync, hsync, blank // 2),
            (v, min_porch, vsync, vsync_bp - vsync))


def cvt_rb(h, v, rate):
    """VESA CVT with reduced blanking (the first form: 160-pixel blank)."""
    min_vblank, porch, min_bporch = 460.0, 3, 6
    vsync = cvt_vsync(h, v)
    h_period_est = (1e6 / rate - min_vblank) / v
    vbi = max(math.floor(min_vblank / h_period_est) + 1, porch + vsync + min_bporch)
    return ((h, 48, 32, 80), (v, porch, vsync, vbi - porch - vsync))


FORMULAS = {"GTF": gtf, "CVT": cvt, "CVT-RB": cvt_rb}

# preset suffix, standard, reference, horizontal and vertical (active, front
# porch, sync, back porch), interlaced. Interlaced rows give one field, as
# CEA-861 does: its total has half a line more than the four values.
# The 720-sample rows are CEA-861 formats sent at 1440 samples a line with
# every sample twice; the 720-sample line is half of theirs.
TYPED = [
    ("480i30",        "CEA-861", "VIC 6, 720 samples",   (720, 19, 62, 57),      (240, 4, 3, 15), True),
    ("480p60",        "CEA-861", "VIC 2",                (720, 16, 62, 60),      (480, 9, 6, 30), False),
    ("576i25",        "CEA-861", "VIC 21, 720 samples",  (720, 12, 63, 69),      (288, 2, 3, 19), True),
    ("576p50",        "CEA-861", "VIC 17",               (720, 12, 64, 68),      (576, 5, 5, 39), False),
    ("720p60",        "CEA-861", "VIC 4",                (1280, 110, 40, 220),   (720, 5, 5, 20), False),
    ("720p50",        "CEA-861", "VIC 19",               (1280, 440, 40, 220),   (720, 5, 5, 20), False),
    ("1080i30",       "CEA-861", "VIC 5",                (1920, 88, 44, 148),    (540, 2, 5, 15), True),
    ("1080i25",       "CEA-861", "VIC 20",               (1920, 528, 44, 148),   (540, 2, 5, 15), True),
    ("1080p60",       "CEA-861", "VIC 16",               (1920, 88, 44, 148),    (1080, 4, 5, 36), False),
    ("1080p50",       "CEA-861", "VIC 31",               (1920, 528, 44, 148),   (1080, 4, 5, 36), False),
    ("1080p24",       "CEA-861", "VIC 32",               (1920, 638, 44, 148),   (1080, 4, 5, 36), False),
    # no 24-frame interlaced format: the line of VIC 32 in the fields of VIC 5
    ("1080i24",       "CEA-861", "VIC 32 line, VIC 5 fields", (1920, 638, 44, 148), (540, 2, 5, 15), True),
    ("1920x1080Rp60", "CVT-RB",  "formula", 1920, 1080, 60),
    ("1440x480p60",   "CEA-861", "VIC 14",               (1440, 32, 124, 120),   (480, 9, 6, 30), False),
    ("1440x576p50",   "CEA-861", "VIC 29",               (1440, 24, 128, 136),   (576, 5, 5, 39), False),
    ("720x240p60",    "CEA-861", "VIC 8, 720 samples",   (720, 19, 62, 57),      (240, 4, 3, 15), False),
    ("720x288p50",    "CEA-861", "VIC 23, 720 samples",  (720, 12, 63, 69),      (288, 2, 3, 19), False),
    ("720p60_2",      "GTF",     "formula", 1280, 720, 60),
    ("640x480p60",    "DMT",     "0x04",                 (640, 16, 96, 48),      (480, 10, 2, 33), False),
    ("640x480p70",    "GTF",     "formula", 640, 480, 70),
    ("640x480p72",    "DMT",     "0x05",                 (640, 24, 40, 128),     (480, 9, 3, 28), False),
    ("640x480p75",    "DMT",     "0x06",                 (640, 16, 64, 120),     (480, 1, 3, 16), False),
    ("640x480p85",    "DMT",     "0x07",                 (640, 56, 56, 80),      (480, 1, 3, 25), False),
    ("800x600p56",    "DMT",     "0x08",                 (800, 24, 72, 128),     (600, 1, 2, 22), False),
    ("800x600p60",    "DMT",     "0x09",                 (800, 40, 128, 88),     (600, 1, 4, 23), False),
    ("800x600p70",    "GTF",     "formula", 800, 600, 70),
    ("800x600p72",    "DMT",     "0x0A",                 (800, 56, 120, 64),     (600, 37, 6, 23), False),
    ("800x600p75",    "DMT",     "0x0B",                 (800, 16, 80, 160),     (600, 1, 3, 21), False),
    ("800x600p85",    "DMT",     "0x0C",                 (800, 32, 64, 152),     (600, 1, 3, 27), False),
    ("1024x768p60",   "DMT",     "0x10",                 (1024, 24, 136, 160),   (768, 3, 6, 29), False),
    ("1024x768p70",   "DMT",     "0x11",                 (1024, 24, 136, 144),   (768, 3, 6, 29), False),
    ("1024x768p72",   "GTF",     "formula", 1024, 768, 72),
    ("1024x768p75",   "DMT",     "0x12",                 (1024, 16, 96, 176),    (768, 1, 3, 28), False),
    ("1024x768p85",   "DMT",     "0x13",                 (1024, 48, 96, 208),    (768, 1, 3, 36), False),
    ("1152x864p60",   "GTF",     "formula", 1152, 864, 60),
    ("1152x864p70",   "GTF",     "formula", 1152, 864, 70),
    ("1152x864p75",   "DMT",     "0x15",                 (1152, 64, 128, 256),   (864, 1, 3, 32), False),
    ("1152x864p85",   "GTF",     "formula", 1152, 864, 85),
    ("1280x800p60",   "DMT",     "0x1C, from CVT",       (1280, 72, 128, 200),   (800, 3, 6, 22), False),
    ("1280x960p60",   "DMT",     "0x20",                 (1280, 96, 112, 312),   (960, 1, 3, 36), False),
    ("1280x960p70",   "GTF",     "formula", 1280, 960, 70),
    ("1280x960p72",   "GTF",     "formula", 1280, 960, 72),
    ("1280x960p75",   "GTF",     "formula", 1280, 960, 75),
    ("1280x960p85",   "DMT",     "0x21",                 (1280, 64, 160, 224),   (960, 1, 3, 47), False),
    ("1280x1024p60",  "DMT",     "0x23",                 (1280, 48, 112, 248),   (1024, 1, 3, 38), False),
    ("1280x1024p70",  "GTF",     "formula", 1280, 1024, 70),
    ("1280x1024p75",  "DMT",     "0x24",                 (1280, 16, 144, 248),   (1024, 1, 3, 38), False),
    ("1280x1024p85",  "DMT",     "0x25",                 (1280, 64, 160, 224),   (1024, 1, 3, 44), False),
    ("1360x768p60",   "DMT",     "0x27",                 (1360, 64, 112, 256),   (768, 3, 6, 18), False),
    ("1366x768p60",   "DMT",     "0x51",                 (1366, 70, 143, 213),   (768, 3, 3, 24), False),
    ("1440x900p60",   "DMT",     "0x2F, from CVT",       (1440, 80, 152, 232),   (900, 3, 6, 25), False),
    ("1440x900p75",   "DMT",     "0x30, from CVT",       (1440, 96, 152, 248),   (900, 3, 6, 33), False),
    ("1440x1050p60",  "GTF",     "formula", 1440, 1050, 60),
    ("1400x1050p60",  "DMT",     "0x2A, from CVT",       (1400, 88, 144, 232),   (1050, 3, 4, 32), False),
    # DMT lists 1600x900 with reduced blanking only
    ("1600x900p60",   "CVT",     "formula", 1600, 900, 60),
    # DMT lists no reduced-blanking 1600x1200
    ("1600x1200Rp60", "CVT-RB",  "formula", 1600, 1200, 60),
    ("1600x1200p60",  "DMT",     "0x33",                 (1600, 64, 192, 304),   (1200, 1, 3, 46), False),
    ("1680x1050p60",  "DMT",     "0x3A, from CVT",       (1680, 104, 176, 280),  (1050, 3, 6, 30), False),
    ("1680x1050p60_2", "GTF",    "formula", 1680, 1050, 60),
    ("1680x1050Rp60", "DMT",     "0x39, from CVT-RB",    (1680, 48, 32, 80),     (1050, 3, 6, 21), False),
    ("1280x720p30",   "CEA-861", "VIC 62",               (1280, 1760, 40, 220),  (720, 5, 5, 20), False),
    ("1280x720p25",   "CEA-861", "VIC 61",               (1280, 2420, 40, 220),  (720, 5, 5, 20), False),
    ("1280x720p24",   "CEA-861", "VIC 60",               (1280, 1760, 40, 220),  (720, 5, 5, 20), False),
    ("1920x1200Rp60", "DMT",     "0x44, from CVT-RB",    (1920, 48, 32, 80),     (1200, 3, 6, 26), False),
    ("1920x1200p60",  "DMT",     "0x45, from CVT",       (1920, 136, 200, 336),  (1200, 3, 6, 36), False),
]


def rate_of(suffix):
    return int(suffix.removesuffix("_2").split("p")[-1])


def rows():
    """Every preset's timing in the chip's terms: active, front porch, sync
    plus back porch, total. An interlaced row becomes one frame: twice the
    field, with the line the two fields share as half lines counted in the
    front porch."""
    out = []
    for row in TYPED:
        suffix, standard, ref = row[:3]
        if ref == "formula":
            hor, ver = FORMULAS[standard](*row[3:])
            interlaced = False
        else:
            hor, ver, interlaced = row[3:]
            if "from" in ref:  # DMT took it from a formula: the formula must agree
                derived = FORMULAS[ref.split("from ")[1]](hor[0], ver[0], rate_of(suffix))
                if derived != (hor, ver):
                    sys.exit(f"{suffix}: {ref} gives {derived}, DMT {(hor, ver)}")
        h = (hor[0], hor[1], hor[2] + hor[3])
        v = (ver[0], ver[1], ver[2] + ver[3])
        if interlaced:
            v = (2 * v[0], 2 * v[1] + 1, 2 * v[2])
        out.append((suffix, standard, ref, h + (sum(h),), v + (sum(v),), interlaced))
    return out


KINDS = {"CEA-861": "Cea861", "DMT": "VesaDmt", "GTF": "VesaGtf", "CVT": "VesaCvt", "CVT-RB": "VesaCvtRb"}


def header():
    lines = [
        "// Generated by presets/timing_standards.py; edit that, not this.",
        "//",
        "// The published timing of every timing preset, for the tests and the tools:",
        "// data only, nothing of it is in the library. Horizontal values are samples,",
        "// vertical values lines, both in the chip's terms: active, front porch (from",
        "// the end of the active part to the sync), sync plus back porch (from the sync",
        "// to the active part) and their sum. An interlaced row is one frame: the lines",
        "// of both fields, the line they share as half lines counted in the front",
        "// porch, as the interlaced presets count it.",
        "#ifndef VELT_PRESETS_TIMING_STANDARDS_H",
        "#define VELT_PRESETS_TIMING_STANDARDS_H",
        "",
        "#include <cstdint>",
        "#include <string_view>",
        "",
        "namespace velt::presets {",
        "",
        "enum class TimingStandard { Cea861, VesaDmt, VesaGtf, VesaCvt, VesaCvtRb };",
        "",
        "struct TimingAxis {",
        "    std::uint16_t active, frontPorch, syncBackPorch, total;",
        "};",
        "",
        "struct StandardTiming {",
        "    std::string_view suffix;     // the preset's name after ..._PORT_CFG_",
        "    TimingStandard standard;",
        "    std::string_view reference;  // the format's code in its standard, or \"formula\"",
        "    TimingAxis hor, ver;",
        "    bool interlaced;",
        "};",
        "",
        "// suffix, standard, reference, horizontal and vertical (active, front porch,",
        "// sync + back porch, total), interlaced",
        "inline constexpr StandardTiming kStandardTimings[] = {",
    ]
    def text(value):
        return f'"{value}",'

    def axis(values):
        return "{" + ", ".join(f"{x:4}" for x in values) + "}"

    for suffix, standard, ref, h, v, interlaced in rows():
        lines.append(f"    {{{text(suffix):17} TimingStandard::{KINDS[standard] + ',':11} {text(ref):29} "
                     f"{axis(h)}, {axis(v)}, {str(interlaced).lower()}}},")
    lines += [
        "};",
        "",
        "// The row of a preset suffix, or null.",
        "constexpr const StandardTiming *findStandardTiming(std::string_view suffix)",
        "{",
        "    for (const StandardTiming &t : kStandardTimings)",
        "        if (t.suffix == suffix) return &t;",
        "    return nullptr;",
        "}",
        "",
        "constexpr std::string_view standardName(TimingStandard s)",
        "{",
        "    constexpr std::string_view kNames[] = {" + ", ".join(f'"{k}"' for k in KINDS) + "};",
        "    return kNames[static_cast<int>(s)];",
        "}",
        "",
        "}  // namespace velt::presets",
        "",
        "#endif",
        "",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the header instead of writing it")
    args = parser.parse_args()
    text = header()
    if args.check:
        if HEADER.read_text() != text:
            sys.exit(f"{HEADER} is not what {pathlib.Path(__file__).name} writes: run it")
        return
    HEADER.write_text(text)


if __name__ == "__main__":
    main()
