#!/usr/bin/env python3
"""Checks the manual pages against the programs: every option a program's --help lists is in its
page's OPTIONS, and every page has OPTIONS, EXIT STATUS, FILES and EXAMPLES.

Usage: scripts/check-man-pages.py BIN_DIR MAN_DIR   (the built programs; packaging/man)
Prints what is missing, one line each; exits 1 when anything is.
"""
import os
import re
import subprocess
import sys

bin_dir, man_dir = sys.argv[1], sys.argv[2]
programs = {
    "imq-import": ["--lang", "en", "--help"],
    "imq-host": ["--lang", "en", "--help"],
    "imq-server": ["--help"],
}
sections = ["OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES"]
qt_own = {"--help-all"}  # Qt's, listed by its parser

env = dict(os.environ, LANG="C.UTF-8", QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME="/nonexistent")
env.pop("LC_ALL", None)
env.pop("LC_MESSAGES", None)
problems = []
for program, args in programs.items():
    page = open(os.path.join(man_dir, program + ".1.in"), encoding="utf-8").read()
    found = re.findall(r"^\.SH (.+)$", page, re.M)
    for section in sections:
        if section not in found:
            problems.append(f"{program}.1: no {section} section")
    options_part = re.search(r"^\.SH OPTIONS\n(.*?)^\.SH ", page, re.S | re.M)
    documented = set()
    if options_part:
        documented = {m.replace("\\-", "-") for m in re.findall(r"((?:\\-){2}[a-z](?:[a-z]|\\-)*)", options_part.group(1))}
    help_text = subprocess.run([os.path.join(bin_dir, program)] + args, env=env, check=True,
                               capture_output=True, text=True).stdout
    listed = set(re.findall(r"^\s+(?:-\w, )?(--[a-z][a-z-]*)", help_text, re.M)) - qt_own
    if not listed:
        problems.append(f"{program}: --help lists no option")
    for option in sorted(listed - documented):
        problems.append(f"{program}.1: OPTIONS does not describe {option}")
    for option in sorted(documented - listed - qt_own):
        problems.append(f"{program}.1: OPTIONS describes {option}, which --help does not list")
for p in problems:
    print(p)
print(f"check-man-pages: {len(problems)} problem(s) in {len(programs)} pages")
sys.exit(1 if problems else 0)
