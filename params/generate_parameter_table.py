#!/usr/bin/env python3
"""Turns a product's parameter data file (TOML) into its C++ tables.

Writes two files:
  - a header with the parameter count, the compact records
    (ParameterShortInfo) and the conversion curves as constexpr arrays, for
    code that must not touch the full descriptors (the DSP among it);
  - a source that builds the ParameterDescriptor rows once, on first use,
    and the product's ParameterTable view over all three, which a static
    initialiser asks for so that the rows are built while the plug-in loads.

The product's hand-written header (--declarations) declares
parameterDescriptors() and parameterTable() in the namespace; no product
writes that code itself.

Every member of every row must come from the data file: from [defaults], or
from exactly one of the main table, the layout table, a [[group]] or a
[row.N] table. A member given twice for one row, a member missing without a
default, an unknown member or a malformed value stops the generator with a
message naming the row and the member, so a transcription slip fails the
build instead of shipping a silently defaulted value.

Usage:
  generate_parameter_table.py DATA --namespace NS --header OUT.h
      --declarations DECL --source OUT.cpp
  generate_parameter_table.py DATA --check
"""

import argparse
import math
import pathlib
import sys
import tomllib

# The descriptor members in declaration order, with their kinds. The C++
# record (params/ParameterDescriptor.h) must list the same members in the
# same order; the generated source checks the count at compile time.
DESCRIPTOR = [
    ("index", "int"),
    ("focusOrder", "int"),
    ("defaultValue", "float"),
    ("minValue", "float"),
    ("maxValue", "float"),
    ("horizontal", "bool"),
    ("normalStep", "step"),
    ("fineStep", "step"),
    ("coarseStep", "step"),
    ("name", "text"),
    ("helpAnchor", "text"),
    ("linkedParameters", "ints"),
    ("dspLinkTargets", "ints"),
    ("primaryColour", "colour"),
    ("secondaryColour", "colour"),
    ("bounds", "rect"),
    ("contentRect", "rect"),
    ("markerRect", "rect"),
    ("hatchRect", "rect"),
    ("useHatchRect", "bool"),
    ("holeRects", "rects"),
    ("cornerRadius", "float"),
    ("shortCodes", "texts"),
    ("linkFloorIndex", "int"),
    ("linkCeilingIndex", "int"),
    ("linkFactor", "float"),
    ("valueKind", "ValueKind"),
    ("widgetKind", "WidgetKind"),
    ("widgetStyle", "WidgetStyle"),
    ("valueTextLayout", "int"),
    ("textStyles", "textStyles"),
    ("momentary", "int"),
    ("automationKind", "AutomationKind"),
    ("displayRule", "int"),
    ("section", "int"),
    ("sketchId", "int"),
    ("tapScale", "float"),
    ("finerBelowTen", "bool"),
    ("handleSize", "int"),
    ("choiceRects", "rects"),
    ("choiceLabels", "texts"),
    ("localizedChoiceLabels", "localized"),
    ("longLabels", "texts"),
    ("unit", "optionalText"),
    ("format", "text"),
    ("specialValues", "specials"),
    ("shownByChoice", "intLists"),
    ("hiddenByChoice", "intLists"),
    ("disabledByValue", "valueMap"),
    ("disableTargets", "ints"),
    ("disableMode", "int"),
    ("sketchesDisabledByValue", "sketchMap"),
    ("sketchDisableTargets", "ints"),
    ("switchLinks", "indexMap"),
    ("sourceSwitch", "int"),
    ("isValueSource", "bool"),
    ("sourceTargets", "ints"),
    ("followSource", "int"),
    ("isFollower", "bool"),
    ("followSwitch", "int"),
    ("followInverted", "int"),
    ("layoutAvailability", "layouts"),
    ("allowedConfigurations", "configurations"),
    ("detents", "floats"),
    ("scaleMarks", "scaleMarks"),
    ("numValues", "float"),
    ("choiceValues", "floats"),
    ("entryPatterns", "patterns"),
    ("inverted", "bool"),
    ("spareRecords", "spares"),
    ("excludedValues", "bools"),
    ("advancedPage", "int"),
    ("versionHint", "int"),
    ("spareFlagA", "bool"),
    ("passThroughA", "int"),
    ("passThroughB", "int"),
    ("passThroughC", "int"),
    ("suppressPainterFlag", "bool"),
    ("tags", "tagSet"),
]

# Members of the compact record and of the curve table that the descriptor
# does not hold.
EXTRA = [
    ("magnitudeSteps", "bool"),
    ("unscaledFineStep", "bool"),
    ("snapDivisions", "float"),
    ("subUnitSteps", "bool"),
    ("powerOfTwoSteps", "bool"),
    ("subUnitStepsAlt", "bool"),
    ("curve", "curve"),
]

# Inputs from which descriptor members are derived, and what they yield.
#   shortCode        -> shortCodes = [shortCode]
#   x, y, width, height -> bounds
#   contentInsets    -> contentRect (insets left, top, right, bottom from the bounds)
#   markerInsets     -> markerRect
#   choiceRect       -> choiceRects: the one rectangle repeated numValues times
# and without inputs: helpAnchor from the name (letters and digits only),
# disableTargets and sketchDisableTargets from their value maps.
INPUTS = {
    "shortCode": "text",
    "x": "float",
    "y": "float",
    "width": "float",
    "height": "float",
    "contentInsets": "rect",
    "markerInsets": "rect",
    "choiceRect": "rect",
}

CURVES = {
    "identity": [],
    "linear": [],
    "rational": ["a", "b"],
    "offsetLog": ["c", "minMinusC", "k"],
    "logFrequency": ["lnMin", "inverseLnRatio", "lnRatio"],
    "twoSegmentDbCurve": ["K", "A", "B", "C", "D", "G", "H"],
}

