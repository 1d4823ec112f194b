#!/usr/bin/env python3
"""Lists every include that goes from a lower folder to a higher one, or sideways between two
folders of one layer, by the layer map of CONTRIBUTING.md (its fenced block "```layers").

Each line of the map is one layer, the highest first: its folders, then "|" and what they hold.
A line "FOLDER -> A B C | ..." is a program that stands apart: the files below FOLDER include
only each other and A, B, C, and nothing else includes them.
Tests, test helpers, benchmarks and fuzz targets stand above every layer and are not checked.

Prints one line per include found ("file:line: from -> to (why)"), then the count; exits 1 when
there is any. Usage: scripts/check-layers.py [REPOSITORY]
"""
import os
import re
import subprocess
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))

text = open(os.path.join(root, "CONTRIBUTING.md"), encoding="utf-8").read()
block = re.search(r"^```layers\n(.*?)^```", text, re.S | re.M)
if not block:
    sys.exit("check-layers: CONTRIBUTING.md has no ```layers block")
layers, apart = [], {}
for line in block.group(1).splitlines():
    line = line.split("|", 1)[0].strip()
    if "->" in line:
        folder, uses = line.split("->", 1)
        apart[folder.strip()] = set(uses.split())
    elif line:
        layers.append(line.split())
level = {f: len(layers) - i for i, layer in enumerate(layers) for f in layer}
known = sorted(list(level) + list(apart), key=len, reverse=True)


def folder_of(path):
    return next((f for f in known if path == f or path.startswith(f + "/")), None)


def unchecked(path):
    parts = path.split("/")
    return parts[0] in ("tests", "bench", "fuzz") or "tests" in parts or "testing" in parts


files = subprocess.run(["git", "-C", root, "ls-files", "*.h", "*.cpp", "*.h.in"],
                       capture_output=True, text=True, check=True).stdout.split()
include = re.compile(r'^\s*#\s*include\s+"([^"]+/[^"]+)"')
found = []
for path in files:
    src = folder_of(os.path.dirname(path))
    if src is None or unchecked(path):
        continue
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as fh:
        for n, line in enumerate(fh, 1):
            m = include.match(line)
            dst = folder_of(os.path.dirname(m.group(1))) if m else None
            if dst is None or dst == src:
                continue
            if src in apart:
                why = None if dst in apart[src] else f"{src} uses only {' '.join(sorted(apart[src]))}"
            elif dst in apart:
                why = f"{dst} stands apart"
            elif level[dst] > level[src]:
                why = "upward"
            elif level[dst] == level[src]:
                why = "sideways, within one layer"
            else:
                why = None
            if why:
                found.append(f"{path}:{n}: {src} -> {dst} ({why})")

for line in found:
    print(line)
print(f"check-layers: {len(found)} include(s) against the layer map")
sys.exit(1 if found else 0)
