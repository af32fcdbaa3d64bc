#!/usr/bin/env python3
"""Prints the folder graph of the game's (or the engine's) own includes.

Every `#include "game/..."` line of game/**/*.h and game/**/*.cpp is read;
a file's folder is its path below game/ without the file name
("game/level/objects/worker_node.cpp" is in "level/objects"). With
--depth N (default 1) folders are cut to their first N levels, so the
default graph is between game/app, game/level, game/nodes, ...

The output has two parts:
  - the graph: each folder, then every folder it includes with the number
    of include lines that point there;
  - the two-way pairs: folders that include each other, each direction with
    one example "file:line".

--engine does the same for engine/ and `#include "engine/..."`.
--root names the checkout (default: the folder above this script).
The exit status is 0 whether or not two-way pairs exist.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(path_below_top, depth):
    """The folder part of a path below the top folder, cut to `depth` levels."""
    parts = path_below_top.split("/")[:-1]
    if not parts:
        return "."
    return "/".join(parts[:depth])


def scan(root, top, depth):
    """Returns {from_folder: {to_folder: [ (file, line), ... ]}}."""
    edges = defaultdict(lambda: defaultdict(list))
    base = os.path.join(root, top)
    prefix = top + "/"
    for directory, subdirs, files in os.walk(base):
        subdirs.sort()
        for name in sorted(files):
            if not (name.endswith(".h") or name.endswith(".cpp")):
                continue
            full = os.path.join(directory, name)
            relative = os.path.relpath(full, root).replace(os.sep, "/")
            source = folder_of(relative[len(prefix):], depth)
            with open(full, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match or not match.group(1).startswith(prefix):
                        continue
                    target = folder_of(match.group(1)[len(prefix):], depth)
                    if target != source:
                        edges[source][target].append((relative, number))
    return edges


def report(edges, top, out):
    folders = sorted(set(edges) | {t for targets in edges.values() for t in targets})
    out.write(f"Folder graph of {top}/ (folder -> folder it includes: include lines)\n")
    for folder in folders:
        targets = edges.get(folder, {})
        out.write(f"{top}/{folder}\n")
        if not targets:
            out.write("    (includes no other folder)\n")
        for target in sorted(targets):
            out.write(f"    -> {top}/{target}: {len(targets[target])}\n")

    pairs = []
    for a in folders:
        for b in folders:
            if a < b and b in edges.get(a, {}) and a in edges.get(b, {}):
                pairs.append((a, b))
    out.write(f"\nTwo-way pairs: {len(pairs)}\n")
    for a, b in pairs:
        file_ab, line_ab = edges[a][b][0]
        file_ba, line_ba = edges[b][a][0]
        out.write(f"{top}/{a} <-> {top}/{b}\n")
        out.write(f"    {a} -> {b} ({len(edges[a][b])}): e.g. {file_ab}:{line_ab}\n")
        out.write(f"    {b} -> {a} ({len(edges[b][a])}): e.g. {file_ba}:{line_ba}\n")
    return pairs


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", action="store_true", help="graph engine/ instead of game/")
    parser.add_argument("--depth", type=int, default=1, help="folder levels kept (default 1)")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        help="the checkout's top folder")
    args = parser.parse_args(argv)
    if args.depth < 1:
        parser.error("--depth must be at least 1")
    top = "engine" if args.engine else "game"
    if not os.path.isdir(os.path.join(args.root, top)):
        sys.stderr.write(f"include_graph: no folder {top}/ under {args.root}\n")
        return 2
    report(scan(args.root, top, args.depth), top, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
