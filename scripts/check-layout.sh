#!/usr/bin/env bash
# Checks the layout rules of the source tree:
#  - every quoted include is spelled from the repository root and names a file that exists;
#  - a lower floor never includes a higher one:
#      base < framework < storage < codec/*, player/shared < player/playback < programs
#    (player/app, backup, enhancer, imgproc, stabilizer, sdk, verifier);
#  - outside/ (the stand-ins of outside libraries) includes only outside/ and base/;
#  - shipped code never includes test support (a testing/ folder).
# Tests, fuzz targets, test rigs, fixtures and benchmarks may include anything.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

git ls-files '*.cpp' '*.h' '*.c' '*.rc' | python3 -c '
import os, re, sys

# Headers written by the build, included from its generated folder.
generated = {"codec/jpegdec/tests/sample_jpeg.h"}

floors = [
    ("base/", 0), ("outside/include/", 0), ("framework/", 1), ("storage/", 2),
    ("codec/", 3), ("player/shared/", 3), ("player/playback/", 4),
    ("player/app/", 5), ("backup/", 5), ("enhancer/", 5), ("imgproc/", 5),
    ("stabilizer/", 5), ("sdk/", 5), ("verifier/", 5),
]
exempt = re.compile(r"(^|/)(tests|fuzz|testing)/|^fixtures/|^bench/")

def floor(path):
    for prefix, rank in floors:
        if path.startswith(prefix):
            return rank
    return None

include = re.compile(r"^\s*#\s*include\s+\"([^\"]+)\"", re.M)
problems = []
for path in sys.stdin.read().split():
    text = open(path, encoding="utf-8", errors="replace").read()
    for target in include.findall(text):
        if target in generated:
            continue
        if not os.path.isfile(target):
            problems.append(f"{path}: include \"{target}\" is not spelled from the repository root")
            continue
        if exempt.search(path):
            continue
        if re.search(r"(^|/)testing/", target):
            problems.append(f"{path}: shipped code includes test support \"{target}\"")
            continue
        if path.startswith("outside/"):
            if not target.startswith(("outside/", "base/")):
                problems.append(f"{path}: a stand-in includes project code \"{target}\"")
            continue
        mine, theirs = floor(path), floor(target)
        if mine is not None and theirs is not None and theirs > mine:
            problems.append(f"{path}: includes \"{target}\" from a higher floor")
        if target.startswith("outside/") and not target.startswith("outside/include/") and not exempt.search(target):
            problems.append(f"{path}: includes the inside of a stand-in \"{target}\"")
for p in problems:
    print(p)
if problems:
    print(f"check-layout: {len(problems)} problem(s)")
    sys.exit(1)
print("check-layout: ok")
'
