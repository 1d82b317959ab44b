#!/usr/bin/env python3
"""Write the package's register table from the register map.

The table is read with the accessor generator's own parser, so that it and
the accessors come from one source. Per register: address, access, its
index arguments (port, pip), whether it is per stream, its fields (name,
msb, lsb, read-only, the accessors' parameter name) and its named per-port
forms with their addresses.
"""

import argparse
import importlib.util
import json
import os


def load_generator(path):
    spec = importlib.util.spec_from_file_location("gen_regs", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--generator", required=True, help="regmap/gen_regs.py")
    ap.add_argument("--maps", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    gen = load_generator(args.generator)

    table = []
    for map_name in gen.MAP_ORDER:
        for reg in gen.parse_map(os.path.join(args.maps, map_name + ".map")):
            forms = list(gen.instances(reg))
            table.append({
                "name": reg.name,
                "address": reg.address,
                "access": reg.access,
                "space": reg.space,
                "index": list(forms[0][1]),
                "perStream": reg.per_stream,
                "fieldsGetOnly": reg.fields_get_only,
                "fields": [{"name": f.name, "msb": f.msb, "lsb": f.lsb, "ro": f.ro, "param": f.param}
                           for f in reg.fields],
                # the named forms of a per-port or per-layer register: name, address, its fields
                "instances": [{"name": name, "address": int(address, 16),
                               "fields": [f.name for f in fields]}
                              for name, _, address, fields in forms[1:]],
            })
    with open(args.out, "w", encoding="utf-8") as out:
        json.dump({"registers": table}, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
