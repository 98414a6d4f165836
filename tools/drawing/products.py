"""The readable description of both editors' artwork input: each product's
parameter geometry (bounds, control kind and style, value area, scale
marks, choices, colour) from its parameter table, the label texts we show,
and the panels and group labels we lay around the controls.

The compressor's geometry is read from its parameter table's data file
(products/0066/params/parameter_table.toml). The soft clipper's table says
its rows are the compressor's, renumbered and moved left by fixed amounts
with a few differences; softClip() applies exactly that.

Coordinates are the editor's base layout (946 x 436 for the compressor,
870 x 436 for the soft clipper). The advanced pages lie side by side from
the advanced pane's x, 388 apart (384 wide, a gap of 4)."""

import os
import sys
import tomllib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# Widget kinds.
SLIDER, INDEXED1, INDEXED2, INDEXED3, NUMBER, TOGGLE, SKETCH, MENU = 0, 1, 2, 3, 6, 7, 12, 13


class Control:
    def __init__(self, index, label, bounds, kind, style, horizontal, insets, marks=(), choices=(),
                 choiceRects=(), face=None, accent=(114, 133, 161), secondary=None):
        self.index = index
        self.label = label            # the name as the editor shows it
        self.bounds = bounds          # x, y, w, h in editor coordinates
        self.kind = kind
        self.style = style
        self.horizontal = horizontal
        self.insets = insets          # value area: left, top, right, bottom
        self.marks = marks            # (value text, from, to) along the value axis
        self.choices = choices        # choice label texts
        self.choiceRects = choiceRects  # toggles: one rectangle per value (editor coordinates)
        self.face = face              # text on the button face of small buttons
        self.accent = accent          # the light scheme's accent
        self.secondary = secondary or accent  # the dark scheme's
        self.momentary = False
        self.legend = None            # sketch controls: (line, column, columns) in the view's legend
        self.title = None             # sliders: where the layer draws the title, see COMPRESSOR_TITLES
        self.fieldTitle = None        # small fields: where the layer draws the name, see COMPRESSOR_FIELD_TITLES
        self.onOff = tuple(choices) == ("Off", "On")  # a switch (whatever the language)

    @property
    def size(self):
        return self.bounds[2], self.bounds[3]

    @property
    def valueRect(self):
        l, t, r, b = self.insets
        w, h = self.size
        return (l, t, w - l - r, h - t - b)


RED = (213, 57, 67)  # the accent of group titles

ONOFF = ("Off", "On")


# The names we show for each parameter of the compressor, and the faces of
# its small buttons (text, or the power symbol).
COMPRESSOR_LABELS = {
    0: "POWER", 1: "RATIO", 2: "GR RANGE", 3: "THRESHOLD", 4: "LISTEN", 5: "MAKEUP", 6: "APPLY", 7: "ATTACK",
    8: "RELEASE", 9: "STYLE", 10: "MIX", 11: "COMPRESSOR", 12: "SOFT CLIP", 13: "VU", 14: "REF",
    15: "SATURATION", 16: "MODE", 17: "SLEW", 18: "READOUT", 19: "LIMITER", 20: "CEILING", 21: "SLEW", 22: "LINK",
    23: "INPUT", 24: "DRIVE", 25: "GAIN COMP", 26: "MIX", 27: "OUTPUT", 28: "ON", 29: "TILT", 30: "LOW FREQ",
    31: "LOW RES", 32: "LOW SLOPE", 33: "HIGH FREQ", 34: "HIGH RES", 35: "HIGH SLOPE", 36: "SCALE", 37: "TRIM",
    38: "SOURCE", 39: "LISTEN", 40: "BLEND", 41: "MODE", 42: "SIDE GAIN", 43: "STEREO", 44: "LEFT/RIGHT",
    45: "FRONT/BACK", 46: "LINK", 47: "SIDE GAIN", 48: "AMOUNT", 49: "TRIM", 50: "AMOUNT", 51: "TRIM", 52: "PAGE",
    53: "HQ", 54: "RESET", 55: "IN", 56: "OUT",
}
COMPRESSOR_FACES = {0: "\u23FB", 4: "L", 6: "A", 22: "\u221E", 25: ("A", "M"), 28: "\u23FB", 39: "L", 53: "HQ",
                    54: "\u21BA"}
