#!/usr/bin/env python3
"""Checks the layering rules of cmake/OstrelTargets.cmake on the configured tree.

    check_layering.py <project root> <build>/layering.tsv [<generated root>]

layering.tsv (written at configure time) lists every library and executable
declared through the project's helpers: its name, type, folder, files and
direct links. The rules:

1. Every quoted include is written from the project root and names a file
   that exists there, or a file generated at build time: below the
   generated root, which mirrors the project's folders (the parameter
   tables), or a bare header name found in the build tree (the embedded
   resources' BinaryData.h).
2. A target that includes a header owned by another target links that target
   directly. Headers owned by no target (a test's local helpers) count as
   part of each target that includes them.
3. The links between checked targets form no cycle.

Prints one line per violation and exits 1 if there is any.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_manifest(path):
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, kind, folder, files, links = (line.split("\t") + [""] * 5)[:5]
            targets[name] = {
                "kind": kind,
                "folder": folder,
                "files": [p for p in files.split("|") if p],
                "links": {l for l in links.split("|") if l},
            }
    return targets


def includes_of(path, cache={}):
    if path not in cache:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                cache[path] = INCLUDE.findall(f.read())
        except OSError:
            cache[path] = []
    return cache[path]


def main():
    root, manifest = os.path.realpath(sys.argv[1]), sys.argv[2]
    roots = [root] + [os.path.realpath(r) for r in sys.argv[3:]]
    targets = read_manifest(manifest)
    generated = set()
    for folder, _, files in os.walk(os.path.dirname(os.path.realpath(manifest))):
        generated.update(f for f in files if f.endswith((".h", ".hpp")))

    owner = {}
    errors = []
    for name, t in targets.items():
        for p in t["files"]:
            p = os.path.realpath(p)
            if p.endswith((".h", ".hpp", ".inl")):
                if p in owner and owner[p] != name:
                    errors.append(f"{os.path.relpath(p, root)}: owned by both {owner[p]} and {name}")
                owner[p] = name

    for name, t in sorted(targets.items()):
        seen = set()
        stack = [os.path.realpath(p) for p in t["files"]]
        while stack:
            src = stack.pop()
            if src in seen:
                continue
            seen.add(src)
            rel_src = os.path.relpath(src, root)
            for inc in includes_of(src):
                header = next((os.path.realpath(os.path.join(r, inc)) for r in roots
                               if os.path.isfile(os.path.join(r, inc))), None)
                if header is None:
                    if "/" not in inc and inc in generated:
                        continue
                    errors.append(f'{name}: {rel_src} includes "{inc}", which is not a path from the project root')
                    continue
                o = owner.get(header)
                if o is None:
                    stack.append(header)  # a local helper: part of this target
                elif o != name and o not in t["links"]:
                    errors.append(f'{name}: {rel_src} includes "{inc}" of {o}, but {name} does not link {o}')

    # Cycles among the checked targets.
    graph = {n: sorted(l for l in t["links"] if l in targets) for n, t in targets.items()}
    state = {}

    def visit(n, path):
        state[n] = "open"
        for m in graph[n]:
            if state.get(m) == "open":
                cycle = path[path.index(m):] + [m]
                errors.append("link cycle: " + " -> ".join(cycle))
            elif m not in state:
                visit(m, path + [m])
        state[n] = "done"

    for n in sorted(graph):
        if n not in state:
            visit(n, [n])

    for e in errors:
        print(e)
    print(f"{len(targets)} targets checked, {len(errors)} layering faults")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
