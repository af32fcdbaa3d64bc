#!/usr/bin/env python3
"""tools/check_layers.py on small trees made in a temporary folder: a tree
that keeps the order passes, and each kind of upward include planted in it
fails, naming the file and the line."""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("KYR_SOURCE_DIR",
                            os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECK = os.path.join(SOURCE_DIR, "tools", "check_layers.py")

# A tree that keeps the order: each game layer includes the one below it,
# the engine's floors include downwards, and the scene graph uses the video
# driver interface that lives a floor above it.
CLEAN_TREE = {
    "game/base/game_ids.h": ["#pragma once"],
    "game/rules/objective.h": ['#include "game/base/game_ids.h"'],
    "game/config/global_config.h": ['#include "game/rules/objective.h"', '#include "engine/core/types.h"'],
    "game/nodes/hint_node.cpp": ['#include "game/config/global_config.h"'],
    "game/level/level.cpp": ['#include "game/nodes/hint_node.h"'],
    "game/tutorial/tutorial.cpp": ['#include "game/level/level.h"'],
    "game/play/play.cpp": ['#include "game/tutorial/tutorial.h"'],
    "game/scenes/menu.cpp": ['#include "game/play/play.h"'],
    "game/app/game_app.cpp": ['#include "game/scenes/menu.h"', '#include "game/base/game_ids.h"'],
    "engine/core/types.h": ["#pragma once"],
    "engine/platform/window.cpp": ['#include "engine/core/types.h"'],
    "engine/scene/base_node.cpp": ['#include "engine/core/types.h"', '#include "engine/video/graphics_driver.h"'],
    "engine/device/device.cpp": ['#include "engine/scene/base_node.h"'],
    "engine/audio/sound.cpp": ['#include "engine/device/device.h"'],
    "engine/video/graphics_driver.h": ['#include "engine/device/device.h"'],
    "engine/video/opengl/driver.cpp": ['#include "engine/video/graphics_driver.h"'],
    "engine/nodes/sprite.cpp": ['#include "engine/video/graphics_driver.h"', '#include "engine/audio/sound.h"'],
}


def write_tree(root, files):
    for path, lines in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write("// fixture\n" + "\n".join(lines) + "\n")


def run_check(root):
    result = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_in_order_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN_TREE)
            status, output = run_check(root)
            self.assertEqual(status, 0, output)
            self.assertIn("none points up", output)

    def test_each_planted_fault_fails_naming_the_file_and_line(self):
        # (what is planted, files added or replaced, text the output must hold)
        cases = [
            ("a game layer includes one above it",
             {"game/base/game_ids.h": ["#pragma once", '#include "game/app/game_app.h"']},
             ["game/base/game_ids.h:3: includes game/app/game_app.h: game/app lies above game/base"]),
            ("a middle layer includes the one right above it",
             {"game/play/play.cpp": ['#include "game/scenes/menu.h"']},
             ["game/play/play.cpp:2: includes game/scenes/menu.h"]),
            ("an engine floor includes a header above it that is no interface",
             {"engine/scene/base_node.cpp": ['#include "engine/video/null/null_driver.h"']},
             ["engine/scene/base_node.cpp:2: includes engine/video/null/null_driver.h"]),
            ("the engine includes the game",
             {"engine/core/types.h": ["#pragma once", '#include "game/base/game_ids.h"']},
             ["engine/core/types.h:3: includes game/base/game_ids.h: the engine never includes the game"]),
            ("two folders of one floor include each other",
             {"engine/device/device.cpp": ['#include "engine/audio/sound.h"']},
             ["engine/audio/sound.cpp:2: engine/audio includes engine/device",
              "engine/device/device.cpp:2: engine/device includes engine/audio"]),
            ("a game folder outside the layers",
             {"game/extras/extra.cpp": ['#include "game/base/game_ids.h"']},
             ["game/extras/extra.cpp:2: game/extras has no place in the game's layers"]),
            ("an include of a game folder outside the layers",
             {"game/app/game_app.cpp": ['#include "game/extras/extra.h"']},
             ["game/app/game_app.cpp:2: includes game/extras/extra.h, whose folder game/extras has no place"]),
        ]
        for what, planted, expected in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                tree = dict(CLEAN_TREE)
                tree.update(planted)
                write_tree(root, tree)
                status, output = run_check(root)
                self.assertEqual(status, 1, output)
                for text in expected:
                    self.assertIn(text, output)

    def test_only_the_faulty_lines_are_named(self):
        with tempfile.TemporaryDirectory() as root:
            tree = dict(CLEAN_TREE)
            tree["game/nodes/hint_node.cpp"] = ['#include "game/config/global_config.h"',
                                                '#include "game/level/level.h"',
                                                '#include "game/base/game_ids.h"',
                                                '#include "game/app/game_app.h"']
            write_tree(root, tree)
            status, output = run_check(root)
            self.assertEqual(status, 1, output)
            named = [line for line in output.splitlines() if line.startswith("game/")]
            self.assertEqual([line.split(": ")[0] for line in named],
                             ["game/nodes/hint_node.cpp:3", "game/nodes/hint_node.cpp:5"])

    def test_a_missing_tree_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            status, output = run_check(root)
            self.assertEqual(status, 2, output)
            self.assertIn("no folder game/", output)


if __name__ == "__main__":
    unittest.main()
