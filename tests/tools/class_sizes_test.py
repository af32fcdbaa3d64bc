#!/usr/bin/env python3
"""tools/class_sizes.py on a small tree made in a temporary folder: what it
counts as a class's own methods and fields, and how the allowed list works
(a class above the limits fails unless listed; a listed class within them
fails as stale)."""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("KYR_SOURCE_DIR",
                            os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(SOURCE_DIR, "tools", "class_sizes.py")

HEADER = """#pragma once
namespace kyr {
class Base {
public:
    virtual ~Base();
    void inherited();
};
// Three methods and three fields of its own; the base's are not counted.
class Big : public Base {
    KYR_NODE_CLASS(Big)
public:
    Big();
    int value() const { return a_ + b_; }
    static constexpr int kLimit = 4;
    void set(int a, int b = 2);
private:
    struct Nested { int x; int y; };
    int a_ = 0, b_ = 0;
    Nested n_;
};
}  // namespace kyr
"""


class ClassSizesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        os.makedirs(os.path.join(self.root, "game", "level"))
        with open(os.path.join(self.root, "game", "level", "big.h"), "w") as f:
            f.write(HEADER)

    def run_script(self, *extra, allowed=None):
        args = [sys.executable, SCRIPT, "--root", self.root, "--max-methods", "2", "--max-fields", "8"]
        if allowed is not None:
            path = os.path.join(self.root, "allowed.txt")
            with open(path, "w") as f:
                f.write(allowed)
            args += ["--allowed", path]
        return subprocess.run(args + list(extra), capture_output=True, text=True)

    def test_counts_own_members_only(self):
        out = self.run_script().stdout
        rows = {line.split()[2]: line.split()[:2] for line in out.splitlines()[1:] if "game/" in line}
        self.assertEqual(rows["Big"], ["3", "3*"])
        self.assertEqual(rows["Base"], ["2", "0"])
        self.assertEqual(rows["Big::Nested"], ["0", "2"])

    def test_allowed_list(self):
        cases = [
            ("", 1, "Big has 3 methods"),                       # above, not listed
            ("Big  being split\n", 0, "allowed for now: Big"),  # above, listed
            ("Big  split\nBase  stale line\n", 1, "Base is within the limits now"),
        ]
        for allowed, status, text in cases:
            with self.subTest(allowed=allowed):
                result = self.run_script(allowed=allowed)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                self.assertIn(text, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
