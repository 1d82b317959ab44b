"""Every Python example of the README, run as printed, each in a fresh process."""

import os
import re
import subprocess
import sys

import pytest


def examples():
    path = os.environ.get("VELT_README")
    if not path:
        return []
    text = open(path, encoding="utf-8").read()
    # an indented block whose first line is `import velt`
    blocks = re.findall(r"(?m)^((?:    import velt\n)(?:(?:    .*)?\n)*)", text)
    return [re.sub(r"(?m)^    ", "", b).rstrip() + "\n" for b in blocks]


def test_the_readme_has_examples():
    assert examples(), "no example found: the README's Python examples begin with `import velt`"


@pytest.mark.parametrize("code", examples(), ids=lambda c: c.splitlines()[1][:40] if "\n" in c else c)
def test_readme_example(code, tmp_path):
    p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, cwd=tmp_path)
    assert p.returncode == 0, p.stdout + p.stderr
