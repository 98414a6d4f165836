#!/usr/bin/python3
"""Writes the user preset file before and after the preset forms' scripted
save-and-replace, as the forms test runs it.

The expected text comes from Python's own JSON serialiser, independently of
the library the plug-in uses: members sorted, 4-space indentation, "\\r\\n"
line ends, no line end after the last brace (the store's canonical form).
The values are single-precision floats widened to double, built with numpy's
float32 arithmetic in the order the test builds them.

Run from this folder: /usr/bin/python3 make_form_expectations.py
"""
import copy
import json
import os

import numpy as np

N = 57  # the compressor's parameters
CODE = "OST1"
URL = "https://www.morvane.com/ostrel/3.12.2?rat=4&th=-12.5"


def plain_values(scale):
    """values[i] = (sign * i) * scale in float32, sign -1 for every third index."""
    out = {}
    for i in range(N):
        sign = np.float32(-1.0) if i % 3 == 0 else np.float32(1.0)
        out[str(i)] = float(sign * np.float32(i) * np.float32(scale))
    return out


def stored(name, uuid, **extra):
    p = {"uuid": uuid, "name": name, "values": {"1": 4, "3": -12.5}}
    p.update(extra)
    return p


before = {
    CODE: {
        "favorite": "a-1",
        "sections": [{"section": "User", "presets": [stored("A", "a-1"), stored("B", "b-1", note="old")]}],
    }
}

# Save "B" with a note and "Make Default" on: the replace form rewrites the
# preset b-1 whole (its five members) and makes it the default.
after = copy.deepcopy(before)
after[CODE]["sections"][0]["presets"][1] = {
    "name": "B", "note": "fresh", "url": URL, "uuid": "b-1", "values": plain_values(0.25)}
after[CODE]["favorite"] = "b-1"

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "save_replace.before.json"), "w", encoding="utf-8", newline="") as f:
    f.write(json.dumps(before, indent=2, ensure_ascii=False))
with open(os.path.join(here, "save_replace.after.json"), "w", encoding="utf-8", newline="") as f:
    f.write(json.dumps(after, indent=4, sort_keys=True, ensure_ascii=False).replace("\n", "\r\n"))
