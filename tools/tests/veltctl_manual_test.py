#!/usr/bin/env python3
"""veltctl's manual page and bash completion, as a user meets them: the page
renders without a warning and names every command and option that the
tool's --help lists; the completion script is valid bash and completes
command and option names."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import unittest

ARGS = None


def help_of(*command):
    """(subcommand names, option names) that `veltctl COMMAND --help` lists."""
    text = subprocess.run([ARGS.veltctl, *command, "--help"], capture_output=True, text=True,
                          check=True, timeout=60).stdout
    subs = re.findall(r"^  (\w[\w-]*) {2,}", text.split("Subcommands:")[1], re.M) if "Subcommands:" in text else []
    options = re.findall(r"(?:^  |,)(--?[\w-]+)", text.split("Subcommands:")[0], re.M)
    return subs, options


def render(path):
    """The page as man shows it, or a groff check where man is absent; (text, warnings)."""
    env = dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8")
    if shutil.which("man"):
        p = subprocess.run(["man", "--warnings=w", "-l", "-P", "cat", path], capture_output=True, text=True,
                           env=env, timeout=60)
    else:
        p = subprocess.run(["groff", "-man", "-Tutf8", "-ww", path], capture_output=True, text=True,
                           env=env, timeout=60)
    if p.returncode != 0:
        raise AssertionError(f"rendering {path}: exit {p.returncode}\n{p.stderr}")
    return re.sub(r".\x08", "", p.stdout), p.stderr


def complete(*words):
    """What the completion offers for the last of words (the one being typed)."""
    script = (f"source {ARGS.completion}\n"
              "fn=$(complete -p veltctl | sed -n 's/.*-F \\([^ ]*\\) .*/\\1/p')\n"
              f"COMP_WORDS=(veltctl {' '.join(words)}); COMP_CWORD={len(words)}\n"
              "$fn; printf '%s\\n' \"${COMPREPLY[@]}\"\n")
    p = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], capture_output=True, text=True,
                       timeout=60)
    if p.returncode != 0 or p.stderr:
        raise AssertionError(f"completion of {words}: exit {p.returncode}\n{p.stderr}")
    return [w for w in p.stdout.split("\n") if w]


class ManualPage(unittest.TestCase):
    def test_renders_without_warnings(self):
        _, warnings = render(ARGS.man)
        self.assertEqual(warnings, "")

    def test_the_footer_of_the_help_is_a_section(self):
        text, _ = render(ARGS.man)
        helptext = subprocess.run([ARGS.veltctl, "--help"], capture_output=True, text=True, check=True,
                                  timeout=60).stdout
        titles = re.findall(r"(?m)^([A-Z][a-z ]+): ", helptext.rsplit("\n\n", 1)[-1])
        self.assertIn("Exit status", titles)
        for title in titles:
            self.assertRegex(text, rf"(?m)^{title.upper()}$")

    def test_every_command_and_option_of_the_help_is_on_the_page(self):
        text, _ = render(ARGS.man)
        subs, options = help_of()
        self.assertGreater(len(subs), 5)
        for option in options:
            self.assertRegex(text, rf"(?m)^\s+(-\w, )?{re.escape(option)}\b", f"global option {option}")
        sections = re.split(r"(?m)^   veltctl ", text.split("\nCOMMANDS\n", 1)[1])
        by_name = {s.split()[0]: s for s in sections if s.strip()}
        self.assertEqual(sorted(by_name), sorted(subs))
        for sub in subs:
            _, sub_options = help_of(sub)
            for option in set(sub_options) - {"-h", "--help"}:
                self.assertRegex(by_name[sub], rf"(?m)^\s+{re.escape(option)}\b", f"{sub} {option}")


class BashCompletion(unittest.TestCase):
    def test_script_is_valid_bash(self):
        p = subprocess.run(["bash", "-n", ARGS.completion], capture_output=True, text=True, timeout=60)
        self.assertEqual((p.returncode, p.stderr), (0, ""))

    def test_completes_commands_and_their_options(self):
        subs, _ = help_of()
        cases = [
            (["st"], ["status"]),
            (["p"], ["port", "presets"]),
            ([""], subs + ["-h", "--help", "--version", "--chip", "--board", "--force", "--yes", "--trace", "--json"]),
            (["read", "--p"], ["--port", "--pip"]),
            (["encode", "3", "--st"], ["--start", "--stop"]),
            (["--json", "regs", "--tr"], ["--trace"]),   # the global options fall through
            (["font", "--png", ""], []),                 # a value: left to file name completion
        ]
        for words, offered in cases:
            with self.subTest(words=words):
                self.assertEqual(sorted(complete(*words)), sorted(offered))


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--veltctl", required=True)
    ap.add_argument("--man", required=True)
    ap.add_argument("--completion", required=True)
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
