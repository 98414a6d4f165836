#!/usr/bin/python3
"""Builds the editors' drawing descriptions from products.py:

  resources/drawing/0066/QWDrawing.json    the compressor
  resources/drawing/0067/QWDrawing.json    the soft clipper
  resources/drawing/<N>/layout.json        where the controls sit (for the
                                           preview and the tests)

Deterministic: the same input gives the same bytes (a test rebuilds and
compares). Needs python3-fonttools; the plug-in build only gzips the JSON.

    /usr/bin/python3 tools/drawing/build_drawing.py [output root]
"""

import hashlib
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import products  # noqa: E402
from geometry import Path, r2  # noqa: E402
from text import Face  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# ---------------------------------------------------------------------------
# Colours, ARGB, per style: (default, dark).


def argb(hexrgb, alpha=1.0):
    return (round(alpha * 255) << 24) | int(hexrgb, 16)


# The live views (meters, curves, the gain-reduction history) sit on a dark
# display in both schemes: the views draw their scales and traces in colours
# of their own, light greys among them, that only read on a dark ground.
# Text of the light scheme that lies over a display takes the "display"
# inks.
PALETTE = {
    "backdrop": ("1B1E23", "14161A"),
    "base0": ("ECEEF1", "26292F"),
    "base1": ("E2E5EA", "202328"),
    # The sidebar column is dark in both schemes: its task buttons draw
    # white symbols, and its meter is a live view like the displays.
    "column": ("2A2E35", "1C1E23"),
    "band0": ("D9DDE3", "1B1D21"),
    "band1": ("D1D5DC", "17191C"),
    "card0": ("F7F8FA", "2F333A"),
    "card1": ("EDEFF2", "292C32"),
    "cardEdge": ("D2D6DD", "3B4048"),
    "well": ("1B1E23", "17191D"),
    "wellEdge": ("B9BFC9", "0E0F12"),
    "rim": ("FFFFFF", "3E434C"),
    "title": ("4A5364", "A7AEBA"),
    "label": ("474F5E", "BAC0CA"),
    "scale": ("4F5767", "A7AEBA"),
    "tick": ("A3AAB6", "575D68"),
    "track": ("C2C7D0", "3A3F48"),
    "field": ("FBFCFD", "1B1E23"),
    # A field whose value the control draws in a light ink (white, or a
    # pale accent): dark in both schemes, as a white value on a white box
    # cannot be read.
    "darkField": ("15171B", "15171B"),
    "fieldEdge": ("CBD0D8", "3A3F48"),
    "face": ("4F5767", "C4C9D2"),
    "displayTitle": ("B0B7C2", "B0B7C2"),
    "displayLabel": ("BAC0CA", "BAC0CA"),
    "displayFace": ("C4C9D2", "C4C9D2"),
    "displayScale": ("B0B7C2", "A7AEBA"),
}

DISPLAY_INK = {"title": "displayTitle", "label": "displayLabel", "face": "displayFace", "scale": "displayScale"}


def ink(c, name):
    """The colour name of a control's text: its display variant when the
    control lies over a live view."""
    return DISPLAY_INK.get(name, name) if c.onDisplay else name


def colour(name, alpha=1.0):
    light, dark = PALETTE[name]
    return argb(light, alpha), argb(dark, alpha)


def lighter(rgb):
    """The accent for the dark style: a quarter of the way to white."""
    return tuple(round(v + (255 - v) * 0.25) for v in rgb)


def accentColour(rgb, alpha=1.0):
    r, g, b = rgb
    return (round(alpha * 255) << 24) | (r << 16) | (g << 8) | b


# ---------------------------------------------------------------------------
# Items.


def item(tag, path, default, dark, extra=None):
    x0, y0, x1, y1 = path.bounds()
    it = {"tag": tag, "default": default, "dark": dark, "sk_pts": path.pts, "sk_verbs": path.verbs,
          "bounds": [r2(x0), r2(y0), r2(x1 - x0), r2(y1 - y0)]}
    if extra:
        it.update(extra)
    return it


def solid(tag, path, name, alpha=1.0, extra=None):
    light, dark = colour(name, alpha)
    return item(tag, path, {"fill": ["f", light]}, {"fill": ["f", dark]}, extra)


def solidRGB(tag, path, light, dark, extra=None):
    return item(tag, path, {"fill": ["f", light]}, {"fill": ["f", dark]}, extra)


def vertical(tag, path, top, bottom, y0, y1, extra=None):
    (lt, dt), (lb, db) = colour(top), colour(bottom)

    def g(a, b):
        return {"fill": ["g", [[a, [0, r2(y0)]], [b, [0, r2(y1)]]]]}

    return item(tag, path, g(lt, lb), g(dt, db), extra)


def horizontalFade(tag, path, name, alphas, x0, x1):
    light, dark = PALETTE[name]

    def g(hexrgb):
        return {"fill": ["g", [[argb(hexrgb, alphas[0]), [r2(x0), 0]], [argb(hexrgb, alphas[1]), [r2(x1), 0]]]]}

    return item(tag, path, g(light), g(dark))


def stroked(tag, path, name, width, alpha=1.0):
    light, dark = colour(name, alpha)
    return item(tag, path, {"stroke": [light, width]}, {"stroke": [dark, width]})