# The codes the record holds as enums (params/ParameterKinds.h): the same
# names and numbers. A data file writes the number; the generated rows name
# the enumerator, and the generated source checks every name's number.
ENUMS = {
    "ValueKind": {
        "choice": 0, "percent": 1, "onOff": 2, "decibels": 4, "frequency": 5, "rate": 6,
        "milliseconds": 8, "ratio": 9, "fraction": 10, "tempoTime": 13,
    },
    "WidgetKind": {
        "slider": 0, "indexedButton": 1, "indexedStepper": 2, "indexedArrows": 3, "number": 6,
        "toggleGroup": 7, "toggle": 8, "blank": 11, "sketch": 12, "indexedMenu": 13,
    },
    "WidgetStyle": {
        "standard": 0, "outlined": 1, "solid": 2, "raised": 3, "litWhenOn": 4, "flush": 5,
        "switchLook": 7, "darkenedWhenOn": 8, "textOnly": 9, "compact": 10, "edgeAligned": 11,
    },
    "AutomationKind": {"continuous": 0, "discrete": 1, "notAutomatable": 2},
}

KINDS = dict(DESCRIPTOR) | dict(EXTRA) | INPUTS


class DataError(Exception):
    pass


# ---------------------------------------------------------------- reading


def parse_row_set(text, count, where):
    """ "1, 3-9, 41-45" -> sorted list of ints, each in 0 .. count-1, once."""
    if not isinstance(text, str):
        raise DataError(f"{where}: a row set is a text such as \"1, 3-9\"")
    rows = []
    for item in text.split(","):
        item = item.strip()
        if not item:
            raise DataError(f"{where}: empty item in row set \"{text}\"")
        try:
            if "-" in item[1:]:
                cut = item.index("-", 1)
                first, last = int(item[:cut]), int(item[cut + 1 :])
                if last < first:
                    raise DataError(f"{where}: descending range \"{item}\"")
                rows.extend(range(first, last + 1))
            else:
                rows.append(int(item))
        except ValueError:
            raise DataError(f"{where}: \"{item}\" is not a row number or range") from None
    if count is not None:
        for r in rows:
            if r < 0 or r >= count:
                raise DataError(f"{where}: row {r} is outside 0 .. {count - 1}")
    if len(set(rows)) != len(rows):
        raise DataError(f"{where}: a row appears twice in \"{text}\"")
    return sorted(rows)


class Rows:
    """Per row, member -> (value, source); refuses a second source."""

    def __init__(self, count):
        self.count = count
        self.members = [dict() for _ in range(count)]

    def give(self, row, member, value, source):
        if member not in KINDS:
            raise DataError(f"{source}: unknown member \"{member}\"")
        held = self.members[row]
        if member in held:
            raise DataError(f"row {row}: \"{member}\" is given by {held[member][1]} and again by {source}")
        held[member] = (value, source)


def read_column_table(data, name, rows):
    table = data.get(name)
    if table is None:
        raise DataError(f"missing [{name}] table")
    columns = table.get("columns")
    body = table.get("rows")
    if not isinstance(columns, list) or not isinstance(body, list) or columns[:1] != ["index"]:
        raise DataError(f"[{name}] needs columns (starting with \"index\") and rows")
    seen = set()
    for line in body:
        if not isinstance(line, list) or len(line) != len(columns):
            raise DataError(f"[{name}]: row {line!r} does not have {len(columns)} cells")
        index = line[0]
        if not isinstance(index, int) or isinstance(index, bool) or not 0 <= index < rows.count or index in seen:
            raise DataError(f"[{name}]: bad or repeated index {index!r}")
        seen.add(index)
        for member, value in zip(columns[1:], line[1:]):
            rows.give(index, member, value, f"[{name}] row {index}")
    if len(seen) != rows.count:
        missing = sorted(set(range(rows.count)) - seen)
        raise DataError(f"[{name}]: no line for rows {missing}")


def read_product(data):
    product = data.get("product")
    if not isinstance(product, str) or not product or "\0" in product:
        raise DataError("product must be the product number as a text")
    return product


def read(data):
    count = data.get("count")
    if not isinstance(count, int) or count <= 0:
        raise DataError("count must be a positive number")
    defaults = data.get("defaults", {})
    for member in defaults:
        if member not in KINDS:
            raise DataError(f"[defaults]: unknown member \"{member}\"")
    rows = Rows(count)
    for r in range(count):
        rows.give(r, "index", r, "its position")
    read_column_table(data, "main", rows)
    read_column_table(data, "layout", rows)
    for n, group in enumerate(data.get("group", [])):
        where = f"[[group]] #{n + 1}"
        if "rows" not in group:
            raise DataError(f"{where}: needs rows")
        members = {k: v for k, v in group.items() if k != "rows"}
        if not members:
            raise DataError(f"{where}: gives no member")
        for r in parse_row_set(group["rows"], count, where):
            for member, value in members.items():
                rows.give(r, member, value, f"{where} (rows {group['rows']})")
    for key, table in data.get("row", {}).items():
        try:
            r = int(key)
        except ValueError:
            raise DataError(f"[row.{key}]: not a row number") from None
        if not 0 <= r < count:
            raise DataError(f"[row.{key}]: outside 0 .. {count - 1}")
        for member, value in table.items():
            rows.give(r, member, value, f"[row.{key}]")
    unknown = set(data) - {"product", "count", "identity", "editor", "defaults", "main", "layout", "group", "row"}
    if unknown:
        raise DataError(f"unknown top-level entries {sorted(unknown)}")
    return count, defaults, rows


