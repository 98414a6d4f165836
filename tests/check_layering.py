#!/usr/bin/env python3
"""Checks the layering rules of cmake/OstrelTargets.cmake on the configured tree.

    check_layering.py [--layers] <project root> <build>/layering.tsv [<generated root>...]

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
4. Links go down the layers: every target's folder falls in a layer of
   <project root>/cmake/layers.txt, and a target links only targets of its
   own layer or of a lower one.

Checks rules 1 to 3, or with --layers rule 4. Prints one line per violation
and exits 1 if there is any.
"""

import os
import re
import sys

LAYERS = os.path.join("cmake", "layers.txt")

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


def read_layers(path):
    """The layers, lowest first: one list of folder patterns per line."""
    layers = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                layers.append([p.strip("/").split("/") for p in line.split()])
    return layers


def layer_of(folder, layers):
    """The rank of the most specific pattern naming folder or a parent, or None.

    folder is relative to the project root, in '/'-separated parts; a
    pattern part '*' matches any one folder name."""
    parts = folder.split("/")
    best = None  # (pattern length, rank)
    for rank, patterns in enumerate(layers):
        for pattern in patterns:
            if len(pattern) <= len(parts) and all(p in ("*", f) for p, f in zip(pattern, parts)):
                if best is None or len(pattern) > best[0]:
                    best = (len(pattern), rank)
    return None if best is None else best[1]


def layer_faults(targets, root, layers):
    """One line per target outside every layer and per link up the layers."""
    faults = []
    rank, folder = {}, {}
    for name, t in sorted(targets.items()):
        folder[name] = os.path.relpath(os.path.realpath(t["folder"]), root).replace(os.sep, "/")
        rank[name] = layer_of(folder[name], layers)
        if rank[name] is None:
            faults.append(f"{name}: its folder {folder[name]} is in no layer of {LAYERS}")
    for name, t in sorted(targets.items()):
        for other in sorted(t["links"]):
            if other in rank and None not in (rank[name], rank[other]) and rank[other] > rank[name]:
                faults.append(f"{name} ({folder[name]}) links {other} ({folder[other]}), "
                              f"which is in a higher layer of {LAYERS}")
    return faults


def includes_of(path, cache={}):
    if path not in cache:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                cache[path] = INCLUDE.findall(f.read())
        except OSError:
            cache[path] = []
    return cache[path]


def include_faults(root, manifest, roots, targets):
    """Rules 1 to 3: one line per include from an unlinked target, per header
    with two owners and per link cycle."""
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
    return errors


def main(argv):
    layers_only = argv[1:2] == ["--layers"]
    if layers_only:
        argv = argv[:1] + argv[2:]
    root, manifest = os.path.realpath(argv[1]), argv[2]
    roots = [root] + [os.path.realpath(r) for r in argv[3:]]
    targets = read_manifest(manifest)
    if layers_only:
        errors = layer_faults(targets, root, read_layers(os.path.join(root, LAYERS)))
    else:
        errors = include_faults(root, manifest, roots, targets)

    for e in errors:
        print(e)
    print(f"{len(targets)} targets checked, {len(errors)} layering faults")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
