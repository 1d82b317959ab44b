#!/usr/bin/env python3
"""Prints glyphs of the OSD font drawing as text art, to look at the font.

    show_font.py                  the printable characters 33 to 126
    show_font.py 65-90 0-9 127    codes, code ranges and character ranges
    show_font.py A-Z a-z          (a single character stands for its code)
    show_font.py --text "Rec 12:05"   a line of text as the OSD would show it

Each pixel is printed two characters wide, so that the cells keep their
square shape on a terminal.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_font import COLUMNS, GLYPHS, ROWS, FontError, font_words, label, parse_font  # noqa: E402

DEFAULT_FONT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "font", "default.font")


def code_of(token):
    if len(token) == 1:
        return ord(token)
    return int(token, 0)


def codes_of(token):
    """'65', '0x41', 'A', '65-90', 'A-Z' -> list of codes."""
    first, sep, last = token.partition("-")
    if sep and first and last:
        lo, hi = code_of(first), code_of(last)
    else:
        lo = hi = code_of(token)
    if not 0 <= lo <= hi < GLYPHS:
        raise ValueError(f"{token!r} is no range within 0..{GLYPHS - 1}")
    return list(range(lo, hi + 1))


def cell_lines(words, code, ink, paper):
    rows = words[code * ROWS:(code + 1) * ROWS]
    return ["".join(ink if w >> c & 1 else paper for c in range(COLUMNS)) for w in rows]


def show_cells(words, codes, per_line, ink, paper, out):
    width = COLUMNS * len(ink)
    for start in range(0, len(codes), per_line):
        group = codes[start:start + per_line]
        labels = [label(c) for c in group]
        out.write("".join(f"|{lab:<{width}}" for lab in labels) + "|\n")
        cells = [cell_lines(words, c, ink, paper) for c in group]
        for r in range(ROWS):
            out.write("".join(f"|{cell[r]}" for cell in cells) + "|\n")
        out.write("\n")


def show_text(words, text, ink, paper, out):
    codes = [ord(ch) if ord(ch) < GLYPHS else 0 for ch in text]
    cells = [cell_lines(words, c, ink, paper) for c in codes]
    for r in range(ROWS):
        out.write("".join(cell[r] for cell in cells).rstrip() + "\n")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("ranges", nargs="*", default=["33-126"],
                        help="codes or ranges to show (default 33-126)")
    parser.add_argument("--font", default=DEFAULT_FONT, help="the drawing to read")
    parser.add_argument("--text", help="show this text as one line of cells instead")
    parser.add_argument("--per-line", type=int, default=6, help="cells side by side (default 6)")
    parser.add_argument("--narrow", action="store_true", help="one character per pixel")
    args = parser.parse_args(argv[1:])

    try:
        words = font_words(parse_font(args.font))
    except FontError as e:
        for message in e.args[0]:
            print(message, file=sys.stderr)
        return 1
    ink, paper = ("#", ".") if args.narrow else ("##", "  ")

    if args.text is not None:
        show_text(words, args.text, ink, paper, sys.stdout)
        return 0
    try:
        codes = [c for token in args.ranges for c in codes_of(token)]
    except ValueError as e:
        parser.error(str(e))
    show_cells(words, codes, max(1, args.per_line), ink, paper, sys.stdout)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except BrokenPipeError:  # output cut short by a pager or head
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(0)