def shadow(tag, path, radius, opacities, area, dy=2.0):
    """A soft shadow of the path, moved down a little and kept inside area.
    Drawn before the shape it belongs to, which then covers its middle."""
    p = path.translated(0, dy)
    x, y, w, h = area
    return item(tag, p, {"shadow": [radius, opacities[0], [x, y, w, h], 0xFF000000]},
                {"shadow": [radius, opacities[1], [x, y, w, h], 0xFF000000]})


def grown(rect, by, within=None):
    x, y, w, h = rect
    g = [math.floor(x - by), math.floor(y - by), math.ceil(w + 2 * by), math.ceil(h + 2 * by)]
    if within:
        wx, wy, ww, wh = within
        x0, y0 = max(g[0], wx), max(g[1], wy)
        x1, y1 = min(g[0] + g[2], wx + ww), min(g[1] + g[3], wy + wh)
        g = [x0, y0, x1 - x0, y1 - y0]
    return g


# ---------------------------------------------------------------------------
# Text.

TITLE = Face(weight=650)
LABEL = Face(weight=600)
FACE = Face(weight=560)
NUMBERS = Face("MrvNumbersCompressed.ttf")

TITLE_SIZE, TITLE_TRACK = 8.5, 0.12
LABEL_SIZE, LABEL_TRACK = 7.5, 0.08
SCALE_SIZE = 7.0
# The least text size: a cap height of 5 units, 4 px at the smallest window
# size (80 %), below which capitals fill in (the legibility test holds every
# text to it). Captions are set at it; fitting a text into less room than it
# needs at this size is an error, not a smaller text.
LEAST_CAP = 5.0
CAPTION_SIZE, CAPTION_TRACK = 7.0, 0.06
# Where a small field's (or menu's) caption begins: the top of its caps, in
# the control's coordinates. A field's box begins at 1.5, a menu's value a
# little lower (and moves down when it would come nearer than CAPTION_GAP,
# see choiceDrawing).
CAPTION_TOP_NUMBER, CAPTION_TOP_MENU = 0.4, 0.9
# A live view's bezel (or its well's edge) is a line a unit wide along the
# view's edge; the views draw up to their edges (the needle meter's pivot
# cap sits on its lower edge). Text keeps a unit clear of it. A caption
# keeps 2.5 units from that line (CAPTION_CLEAR: 2 px at 80 %, so that a
# whole pixel row of ground lies between them wherever their edges fall;
# nearer, the anti-aliased glyphs touch it), and 3 from the value under it
# (CAPTION_GAP: the same, and room for the value's ascenders over its caps).
BEZEL, CLEAR, CAPTION_CLEAR, CAPTION_GAP = 1.0, 1.0, 2.5, 3.0
# A toggle's caption: the top of its caps in its first position.
TOGGLE_CAPTION_TOP = 2.0
# The legend of a view's controls: its lowest line's baseline above the
# view's bottom edge (the view keeps its lines out of the band the legend's
# two lines take, see MRV0066FilterBackground).
LEGEND_BOTTOM = 5.0


def textItem(tag, face, text, size, x, baseline, align="left", tracking=0.0, name="label", rgb=None):
    path, width = face.outline(text, size, x, baseline, align, tracking)
    if rgb is not None:
        return solidRGB(tag, path, rgb[0], rgb[1]), width
    return solid(tag, path, name), width


def fitSize(face, text, size, width, tracking=0.0):
    """The largest size up to `size` at which the text fits the width; one
    below the least cap height is an error."""
    w = face.width(text, size, tracking)
    fitted = size if w <= width else size * width / w
    if fitted * face.capHeight < LEAST_CAP - 1e-9 <= size * face.capHeight:
        raise ValueError("%r fits %.1f units only at size %.2f, below the least cap height" % (text, width, fitted))
    return fitted


# ---------------------------------------------------------------------------
# Icons drawn as strokes.


def arc(path, cx, cy, r, a0, a1, move=True):
    """A circular arc from angle a0 to a1 (radians, y down) in cubics of at
    most a quarter turn."""
    n = max(1, math.ceil(abs(a1 - a0) / (math.pi / 2) - 1e-9))
    step = (a1 - a0) / n
    k = 4 / 3 * math.tan(step / 4)
    x, y = cx + r * math.cos(a0), cy + r * math.sin(a0)
    if move:
        path.move(x, y)
    for i in range(n):
        t0, t1 = a0 + i * step, a0 + (i + 1) * step
        x1, y1 = cx + r * math.cos(t1), cy + r * math.sin(t1)
        path.cubic(x - k * r * math.sin(t0), y + k * r * math.cos(t0),
                   x1 + k * r * math.sin(t1), y1 - k * r * math.cos(t1), x1, y1)
        x, y = x1, y1
    return path


def powerIcon(cx, cy, r):
    p = Path()
    arc(p, cx, cy, r, -math.pi / 2 + 0.75, 3 * math.pi / 2 - 0.75)
    p.move(cx, cy - r - 1.2).line(cx, cy - r * 0.2)
    return p


# ---------------------------------------------------------------------------
# Per-control drawings, in the control's own coordinates.


