#!/usr/bin/python3
"""Rebuilds the fonts with tools/fonts/build_fonts.py into a scratch folder
and compares them byte for byte with the committed ones, so a change to the
icons or the script cannot be committed without the fonts it makes (and the
other way round).

    check_fonts_rebuild.py <repository root> <scratch folder>
"""
import filecmp
import os
import shutil
import subprocess
import sys

FILES = ["MrvNumbersCompressed.ttf", "CustomEmbedFont.ttf", "0066/PluginSymbols.otf", "0067/PluginSymbols.otf"]


def main():
    root, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    subprocess.run([sys.executable, os.path.join(root, "tools", "fonts", "build_fonts.py"), "--out", scratch],
                   check=True, env=env)
    differ = [f for f in FILES
              if not filecmp.cmp(os.path.join(root, "resources", "fonts", f), os.path.join(scratch, f), shallow=False)]
    for f in differ:
        print("differs from the committed file: resources/fonts/%s" % f)
    if differ:
        print("run /usr/bin/python3 tools/fonts/build_fonts.py and commit the fonts with the change")
        return 1
    print("the committed fonts are what the script builds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
