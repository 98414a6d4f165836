#!/usr/bin/env python3
"""The layering check on small trees of its own: each case is one link (or
one include) that the check must report or must let pass, so that a check
which reports nothing (or everything) fails here."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layering  # noqa: E402

# Lowest first; shaped like the project's own: a product folder between two
# layers of another folder, and a deeper folder above its parent.
LAYERS = """\
# comment lines and trailing comments are ignored
base
products/*/model
engine          # the building blocks
products/*/engine
engine/runner
app tools
"""

# (folder of the linking target, folder of the linked target, reported?)
LINKS = [
    ("engine/delay", "base", False),              # down a layer
    ("base", "engine/delay", True),               # up a layer
    ("engine/delay", "engine/filters", False),    # same layer, other folder
    ("app", "tools", False),                      # two folders on one line
    ("engine/delay", "engine/runner", True),      # a deeper folder ranks on its own
    ("engine/runner", "engine/delay", False),
    ("products/01/engine", "engine/runner", True),  # '*' ranks each product's folder
    ("engine/runner", "products/01/engine", False),
    ("products/01/model", "engine", True),
    ("engine", "products/02/model", False),
    ("app/products/01/engine", "engine/runner", False),  # patterns start at the root
]

FOLDERS_IN_NO_LAYER = ["stray", "products", "products/01/view", "enginex"]


def layers_file(root):
    os.makedirs(os.path.join(root, "cmake"), exist_ok=True)
    path = os.path.join(root, check_layering.LAYERS)
    with open(path, "w", encoding="utf-8") as f:
        f.write(LAYERS)
    return check_layering.read_layers(path)


def target(root, folder, links=()):
    return {"kind": "STATIC_LIBRARY", "folder": os.path.join(root, folder), "files": [], "links": set(links)}


class LayerRule(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.realpath(self.tmp.name)
        self.layers = layers_file(self.root)

    def tearDown(self):
        self.tmp.cleanup()

    def test_links(self):
        for src, dst, reported in LINKS:
            with self.subTest(src=src, dst=dst):
                targets = {"a": target(self.root, src, ["b", "juce_modules"]), "b": target(self.root, dst)}
                ups = [f for f in check_layering.layer_faults(targets, self.root, self.layers)
                       if "higher layer" in f]
                self.assertEqual(bool(ups), reported, ups)
                if reported:
                    self.assertIn(f"a ({src}) links b ({dst})", ups[0])

    def test_folders_in_no_layer(self):
        for folder in FOLDERS_IN_NO_LAYER:
            with self.subTest(folder=folder):
                faults = check_layering.layer_faults({"a": target(self.root, folder)}, self.root, self.layers)
                self.assertEqual(faults, [f"a: its folder {folder} is in no layer of {check_layering.LAYERS}"])

    def test_the_command_line_exit_status(self):
        manifest = os.path.join(self.root, "layering.tsv")
        for src, dst, status in [("engine", "base", 0), ("base", "engine", 1)]:
            with self.subTest(src=src, dst=dst), open(manifest, "w", encoding="utf-8") as f:
                f.write(f"a\tSTATIC_LIBRARY\t{self.root}/{src}\t\tb\n")
                f.write(f"b\tSTATIC_LIBRARY\t{self.root}/{dst}\t\t\n")
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(check_layering.main(["check", "--layers", self.root, manifest]), status)


class IncludeRule(unittest.TestCase):
    """The include rule on files: a header of a target that is not linked."""

    def test_include_of_an_unlinked_target(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = os.path.realpath(tmp)
            for folder, text in [("base/B.h", "#pragma once\n"), ("engine/A.cpp", '#include "base/B.h"\n')]:
                os.makedirs(os.path.dirname(os.path.join(root, folder)), exist_ok=True)
                with open(os.path.join(root, folder), "w", encoding="utf-8") as f:
                    f.write(text)
            manifest = os.path.join(root, "layering.tsv")
            for links, status in [("", 1), ("b", 0)]:
                with self.subTest(links=links):
                    with open(manifest, "w", encoding="utf-8") as f:
                        f.write(f"a\tSTATIC_LIBRARY\t{root}/engine\t{root}/engine/A.cpp\t{links}\n")
                        f.write(f"b\tSTATIC_LIBRARY\t{root}/base\t{root}/base/B.h\t\n")
                    out = io.StringIO()
                    with contextlib.redirect_stdout(out):
                        self.assertEqual(check_layering.main(["check", root, manifest]), status)
                    if status:
                        self.assertIn('includes "base/B.h" of b, but a does not link b', out.getvalue())


if __name__ == "__main__":
    unittest.main()