# ---------------------------------------------------------------- checking values


def check_int(v, where):
    if isinstance(v, bool) or not isinstance(v, int):
        raise DataError(f"{where}: {v!r} is not a whole number")
    if not -(2**31) <= v < 2**31:
        raise DataError(f"{where}: {v} does not fit 32 bits")
    return v


def check_float(v, where):
    if isinstance(v, bool) or not isinstance(v, (int, float)) or not math.isfinite(v):
        raise DataError(f"{where}: {v!r} is not a finite number")
    return v


def check_bool(v, where):
    if not isinstance(v, bool):
        raise DataError(f"{where}: {v!r} is not true or false")
    return v


def check_text(v, where):
    if not isinstance(v, str):
        raise DataError(f"{where}: {v!r} is not a text")
    if "\0" in v:
        raise DataError(f"{where}: a text may not contain NUL")
    return v


def check_list(v, where, length=None):
    if not isinstance(v, list):
        raise DataError(f"{where}: {v!r} is not a list")
    if length is not None and len(v) != length:
        raise DataError(f"{where}: needs {length} entries, has {len(v)}")
    return v


def check_rect(v, where):
    return [check_float(x, where) for x in check_list(v, where, 4)]


def check_step(v, where):
    parts = check_text(v, where).split("/")
    if len(parts) != 2:
        raise DataError(f"{where}: a step is written numerator/denominator")
    try:
        num, den = int(parts[0]), int(parts[1])
    except ValueError:
        raise DataError(f"{where}: \"{v}\" is not numerator/denominator") from None
    if num <= 0 or den <= 0:
        raise DataError(f"{where}: step parts must be positive")
    return (num, den)


def index_list(v, count, where):
    """A list of ints or a row-set text."""
    if isinstance(v, str):
        return parse_row_set(v, count, where)
    return [check_int(x, where) for x in check_list(v, where)]


# ---------------------------------------------------------------- C++ text


def cpp_float(v):
    if isinstance(v, int):
        return f"{v}.0f"
    text = repr(float(v))
    return text + "f" if ("." in text or "e" in text) else text + ".0f"


def cpp_bool(v):
    return "true" if v else "false"


def cpp_string(s):
    out = ['"']
    for byte in s.encode("utf-8"):
        ch = chr(byte)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= byte < 127 and ch != "?":
            out.append(ch)
        else:
            out.append(f"\\{byte:03o}")  # three octal digits never run into the next character
    out.append('"')
    return "".join(out)


def cpp_ints(values):
    return "{ " + ", ".join(str(v) for v in values) + " }" if values else "{}"


def cpp_rect(r):
    return "{ " + ", ".join(cpp_float(x) for x in r) + " }"


def enum_name(kind, v, where):
    """The enumerator of an enum kind for its number."""
    for name, number in ENUMS[kind].items():
        if number == check_int(v, where):
            return name
    raise DataError(f"{where}: {v} is not a {kind} (known: {sorted(ENUMS[kind].values())})")


def enum_checks():
    """Compile-time checks that the C++ enums hold the generator's numbers."""
    return [
        f"static_assert ({kind}::{name} == {kind} ({number}));"
        for kind, names in ENUMS.items()
        for name, number in names.items()
    ]


