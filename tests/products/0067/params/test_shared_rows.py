#!/usr/bin/env python3
"""The soft-clip plug-in's rows are the compressor plug-in's soft-clip,
filter, link and bottom-bar rows, renumbered, with the filter called the
emphasis filter, the soft clipper moved onto the main view, a 76 units
narrower main area, and two choices with fewer values. Both data files were
transcribed separately; this holds every member of every row of the second
against the first with exactly those differences applied, so a slip in
either shows up as a named member of a named row.

Usage: test_shared_rows.py <generate_parameter_table.py> <0066 data> <0067 data>
"""

import importlib.util
import sys
import tomllib
import unittest

GENERATOR, COMPRESSOR, SOFT_CLIP = sys.argv[1:4] if len(sys.argv) >= 4 else (
    "params/generate_parameter_table.py",
    "products/0066/params/parameter_table.toml",
    "products/0067/params/parameter_table.toml",
)
del sys.argv[1:4]

spec = importlib.util.spec_from_file_location("generator", GENERATOR)
generator = importlib.util.module_from_spec(spec)
spec.loader.exec_module(generator)


def resolved_rows(path):
    with open(path, "rb") as f:
        count, defaults, rows = generator.read(tomllib.load(f))
    return generator.resolve(count, defaults, rows)


# Soft-clip row -> (compressor row, how far its bounds moved left).
def origin(i):
    if i == 0:
        return 0, 76
    if i <= 2:
        return i + 12, 76
    if i <= 15:
        return i + 12, 532
    if i <= 28:
        return i + 12, 464
    if i <= 34:
        return i + 17, 464
    return i + 17, 76


NEW_INDEX = {origin(i)[0]: i for i in range(40)}
# The view elements both products have: the soft-clip curve, the readout
# display and the filter view.
NEW_SKETCH = {7: 0, 8: 1, 9: 3}
EMPHASIS_CODES = dict(
    zip(
        ["scfoo", "sctl", "scfl", "scrl", "scsl", "scfh", "scrh", "scsh", "scsc", "sctr", "scs", "scl", "scb"],
        ["emfoo", "emtl", "emfl", "emrl", "emsl", "emfh", "emrh", "emsh", "emsc", "emtr", "ems", "eml", "emb"],
    )
)

# Members whose values are parameter indices, and those that are view
# element ids; both are renumbered, dropping what this product lacks.
INDEX_LISTS = ["linkedParameters", "dspLinkTargets", "disableTargets", "sourceTargets"]
INDEX_SCALARS = ["sourceSwitch", "followSource", "followSwitch"]
# Members this test does not compare: the focus place is the soft-clip
# editor's own order (held against the header's focus order elsewhere).
IGNORED = {"focusOrder"}
# The two choices whose value counts differ; their new members are tested
# against their own values in the C++ tests.
CHANGED = {
    1: {"maxValue", "defaultValue", "numValues", "choiceLabels", "longLabels", "localizedChoiceLabels",
        "choiceRects", "excludedValues", "shownByChoice", "hiddenByChoice"},
    35: {"maxValue", "numValues", "choiceLabels", "longLabels", "choiceRects", "excludedValues", "curve"},
    # The sub-unit flag, which has no effect beside the magnitude steps, is
    # left clear on the soft clipper's frequencies.
    18: {"subUnitSteps"},
    21: {"subUnitSteps"},
}


def renumber(values, mapping):
    return [mapping[v] for v in values if v in mapping]


def expected_row(i, old):
    row = dict(old)
    source, shift = origin(i)
    row["index"] = i
    if 16 <= i <= 28:
        for member in ("name", "helpAnchor"):
            row[member] = row[member].replace("Sidechain", "Emphasis")
        row["longLabels"] = [t.replace("Sidechain", "Emphasis") for t in row["longLabels"]]
        row["shortCodes"] = [EMPHASIS_CODES[c] for c in row["shortCodes"]]
    x, y, w, h = row["bounds"]
    row["bounds"] = [x - shift, y, w, h]
    row["choiceRects"] = [[x - shift, y, w, h] for x, y, w, h in row["choiceRects"]]
    if 3 <= i <= 15:
        row["section"], row["advancedPage"] = 0, -1
    elif 16 <= i <= 28:
        row["advancedPage"] = 0
    elif 29 <= i <= 34:
        row["advancedPage"] = 1
    if row["sketchId"] != -1:
        row["sketchId"] = NEW_SKETCH[row["sketchId"]]
    for member in INDEX_LISTS:
        row[member] = renumber(row[member], NEW_INDEX)
    for member in INDEX_SCALARS:
        if row[member]:
            row[member] = NEW_INDEX[row[member]]
    for member in ("shownByChoice", "hiddenByChoice"):
        row[member] = [renumber(values, NEW_INDEX) for values in row[member]]
    row["disabledByValue"] = {
        value: renumber(generator.index_list(targets, None, "row"), NEW_INDEX)
        for value, targets in row["disabledByValue"].items()
    }
    row["sketchesDisabledByValue"] = {
        value: renumber(generator.index_list(targets, None, "row"), NEW_SKETCH)
        for value, targets in row["sketchesDisabledByValue"].items()
    }
    row["sketchDisableTargets"] = renumber(row["sketchDisableTargets"], NEW_SKETCH)
    row["switchLinks"] = {
        str(NEW_INDEX[int(source)]): renumber(targets, NEW_INDEX) for source, targets in row["switchLinks"].items()
    }
    return row


def comparable(member, value):
    """Index lists and value maps compare as sets of what they name."""
    if member in ("disabledByValue", "sketchesDisabledByValue"):
        return {float(k): sorted(generator.index_list(v, None, member)) for k, v in value.items()}
    if member in ("disableTargets", "sketchDisableTargets"):
        return sorted(value)
    return value


class SharedRows(unittest.TestCase):
    def test_every_member_of_every_row(self):
        old_rows = resolved_rows(COMPRESSOR)
        new_rows = resolved_rows(SOFT_CLIP)
        self.assertEqual(len(new_rows), 40)
        for i, new in enumerate(new_rows):
            expected = expected_row(i, old_rows[origin(i)[0]])
            for member in sorted(set(new) | set(expected)):
                if member in IGNORED or member in CHANGED.get(i, ()):
                    continue
                with self.subTest(row=i, name=new["name"], member=member):
                    self.assertEqual(comparable(member, new.get(member)), comparable(member, expected.get(member)))

    def test_renumbering_reaches_every_row(self):
        # Each compressor row used here is used once, and every soft-clip
        # row has one.
        sources = [origin(i)[0] for i in range(40)]
        self.assertEqual(len(set(sources)), 40)
        self.assertEqual(max(sources), 56)


if __name__ == "__main__":
    unittest.main()
