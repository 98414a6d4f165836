#!/usr/bin/python3
"""Rebuilds the drawing descriptions with tools/drawing/build_drawing.py into
a scratch folder and compares them byte for byte with the committed ones, so
a change to the artwork's description or the generator cannot be committed
without the documents it makes (and the other way round).

    check_drawing_rebuild.py <repository root> <scratch folder>
"""
import filecmp
import os
import shutil
import subprocess
import sys

FILES = ["0066/QWDrawing.json", "0066/layout.json", "0067/QWDrawing.json", "0067/layout.json"]


def main():
    root, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    subprocess.run([sys.executable, os.path.join(root, "tools", "drawing", "build_drawing.py"), scratch],
                   check=True, env=env)
    differ = [f for f in FILES
              if not filecmp.cmp(os.path.join(root, "resources", "drawing", f), os.path.join(scratch, f),
                                 shallow=False)]
    for f in differ:
        print("differs from the committed file: resources/drawing/%s" % f)
    if differ:
        print("run /usr/bin/python3 tools/drawing/build_drawing.py and commit the documents with the change")
        return 1
    print("the committed drawing descriptions are what the generator builds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