def emit(kind, v, where, count):
    """The C++ initialiser of a descriptor member of the given kind."""
    if kind == "int":
        return str(check_int(v, where))
    if kind in ENUMS:
        return f"{kind}::{enum_name(kind, v, where)}"
    if kind == "float":
        return cpp_float(check_float(v, where))
    if kind == "bool":
        return cpp_bool(check_bool(v, where))
    if kind == "text":
        return cpp_string(check_text(v, where))
    if kind == "optionalText":
        return "nullptr" if check_text(v, where) == "" else cpp_string(v)
    if kind == "step":
        num, den = check_step(v, where)
        return f"{{ {num}, {den} }}"
    if kind == "colour":
        parts = check_list(v, where, 3)
        for p in parts:
            if check_int(p, where) < 0 or p > 255:
                raise DataError(f"{where}: colour components are 0 .. 255")
        return "{ " + ", ".join(f"{p}.0f / 255.0f" for p in parts) + " }"
    if kind == "rect":
        return cpp_rect(check_rect(v, where))
    if kind == "rects":
        return "{ " + ", ".join(cpp_rect(check_rect(r, where)) for r in check_list(v, where)) + " }" if v else "{}"
    if kind == "ints":
        return cpp_ints(index_list(v, None, where))
    if kind == "floats":
        return "{ " + ", ".join(cpp_float(check_float(x, where)) for x in check_list(v, where)) + " }" if v else "{}"
    if kind == "bools":
        flags = []
        for x in check_list(v, where):
            if isinstance(x, bool):
                flags.append(x)
            elif x in (0, 1) and not isinstance(x, bool):
                flags.append(bool(x))
            else:
                raise DataError(f"{where}: flags are 0, 1, true or false")
        return "{ " + ", ".join(cpp_bool(f) for f in flags) + " }" if flags else "{}"
    if kind == "texts":
        return "{ " + ", ".join(cpp_string(check_text(t, where)) for t in check_list(v, where)) + " }" if v else "{}"
    if kind == "intLists":
        return "{ " + ", ".join(cpp_ints(index_list(x, None, where)) for x in check_list(v, where)) + " }" if v else "{}"
    if kind == "localized":
        if not isinstance(v, dict):
            raise DataError(f"{where}: labels by language tag are a table")
        entries = []
        for tag, labels in v.items():
            texts = ", ".join(cpp_string(check_text(t, where)) for t in check_list(labels, where))
            entries.append(f"{{ {cpp_string(tag)}, {{ {texts} }} }}")
        return "{ " + ", ".join(entries) + " }" if entries else "{}"
    if kind == "specials":
        entries = []
        for item in check_list(v, where):
            value, label = check_list(item, where, 2)
            entries.append(f"{{ {cpp_float(check_float(value, where))}, {cpp_string(check_text(label, where))} }}")
        return "{ " + ", ".join(entries) + " }" if entries else "{}"
    if kind in ("valueMap", "sketchMap"):
        if not isinstance(v, dict):
            raise DataError(f"{where}: a table from value to indices")
        if kind == "sketchMap":
            count = None  # view element ids, not parameter indices
        entries = []
        for key, targets in sorted(v.items(), key=lambda kv: float(kv[0])):
            try:
                value = float(key)
            except ValueError:
                raise DataError(f"{where}: key \"{key}\" is not a number") from None
            entries.append(f"{{ {cpp_float(value)}, {cpp_ints(index_list(targets, count, where))} }}")
        return "{ " + ", ".join(entries) + " }" if entries else "{}"
    if kind == "indexMap":
        if not isinstance(v, dict):
            raise DataError(f"{where}: a table from index to indices")
        entries = []
        for key, targets in sorted(v.items(), key=lambda kv: int(kv[0])):
            entries.append(f"{{ {int(key)}, {cpp_ints(index_list(targets, count, where))} }}")
        return "{ " + ", ".join(entries) + " }" if entries else "{}"
    if kind == "layouts":
        return emit_layouts(v, where)
    if kind == "configurations":
        if not isinstance(v, dict):
            raise DataError(f"{where}: a table from choice value to [inputs, outputs] pairs")
        entries = []
        for key, pairs in sorted(v.items(), key=lambda kv: int(kv[0])):
            cells = []
            for pair in check_list(pairs, where):
                i, o = check_list(pair, where, 2)
                cells.append(f"{{ {check_int(i, where)}, {check_int(o, where)} }}")
            entries.append(f"{{ {int(key)}, {{ {', '.join(cells)} }} }}")
        return "{ " + ", ".join(entries) + " }" if entries else "{}"
    if kind == "scaleMarks":
        marks = []
        for m in check_list(v, where):
            marks.append("{ " + ", ".join(cpp_float(check_float(x, where)) for x in check_list(m, where, 3)) + " }")
        return "{ " + ", ".join(marks) + " }" if marks else "{}"
    if kind == "patterns":
        return "{ " + ", ".join(f"EntryPattern ({cpp_string(check_text(p, where))})" for p in check_list(v, where)) + " }" if v else "{}"
    if kind == "spares":
        entries = []
        for item in check_list(v, where):
            k, value = check_list(item, where, 2)
            entries.append(f"{{ {check_int(k, where)}, {cpp_float(check_float(value, where))} }}")
        return "{ " + ", ".join(entries) + " }" if entries else "{}"
    if kind == "tagSet":
        tags = [check_text(t, where) for t in check_list(v, where)]
        if len(set(tags)) != len(tags):
            raise DataError(f"{where}: a tag appears twice")
        return "{ " + ", ".join(cpp_string(t) for t in tags) + " }" if tags else "{}"
    if kind == "textStyles":
        styles = []
        for s in check_list(v, where):
            if not isinstance(s, dict) or set(s) != {"typeface", "size", "axes"}:
                raise DataError(f"{where}: a text style is {{ typeface, size, axes }}")
            axes = s["axes"]
            if axes == "none":
                axes = {"": 0}
            if not isinstance(axes, dict) or not axes:
                raise DataError(f"{where}: axes are \"none\" or a table of axis values")
            axis_text = ", ".join(f"{{ {cpp_string(tag)}, {cpp_float(check_float(val, where))} }}" for tag, val in axes.items())
            styles.append(f"{{ {check_int(s['typeface'], where)}, {cpp_float(check_float(s['size'], where))}, {{ {axis_text} }} }}")
        return "{ " + ", ".join(styles) + " }" if styles else "{}"
    raise DataError(f"{where}: no rule for kind {kind}")


def emit_layouts(v, where):
    entries = {}
    for entry in check_list(v, where):
        if not isinstance(entry, dict):
            raise DataError(f"{where}: a layout entry is a table")
        allowed = {"input", "output", "sameLayouts", "state", "value"}
        if set(entry) - allowed:
            raise DataError(f"{where}: unknown keys {sorted(set(entry) - allowed)} in a layout entry")
        state = check_int(entry.get("state"), where)
        if state not in (0, 1, 2):
            raise DataError(f"{where}: layout state is 0, 1 or 2")
        if "value" in entry:
            checked = f"MRVChecked<float> ({cpp_float(check_float(entry['value'], where))})"
        elif state == 1:
            checked = "MRVChecked<float> {}"
        else:
            raise DataError(f"{where}: a layout entry of state {state} must carry a value")
        if "sameLayouts" in entry:
            if "input" in entry or "output" in entry:
                raise DataError(f"{where}: a layout entry has either sameLayouts or input and output")
            keys = [(n, n) for n in parse_row_set(entry["sameLayouts"], 25, where)]
        else:
            keys = [(check_int(entry.get("input"), where), check_int(entry.get("output"), where))]
        for key in keys:
            if not all(-1 <= k <= 24 for k in key):
                raise DataError(f"{where}: layout codes are -1 .. 24")
            if key in entries:
                raise DataError(f"{where}: layout key {key} appears twice")
            entries[key] = f"{{ {{ {key[0]}, {key[1]} }}, {{ {state}, {checked} }} }}"
    return "{ " + ", ".join(entries[k] for k in sorted(entries)) + " }" if entries else "{}"