def sliderBackground(c):
    """Track, ticks and scale labels: the slider draws only its value box."""
    items = []
    w, h = c.size
    vx, vy, vw, vh = c.valueRect
    small = (w < 40) if not c.horizontal else (h < 40)
    if not c.horizontal:
        tx = vx + 2.5 if not small else w / 2
        items.append(solid("track", Path().rrect(tx - 1, vy, 2, vh, 1), "track"))
        ticks = Path()
        for text, a, b in c.marks:
            y = (a + b) / 2
            if small:
                ticks.rect(tx - 5.5, y - 0.5, 3, 1).rect(tx + 2.5, y - 0.5, 3, 1)
            else:
                ticks.rect(tx + 2.5, y - 0.5, 4, 1)
        items.append(solid("ticks", ticks, "tick"))
        if not small:
            for text, a, b in c.marks:
                y = (a + b) / 2
                it, _ = textItem("scale", NUMBERS, text, SCALE_SIZE, vx + vw - 1, y + SCALE_SIZE * NUMBERS.capHeight / 2,
                                 "right", name=ink(c, "scale"))
                items.append(it)
    else:
        ty = vy + vh / 2 if small else vy + vh / 2 - 2
        items.append(solid("track", Path().rrect(vx, ty - 1, vw, 2, 1), "track"))
        ticks = Path()
        for text, a, b in c.marks:
            x = (a + b) / 2
            if small:
                ticks.rect(x - 0.5, ty - 6, 1, 3).rect(x - 0.5, ty + 3, 1, 3)
            else:
                ticks.rect(x - 0.5, ty + 3, 1, 4)
        items.append(solid("ticks", ticks, "tick"))
        if not small:
            for text, a, b in c.marks:
                x = (a + b) / 2
                it, _ = textItem("scale", NUMBERS, text, SCALE_SIZE, x, h - 3.5, "centre", name=ink(c, "scale"))
                items.append(it)
    return items


