#!/usr/bin/python3
"""Writes our factory preset files, one per product:

    resources/presets/0066/QWPresets.json   (the compressor, key "OST1")
    resources/presets/0067/QWPresets.json   (the soft clipper, key "OSS1")

Each preset is written with every parameter a preset should set, in plain
units: the product's default, changed where the preset says so. A preset
never stores Master On/Off (loading a preset must not switch the plug-in off
or on), the advanced page shown, the Reset Meters trigger or HQ Mode (which
changes the latency the host compensates; it stays the user's choice).

The files are in the form the preset store writes (sorted members, 4-space
indentation, "\\r\\n" line ends). Run from the repository root after a change:

    /usr/bin/python3 tools/presets/make_factory_presets.py
"""
import json
import os
import tomllib
import uuid

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAMESPACE = uuid.UUID("5b0d7d1e-51c2-4c55-9a6e-3b0b8f1f6f21")  # our own, for stable preset ids


def table_0066():
    with open(os.path.join(ROOT, "products/0066/params/parameter_table.toml"), "rb") as f:
        data = tomllib.load(f)
    cols = data["main"]["columns"]
    rows = [dict(zip(cols, r)) for r in data["main"]["rows"]]
    return [(r["shortCode"], r["minValue"], r["maxValue"], r["defaultValue"]) for r in rows]


# The soft clipper's rows (index order): short code, minimum, maximum, default.
TABLE_0067 = [
    ("power", 0, 1, 1), ("vumm", 0, 2, 0), ("vumrl", -20, 0, 0), ("scsoo", 0, 1, 1), ("scmo", 0, 3, 0),
    ("scss", 0, 200, 100), ("scr", 0, 11, 0), ("scloo", 0, 1, 1), ("sclbw", 0, 1, 1), ("scls", 0, 200, 100),
    ("sciol", 0, 1, 0), ("sci", -30, 30, 0), ("scd", 0, 200, 100), ("scgc", 0, 1, 0), ("scmx", 0, 100, 100),
    ("sco", -30, 30, 0), ("emfoo", 0, 1, 1), ("emtl", -30, 30, 0), ("emfl", 20, 20000, 125), ("emrl", -24, 24, 0),
    ("emsl", -100, 100, 0), ("emfh", 20, 20000, 4000), ("emrh", -24, 24, 0), ("emsh", -100, 100, 0),
    ("emsc", 0, 2, 0), ("emtr", -96, 36, 0), ("ems", 0, 1, 0), ("eml", 0, 1, 0), ("emb", 0, 100, 100),
    ("scll", 0, 2, 1), ("sclsg", -96, 18, 0), ("lfela", 0, 100, 0), ("lfelt", -96, 18, 0), ("ctrla", 0, 100, 0),
    ("ctrlt", -96, 18, 0), ("ap", 0, 1, 0), ("hq", 0, 1, 0), ("rstm", 0, 1, 0), ("ppig", -30, 30, 0),
    ("ppog", -30, 30, 0),
]

NOT_STORED = {"power", "ap", "rstm", "hq"}