# ---------------------------------------------------------------- identity

# The identity record's members: texts, and lists of texts. A text may hold
# {version} or {majorMinor}, which the product build fills in from the
# project's version (core/version/OstrelVersion.h), so that no data file
# repeats a version number.
IDENTITY = [
    ("pluginCode", "text"),
    ("familyName", "text"),
    ("alternateDisplayNames", "texts"),
    ("productPageAddress", "text"),
    ("manualAddress", "text"),
    ("textFontFile", "text"),
    ("textFontFileAlt", "text"),
    ("secondTextFontFile", "text"),
    ("languageFilePath", "text"),
    ("defaultPresetUuid", "text"),
    ("pasteableProductNames", "texts"),
]

VERSION_TEXTS = {"{version}": "ostrel::versionText", "{majorMinor}": "ostrel::versionMajorMinor"}


def read_identity(data):
    """The [identity] table, every member checked, or None when there is none."""
    identity = data.get("identity")
    if identity is None:
        return None
    if not isinstance(identity, dict):
        raise DataError("[identity] must be a table")
    names = [name for name, _ in IDENTITY]
    unknown = sorted(set(identity) - set(names))
    if unknown:
        raise DataError(f"[identity]: unknown members {unknown}")
    missing = [name for name in names if name not in identity]
    if missing:
        raise DataError(f"[identity]: no value for {missing}")
    for name, kind in IDENTITY:
        where = f"[identity] {name}"
        texts = check_list(identity[name], where) if kind == "texts" else [identity[name]]
        for text in texts:
            if check_text(text, where) == "":
                raise DataError(f"{where}: empty text")
    return identity


def cpp_versioned_text(text):
    """A C++ std::string expression for a text with version placeholders."""
    pieces, rest = [], text
    while rest:
        found = [(rest.find(key), key) for key in VERSION_TEXTS if key in rest]
        if not found:
            pieces.append(cpp_string(rest))
            break
        at, key = min(found)
        if at:
            pieces.append(cpp_string(rest[:at]))
        pieces.append(VERSION_TEXTS[key])
        rest = rest[at + len(key) :]
    return "std::string (" + pieces[0] + ")" + "".join(f" + {p}" for p in pieces[1:])


def identity_source(identity, namespace, product):
    """The definition of the product's productIdentity()."""
    lines = [
        f"// Every member below is written out; the record must have exactly these {len(IDENTITY) + 2}.",
        f"static_assert (aggregateArity<ProductIdentity>() == {len(IDENTITY) + 2});",
        "",
        f"const ProductIdentity& {namespace}::productIdentity()",
        "{",
        "    static const ProductIdentity identity {",
    ]
    members = {
        "pluginCode": identity["pluginCode"],
        "productFamilyName": identity["familyName"],
        "productVersion": "{version}",
        "productNumber": product,
        "alternateDisplayNames": identity["alternateDisplayNames"],
        "productPageAddress": identity["productPageAddress"],
        "manualAddress": identity["manualAddress"],
        "textFontFile": identity["textFontFile"],
        "textFontFileAlt": identity["textFontFileAlt"],
        "secondTextFontFile": identity["secondTextFontFile"],
        "languageFilePath": identity["languageFilePath"],
        "defaultPresetUuid": identity["defaultPresetUuid"],
        "pasteableProductNames": identity["pasteableProductNames"],
    }
    for member, value in members.items():
        if isinstance(value, list):
            cells = ", ".join(cpp_versioned_text(v) for v in value)
            lines.append(f"        .{member} = {{ {cells} }},")
        else:
            lines.append(f"        .{member} = {cpp_versioned_text(value)},")
    lines += [
        "    };",
        "    return identity;",
        "}",
        "",
        "namespace",
        "{",
        "",
        "// Built while the plug-in loads, before any instance exists.",
        f"[[maybe_unused]] const ProductIdentity& identityAtLoad = {namespace}::productIdentity();",
        "",
        "} // namespace",
        "",
    ]
    return lines


# ---------------------------------------------------------------- editor layout

# The editor layout record (params/ProductLayout.h): [editor] gives the
# editor's size, panels, languages, focus order, host meters and the filter
# view's handle groups; each [[editor.view]] one live view; each
# [[editor.taskButton]] one task button. Optional view members default as
# in VIEW_DEFAULTS.
EDITOR = {
    "width": "float",
    "height": "float",
    "mainPanel": "rect",
    "advancedPane": "rect",
    "sidebar": "rect",
    "mainLayer": "rect",
    "mainToolbar": "rect",
    "bannerToolbar": "rect",
    "sizeToolbar": "rect",
    "advancedToolbar": "rect",
    "filterControlGroups": "intLists",
    "availableLanguages": "ints",
    "keyboardFocusOrder": "ints",
    "hostMeters": "hostMeters",
    "view": "views",
    "taskButton": "taskButtons",
}
VIEW = {
    "id": "int",
    "name": "text",
    "identifier": "text",
    "bounds": "rect",
    "metering": "bool",
    "colours": "colourPair",
    "kind": "int",
    "inAdvancedPane": "bool",
    "advancedPage": "int",
    "parameterIndex": "int",
    "hasParameter": "bool",
    "parameterList": "ints",
    "drawingSection": "text",
    "namedColours": "namedColours",
}
VIEW_DEFAULTS = {
    "parameterIndex": 0,
    "hasParameter": False,
    "parameterList": [],
    "drawingSection": "",
    "namedColours": {},
}
TASK_BUTTON = {"id": "name", "bounds": "rect", "style": "int", "group": "name"}