def luminance(rgb):
    """WCAG 2 relative luminance of an sRGB colour (bytes)."""
    def lin(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def hexRGB(hexrgb):
    return tuple(int(hexrgb[i:i + 2], 16) for i in (0, 2, 4))


def valueInks(c):
    """The value text's colour of a number field in each scheme, as the
    control draws it: its accent for the accent styles, else white."""
    if c.style in (1, 9, 11):
        return c.accent, c.secondary
    return (255, 255, 255), (255, 255, 255)


def fieldColours(c):
    """The palette name of a field's box per scheme: whichever of the light
    and the dark field colour its value reads better on."""
    names = []
    for scheme, ink_ in enumerate(valueInks(c)):
        light, dark = hexRGB(PALETTE["field"][scheme]), hexRGB(PALETTE["darkField"][scheme])
        names.append("field" if contrast(ink_, light) >= contrast(ink_, dark) else "darkField")
    return names


def fieldInk(c, name):
    """A text inside a field's box: the display ink per scheme where the
    box is dark, as colours (light, dark)."""
    if c.kind != products.NUMBER:
        return colour(ink(c, name))
    out = []
    for scheme, field in enumerate(fieldColours(c)):
        dark = field == "darkField" or scheme == 1
        out.append(argb(PALETTE[DISPLAY_INK.get(name, name) if dark else name][scheme]))
    return tuple(out)


def fieldBackground(c):
    """A field's box, in whichever of the light and the dark field colour
    its value reads better on (per scheme)."""
    w, h = c.size
    p = Path().rrect(1.5, 1.5, w - 3, h - 3, 3)
    fills = [argb(PALETTE[name][scheme]) for scheme, name in enumerate(fieldColours(c))]
    return [solidRGB("field", p, fills[0], fills[1]), stroked("field edge", p, "fieldEdge", 1.0)]


def trayBackground(c):
    """The recessed tray a toggle's positions sit in."""
    w, h = c.size
    p = Path().rrect(1, 1, w - 2, h - 2, 4)
    return [solid("tray", p, "field", 0.7), stroked("tray edge", p, "fieldEdge", 1.0)]


def isOnOff(c):
    return c.onOff


def isLitSwitch(c):
    """A wide on/off switch whose control fills its whole value area with
    the accent when on: a label beside a lamp would lie under that fill, so
    the switch carries its name on its face instead."""
    return (c.kind == products.INDEXED1 and c.style == 1 and not c.momentary and c.size[0] >= 80
            and isOnOff(c))


def inkOn(rgb):
    """White or the dark field colour, whichever reads better on rgb."""
    dark = hexRGB(PALETTE["darkField"][0])
    return (255, 255, 255) if contrast((255, 255, 255), rgb) >= contrast(dark, rgb) else dark


def paramLabel(c):
    """The name of the parameter where its control has room for it."""
    w, h = c.size
    vx, vy, vw, vh = c.valueRect
    text = c.label
    if c.face is not None:
        # Small buttons: the face is the label (the same as their value
        # drawings, so pressing only animates it).
        return faceDrawing(c, 0, local=True)
    if c.kind == products.SLIDER and c.title:
        return []  # drawn by the layer, see sliderTitle
    if isLitSwitch(c):
        # The name on its face, where its value drawing (choiceDrawing)
        # puts it when off: the fill of the lit state covers this one.
        size = fitSize(LABEL, text, LABEL_SIZE, vw - 8, LABEL_TRACK)
        width = LABEL.width(text, size, LABEL_TRACK)
        cap = size * LABEL.capHeight
        return [textItem("label", LABEL, text, size, vx + (vw - width) / 2, vy + (vh - cap) / 2 + cap, "left",
                         LABEL_TRACK, name=ink(c, "face"))[0]]
    if c.kind == products.SLIDER:
        if not c.horizontal and w >= 40:
            size = fitSize(LABEL, text, LABEL_SIZE, w - 4, LABEL_TRACK)
            return [textItem("label", LABEL, text, size, vx + vw / 2, h - 2.5, "centre", LABEL_TRACK,
                             name=ink(c, "label"))[0]]
        if not c.horizontal:
            size = fitSize(LABEL, text, CAPTION_SIZE, w - 2, CAPTION_TRACK)
            return [textItem("label", LABEL, text, size, w / 2, 7.5, "centre", CAPTION_TRACK, name=ink(c, "label"))[0]]
        if h >= 40:
            return [textItem("label", LABEL, text, LABEL_SIZE, vx, 9.5, "left", LABEL_TRACK, name=ink(c, "label"))[0]]
        return [textItem("label", LABEL, text, CAPTION_SIZE, 2, 7, "left", CAPTION_TRACK, name=ink(c, "label"))[0]]
    if c.kind == products.SKETCH:
        # Edited inside a live view: the name in the view's top left
        # corner, clear of the line along its edge and of the unit under it,
        # where a trace at its top runs (the gain-reduction history's line
        # at no reduction). Where several
        # parameters share the view their names form a legend along its
        # bottom edge (see products.COMPRESSOR_LEGEND): the top edge of such
        # a view carries its frequency scale.
        cap = CAPTION_SIZE * LABEL.capHeight
        if c.legend is None:
            return [textItem("label", LABEL, text, CAPTION_SIZE, 8, 2 * BEZEL + CAPTION_CLEAR + cap, "left", CAPTION_TRACK,
                             name=ink(c, "scale"))[0]]
        line, column, columns = c.legend
        x = 8 + column * (w - 16) / columns
        size = fitSize(LABEL, text, CAPTION_SIZE, (w - 16) / columns - 3, CAPTION_TRACK)
        baseline = h - LEGEND_BOTTOM - line * (cap + CAPTION_GAP)
        return [textItem("label", LABEL, text, size, x, baseline, "left", CAPTION_TRACK, name=ink(c, "scale"))[0]]
    if c.kind == products.TOGGLE:
        # In the first position's left corner, clear of its centred choice.
        rx, ry, rw, rh = c.choiceRects[0]
        size = CAPTION_SIZE
        x, y = rx - c.bounds[0] + 3, ry - c.bounds[1] + TOGGLE_CAPTION_TOP + size * LABEL.capHeight
        return [textItem("label", LABEL, text, size, x, y, "left", CAPTION_TRACK, name="scale")[0]]
    if (c.kind == products.NUMBER or c.kind in (products.INDEXED1, products.INDEXED2)) and w >= 80:
        # Wide fields and switches: the name left, the value to its right
        # (a switch's lamp, or a choice or number in the right half).
        room = (vx + vw - 9 - 3.5 - 5 - 7) if c.onOff else (w / 2 - 10)
        size = fitSize(LABEL, text, LABEL_SIZE, room, LABEL_TRACK)
        return [textItem("label", LABEL, text, size, 7, h / 2 + size * LABEL.capHeight / 2, "left",
                         LABEL_TRACK, rgb=fieldInk(c, "label"))[0]]
    if c.fieldTitle:
        return []  # drawn by the layer, see fieldTitle
    # Small fields and menus: a caption on the top edge, its caps rising
    # above the field's box (whose border is interrupted behind it), so
    # that a unit and more lies between it and the value under it (a menu's
    # value moves down to keep CAPTION_GAP, see choiceDrawing). Along a
    # live view's edge the caption begins clear of the line there.
    size, top = topCaption(c)
    return [textItem("label", LABEL, text, size, w / 2, top + size * LABEL.capHeight, "centre", CAPTION_TRACK,
                     rgb=fieldInk(c, "scale"))[0]]


def topCaption(c):
    """A small field's or menu's caption on its top edge: its size and
    where its caps begin (see paramLabel)."""
    size = fitSize(LABEL, c.label, CAPTION_SIZE, c.size[0] - 6, CAPTION_TRACK)
    top = CAPTION_TOP_NUMBER if c.kind == products.NUMBER else CAPTION_TOP_MENU
    if c.underView:
        top = BEZEL + CAPTION_CLEAR
    return size, top


def filledWhen(c, value):
    """Whether the button's control fills its value area with the accent
    in this state (its face then lies on the accent)."""
    if c.kind != products.INDEXED1 or c.momentary:
        return False
    return c.style == 8 or (value != 0 and c.style in (1, 2, 4))


def faceDrawing(c, value, local=False):
    """A small button's face: its symbol, centred in the value area; on the
    accent fill of a lit button, in whichever of white and dark reads on
    it."""
    vx, vy, vw, vh = c.valueRect
    face = c.face[value] if isinstance(c.face, tuple) else c.face
    cx, cy = vx + vw / 2, vy + vh / 2
    if not local and filledWhen(c, value):
        light, dark = accentColour(inkOn(c.accent)), accentColour(inkOn(c.secondary))
    else:
        light, dark = colour(ink(c, "face"))
    if face == "\u23FB":
        r = min(vw, vh) * 0.32
        p = powerIcon(cx, cy + 0.5, r)
        return [item("face", p, {"stroke": [light, 1.6]}, {"stroke": [dark, 1.6]})]
    size = fitSize(FACE, face, 10.5, vw - 2)
    path, _ = FACE.outline(face, size, cx, cy + size * FACE.capHeight / 2, "centre")
    return [solidRGB("face", path, light, dark)]


def relativeTo(it, x, y, w, h):
    """An item of the control's coordinates moved to a value-area origin,
    claiming the whole value area as its rectangle."""
    it["sk_pts"] = [[r2(a - x), r2(b - y)] for a, b in it["sk_pts"]]
    it["bounds"] = [0, 0, r2(w), r2(h)]
    return it


def captionBottom(c):
    """Where the caption on a small control's top edge ends (see
    paramLabel)."""
    size, top = topCaption(c)
    return top + size * LABEL.capHeight


def toggleChoicesUnderCaption(c):
    """Whether a toggle's caption, in its first position's corner, would
    come nearer than CAPTION_GAP to a choice centred beside it: then every
    position draws its choice under the caption's line."""
    rx, ry, rw, rh = c.choiceRects[0]
    right = 3 + LABEL.width(c.label, CAPTION_SIZE, CAPTION_TRACK)
    for text in c.choices:
        size = fitSize(FACE, text, 8.0, rw - 8)
        if (rw - FACE.width(text, size)) / 2 < right + CAPTION_GAP:
            return True
    return False


def choiceDrawing(c, value):
    """The drawing of one choice ("param-string-translations"): placed by
    its painter, which centres the union of the item rectangles in the
    value area."""
    vx, vy, vw, vh = c.valueRect
    if c.face is not None:
        # Keep the face where the label has it: the drawing is placed
        # relative to the value area, whose whole rectangle it claims.
        return [relativeTo(it, vx, vy, vw, vh) for it in faceDrawing(c, value)]
    text = c.choices[value]
    w, h = c.size
    if isLitSwitch(c):
        # The name on the switch's face: in the face ink when off, on the
        # accent fill in whichever of white and dark reads better when on.
        size = fitSize(LABEL, c.label, LABEL_SIZE, vw - 8, LABEL_TRACK)
        path, width = LABEL.outline(c.label, size, 0, size * LABEL.capHeight, "left", LABEL_TRACK)
        if value == 0:
            light, dark = colour(ink(c, "face"))
        else:
            light, dark = (accentColour(inkOn(c.accent)), accentColour(inkOn(c.secondary)))
        it = solidRGB("choice", path, light, dark)
        it["bounds"] = [0, 0, r2(width), r2(size * LABEL.capHeight)]
        return [it]
    if c.kind in (products.INDEXED1, products.INDEXED2) and w >= 80 and isOnOff(c):
        # Beside the name, a lamp at the right end of the value area: a
        # ring when off, lit in the control's colour when on. The drawing
        # claims the whole value area, so the painter leaves it in place.
        cx, cy = vx + vw - 9, vy + vh / 2
        if value == 0:
            light, dark = colour("tick")
            it = item("lamp", Path().circle(cx, cy, 3), {"stroke": [light, 1.2]}, {"stroke": [dark, 1.2]})
        else:
            it = solidRGB("lamp", Path().circle(cx, cy, 3.5), accentColour(c.accent), accentColour(lighter(c.accent)))
        return [relativeTo(it, vx, vy, vw, vh)]
    if c.kind in (products.INDEXED1, products.INDEXED2) and w >= 80:
        # Beside the name: right-aligned in the value area.
        label = text.upper()
        it, _ = textItem("choice", LABEL, label, LABEL_SIZE, vx + vw - 6,
                         vy + vh / 2 + LABEL_SIZE * LABEL.capHeight / 2, "right", LABEL_TRACK, name=ink(c, "face"))
        return [relativeTo(it, vx, vy, vw, vh)]
    light, dark = colour(ink(c, "face"))
    if c.kind == products.TOGGLE:
        rx, ry, rw, rh = c.choiceRects[value]
        size = fitSize(FACE, text, 8.0, rw - 8)
        if toggleChoicesUnderCaption(c):
            # Under the caption's line, centred across the position: the
            # drawing claims the position's rectangle to stay where it is put.
            top = TOGGLE_CAPTION_TOP + CAPTION_SIZE * LABEL.capHeight + CAPTION_GAP
            if top + size * FACE.capHeight > rh:
                raise ValueError("%r does not fit under the caption of toggle %d" % (text, c.index))
            path, width = FACE.outline(text, size, rw / 2, top + size * FACE.capHeight, "centre")
            it = solidRGB("choice", path, light, dark)
            it["bounds"] = [0, 0, r2(rw), r2(rh)]
            return [it]
    else:
        size = fitSize(FACE, text, 9.5 if h >= 22 else 8.5, vw - 14 if c.kind == products.MENU else vw - 4)
        centred = vy + (vh - size * FACE.capHeight) / 2
        top = captionBottom(c) + CAPTION_GAP
        if c.fieldTitle is None and (c.underView or top > centred):
            # Under its caption, CAPTION_GAP below it (pushed down by a live
            # view's edge, or too near the middle): the drawing claims the
            # value area to stay where it is put.
            if top + size * FACE.capHeight > vy + vh:
                raise ValueError("%r does not fit under the caption of control %d" % (text, c.index))
            path, width = FACE.outline(text, size, vx + vw / 2, top + size * FACE.capHeight, "centre")
            return [relativeTo(solidRGB("choice", path, light, dark), vx, vy, vw, vh)]
    path, width = FACE.outline(text, size, 0, size * FACE.capHeight)
    it = solidRGB("choice", path, light, dark)
    it["bounds"] = [0, 0, r2(width), r2(size * FACE.capHeight)]
    return [it]


# ---------------------------------------------------------------------------
# Layers.


def card(tag, rect, within, holes=()):
    """A raised panel; its shadow stays inside `within` (its page, or the
    editor), so nothing spills onto a neighbouring page."""
    x, y, w, h = rect
    p = Path().rrect(x, y, w, h, 6)
    for hx, hy, hw, hh in holes:
        p.rect(hx, hy, hw, hh, reverse=True)  # square, as the views and their bezels are
    outline = Path().rrect(x + 0.5, y + 0.5, w - 1, h - 1, 5.5)
    # The shadow has the panel's holes too: the live views under them stay
    # clear, with only a soft edge.
    return [
        shadow(tag + " shadow", p, 14, (0.16, 0.55), grown(rect, 14, within)),
        vertical(tag, p, "card0", "card1", y, y + h),
        stroked(tag + " edge", outline, "cardEdge", 1.0),
        # A highlight along the top edge catches the light.
        solid(tag + " rim", Path().rect(x + 6, y + 0.5, w - 12, 1), "rim", 0.9),
    ]


def well(tag, rect):
    """A recessed display area under a live view."""
    x, y, w, h = rect
    p = Path().rrect(x, y, w, h, 4)
    return [solid(tag, p, "well"), stroked(tag + " edge", Path().rrect(x + 0.5, y + 0.5, w - 1, h - 1, 3.5),
                                          "wellEdge", 1.0)]


def groupTitle(tag, title, rect):
    if not title:
        return []
    x, y, w, h = rect
    it, width = textItem(tag, TITLE, title, TITLE_SIZE, x + 14, y + 14, "left", TITLE_TRACK, name="title")
    return [it]


def intersects(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def placeholder(tag, indices, rect):
    x, y, w, h = rect
    p = Path().rrect(x + 1.5, y + 1.5, w - 3, h - 3, 3)
    extra = {"hideIfParametersVisible": list(indices)}
    dash, _ = LABEL.outline("\u2014", 8, x + w / 2, y + h / 2 + 3, "centre")
    return [item(tag, p, {"stroke": [colour("fieldEdge")[0], 1.0]}, {"stroke": [colour("fieldEdge")[1], 1.0]}, extra),
            solid(tag + " dash", dash, "tick", 1.0, extra)]


def normalLayer(prod):
    """The normal layer lies over the advanced pages and the live views of
    the main pane: everything here is opaque except the page window
    (pane x to the editor's width, above the strip) and the view holes."""
    W, H, pane = prod.width, prod.height, prod.pane
    items = []
    base = Path().rect(0, 0, pane, H)
    for v in prod.mainViews:
        if v[0] + v[2] <= pane:
            base.rect(*v, reverse=True)
    base.rect(pane, 384, W - pane, H - 384)
    items.append(vertical("panel", base, "base0", "base1", 0, H))

    # The toolbar band under the main pane and the strip under the pages.
    band = Path().rect(0, 384, W, H - 384)
    items.append(vertical("toolbar band", band, "band0", "band1", 384, H))
    items.append(solid("toolbar rim", Path().rect(0, 384, W, 1), "rim", 0.6))

    # The column of task buttons and meters, down to the editor's bottom
    # edge: its lowest button sits beside the toolbar.
    col = Path().rect(prod.mainWidth, 0, prod.columnWidth, H)
    for v in prod.mainViews:
        if v[0] >= prod.mainWidth and v[0] < pane:
            col.rect(*v, reverse=True)
    items.append(solid("column", col, "column"))
    items.append(horizontalFade("column shade", Path().rect(prod.mainWidth, 0, 4, H), "backdrop", (0.5, 0.0),
                                prod.mainWidth, prod.mainWidth + 4))

    for layer, page, title, x, y, w, h in prod.groups:
        if layer != "main":
            continue
        holes = [v for v in prod.mainViews if intersects(v, (x, y, w, h))]
        items += card((title or "group").lower(), (x, y, w, h), (0, 0, prod.mainWidth, 384), holes=holes)

    # Bezels round the live views.
    # Strokes stay half a unit inside the editor's edges.
    def inset(x0, y0, x1, y1):
        x0, y0 = max(x0, 0.5), max(y0, 0.5)
        x1, y1 = min(x1, W - 0.5), min(y1, H - 0.5)
        return x0, y0, x1 - x0, y1 - y0

    for v in prod.mainViews:
        x, y, w, h = v
        items.append(stroked("view bezel", Path().rect(*inset(x - 0.5, y - 0.5, x + w + 0.5, y + h + 0.5)),
                             "wellEdge", 1.0))

    # Display plates: a row of controls that runs from a panel into a live
    # view lies on a plate of the view's own ground, joined to the view, so
    # it never crosses a panel's edge.
    for x, y, w, h in prod.plates:
        items.append(solid("display plate", Path().rect(x, y, w, h), "backdrop"))
        edge = Path().move(x + w, y + 0.5).line(x + 0.5, y + 0.5).line(x + 0.5, y + h)
        items.append(stroked("display plate edge", edge, "wellEdge", 1.0))

    # The page window: a shade along its left edge (the pages slide in
    # under it) and the page selector's tray in the strip.
    items.append(horizontalFade("page shade", Path().rect(pane, 0, 10, 384), "backdrop", (0.0, 0.0), pane, pane + 10))
    items[-1]["default"]["fill"][1][0][0] = argb("000000", 0.16)
    items[-1]["dark"]["fill"][1][0][0] = argb("000000", 0.45)
    items.append(stroked("page frame", Path().rect(*inset(pane - 0.5, 0, W, 384.5)), "wellEdge", 1.0))

    for layer, indices, rect in prod.placeholders:
        if layer == "main":
            items += placeholder("hidden control", indices, rect)
    return items


def advancedLayer(prod):
    LW, H = prod.layerWidth, prod.height
    items = [solid("backdrop", Path().rect(0, 0, LW, H), "backdrop")]
    for page in range(prod.pages):
        x, y, w, h = prod.pageRect(page)
        items.append(vertical("page", Path().rect(x, y, w, h), "base0", "base1", 0, H))
    for layer, page, title, x, y, w, h in prod.groups:
        if layer == "adv":
            items += card((title or "group").lower(), (x, y, w, h), prod.pageRect(page))
    for v in prod.pageViews:
        items += well("view well", v)
    for layer, indices, rect in prod.placeholders:
        if layer == "adv":
            items += placeholder("hidden control", indices, rect)
    return items


def displays(prod):
    """The rectangles of the live views, on the main pane and the pages."""
    return (list(prod.mainViews) + list(prod.pageViews) + list(prod.plates)
            + [(prod.mainWidth, 0, prod.columnWidth, prod.height)])  # the dark sidebar column


def overDisplay(prod, rect):
    return any(intersects(rect, v) for v in displays(prod))


def boxOf(path):
    x0, y0, x1, y1 = path.bounds()
    return (x0, y0, x1 - x0, y1 - y0)


def sliderTitle(prod, c):
    """The title of a slider whose handle travels over its whole rectangle,
    in layer coordinates, outside that rectangle: centred under the value
    area, centred over the track (kept clear of the small buttons beside
    it), or right-aligned before the track's start."""
    x, y, w, h = c.bounds
    vx, vy, vw, vh = c.valueRect
    small = (w < 40) if not c.horizontal else (h < 40)
    size, track = (CAPTION_SIZE, CAPTION_TRACK) if small else (LABEL_SIZE, LABEL_TRACK)
    cap = LABEL.capHeight
    if c.title == "below":
        size = fitSize(LABEL, c.label, size, w + 6, track)
        # Under a live view's bezel (the level sliders fill their view to its
        # bottom edge) the title keeps a caption's distance from the line.
        gap = BEZEL + CAPTION_CLEAR if any(vy + vh == y + h and x < vx + vw and vx < x + w
                                         for vx, vy, vw, vh in prod.mainViews) else 3
        cx, baseline, align = x + vx + vw / 2, y + h + gap + size * cap, "centre"
        if small:
            cx = x + w / 2
    elif c.title == "above":
        baseline = y - 5
        cx = x + vx + 2.5  # the track
        # The free stretch of the row: up to the controls beside the title.
        band = (x - 40, baseline - size * cap, w + 80, size * cap)
        lo, hi = x - 40, x + w + 40
        for o in prod.controls:
            if o is c or not intersects(o.bounds, band):
                continue
            ox, _, ow, _ = o.bounds
            if ox + ow <= cx:
                lo = max(lo, ox + ow + 2)
            elif ox >= cx:
                hi = min(hi, ox - 2)
        size = fitSize(LABEL, c.label, size, hi - lo, track)
        half = LABEL.width(c.label, size, track) / 2
        cx = min(max(cx, lo + half), hi - half)
        align = "centre"
    else:  # left
        ty = y + vy + vh / 2 - (0 if small else 2)  # the track, as sliderBackground draws it
        cx, baseline, align = x - 3, ty + size * cap / 2, "right"
    path, _ = LABEL.outline(c.label, size, cx, baseline, align, track)
    it = solid("title", path, "displayLabel" if overDisplay(prod, boxOf(path)) else "label")
    it["parameter"] = c.index
    return it


def fieldTitle(c):
    """The name of a small field that the layer draws outside it (see
    products.COMPRESSOR_FIELD_TITLES), in layer coordinates: centred above
    the field, or beside it on the row's caption line, on the panel in the
    panel's ink."""
    x, y, w, h = c.bounds
    if c.fieldTitle == "above":
        size = fitSize(LABEL, c.label, CAPTION_SIZE, w, CAPTION_TRACK)
        path, _ = LABEL.outline(c.label, size, x + w / 2, y - 2.5, "centre", CAPTION_TRACK)
    else:
        gap = 3.5
        cx, align = (x - gap, "right") if c.fieldTitle == "left" else (x + w + gap, "left")
        path, _ = LABEL.outline(c.label, LABEL_SIZE, cx, y + h - 6.5, align, LABEL_TRACK)
    it = solid("title", path, ink(c, "label"))
    it["parameter"] = c.index
    return it


def groupLabels(prod, layer):
    items = []
    for l, page, title, x, y, w, h in prod.groups:
        if l == layer:
            items += groupTitle("group", title, (x, y, w, h))
            if not title:
                continue
            # A short accent before the title.
            items.append(solidRGB("group mark", Path().rrect(x + 7, y + 7.5, 3, 7, 1.5),
                                  accentColour(products.RED), accentColour((222, 99, 107))))
    for l, text, x, y, align in prod.captions:
        if l == layer or (layer == "main" and l == "strip"):
            path, _ = LABEL.outline(text, LABEL_SIZE, x, y, align, LABEL_TRACK)
            items.append(solid("caption", path, "displayTitle" if overDisplay(prod, boxOf(path)) else "title"))
    for c in prod.controls:
        if c.kind == products.SLIDER and c.title and (c.bounds[0] < prod.pane) == (layer == "main"):
            items.append(sliderTitle(prod, c))
        # A field in the strip under the pages is drawn by the main layer
        # (as the strip's captions are); one on a page by the advanced one.
        onPage = c.bounds[0] >= prod.pane and c.bounds[1] < 384
        if c.fieldTitle and onPage == (layer == "adv"):
            items.append(fieldTitle(c))
    return items


def underView(prod, c):
    """Whether the control's top edge lies on the line along a live view's
    edge: the sidebar meter's mode button right under the meter (its
    bezel), the readout menu along the top of the soft clipper's view (the
    bezel, or the well's edge, inside the view at the window's top)."""
    x, y, w, h = c.bounds
    return any((vy + vh <= y < vy + vh + BEZEL + CLEAR or y == vy) and x < vx + vw and vx < x + w
               for vx, vy, vw, vh in list(prod.mainViews) + list(prod.pageViews))


def document(prod):
    for c in prod.controls:
        c.onDisplay = overDisplay(prod, c.bounds)
        c.underView = underView(prod, c)
    doc = {
        "bg": normalLayer(prod),
        "bg-adv": advancedLayer(prod),
        "clump-labels": {"en": groupLabels(prod, "main")},
        "clump-labels-adv": {"en": groupLabels(prod, "adv")},
        "param-labels": {},
        "param-bgs": {},
        "param-string-translations": {},
        "hud-controls": {},
        "flags": {"arm": []},
    }
    for c in prod.controls:
        key = str(c.index)
        doc["param-labels"][key] = {"en": paramLabel(c)}
        if c.kind == products.SLIDER:
            doc["param-bgs"][key] = sliderBackground(c)
        elif c.kind == products.NUMBER:
            doc["param-bgs"][key] = fieldBackground(c)
        elif c.kind == products.TOGGLE:
            doc["param-bgs"][key] = trayBackground(c)
        if c.choices and c.kind in (products.INDEXED1, products.INDEXED2, products.INDEXED3, products.MENU,
                                    products.TOGGLE):
            doc["param-string-translations"][key] = {str(v): {"en": choiceDrawing(c, v)}
                                                     for v in range(len(c.choices))}
    return doc


def serialise(doc):
    body = json.dumps(doc, separators=(",", ":"), sort_keys=False, ensure_ascii=False)
    doc = dict(doc)
    doc["md5"] = hashlib.md5(body.encode("utf-8")).hexdigest()
    return (json.dumps(doc, separators=(",", ":"), ensure_ascii=False) + "\n").encode("utf-8")


def layout(prod):
    """What the preview and the tests need to place each control's drawings
    (the editor takes the same from the parameter table)."""
    return {
        "product": prod.number, "width": prod.width, "height": prod.height, "pane": prod.pane,
        "pages": prod.pages, "layerWidth": prod.layerWidth,
        "controls": [{"index": c.index, "bounds": list(c.bounds), "kind": c.kind, "valueRect": list(c.valueRect),
                      "choices": len(c.choices), "choiceRects": [list(r) for r in c.choiceRects]}
                     for c in prod.controls],
        # The surfaces text and controls lie on (layer coordinates): the
        # panels, the live views and their plates, the sidebar column and
        # the toolbar band.
        "surfaces": surfaces(prod),
        # The live views framed by a bezel, on the main pane and the pages
        # (layer coordinates).
        "views": [list(v) for v in list(prod.mainViews) + list(prod.pageViews)],
    }


def surfaces(prod):
    out = [[x, y, w, h] for _, _, _, x, y, w, h in prod.groups]
    out += [list(r) for r in displays(prod)]
    out.append([0, 384, prod.width, prod.height - 384])
    return out


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "resources", "drawing")
    for prod in (products.compressor(), products.softClip()):
        folder = os.path.join(out, prod.number)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "QWDrawing.json"), "wb") as f:
            f.write(serialise(document(prod)))
        with open(os.path.join(folder, "layout.json"), "w") as f:
            json.dump(layout(prod), f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
