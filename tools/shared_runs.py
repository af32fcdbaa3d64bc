#!/usr/bin/env python3
"""Reports the runs of identical lines the Direct3D 8 files share with the others.

The Direct3D 8 driver, its software device's entry layer and their tests are
meant to hold only what differs from version 9; a long run of lines that
reads the same once the 8 is renamed to 9 is a copy that should have been
shared. This script finds those runs.

The two families:
  - the version 8 files: every .h/.cpp below engine/ and tests/ whose path
    names d3d8 (a folder or the file), and the older software device's test
    (tests/platform/d3d_soft_older_device_test.cpp);
  - the others: every other .h/.cpp below those folders whose path names
    d3d (the version 9 files and the code both versions share).

Each line of both families is normalised before comparing: in every name
that holds "d3d" or "direct3d" (any case), and in every name of letters
ending in 8 (Device8, Texture8), each 8 becomes a 9; "Direct3D 8" becomes
"Direct3D 9" and "older" "newer"; leading and trailing white space goes,
and blank lines are left out (a run goes on across them). A run is a
maximal sequence of consecutive lines of a version 8 file equal to
consecutive lines of another file.

Prints every run longer than --min (default 20) lines, longest first, as
"length  file8:first-last  file9:first-last", then the longest run found.
Exits with status 1 when a run is longer than --limit (when given), else 0.
--root names the checkout (default: the folder above this script).
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".cpp", ".inl")
OLDER_EXTRA = ("tests/platform/d3d_soft_older_device_test.cpp",)

TOKEN = re.compile(r"\w+")
PHRASES = [(re.compile(r"\bDirect3D 8\b"), "Direct3D 9"), (re.compile(r"\bolder\b"), "newer"),
           (re.compile(r"\bOlder\b"), "Newer")]


def rename_token(match):
    """A name of the Direct3D vocabulary with its 8s as 9s (D3D8, IDirect3DDevice8,
    D3DCAPS8, Device8, Direct3DCreate8Function ...)."""
    token = match.group(0)
    lowered = token.lower()
    if "d3d" in lowered or "direct3d" in lowered or re.fullmatch(r"[A-Za-z_]+8", token):
        return token.replace("8", "9")
    return token


def normalise(line):
    """The line as compared: both families go through it, so a name renamed
    that needed no renaming changes nothing."""
    text = TOKEN.sub(rename_token, line.strip())
    for pattern, replacement in PHRASES:
        text = pattern.sub(replacement, text)
    return text


def families(root):
    older, others = [], []
    for top in ("engine", "tests"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                lowered = path.lower()
                if "d3d8" in lowered or path in OLDER_EXTRA:
                    older.append(path)
                elif "d3d" in lowered:
                    others.append(path)
    return sorted(older), sorted(others)


def read_lines(root, path):
    """The file's non-blank lines, normalised, each with its line number."""
    out = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as handle:
        for number, line in enumerate(handle, 1):
            text = normalise(line)
            if text:
                out.append((number, text))
    return out


def runs_between(a, b, minimum):
    """Maximal runs of equal lines between two line lists, longer than minimum."""
    positions = {}
    for j, (_, text) in enumerate(b):
        positions.setdefault(text, []).append(j)
    found = []
    # previous[j]: the length of the run ending at a[i-1], b[j].
    previous = {}
    for i, (_, text) in enumerate(a):
        current = {}
        for j in positions.get(text, ()):
            current[j] = previous.get(j - 1, 0) + 1
        # A run ends where it does not go on to the next line of a.
        for j, length in previous.items():
            if j + 1 not in current and length > minimum:
                found.append((length, i - length, j - length + 1))
        previous = current
    for j, length in previous.items():
        if length > minimum:
            found.append((length, len(a) - length, j - length + 1))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--min", type=int, default=20, help="report runs longer than this many lines")
    parser.add_argument("--limit", type=int, default=None, help="exit 1 when a run is longer than this")
    args = parser.parse_args()

    older, others = families(args.root)
    if not older:
        print("no version 8 files found below", args.root)
        return 0
    texts = {path: read_lines(args.root, path) for path in older + others}
    report = []
    longest = 0
    for path8 in older:
        a = texts[path8]
        for path9 in others:
            b = texts[path9]
            for length, start_a, start_b in runs_between(a, b, 0):
                longest = max(longest, length)
                if length > args.min:
                    report.append((length, path8, a[start_a][0], a[start_a + length - 1][0], path9,
                                   b[start_b][0], b[start_b + length - 1][0]))
    report.sort(key=lambda r: (-r[0], r[1], r[2], r[4]))
    for length, path8, first8, last8, path9, first9, last9 in report:
        print(f"{length:5d}  {path8}:{first8}-{last8}  {path9}:{first9}-{last9}")
    total = sum(r[0] for r in report)
    print(f"{len(report)} runs longer than {args.min} lines ({total} lines in them); "
          f"longest run {longest} lines; {len(older)} version 8 files against {len(others)} others")
    if args.limit is not None and longest > args.limit:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
