#!/usr/bin/env python3
"""The register reference, one self-contained page, rendered from the register
catalogue (registers.json, which veltctl, the bindings and the simulated chip
read too): every register with its address, access, per-stream / per-port /
per-layer nature, constant bits, fields and accessors, and a filter box.

    register_reference.py --catalogue registers.json --out registers.html
"""
import argparse
import html
import json
import os
import sys

ACCESS = {"RO": "R", "WO": "W", "RW": "RW"}

STYLE = """
body{font:14px/1.4 sans-serif;margin:0 auto;max-width:72em;padding:0 1em 3em;color:#222}
header{position:sticky;top:0;background:#fff;padding:.6em 0;border-bottom:1px solid #ccc}
#filter{font-size:16px;width:28em;max-width:100%;padding:.3em}
#count{margin-left:1em;color:#555}
section{border-bottom:1px solid #eee;padding:.4em 0}
h2{font-size:16px;margin:.4em 0 .2em}
h2 small{font-weight:normal;color:#555;margin-left:1em}
table{border-collapse:collapse;margin:.2em 0}
td,th{border:1px solid #ddd;padding:.1em .6em;text-align:left}
th{background:#f4f4f4}
code{font:13px monospace}
details code{display:block}
[hidden]{display:none!important}
"""

SCRIPT = """
const box = document.getElementById('filter'), count = document.getElementById('count');
const regs = [...document.querySelectorAll('section.reg')].map(s => {
  const list = s.querySelector('details');
  const all = s.textContent.toLowerCase();
  const names = [...list.querySelectorAll('code')].map(c => [c, c.textContent.toLowerCase()]);
  return [s, list, names, all, all.slice(0, all.length - list.textContent.length)];
});
function narrow() {
  const words = box.value.toLowerCase().split(/\\s+/).filter(w => w);
  let shown = 0;
  for (const [s, list, names, all, head] of regs) {
    const on = words.every(w => all.includes(w));
    s.hidden = !on;
    // words found among the accessors only: show the accessors that hold them
    const rest = words.filter(w => !head.includes(w));
    list.open = on && rest.length > 0;
    for (const [c, name] of names) c.hidden = !rest.every(w => name.includes(w));
    shown += on;
  }
  count.textContent = shown + ' of ' + regs.length + ' registers';
}
box.addEventListener('input', narrow);
if (location.hash) box.value = decodeURIComponent(location.hash.slice(1));
narrow();
"""

INTRO = ("<p>Every register of the chip with its address, access and fields (most significant "
         "first), and the library's accessors of it. Access: R read-only, W write-only, RW "
         "read-write. Host-interface registers are reached through the host interface's own "
         "space. Generated from the register catalogue; the filter keeps the registers whose name, "
         "fields or accessors contain every word typed (also given after # in the address).</p>")


def nature(reg):
    """Per-stream / per-port / per-layer nature of a register, as text."""
    parts = []
    forms = reg.get("instances", [])
    if forms:
        first, last = forms[0]["name"], forms[-1]["name"]
        if reg["perLayer"]:
            parts.append(f"per port and layer: {first} to {last} at +0x100 * port + 4 * layer")
        else:
            parts.append(f"per port: {first} to {last} at +0x100 * port")
    if reg["perStream"]:
        parts.append("per stream")
    return "; ".join(parts) or "one per chip"


def field_note(reg, field):
    """The ports a field exists on, where not every port has it."""
    forms = reg.get("instances", [])
    ports = sorted({f["port"] for f in forms if any(x["name"] == field["name"] for x in f["fields"])})
    if not forms or ports == sorted({f["port"] for f in forms}):
        return ""
    return "ports " + ", ".join(str(p) for p in ports) + " only"


def bits(field):
    return str(field["msb"]) if field["msb"] == field["lsb"] else f"{field['msb']}:{field['lsb']}"


def render(catalogue):
    e = html.escape
    out = ["<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
           "<title>VELT registers</title>", f"<style>{STYLE}</style></head><body>",
           "<header><h1>VELT registers</h1>",
           '<input id="filter" type="search" placeholder="register, field or accessor name" autofocus>',
           '<span id="count"></span></header>', INTRO]
    for reg in catalogue["registers"]:
        facts = [f"0x{reg['address']:05X}", ACCESS[reg["access"]], nature(reg)]
        if reg["space"] == "hostInterface":
            facts.append("host-interface space")
        if reg["const"]:
            facts.append(f"constant bits 0x{reg['const']:08X}")
        out.append(f'<section class="reg" id="{e(reg["name"])}"><h2>{e(reg["name"])}'
                   f"<small>{e(' · '.join(facts))} · {e(reg['block'])} block</small></h2>")
        out.append("<table><tr><th>field</th><th>bits</th><th>access</th><th>note</th></tr>")
        for f in reg["fields"]:
            out.append(f"<tr><td>{e(f['name'])}</td><td>{bits(f)}</td><td>{ACCESS[f['access']]}</td>"
                       f"<td>{e(field_note(reg, f))}</td></tr>")
        names = reg["accessors"] + [n for form in reg.get("instances", []) for n in form["accessors"]]
        out.append(f"</table><details><summary>{len(names)} accessors</summary>")
        out.append("".join(f"<code>{e(n)}</code>" for n in names))
        out.append("</details></section>")
    out.append(f"<script>{SCRIPT}</script></body></html>\n")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--catalogue", required=True, help="the register catalogue, registers.json")
    ap.add_argument("--out", required=True, help="the page to write")
    args = ap.parse_args()
    try:
        with open(args.catalogue, encoding="utf-8") as f:
            page = render(json.load(f))
    except (OSError, ValueError, KeyError) as e:
        sys.exit(f"register_reference: {args.catalogue}: {e}")
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
