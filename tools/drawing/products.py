"""The readable description of both editors' artwork input: each product's
parameter geometry (bounds, control kind and style, value area, scale
marks, choices) as its parameter table gives it, the label texts we show,
and the panels and group labels we lay around the controls.

Coordinates are the editor's base layout (946 x 436 for the compressor,
870 x 436 for the soft clipper). The advanced pages lie side by side from
the advanced pane's x, 388 apart (384 wide, a gap of 4)."""

# Widget kinds.
SLIDER, INDEXED1, INDEXED2, INDEXED3, NUMBER, TOGGLE, SKETCH, MENU = 0, 1, 2, 3, 6, 7, 12, 13


class Control:
    def __init__(self, index, label, bounds, kind, style, horizontal, insets, marks=(), choices=(),
                 choiceRects=(), face=None, accent=(114, 133, 161)):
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
        self.accent = accent
        self.legendSlot = (0, 1)      # sketch controls: place in the view's legend
        self.onOff = tuple(choices) == ("Off", "On")  # a switch (whatever the language)

    @property
    def size(self):
        return self.bounds[2], self.bounds[3]

    @property
    def valueRect(self):
        l, t, r, b = self.insets
        w, h = self.size
        return (l, t, w - l - r, h - t - b)


RED = (213, 57, 67)
SLATE = (114, 133, 161)
DEEP = (90, 108, 135)
WHITE = (255, 255, 255)

ONOFF = ("Off", "On")


def _marks(pairs):
    return tuple((t, a, a + 16) for t, a in pairs)