def cpp_colour(v, where):
    parts = check_list(v, where, 3)
    for p in parts:
        if check_int(p, where) < 0 or p > 255:
            raise DataError(f"{where}: colour components are 0 .. 255")
    return "{ " + ", ".join(f"{p}.0f / 255.0f" for p in parts) + " }"


def cpp_colour_pair(v, where):
    light, dark = check_list(v, where, 2)
    return f"{{ {cpp_colour(light, where)}, {cpp_colour(dark, where)} }}"


def check_name(v, where):
    if not check_text(v, where).isidentifier():
        raise DataError(f"{where}: \"{v}\" is not a name")
    return v


def check_members(table, members, where, defaults=None):
    if not isinstance(table, dict):
        raise DataError(f"{where}: must be a table")
    unknown = sorted(set(table) - set(members))
    if unknown:
        raise DataError(f"{where}: unknown members {unknown}")
    merged = dict(defaults or {}) | table
    missing = [m for m in members if m not in merged]
    if missing:
        raise DataError(f"{where}: no value for {missing}")
    return merged


def view_source(view, where):
    v = check_members(view, VIEW, where, VIEW_DEFAULTS)
    lines = [
        "    {",
        "        SketchElementSpec view;",
        f"        view.id = {check_int(v['id'], where)};",
        f"        view.parameterIndex = {check_int(v['parameterIndex'], where)};",
        f"        view.hasParameter = {cpp_bool(check_bool(v['hasParameter'], where))};",
        f"        view.name = {cpp_string(check_text(v['name'], where))};",
        f"        view.identifier = {cpp_string(check_text(v['identifier'], where))};",
        f"        view.drawingSection = {cpp_string(check_text(v['drawingSection'], where))};",
        f"        view.bounds = {cpp_rect(check_rect(v['bounds'], where))};",
        f"        view.metering = {cpp_bool(check_bool(v['metering'], where))};",
    ]
    light, dark = check_list(v["colours"], where, 2)
    lines += [
        f"        view.color1 = {cpp_colour(light, where)};",
        f"        view.color2 = {cpp_colour(dark, where)};",
        f"        view.inAdvancedPane = {cpp_bool(check_bool(v['inAdvancedPane'], where))};",
        f"        view.kind = {check_int(v['kind'], where)};",
        f"        view.parameterList = {cpp_ints(index_list(v['parameterList'], None, where))};",
        f"        view.advancedPage = {check_int(v['advancedPage'], where)};",
    ]
    colours = v["namedColours"]
    if not isinstance(colours, dict):
        raise DataError(f"{where}: namedColours is a table from role to [light, dark]")
    for role, pair in colours.items():
        lines.append(f"        view.namedColors[{cpp_string(check_text(role, where))}] = {cpp_colour_pair(pair, where)};")
    lines += [f"        layout.sketchElementSpecs[view.id] = view;", "    }"]
    return lines


def layout_source(editor, namespace):
    """The definition of the product's productLayout()."""
    e = check_members(editor, EDITOR, "[editor]")
    f = lambda name: cpp_float(check_float(e[name], f"[editor] {name}"))
    r = lambda name: cpp_rect(check_rect(e[name], f"[editor] {name}"))
    lines = [
        "namespace",
        "{",
        "",
        "ProductLayout makeLayout()",
        "{",
        "    ProductLayout layout;",
        f"    layout.editorWidth = {f('width')};",
        f"    layout.editorHeight = {f('height')};",
    ]
    ids = set()
    for n, view in enumerate(check_list(e["view"], "[editor] view")):
        where = f"[[editor.view]] #{n + 1}"
        view_id = check_int(view.get("id"), where) if isinstance(view, dict) else None
        if view_id in ids:
            raise DataError(f"{where}: view id {view_id} appears twice")
        ids.add(view_id)
        lines += view_source(view, where)
    for member, name in (("mainPanelBounds", "mainPanel"), ("advancedPaneBounds", "advancedPane"),
                         ("sidebarBounds", "sidebar"), ("mainLayerBounds", "mainLayer"),
                         ("mainToolbarBounds", "mainToolbar"), ("bannerToolbarBounds", "bannerToolbar"),
                         ("sizeToolbarBounds", "sizeToolbar"), ("advancedToolbarBounds", "advancedToolbar")):
        lines.append(f"    layout.{member} = {r(name)};")
    buttons = set()
    for n, button in enumerate(check_list(e["taskButton"], "[editor] taskButton")):
        where = f"[[editor.taskButton]] #{n + 1}"
        b = check_members(button, TASK_BUTTON, where)
        name = check_name(b["id"], where)
        if name in buttons:
            raise DataError(f"{where}: task button {name} appears twice")
        buttons.add(name)
        lines.append(
            f"    layout.taskButtonTable[QWTaskButtonId::{name}] = {{ (std::int32_t) QWTaskButtonId::{name}, "
            f"{cpp_rect(check_rect(b['bounds'], where))}, {check_int(b['style'], where)}, "
            f"{check_name(b['group'], where)} }};"
        )
    groups = check_list(e["filterControlGroups"], "[editor] filterControlGroups")
    for n, group in enumerate(groups):
        lines.append(f"    layout.filterControlGroups[{n}] = {cpp_ints(index_list(group, None, '[editor] filterControlGroups'))};")
    lines.append(f"    layout.availableLanguages = {cpp_ints(index_list(e['availableLanguages'], None, '[editor] availableLanguages'))};")
    lines.append(f"    layout.keyboardFocusOrder = {cpp_ints(index_list(e['keyboardFocusOrder'], None, '[editor] keyboardFocusOrder'))};")
    lines.append("    // No product has head-up buttons; the editor still builds the control")
    lines.append("    // from the empty table.")
    lines.append("    layout.hudControlTable = { { 0.0f, 0.0f, 0.0f, 0.0f }, {} };")
    meters = []
    for meter in check_list(e["hostMeters"], "[editor] hostMeters"):
        name, kind = check_list(meter, "[editor] hostMeters", 2)
        meters.append(f"{{ {cpp_string(check_text(name, '[editor] hostMeters'))}, {check_int(kind, '[editor] hostMeters')} }}")
    lines.append("    layout.hostMeterParameters = { " + ", ".join(meters) + " };" if meters else "    layout.hostMeterParameters = {};")
    lines += [
        "    return layout;",
        "}",
        "",
        "} // namespace",
        "",
        f"const ProductLayout& {namespace}::productLayout()",
        "{",
        "    static const ProductLayout layout = makeLayout();",
        "    return layout;",
        "}",
        "",
        "namespace",
        "{",
        "",
        "// Built while the plug-in loads, before any instance exists.",
        f"[[maybe_unused]] const ProductLayout& layoutAtLoad = {namespace}::productLayout();",
        "",
        "} // namespace",
        "",
    ]
    return lines