# The parameters edited inside the sidechain filter's live view share its
# rectangle; their names form a legend along its bottom edge, in two lines
# (line 0 the lowest) of four columns: the seven names in one line would
# have to shrink below the least caption size. The low band's over the
# high band's, the scale beside the high band's.
COMPRESSOR_LEGEND = {30: (1, 0, 4), 31: (1, 1, 4), 32: (1, 2, 4), 33: (0, 0, 4), 34: (0, 1, 4), 35: (0, 2, 4),
                     36: (0, 3, 4)}

# Sliders whose handle travels over their whole rectangle: a title drawn by
# the control would sit under the handle at one end of the travel, so the
# layer draws it outside the control, on the side where there is room
# ("below", "above" or "left" of the control).
COMPRESSOR_TITLES = {3: "below", 5: "below", 7: "below", 8: "below", 9: "below", 10: "left", 23: "above",
                     24: "above", 26: "above", 27: "above", 29: "left", 37: "below"}

# Small fields whose name the layer draws outside the field, on the side
# where there is room ("left", "right" or "above"): their box is dark in both
# schemes (the value is white), so a name on its edge would lie half on the
# light panel of the light scheme, and under its top edge there is no room
# above the number. The input and output gains sit side by side at the
# bottom edge: their names go to the outer sides. The soft clipper's Slew
# field has room above it, where its name stays clear of the number (on the
# field's edge, at the least caption size, the name would touch it at 80 %).
COMPRESSOR_FIELD_TITLES = {17: "above", 21: "above", 55: "left", 56: "right"}

TABLE_0066 = os.path.join(ROOT, "products", "0066", "params", "parameter_table.toml")


def _tableRows(path):
    """The rows of a product's parameter table, every member resolved, read
    with the parameter model's own generator."""
    sys.path.insert(0, os.path.join(ROOT, "params"))
    try:
        import generate_parameter_table as table
    finally:
        sys.path.pop(0)
    with open(path, "rb") as f:
        count, defaults, rows = table.read(tomllib.load(f))
    return table.resolve(count, defaults, rows)


def _markText(row, value):
    """A scale label: a special value's word, thousands as "k", a true minus."""
    for v, word in row["specialValues"]:
        if abs(value - v) <= 0.01:
            return word.upper()
    if abs(value) >= 1000:
        text = "%gk" % (abs(value) / 1000)
    else:
        text = "%g" % abs(value)
    return ("\u2212" if value < 0 else "") + text


def compressor():
    rows = []
    for row in _tableRows(TABLE_0066):
        i = row["index"]
        x, y, w, h = row["bounds"]
        cx, cy, cw, ch = row["contentRect"]
        kind = row["widgetKind"]
        control = Control(
            i, COMPRESSOR_LABELS[i], tuple(row["bounds"]), kind, row["widgetStyle"], bool(row["horizontal"]),
            (cx, cy, w - cx - cw, h - cy - ch),
            marks=tuple((_markText(row, v), a, b) for v, a, b in row["scaleMarks"]),
            choices=tuple(row["choiceLabels"]) if kind != SKETCH else (),
            choiceRects=tuple(tuple(r) for r in row["choiceRects"]) if kind == TOGGLE else (),
            face=COMPRESSOR_FACES.get(i), accent=tuple(row["primaryColour"]),
            secondary=tuple(row["secondaryColour"]))
        control.momentary = bool(row["momentary"])
        control.legend = COMPRESSOR_LEGEND.get(i)
        control.title = COMPRESSOR_TITLES.get(i)
        control.fieldTitle = COMPRESSOR_FIELD_TITLES.get(i)
        rows.append(control)
    return Product(
        number="0066", width=946, height=436, mainWidth=500, columnWidth=62, pane=562, pages=3, controls=rows,
        # Views the editor draws live under the normal layer (holes in it)
        # and over the advanced layer (wells drawn under them).
        mainViews=[(247, 0, 253, 384), (10, 192, 152, 120), (167, 277, 51, 22), (500, 71, 62, 62)],
        pageViews=[(778, 0, 168, 168), (1022, 24, 273, 240)],
        # The Mix row runs from under the level panel into the
        # gain-reduction history: it lies on a plate joined to that view.
        plates=[(4, 334, 244, 50)],
        groups=[
            # (layer, page or None, title, x, y, w, h)
            # A group whose first control names it has no title.
            ("main", None, "COMPRESSOR", 4, 4, 239, 156),
            ("main", None, "LEVEL", 4, 164, 239, 166),
            ("adv", 0, None, 566, 2, 208, 170),
            ("adv", 0, None, 566, 180, 378, 44),
            ("adv", 0, "GAIN STAGING", 566, 232, 378, 150),
            ("adv", 1, None, 954, 2, 376, 266),
            ("adv", 1, "DETECTOR", 954, 276, 376, 106),
            ("adv", 2, "COMPRESSOR LINK", 1377, 112, 171, 112),
            ("adv", 2, "LIMITER LINK", 1553, 112, 163, 88),
            ("adv", 2, "LFE", 1377, 280, 171, 88),
            ("adv", 2, "CENTRE", 1553, 280, 163, 88),
        ],
        # Labels of the layer (not bound to one control): text, x, y, alignment.
        captions=[
            ("main", "TIMING", 359, 186, "centre"),
            ("strip", "GAIN", 696, 428.5, "right"),
        ],
        # Placeholders drawn only while all the listed controls are hidden.
        placeholders=[("main", (14,), (502, 157, 58, 22)),
                      ("adv", (41, 44), (1389, 144, 151, 24)),
                      ("adv", (42, 45), (1389, 168, 151, 24))],
    )


