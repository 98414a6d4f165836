#!/usr/bin/python3
"""Writes the user preset files before and after each edit the edit tests run.

The expected text is produced by Python's own JSON serialiser, independently
of the library the plug-in uses: members sorted, 4-space indentation, UTF-8
kept as it is, "\\r\\n" line ends and no line end after the last brace. The
values a save writes are single-precision floats widened to double, built
here with numpy's float32 arithmetic in the same order as the test builds
them. The "before" files are deliberately written in another form (2-space
indentation, "\\n" line ends, keys unsorted) to show that an edit rewrites the
whole file in the canonical form.

Run from this folder: /usr/bin/python3 make_edit_expectations.py
"""
import copy
import json
import os

import numpy as np

N = 57  # the compressor's parameters
CODE = "OST1"
DEFAULT_SECTION = {"about": "User presets. Hooray!\n", "presets": [], "section": "User"}


def plain_values(scale):
    """values[i] = (sign * i) * scale in float32, sign -1 for every third index."""
    out = {}
    for i in range(N):
        sign = np.float32(-1.0) if i % 3 == 0 else np.float32(1.0)
        out[str(i)] = float(sign * np.float32(i) * np.float32(scale))
    return out


def preset(name, note, url, uuid, scale):
    return {"name": name, "note": note, "url": url, "uuid": uuid, "values": plain_values(scale)}


def stored(name, uuid, **extra):
    p = {"uuid": uuid, "name": name, "values": {"1": 4, "3": -12.5}}
    p.update(extra)
    return p


def canonical(doc):
    return json.dumps(doc, indent=4, sort_keys=True, ensure_ascii=False).replace("\n", "\r\n")


def loose(doc):
    return json.dumps(doc, indent=2, ensure_ascii=False)


def two_sections():
    return {
        "OSS1": {"favorite": "other-product", "sections": [{"section": "Theirs", "presets": [stored("T", "t-1")]}]},
        CODE: {
            "sections": [
                {"section": "User", "about": "mine", "presets": [stored("A", "a-1"), stored("B", "b-1")]},
                {"section": "Second", "presets": [stored("C", "c-1", note="keep", channels=[[2, 2]]),
                                                  stored("D", "d-1")]},
            ]
        },
    }


cases = {}


def case(name, before, after):
    cases[name] = (before, after)


# savePreset without a user file: a new file with the default section.
doc = {CODE: {"sections": [copy.deepcopy(DEFAULT_SECTION)]}}
doc[CODE]["sections"][0]["presets"].append(preset("First", "", "u", "n-1", 0.1))
case("save_creates_file", None, doc)

# savePreset under the name of a preset of the first section replaces it in
# place (new uuid and note); a name found only in another section appends.
before = two_sections()
after = copy.deepcopy(before)
after[CODE]["sections"][0]["presets"][1] = preset("B", "new note", "u2", "n-2", 0.25)
case("save_replaces_by_name", before, after)

before = two_sections()
after = copy.deepcopy(before)
after[CODE]["sections"][0]["presets"].append(preset("C", "", "u3", "n-3", 0.5))
case("save_name_elsewhere_appends", before, after)

# The product object has a favourite but no sections; an empty sections array.
before = {CODE: {"favorite": "a-1"}}
after = {CODE: {"favorite": "a-1", "sections": [copy.deepcopy(DEFAULT_SECTION)]}}
after[CODE]["sections"][0]["presets"].append(preset("P", "n", "u", "n-4", 1.5))
case("save_adds_sections", before, after)

before = {CODE: {"sections": []}}
after = {CODE: {"sections": [copy.deepcopy(DEFAULT_SECTION)]}}
after[CODE]["sections"][0]["presets"].append(preset("P", "n", "u", "n-4", 1.5))
case("save_into_empty_sections", before, after)

# replacePreset and updatePreset find their target by uuid in any section;
# the target is rewritten as the five members (its "channels" go).
before = two_sections()
after = copy.deepcopy(before)
after[CODE]["sections"][1]["presets"][0] = preset("C renamed", "x", "u5", "c-1", 2.0)
case("replace_by_uuid_in_second_section", before, after)

before = two_sections()
after = copy.deepcopy(before)
after[CODE]["sections"][1]["presets"][0] = preset("C", "keep", "u6", "c-1", 0.75)
case("update_by_uuid_in_second_section", before, after)

# editPreset renames in place wherever the preset is, keeping other members;
# non-ASCII text stays UTF-8, quotes and control characters are escaped.
before = two_sections()
after = copy.deepcopy(before)
after[CODE]["sections"][1]["presets"][0]["name"] = "Café ☕ \"loud\""
after[CODE]["sections"][1]["presets"][0]["note"] = "line\nnext\ttab\u0001"
case("edit_in_second_section", before, after)

# deletePreset removes every entry with the uuid; a section left empty keeps
# an empty array.
before = two_sections()
before[CODE]["sections"][0]["presets"].insert(1, stored("A again", "a-1"))
before[CODE]["sections"][1]["presets"].insert(0, stored("A elsewhere", "a-1"))
after = copy.deepcopy(before)
after[CODE]["sections"][0]["presets"] = [p for p in after[CODE]["sections"][0]["presets"] if p["uuid"] != "a-1"]
after[CODE]["sections"][1]["presets"] = [p for p in after[CODE]["sections"][1]["presets"] if p["uuid"] != "a-1"]
case("delete_every_entry_of_uuid", before, after)

before = {CODE: {"sections": [{"section": "Only", "presets": [stored("Z", "z-1")]}]}}
after = {CODE: {"sections": [{"section": "Only", "presets": []}]}}
case("delete_last_of_section", before, after)

# movePreset: to the front, and onto its own position (order unchanged).
before = two_sections()
after = copy.deepcopy(before)
ps = after[CODE]["sections"][1]["presets"]
ps.insert(0, ps.pop(1))
case("move_to_front", before, after)

before = two_sections()
case("move_to_own_position", before, copy.deepcopy(before))

# setFavorite on an empty user file.
case("favorite_on_empty_file", "", {CODE: {"favorite": "d-1"}})

before = two_sections()
after = copy.deepcopy(before)
after[CODE]["favorite"] = "b-1"
case("favorite_keeps_other_product", before, after)

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "edits")
os.makedirs(out, exist_ok=True)
for name, (before, after) in cases.items():
    if before is not None:
        with open(os.path.join(out, name + ".before.json"), "w", encoding="utf-8", newline="") as f:
            f.write(before if isinstance(before, str) else loose(before))
    with open(os.path.join(out, name + ".after.json"), "w", encoding="utf-8", newline="") as f:
        f.write(canonical(after))