# ---------------------------------------------------------------- rows


def help_anchor(name):
    return "".join(ch for ch in name if ch.isascii() and ch.isalnum())


def value_map_targets(v, count, where):
    targets = set()
    if isinstance(v, dict):
        for lists in v.values():
            targets.update(index_list(lists, count, where))
    return sorted(targets)


def resolve(count, defaults, rows):
    """Per row, every member's value (inputs turned into the members they give)."""
    resolved = []
    for r in range(count):
        given = {m: val for m, (val, _) in rows.members[r].items()}
        merged = dict(defaults) | given

        def derive(member, value):
            if member in given:
                raise DataError(f"row {r}: \"{member}\" is given and also derived")
            merged[member] = value

        where = f"row {r}"
        if "shortCode" in merged:
            derive("shortCodes", [merged.pop("shortCode")])
        if all(k in merged for k in ("x", "y", "width", "height")):
            derive("bounds", [merged.pop(k) for k in ("x", "y", "width", "height")])
        bounds = check_rect(merged.get("bounds", [0, 0, 0, 0]), where)
        for inset_key, member in (("contentInsets", "contentRect"), ("markerInsets", "markerRect")):
            if inset_key in merged:
                insets = check_rect(merged.pop(inset_key), where)
                if member in given:
                    raise DataError(f"row {r}: \"{member}\" is given and also derived from {inset_key}")
                merged[member] = [insets[0], insets[1], bounds[2] - insets[0] - insets[2], bounds[3] - insets[1] - insets[3]]
        if "choiceRect" in merged:
            repeats = check_float(merged.get("numValues"), where)
            derive("choiceRects", [merged.pop("choiceRect")] * int(repeats))
        if "helpAnchor" not in merged and "name" in merged:
            merged["helpAnchor"] = help_anchor(check_text(merged["name"], where))
        if "disableTargets" not in merged:
            merged["disableTargets"] = value_map_targets(merged.get("disabledByValue"), count, where)
        if "sketchDisableTargets" not in merged:
            merged["sketchDisableTargets"] = value_map_targets(merged.get("sketchesDisabledByValue"), None, where)

        for member, _ in DESCRIPTOR + EXTRA:
            if member not in merged:
                raise DataError(f"row {r}: no value for \"{member}\" and no default")
        leftover = set(merged) - set(dict(DESCRIPTOR)) - set(dict(EXTRA))
        if leftover:
            raise DataError(f"row {r}: {sorted(leftover)} do not make a member (incomplete bounds?)")
        if merged["index"] != r:
            raise DataError(f"row {r}: index {merged['index']}")
        resolved.append(merged)
    return resolved


def emit_curve(v, where):
    if not isinstance(v, dict) or "family" not in v:
        raise DataError(f"{where}: a curve is {{ family = ..., constants }}")
    family = v["family"]
    if family not in CURVES:
        raise DataError(f"{where}: unknown curve family \"{family}\"")
    names = CURVES[family]
    if set(v) - {"family"} != set(names):
        raise DataError(f"{where}: a {family} curve takes {names or 'no constants'}")
    constants = ", ".join(cpp_float(check_float(v[n], where)) for n in names)
    return f"ParameterCurve::{family} ({constants})"


def short_info(row, where):
    fields = [
        ("index", str(row["index"])),
        ("minValue", cpp_float(check_float(row["minValue"], where))),
        ("maxValue", cpp_float(check_float(row["maxValue"], where))),
        ("defaultValue", cpp_float(check_float(row["defaultValue"], where))),
        ("fineStep", emit("step", row["fineStep"], where, None)),
        ("coarseStep", emit("step", row["coarseStep"], where, None)),
        ("normalStep", emit("step", row["normalStep"], where, None)),
        ("magnitudeSteps", cpp_bool(check_bool(row["magnitudeSteps"], where))),
        ("unscaledFineStep", cpp_bool(check_bool(row["unscaledFineStep"], where))),
        ("finerBelowTen", cpp_bool(check_bool(row["finerBelowTen"], where))),
        ("snapDivisions", cpp_float(check_float(row["snapDivisions"], where))),
        ("shortCode", cpp_string(check_text(row["shortCodes"][0], where))),
        ("subUnitSteps", cpp_bool(check_bool(row["subUnitSteps"], where))),
        ("powerOfTwoSteps", cpp_bool(check_bool(row["powerOfTwoSteps"], where))),
        ("subUnitStepsAlt", cpp_bool(check_bool(row["subUnitStepsAlt"], where))),
    ]
    return "{ " + ", ".join(f".{name} = {value}" for name, value in fields) + " }"