def compressor():
    c = Control
    rows = [
        c(0, "POWER", (505, 251, 52, 52), INDEXED1, 5, True, (3, 3, 3, 3), choices=ONOFF, face="\u23FB", accent=WHITE),
        c(1, "RATIO", (86, 96, 136, 48), NUMBER, 11, True, (12, 6, 12, 6), accent=RED),
        c(2, "GR RANGE", (247, 0, 253, 384), SKETCH, 0, True, (6, 6, 6, 6), accent=RED),
        c(3, "THRESHOLD", (10, 192, 76, 120), SLIDER, 11, False, (8, 12, 6, 12), _marks([("\u221260", 100), ("0", 4)])),
        c(4, "LISTEN", (63, 168, 20, 24), INDEXED1, 4, True, (3, 3, 3, 3), choices=ONOFF, face="L"),
        c(5, "MAKEUP", (86, 192, 76, 120), SLIDER, 11, False, (8, 12, 6, 12),
          _marks([("0", 100), ("30", 4), ("6", 52)])),
        c(6, "APPLY", (162, 202, 22, 52), INDEXED1, 11, True, (3, 1, 3, 1), choices=ONOFF, face="A", accent=RED),
        c(7, "ATTACK", (239, 192, 77, 120), SLIDER, 11, False, (8, 12, 6, 12),
          _marks([("1", 100), ("5k", 4), ("50", 52)]), accent=RED),
        c(8, "RELEASE", (316, 192, 77, 120), SLIDER, 11, False, (8, 12, 6, 12),
          _marks([("1", 100), ("5k", 4), ("250", 52)]), accent=RED),
        c(9, "STYLE", (393, 192, 85, 120), SLIDER, 11, False, (8, 12, 27, 12),
          _marks([("OPTO", 100), ("FET", 4), ("0", 52)]), accent=RED),
        c(10, "MIX", (71, 336, 260, 48), SLIDER, 0, True, (25, 0, 25, 0),
          _marks([("0", 17), ("100", 227), ("50", 122), ("25", 69.5), ("75", 174.5)]), accent=RED),
        c(11, "COMPRESSOR", (387, 336, 83, 24), INDEXED1, 1, True, (4, 3, 4, 3), choices=ONOFF, accent=RED),
        c(12, "SOFT CLIP", (387, 360, 83, 24), INDEXED1, 1, True, (4, 3, 4, 3), choices=ONOFF, accent=RED),
        c(13, "VU", (509, 133, 44, 20), INDEXED2, 0, True, (2, 2, 2, 2), choices=("LMTR", "DRIVE", "OUT", "COMP"),
          accent=WHITE),
        c(14, "REF", (507, 157, 50, 20), NUMBER, 9, False, (3, 3, 3, 3), accent=WHITE),
        c(15, "SATURATION", (612, 0, 106, 24), INDEXED1, 11, True, (3, 3, 3, 3), choices=ONOFF, accent=RED),
        c(16, "MODE", (662, 24, 100, 96), TOGGLE, 1, True, (0, 0, 0, 0), choices=("Chino", "R\u00f8dovre", "Detroit", "Melbourn"),
          choiceRects=((664, 26, 96, 18.5), (664, 50.5, 96, 18.5), (664, 75, 96, 18.5), (664, 99.5, 96, 18.5)), accent=RED),
        c(17, "SLEW", (714, 144, 52, 24), NUMBER, 9, False, (3, 3, 3, 3), accent=RED),
        c(18, "READOUT", (813, 0, 76, 24), MENU, 0, True, (3, 2, 3, 2),
          choices=("LMTR GR", "LUFS (LT)", "LRA") + tuple("Reserved %d" % i for i in range(1, 10))),
        c(19, "LIMITER", (612, 192, 82, 24), INDEXED1, 11, True, (3, 3, 3, 3), choices=ONOFF),
        c(20, "CEILING", (709, 192, 126, 24), MENU, 0, True, (2, 2, 2, 2), choices=("Follows Mix", "Brickwall")),
        c(21, "SLEW", (890, 192, 52, 24), NUMBER, 9, False, (3, 3, 3, 3)),
        c(22, "LINK", (882, 241.5, 30, 22), INDEXED1, 4, True, (3, 3, 3, 3), choices=ONOFF, face="\u221E"),
        c(23, "INPUT", (634, 264, 72, 120), SLIDER, 11, False, (8, 12, 6, 12),
          _marks([("\u221230", 100), ("30", 4), ("0", 52)])),
        c(24, "DRIVE", (706, 264, 72, 120), SLIDER, 11, False, (8, 12, 6, 12),
          _marks([("0", 100), ("200", 4), ("100", 52)]), accent=RED),
        c(25, "GAIN COMP", (747, 240.5, 24, 24), INDEXED2, 0, True, (2, 2, 2, 2), choices=("Auto", "Manual"),
          face=("A", "M"), accent=RED),
        c(26, "MIX", (778, 264, 72, 120), SLIDER, 11, False, (8, 12, 6, 12),
          _marks([("0", 100), ("100", 4), ("50", 52), ("25", 76), ("75", 28)]), accent=RED),
        c(27, "OUTPUT", (850, 264, 72, 120), SLIDER, 11, False, (8, 12, 6, 12),
          _marks([("\u221230", 100), ("30", 4), ("0", 52)])),
        c(28, "ON", (1299, 0, 31, 24), INDEXED1, 4, True, (3, 3, 3, 3), choices=ONOFF, face="\u23FB", accent=DEEP),
        c(29, "TILT", (1046, 0, 250, 24), SLIDER, 10, True, (16, 0, 16, 0),
          _marks([("\u221230", 8), ("30", 226), ("0", 117), ("\u221212", 73.4), ("12", 160.6)]), accent=DEEP),
    ]
    rows += [c(i, "FILTER", (1022, 24, 273, 240), SKETCH, 0, True, (6, 6, 6, 6), accent=DEEP) for i in range(30, 37)]
    labels = {30: "LOW FREQ", 31: "LOW RES", 32: "LOW SLOPE", 33: "HIGH FREQ", 34: "HIGH RES", 35: "HIGH SLOPE", 36: "SCALE"}
    for r in rows[30:37]:
        r.label = labels[r.index]
        r.legendSlot = (r.index - 30, 7)
    rows += [
        c(37, "TRIM", (1299, 24, 31, 216), SLIDER, 10, False, (0, 14, 0, 14),
          _marks([("0", 68.698), ("\u221296", 194), ("36", 6), ("\u221224", 110.497), ("\u221212", 89.597),
                  ("12", 47.799), ("24", 26.899)]), accent=DEEP),
        c(38, "SOURCE", (1022, 312, 96, 48), TOGGLE, 1, True, (0, 0, 0, 0), choices=("internal", "external"),
          choiceRects=((1025, 315, 90, 18), (1025, 339, 90, 18)), accent=DEEP),
        c(39, "LISTEN", (1098, 288, 20, 24), INDEXED1, 4, True, (3, 3, 3, 3), choices=ONOFF, face="L", accent=DEEP),
        c(40, "BLEND", (1118, 312, 168, 48), SLIDER, 10, True, (16, 0, 16, 0),
          _marks([("50", 76), ("0", 8), ("100", 144), ("25", 42), ("75", 110)]), accent=DEEP),
        c(41, "MODE", (1389, 144, 151, 24), INDEXED2, 0, True, (0, 3, 0, 3), choices=("Left/Right", "Mid/Side")),
        c(42, "SIDE GAIN", (1389, 168, 151, 24), NUMBER, 9, False, (3, 3, 3, 3)),
        c(43, "STEREO", (1389, 192, 151, 24), NUMBER, 9, False, (3, 3, 3, 3)),
        c(44, "LEFT/RIGHT", (1389, 144, 151, 24), NUMBER, 9, False, (3, 3, 3, 3)),
        c(45, "FRONT/BACK", (1389, 168, 151, 24), NUMBER, 9, False, (3, 3, 3, 3)),
        c(46, "LINK", (1557, 144, 151, 24), INDEXED2, 0, True, (0, 3, 0, 3), choices=("Off", "Hybrid", "Full")),
        c(47, "SIDE GAIN", (1557, 168, 151, 24), NUMBER, 9, False, (3, 3, 3, 3)),
        c(48, "AMOUNT", (1389, 312, 151, 24), NUMBER, 9, False, (3, 3, 3, 3)),
        c(49, "TRIM", (1389, 336, 151, 24), NUMBER, 9, False, (3, 3, 3, 3)),
        c(50, "AMOUNT", (1557, 312, 151, 24), NUMBER, 9, False, (3, 3, 3, 3)),
        c(51, "TRIM", (1557, 336, 151, 24), NUMBER, 9, False, (3, 3, 3, 3)),
        c(52, "PAGE", (564, 386, 380, 27), TOGGLE, 1, True, (0, 0, 0, 0), choices=("Soft Clip", "Sidechain", "Linking"),
          choiceRects=((567, 390, 120, 19), (693, 390, 121, 19), (820, 390, 121, 19)), accent=RED),
        c(53, "HQ", (566, 414, 30, 22), INDEXED2, 0, True, (0, 2, 0, 2), choices=ONOFF, face="HQ", accent=WHITE),
        c(54, "RESET", (594, 414, 26, 22), INDEXED1, 0, True, (0, 2, 0, 2), choices=ONOFF, face="\u21BA", accent=WHITE),
        c(55, "IN", (712, 414, 42, 21), NUMBER, 9, False, (3, 3, 3, 3), accent=WHITE),
        c(56, "OUT", (754, 414, 42, 21), NUMBER, 9, False, (3, 3, 3, 3), accent=WHITE),
    ]
    for r in rows:
        if 41 <= r.index <= 51 or r.index in (3, 4, 5, 6, 22):
            r.accent = r.accent if r.accent != (114, 133, 161) else SLATE
    return Product(
        number="0066", width=946, height=436, mainWidth=500, columnWidth=62, pane=562, pages=3, controls=rows,
        # Views the editor draws live under the normal layer (holes in it)
        # and over the advanced layer (wells drawn under them).
        mainViews=[(247, 0, 253, 384), (10, 192, 152, 120), (167, 277, 51, 22), (500, 71, 62, 62)],
        pageViews=[(778, 0, 168, 168), (1022, 24, 273, 240)],
        groups=[
            # (layer, page or None, title, x, y, w, h)
            # A group whose first control names it has no title.
            ("main", None, "COMPRESSOR", 4, 4, 239, 156),
            ("main", None, "LEVEL", 4, 164, 239, 216),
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
            ("strip", "GAIN", 706, 428.5, "right"),
        ],
        # Placeholders drawn only while all the listed controls are hidden.
        placeholders=[("main", (14,), (507, 157, 50, 20)),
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
              tuple((a + dx, b, cw, ch) for a, b, cw, ch in r.choiceRects), r.face, r.accent)
        n.legendSlot = r.legendSlot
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
    # Its own value areas where they differ from the shared rows.
    rows[3 + 4].insets = (3, 3, 3, 3)    # limiter switch
    rows[13 + 16].insets = (0, 3, 0, 3)
    for r in rows[16:29]:
        r.accent = DEEP
    return Product(
        number="0067", width=870, height=436, mainWidth=424, columnWidth=62, pane=486, pages=2, controls=rows,
        mainViews=[(246, 0, 168, 168), (424, 71, 62, 62)],
        pageViews=[(558, 24, 273, 240)],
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
            ("strip", "GAIN", 630, 428.5, "right"),
        ],
        placeholders=[("main", (2,), (431, 157, 50, 20))],
    )


class Product:
    def __init__(self, **kw):
        self.__dict__.update(kw)

    @property
    def layerWidth(self):
        return self.width + 388 * (self.pages - 1)

    def pageRect(self, page):
        return (self.pane + 388 * page, 0, 384, 384)