def softClip():
    """The soft clipper's table: the compressor's shared rows renumbered and
    moved (its table says by how much)."""
    comp = {r.index: r for r in compressor().controls}
    c = Control

    def moved(src, index, dx, **changes):
        r = comp[src]
        x, y, w, h = r.bounds
        n = c(index, r.label, (x + dx, y, w, h), r.kind, r.style, r.horizontal, r.insets, r.marks, r.choices,
              tuple((a + dx, b, cw, ch) for a, b, cw, ch in r.choiceRects), r.face, r.accent, r.secondary)
        n.momentary = r.momentary
        n.legend = r.legend
        n.title = r.title
        n.fieldTitle = r.fieldTitle
        for k, v in changes.items():
            setattr(n, k, v)
        n.onOff = tuple(n.choices) == ONOFF
        return n

    rows = [moved(0, 0, -76), moved(13, 1, -76, choices=("LMTR", "DRIVE", "OUT")), moved(14, 2, -76)]
    rows += [moved(15 + i, 3 + i, -532) for i in range(13)]
    rows += [moved(28 + i, 16 + i, -464) for i in range(13)]
    rows += [moved(46 + i, 29 + i, -464) for i in range(6)]
    rows += [moved(52, 35, -76, choices=("Emphasis", "Linking"),
                   choiceRects=((617, 390, 121, 19), (744, 390, 121, 19))),
             moved(53, 36, -76), moved(54, 37, -76), moved(55, 38, -76), moved(56, 39, -76)]
    return Product(
        number="0067", width=870, height=436, mainWidth=424, columnWidth=62, pane=486, pages=2, controls=rows,
        mainViews=[(246, 0, 168, 168), (424, 71, 62, 62)],
        pageViews=[(558, 24, 273, 240)],
        plates=[],
        groups=[
            ("main", None, None, 4, 2, 238, 170),
            ("main", None, None, 4, 180, 416, 44),
            ("main", None, "GAIN STAGING", 4, 232, 416, 150),
            ("adv", 0, None, 490, 2, 376, 266),
            ("adv", 0, "DETECTOR", 490, 276, 376, 106),
            ("adv", 1, "LIMITER LINK", 1083, 112, 169, 88),
            ("adv", 1, "LFE", 911, 280, 168, 88),
            ("adv", 1, "CENTRE", 1083, 280, 169, 88),
        ],
        captions=[
            ("strip", "GAIN", 620, 428.5, "right"),
        ],
        placeholders=[("main", (2,), (426, 157, 58, 22))],
    )


class Product:
    def __init__(self, **kw):
        self.__dict__.update(kw)

    @property
    def layerWidth(self):
        return self.width + 388 * (self.pages - 1)

    def pageRect(self, page):
        return (self.pane + 388 * page, 0, 384, 384)