# Compressor: ratio rat, threshold th (dB), makeup mup (dB), attack cat and
# release cre (ms), release style sre (%), mix (%), soft clip input sci and
# drive scd, in/out link sciol, sidechain filter scfoo with low and high
# corners scfl / scfh (Hz), stereo link cls (%).
PRESETS_0066 = [
    ("Default", [("Default", "The plug-in's starting point: 3:1 at 0 dB threshold, soft clipper and limiter ready.",
                  {}, "749aec3b-d3b3-4986-9a7f-38ed25851747")]),
    ("Mix Bus", [
        ("Glue 2:1", "Slow attack and auto-like release: holds a mix together without dulling the transients.",
         {"rat": 2, "th": -18, "mup": 2, "cat": 30, "cre": 300, "sre": 25, "cls": 100}, None),
        ("Gentle Lift", "Low ratio, low threshold: a dB or two of steady gain reduction.",
         {"rat": 1.5, "th": -24, "mup": 1.5, "cat": 50, "cre": 500, "cls": 100}, None),
    ]),
    ("Drums", [
        ("Drum Punch", "Lets the stick through, then clamps the ring.",
         {"rat": 4, "th": -20, "mup": 4, "cat": 20, "cre": 120}, None),
        ("Parallel Smash", "Heavy compression blended under the dry kit.",
         {"rat": 20, "th": -40, "mup": 12, "cat": 1, "cre": 80, "mix": 30}, None),
    ]),
    ("Vocals & Bass", [
        ("Vocal Leveller", "Evens out phrases; the sidechain ignores the low end and breath noise.",
         {"rat": 3, "th": -22, "mup": 4, "cat": 10, "cre": 150, "scfl": 150, "scfh": 8000}, None),
        ("Bass Steady", "Holds the bass at one level; a slow low corner keeps the sidechain on the notes.",
         {"rat": 4, "th": -20, "mup": 3, "cat": 30, "cre": 200, "scfl": 60}, None),
    ]),
    ("Mastering", [
        ("Transparent Peaks", "Little compression, the soft clipper shaving peaks before the limiter.",
         {"rat": 1.5, "th": -6, "cat": 30, "cre": 400, "cls": 100, "sci": 1}, None),
        ("Loud Master", "Soft clipper pushed 4 dB with the output linked back down.",
         {"rat": 2, "th": -10, "mup": 1, "cat": 20, "cre": 250, "cls": 100, "sciol": 1, "sci": 4, "sco": -4,
          "scd": 120}, None),
    ]),
]

# Soft clipper: input sci, drive scd, mix scmx, output sco (dB), in/out link
# sciol, character scmo, limiter scloo / sclbw, emphasis filter emfoo with
# tilt emtl (dB) and corners emfl / emfh.
PRESETS_0067 = [
    ("Default", [("Default", "The plug-in's starting point: unity gain, clipper and limiter ready.", {},
                  "96c79f01-3e46-4cae-b5b6-cebc571b86d1")]),
    ("Clipping", [
        ("Transparent Ceiling", "Catches stray peaks only; nothing is driven.", {"scd": 60}, None),
        ("Warm Push", "3 dB into the clipper, the output linked back down.",
         {"sciol": 1, "sci": 3, "sco": -3, "scd": 130}, None),
        ("Drum Bus Clip", "Clips drum transients hard for density, half blended.",
         {"sci": 4, "sco": -2, "scd": 150, "scmx": 50, "scmo": 1}, None),
    ]),
    ("Mastering", [
        ("Loud & Clear", "6 dB into the clipper with the low end kept out of the clipping.",
         {"sciol": 1, "sci": 6, "sco": -6, "emtl": -3, "emfl": 90}, None),
        ("Safe Limit", "No drive; the brickwall limiter alone guards the ceiling.", {"scd": 0, "sclbw": 1}, None),
    ]),
]


def build(code, table, presets):
    index_of = {row[0]: i for i, row in enumerate(table)}
    sections = []
    for section_name, entries in presets:
        items = []
        for name, note, changes, fixed_uuid in entries:
            values = {}
            for i, (short, lo, hi, default) in enumerate(table):
                if short in NOT_STORED:
                    continue
                values[str(i)] = float(default)
            for short, value in changes.items():
                i = index_of[short]
                lo, hi = table[i][1], table[i][2]
                assert lo <= value <= hi, (code, name, short, value)
                assert short not in NOT_STORED
                values[str(i)] = float(value)
            items.append({"name": name, "note": note,
                          "uuid": fixed_uuid or str(uuid.uuid5(NAMESPACE, code + "/" + section_name + "/" + name)),
                          "values": values})
        sections.append({"section": section_name, "presets": items})
    return {code: {"favorite": presets[0][1][0][3], "sections": sections}}


def write(path, document):
    text = json.dumps(document, indent=4, sort_keys=True, ensure_ascii=False).replace("\n", "\r\n")
    with open(os.path.join(ROOT, path), "w", encoding="utf-8", newline="") as f:
        f.write(text)


write("resources/presets/0066/QWPresets.json", build("OST1", table_0066(), PRESETS_0066))
write("resources/presets/0067/QWPresets.json", build("OSS1", TABLE_0067, PRESETS_0067))