def generate(data_path, namespace, declarations, layout_declarations=None):
    text = pathlib.Path(data_path).read_text(encoding="utf-8")
    return generate_text(text, pathlib.Path(data_path).name, namespace, declarations, layout_declarations)


def generate_text(text, source_name, namespace, declarations, layout_declarations=None):
    """The header and the source for a data file's text.

    With an [identity] table the source also defines productIdentity(), with
    an [editor] table productLayout(), both declared in layout_declarations."""
    data = tomllib.loads(text)
    product = read_product(data)
    identity = read_identity(data)
    editor = data.get("editor")
    if (identity is not None or editor is not None) and layout_declarations is None:
        raise DataError("[identity] and [editor] need the header that declares productIdentity() and productLayout()"
                        " (--layout-declarations)")
    count, defaults, rows = read(data)
    resolved = resolve(count, defaults, rows)
    banner = (
        f"// Generated from {source_name} by params/generate_parameter_table.py when the product is\n"
        "// built. Edit the data file, not this file.\n"
    )

    infos = [short_info(row, f"row {row['index']}") for row in resolved]
    curves = [emit_curve(row["curve"], f"row {row['index']}") for row in resolved]
    header = [
        "#pragma once",
        "",
        banner,
        '#include "params/ParameterCurve.h"',
        '#include "params/ParameterShortInfo.h"',
        "",
        "#include <array>",
        "#include <cstddef>",
        "",
        f"namespace {namespace}",
        "{",
        "",
        f"inline constexpr std::size_t kParameterCount = {count};",
        "",
        "// The compact record of every parameter, in index order.",
        "inline constexpr std::array<ParameterShortInfo, kParameterCount> parameterShortInfos { {",
        *[f"    {info}," for info in infos],
        "} };",
        "",
        "// The value conversion curve of every parameter, in index order.",
        "inline constexpr std::array<ParameterCurve, kParameterCount> parameterCurves { {",
        *[f"    {curve}," for curve in curves],
        "} };",
        "",
        f"}} // namespace {namespace}",
        "",
    ]

    source = [
        banner,
        f'#include "{declarations}"',
        *([f'#include "{layout_declarations}"'] if identity is not None or editor is not None else []),
        "",
        '#include "params/AggregateArity.h"',
        *(['#include "core/version/OstrelVersion.h"', "", "#include <string>"] if identity is not None else []),
        "",
        f"// Every member below is written out; the record must have exactly these {len(DESCRIPTOR)}.",
        f"static_assert (aggregateArity<ParameterDescriptor>() == {len(DESCRIPTOR)});",
        "",
        "// The codes the data file gives as numbers are written below by name.",
        *enum_checks(),
        "",
        "namespace",
        "{",
        "",
    ]
    for row in resolved:
        r = row["index"]
        source.append(f"ParameterDescriptor row{r}()")
        source.append("{")
        source.append("    return {")
        for member, kind in DESCRIPTOR:
            source.append(f"        .{member} = {emit(kind, row[member], f'row {r}, {member}', count)},")
        source.append("    };")
        source.append("}")
        source.append("")
    source += [
        "} // namespace",
        "",
        f"const std::array<ParameterDescriptor, {namespace}::kParameterCount>& {namespace}::parameterDescriptors()",
        "{",
        f"    static const std::array<ParameterDescriptor, kParameterCount> rows {{ {{",
        *[f"        row{r}()," for r in range(count)],
        "    } };",
        "    return rows;",
        "}",
        "",
        f"const ParameterTable& {namespace}::parameterTable()",
        "{",
        f"    static const ParameterTable table {{ {cpp_string(product)}, parameterDescriptors(), parameterShortInfos,",
        "                                         parameterCurves };",
        "    return table;",
        "}",
        "",
        "namespace",
        "{",
        "",
        "// Builds the rows while the plug-in loads, before a host can create an",
        "// instance, so that no audio or render thread pays for it later.",
        f"[[maybe_unused]] const ParameterTable& builtAtLoad = {namespace}::parameterTable();",
        "",
        "} // namespace",
        "",
    ]
    if identity is not None:
        source += identity_source(identity, namespace, product)
    if editor is not None:
        source += layout_source(editor, namespace)
    return "\n".join(header), "\n".join(source)


def write_if_changed(path, text):
    path = pathlib.Path(path)
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("data")
    parser.add_argument("--check", action="store_true", help="only read and check the data file")
    parser.add_argument("--namespace")
    parser.add_argument("--header")
    parser.add_argument("--declarations")
    parser.add_argument("--layout-declarations",
                        help="header declaring productIdentity() and productLayout(), for [identity] and [editor]")
    parser.add_argument("--source")
    args = parser.parse_args()
    try:
        header, source = generate(
            args.data, args.namespace or "product", args.declarations, args.layout_declarations or ("layout.h" if args.check else None)
        )
    except DataError as error:
        print(f"{args.data}: {error}", file=sys.stderr)
        return 1
    except tomllib.TOMLDecodeError as error:
        print(f"{args.data}: not valid TOML: {error}", file=sys.stderr)
        return 1
    if args.check:
        return 0
    if not all([args.namespace, args.header, args.declarations, args.source]):
        parser.error("--namespace, --header, --declarations and --source are needed to write the tables")
    write_if_changed(args.header, header)
    write_if_changed(args.source, source)
    return 0


if __name__ == "__main__":
    sys.exit(main())
