#!/usr/bin/env python3
"""The manual pages zabolin(6) and zabolin-server(8) against the programs they describe: every
option either program's --help lists is in its page, and each page renders without a warning
(groff -man -ww) and has the NAME line that apropos and whatis read (lexgrog).

    man_pages_test.py MAN_DIR GAME SERVER"""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_support as D  # noqa: E402


def options_in_help(program):
    out = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    return sorted(set(re.findall(r"^\s+(--[a-z][a-z-]*)", out, re.M)))


def check_page(page, program):
    with open(page, encoding="utf-8") as fh:
        roff = fh.read()
    options = options_in_help(program)
    if len(options) < 5:
        D.fail("read only %s from %s --help" % (options, program))
    missing = [o for o in options if o.replace("-", "\\-") not in roff]
    if missing:
        D.fail("%s does not describe %s, which %s --help lists" % (page, missing, program))
    res = subprocess.run(["groff", "-man", "-ww", "-z", "-K", "utf8", page],
                         capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    if res.returncode != 0 or res.stderr:
        D.fail("groff warns of %s:\n%s" % (page, res.stderr))
    if shutil.which("lexgrog"):
        res = subprocess.run(["lexgrog", page], capture_output=True, text=True)
        if res.returncode != 0:
            D.fail("lexgrog finds no NAME line in %s: %s%s" % (page, res.stdout, res.stderr))
    print("%s: %d options, renders cleanly" % (os.path.basename(page), len(options)))


def main():
    man_dir, game, server = sys.argv[1:4]
    check_page(os.path.join(man_dir, "zabolin.6"), game)
    check_page(os.path.join(man_dir, "zabolin-server.8"), server)


if __name__ == "__main__":
    main()
