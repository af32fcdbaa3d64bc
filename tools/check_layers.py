#!/usr/bin/env python3
"""Fails on any include that points up between the game's or the engine's folders.

The game's folders form layers, bottom first (GAME_LAYERS): a file of one
folder includes headers of its own folder and of folders below it only.

The engine's folders stand on floors, bottom first (ENGINE_FLOORS): a file
includes headers of its own floor or below. Two folders on one floor must
not include each other both ways. A few headers are interfaces that a
lower floor uses but that are declared in the folder of the subsystem that
implements them (ENGINE_INTERFACES, each with its reason); an upward
include of one of those is allowed, any other fails.

The engine never includes the game.

A file's folder is the first folder below game/ or engine/
("engine/video/d3d8/d3d8_driver.cpp" is in video). Every failing line is
printed as "path:line: ..." and the exit status is 1; with none, one summary
line is printed and the status is 0. --root names the checkout (default: the
folder above this script). tools/include_graph.py prints the whole graph.
"""

import argparse
import os
import re
import sys

# The game's layers, bottom first.
GAME_LAYERS = [
    "base",  # ids, names, events, profile keys, limits, text and XML helpers
    "rules",  # objectives, random events, history
    "config",  # the configurations and the application's services interface
    "nodes",  # the game's node classes and the scene base
    "level",  # the level world
    "tutorial",  # the hint scripts and their controller
    "play",  # the game-play scene and its panels
    "scenes",  # the front-end scenes
    "app",  # start-up, registration, the application
]

# The engine's floors, bottom first; the folders of one floor may include
# each other one way.
ENGINE_FLOORS = [
    ["core", "platform"],  # foundation and the platform layer
    ["scene"],  # scene graph and resources
    ["device", "audio"],  # device, main loop and audio
    ["video"],  # video drivers and imaging
    ["nodes"],  # node library
]

# Headers a lower floor may include from a higher one, and why.
ENGINE_INTERFACES = {
    "engine/video/graphics_driver.h": "the video driver interface: the scene graph draws through it and the "
    "device hands it out; the drivers implement it",
    "engine/video/driver_texture.h": "the texture a video driver makes, part of the driver interface: fonts "
    "and image textures hold one",
    "engine/video/quad_batch.h": "the quad batch the scene's nodes fill and the video driver flushes",
    "engine/video/image/image.h": "the picture in memory that content is decoded into, the cursor shows and "
    "the drivers upload; it lives beside the drivers that own its pixel formats",
    "engine/video/image/image_geometry.h": "the image's sizes and positions, used with the image",
    "engine/video/image/image_loader_manager.h": "the registry of image decoders, an interface the image "
    "loaders register in and the services hand out",
    "engine/device/timer_manager.h": "timers: scene managers and animators run on a timer manager the device "
    "drives",
    "engine/device/engine_services.h": "the engine's service registry: each subsystem registers its services "
    "there and lower ones reach them through it",
    "engine/device/engine_device.h": "registration: the scene's managers register their factories in the "
    "device's table and are made by the device",
    "engine/audio/audio_driver.h": "the audio driver interface: content processors are told of its creation "
    "and loss",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_ENDINGS = (".h", ".cpp", ".hpp", ".cc", ".inl")


def folder_of(path, top):
    """The first folder below `top` of a path "top/folder/..."; None outside it."""
    parts = path.split("/")
    if len(parts) < 3 or parts[0] != top:
        return None
    return parts[1]


def includes(root, top):
    """(file, line number, included path) for every quoted include of top/."""
    base = os.path.join(root, top)
    for directory, subdirs, files in os.walk(base):
        subdirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            full = os.path.join(directory, name)
            relative = os.path.relpath(full, root).replace(os.sep, "/")
            with open(full, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if match:
                        yield relative, number, match.group(1)


def check_game(root, failures):
    rank = {name: index for index, name in enumerate(GAME_LAYERS)}
    checked = 0
    reported_folders = set()
    for path, line, included in includes(root, "game"):
        source = folder_of(path, "game")
        if source is None:
            continue
        if source not in rank:
            if source not in reported_folders:
                reported_folders.add(source)
                failures.append(f"{path}:{line}: game/{source} has no place in the game's layers "
                                f"(tools/check_layers.py, GAME_LAYERS)")
            continue
        target = folder_of(included, "game")
        if target is None:
            continue
        checked += 1
        if target not in rank:
            failures.append(f"{path}:{line}: includes {included}, whose folder game/{target} has no place in "
                            f"the game's layers")
        elif rank[target] > rank[source]:
            failures.append(f"{path}:{line}: includes {included}: game/{target} lies above game/{source}")
    return checked


def check_engine(root, failures):
    floor = {name: index for index, names in enumerate(ENGINE_FLOORS) for name in names}
    checked = 0
    reported_folders = set()
    same_floor = {}  # (from folder, to folder) -> first "path:line"
    for path, line, included in includes(root, "engine"):
        source = folder_of(path, "engine")
        if source is None:
            continue
        if included.startswith("game/"):
            failures.append(f"{path}:{line}: includes {included}: the engine never includes the game")
            continue
        if source not in floor:
            if source not in reported_folders:
                reported_folders.add(source)
                failures.append(f"{path}:{line}: engine/{source} has no floor in the engine's order "
                                f"(tools/check_layers.py, ENGINE_FLOORS)")
            continue
        target = folder_of(included, "engine")
        if target is None or target == source:
            continue
        checked += 1
        if target not in floor:
            failures.append(f"{path}:{line}: includes {included}, whose folder engine/{target} has no floor in "
                            f"the engine's order")
        elif floor[target] > floor[source]:
            if included not in ENGINE_INTERFACES:
                failures.append(f"{path}:{line}: includes {included}: engine/{target} stands above "
                                f"engine/{source} and the header is not one of the interfaces a lower floor "
                                f"may use")
        elif floor[target] == floor[source]:
            same_floor.setdefault((source, target), f"{path}:{line}")
    for (a, b), where in sorted(same_floor.items()):
        if a < b and (b, a) in same_floor:
            failures.append(f"{where}: engine/{a} includes engine/{b}, and {same_floor[(b, a)]}: engine/{b} "
                            f"includes engine/{a}; folders of one floor include each other one way only")
    return checked


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the checkout (default: the folder above this script)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    for top in ("game", "engine"):
        if not os.path.isdir(os.path.join(root, top)):
            sys.stderr.write(f"check_layers: no folder {top}/ under {root}\n")
            return 2
    failures = []
    checked = check_game(root, failures) + check_engine(root, failures)
    for failure in failures:
        print(failure)
    if failures:
        print(f"check_layers: {len(failures)} include(s) against the layer order")
        return 1
    print(f"check_layers: {checked} include lines between folders checked, none points up")
    return 0


if __name__ == "__main__":
    sys.exit(main())
