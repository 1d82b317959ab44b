#!/usr/bin/env python3
"""The register page lists every register of the map (read straight from the
.map files: name, address, access, fields) and every exported accessor, each
under its own register, and is self-contained."""

import argparse
import os
import re
import sys
from html.parser import HTMLParser


class Page(HTMLParser):
    """Registers of the page: id -> {'head': text, 'fields': [(name, bits, access)], 'accessors': [..]}."""

    def __init__(self):
        super().__init__()
        self.regs, self.cur, self.tags, self.row, self.text = {}, None, [], None, ""
        self.external, self.has_filter, self.has_script = [], False, False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append(tag)
        if tag in ("link", "img", "iframe") or "src" in a or re.match(r"^(https?:)?//", a.get("href", "")):
            self.external.append((tag, a))
        if tag == "input" and a.get("id") == "filter":
            self.has_filter = True
        if tag == "script":
            self.has_script = True
        if tag == "section" and "reg" in a.get("class", ""):
            self.cur = self.regs.setdefault(a["id"], {"head": "", "fields": [], "accessors": []})
        if tag == "tr":
            self.row = []
        self.text = ""

    def handle_endtag(self, tag):
        if self.tags:
            self.tags.pop()
        if self.cur is None:
            return
        if tag == "h2":
            self.cur["head"] = self.text
        elif tag == "td" and self.row is not None:
            self.row.append(self.text.strip())
        elif tag == "tr" and self.row:
            self.cur["fields"].append(tuple(self.row[:3]))
            self.row = None
        elif tag == "code":
            self.cur["accessors"].append(self.text.strip())
        elif tag == "section":
            self.cur = None

    def handle_data(self, data):
        self.text += data


def map_registers(maps):
    """name -> (address, access, [(field, bits, access)], heading words) from the .map files themselves."""
    regs = {}
    for name in sorted(os.listdir(maps)):
        if not name.endswith(".map"):
            continue
        for line in open(os.path.join(maps, name), encoding="utf-8"):
            # a second layout of the register above is the typed layer's, not the page's
            if not line.strip() or line.lstrip().startswith(("#", "layout ")) or line.startswith("space "):
                continue
            line = re.sub(r"\s*\{\s*\w+\s*=[^}]*\}", "", line)  # a field's value names
            reg, address, access, rest = line.split(None, 3)
            fields = []
            for entry in re.split(r",\s+", rest.strip()):
                name, bits, *flags = entry.split()
                fields.append((name, bits, "R" if access == "R" or "ro" in flags else access))
            words = rest.split()
            heading = [f"0x{int(address, 16):05X}", access]
            heading += ["per stream"] if "per-stream" in words else []
            heading += ["per port and layer"] if "per-pip" in words else ["per port"] if "per-port" in words else []
            heading += [f"0x{int(words[words.index('const') + 1], 16):08X}"] if "const" in words else []
            regs[reg] = (int(address, 16), access, fields, heading)
    return regs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--maps", required=True)
    ap.add_argument("--generated", required=True)
    args = ap.parse_args()

    page = Page()
    page.feed(open(os.path.join(args.generated, "registers.html"), encoding="utf-8").read())
    exports = open(os.path.join(args.generated, "regs_exports.txt"), encoding="utf-8").read().split()
    manifest = open(os.path.join(args.generated, "accessor_manifest.inc"), encoding="utf-8").read()
    rows = re.findall(r'^\{"(\w+)", .*, Kind::\w+, "(\w+)", ', manifest, re.M)
    failures = []

    regs = map_registers(args.maps)
    if set(page.regs) != set(regs):
        failures.append(f"registers missing: {sorted(set(regs) - set(page.regs))}, "
                        f"not in the map: {sorted(set(page.regs) - set(regs))}")
    for name, (address, access, fields, heading) in regs.items():
        shown = page.regs.get(name)
        if not shown:
            continue
        facts = [w.strip() for w in shown["head"].split("·")]
        for fact in heading:
            if not any(f == fact or f.startswith(fact + ":") or f.endswith(" " + fact) for f in facts):
                failures.append(f"{name}: heading '{shown['head']}' lacks '{fact}'")
        if "per stream" not in heading and "per stream" in facts:
            failures.append(f"{name}: heading '{shown['head']}' says per stream")
        got = list(shown["fields"])
        want = fields
        if got != want:
            failures.append(f"{name}: fields {got} instead of {want}")

    # Every accessor exactly once, under the register it reaches: the
    # manifest names the register of each (port 0's name for a per-port form).
    listed = [n for r in page.regs.values() for n in r["accessors"]]
    if sorted(listed) != sorted(exports):
        failures.append(f"accessors missing: {sorted(set(exports) - set(listed))[:10]}, "
                        f"extra or repeated: {len(listed) - len(set(listed))} / "
                        f"{sorted(set(listed) - set(exports))[:10]}")
    under = {n: reg for reg, r in page.regs.items() for n in r["accessors"]}
    for accessor, instance in rows:
        reg = under.get(accessor)
        if reg is not None and not (instance == reg or re.sub(r"^Port\d(?:(Pip)\d)?", r"Port\1", instance) == reg):
            failures.append(f"{accessor} listed under {reg}, reaches {instance}")

    if page.external:
        failures.append(f"external assets: {page.external[:5]}")
    if not (page.has_filter and page.has_script):
        failures.append("no filter box or no script")

    for f in failures[:20]:
        print("FAIL:", f)
    print(f"{len(regs)} registers, {len(exports)} accessors checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
