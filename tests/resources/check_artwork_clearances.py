#!/usr/bin/python3
"""Geometric and colour checks of both products' committed drawing
descriptions, against the controls and views as the parameter tables and
the views' own drawing rules place them (not against the generator's
figures):

  - no label or title is covered by a slider's handle anywhere along its
    travel;
  - the filter views' legend stays clear of their frequency scale, and its
    names clear of each other;
  - the gain-reduction history's dB scale reads against the display under it
    in the light scheme at least as well as in the dark one, and at 3:1 or
    more (WCAG 2 contrast), as does every label drawn over it.

    check_artwork_clearances.py <repository root>
"""
import json
import math
import os
import sys
import tomllib
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

sys.path.insert(0, os.path.join(ROOT, "params"))
import generate_parameter_table as table  # noqa: E402

SLIDER, SKETCH = 0, 12

# The gain-reduction history of the compressor (sketch 0 of its view table)
# and the alpha its dB scale draws the view's "text" colour at
# (MRV0066GRHistoryControls::labelAlpha).
GR_HISTORY = (247.0, 0.0, 253.0, 384.0)
GR_SCALE_ALPHA = 0.8


def rows(product):
    with open(os.path.join(ROOT, "products", product, "params", "parameter_table.toml"), "rb") as f:
        count, defaults, r = table.read(tomllib.load(f))
    return table.resolve(count, defaults, r)


def document(product):
    with open(os.path.join(ROOT, "resources", "drawing", product, "QWDrawing.json"), encoding="utf-8") as f:
        return json.load(f)


def box(item, dx=0.0, dy=0.0):
    """The rectangle holding every point of an item's path (a curve stays
    inside its control points), moved by (dx, dy): x0, y0, x1, y1."""
    xs = [p[0] for p in item["sk_pts"]]
    ys = [p[1] for p in item["sk_pts"]]
    return (min(xs) + dx, min(ys) + dy, max(xs) + dx, max(ys) + dy)


def corners(b):
    x0, y0, x1, y1 = b
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def overlap(p, q, eps=1e-6):
    """Whether two convex polygons share more than an edge (separating axes)."""
    for poly in (p, q):
        for i in range(len(poly)):
            (ax, ay), (bx, by) = poly[i], poly[(i + 1) % len(poly)]
            nx, ny = ay - by, bx - ax
            pp = [nx * x + ny * y for x, y in p]
            qq = [nx * x + ny * y for x, y in q]
            if max(pp) <= min(qq) + eps or max(qq) <= min(pp) + eps:
                return False
    return True


def travel(row, steps=200):
    """The slider's value box, in editor coordinates, at evenly spaced
    values from 0 to 1: for each a list of four corners. The box's size,
    its placement along the value rectangle and the transform that carries
    it into the control follow the slider's geometry rules: thickness 20
    (or the box length again in style 10); a vertical box centred on the
    track, or starting at the control's left edge in style 11; a horizontal
    box rotated by -44 degrees about its centre except in style 10, whose
    box is pulled inwards where the value rectangle leaves too little margin
    for its focus ring."""
    bx, by, bw, bh = row["bounds"]
    rx, ry, rw, rh = row["contentRect"]
    style, length = row["widgetStyle"], float(row["handleSize"])
    w, h = length, (length if style == 10 else 20.0)
    out = []
    for i in range(steps + 1):
        v = i / steps
        if not row["horizontal"]:
            x, y = -w / 2, ry + (1 - v) * rh - h / 2
            tx = length / 2 if style == 11 else rx + rw / 2
            pts = [(px + tx, py) for px, py in corners((x, y, x + w, y + h))]
        else:
            p = 1 - v if row["inverted"] else v
            x, y = rx + p * rw - w / 2, -h / 2
            if style == 10:
                e = 2.0 + w / 2  # the focus ring's offset for style 10, plus half the box
                m = min(rx, bw - (rx + rw))
                if m < e:
                    x += (v - 0.5) * -2 * (e - m)
            a = 0.0 if style == 10 else -0.76794487
            c = x + w / 2
            ca, sa = math.cos(a), math.sin(a)
            pts = [(ca * px - sa * py + c - c * ca, sa * px + ca * py + ry + rh / 2 - c * sa)
                   for px, py in corners((x, y, x + w, y + h))]
        out.append([(px + bx, py + by) for px, py in pts])
    return out


def labels(doc, rowsByIndex, tag="en"):
    """Every label and title of one language with the rectangle it covers,
    in the coordinates of its layer (the editor's, or the advanced layer's,
    where the tables place the advanced controls): the controls' own labels
    and the items of both layers' labels."""
    out = []
    for key, byTag in doc["param-labels"].items():
        x, y = rowsByIndex[int(key)]["bounds"][:2]
        out += [("%s label of %s" % (tag, key), box(it, x, y)) for it in byTag[tag]]
    for section in ("clump-labels", "clump-labels-adv"):
        out += [("%s %s %s" % (tag, section, it.get("tag")), box(it)) for it in doc[section][tag]]
    return out


def srgbToLinear(c):
    c = c / 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def luminance(rgb):
    r, g, b = (srgbToLinear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def over(ink, alpha, ground):
    return tuple(alpha * i + (1 - alpha) * g for i, g in zip(ink, ground))


def solidRgb(style):
    kind, value = style["fill"]
    assert kind == "f", "not a solid fill"
    assert value >> 24 == 0xFF, "not opaque"
    return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


def groundUnder(doc, rect, style):
    """The colour the advanced layer paints under a live view of the main
    pane (the normal layer above it is open there): its topmost solid item
    covering the whole rectangle."""
    x, y, w, h = rect
    ground = None
    for it in doc["bg-adv"]:
        x0, y0, x1, y1 = box(it)
        st = it.get(style, it["default"])
        if x0 <= x and y0 <= y and x1 >= x + w and y1 >= y + h and "fill" in st and st["fill"][0] == "f":
            ground = solidRgb(st)
    assert ground is not None
    return ground


class SliderHandles(unittest.TestCase):
    def test_no_label_lies_under_a_slider_handle(self):
        for product in ("0066", "0067"):
            rs = rows(product)
            byIndex = {r["index"]: r for r in rs}
            texts = labels(document(product), byIndex)
            sliders = [r for r in rs if r["widgetKind"] == SLIDER]
            self.assertGreater(len(sliders), 0)
            for r in sliders:
                boxes = travel(r)
                for what, b in texts:
                    hit = next((k for k, q in enumerate(boxes) if overlap(corners(b), q)), None)
                    self.assertIsNone(hit, "%s: %s under the handle of slider %d at value %s" %
                                      (product, what, r["index"], None if hit is None else hit / 200))

    def test_the_travel_reaches_what_the_old_titles_covered(self):
        # The handle of a style-11 slider at its lowest value covers the
        # strip along the bottom of the control that a title drawn there
        # would take (baseline 2.5 above the bottom edge); a horizontal
        # slider's tilted box at 0 covers the top left corner a name drawn
        # there would take.
        rs = {r["index"]: r for r in rows("0066")}
        x, y, w, h = rs[5]["bounds"]  # Makeup Gain, resting at 0 dB
        old = (x + w / 2 - 15, y + h - 8, x + w / 2 + 15, y + h - 2.5)
        self.assertTrue(overlap(corners(old), travel(rs[5])[0]))
        x, y, w, h = rs[10]["bounds"]  # the compressor's Mix
        old = (x + 25, y + 4, x + 40, y + 9.5)
        self.assertTrue(overlap(corners(old), travel(rs[10])[0]))


class FilterLegend(unittest.TestCase):
    FREQUENCIES = (20, 50, 100, 250, 500, 1000, 2000, 4000, 10000, 20000)

    def scaleBoxes(self, w):
        """The rectangles the frequency labels are centred in, in view
        coordinates: 20 Hz at x 39, 20 kHz at w - 39, decades evenly
        spaced; each label centred in x +- 20 over y 0.5 .. 13."""
        out = []
        for f in self.FREQUENCIES:
            x = round(39 + (w - 78) * math.log10(f / 20) / 3)
            out.append((f, (x - 20, 0.5, x + 20, 13.0)))
        return out

    def test_legend_clear_of_the_frequency_scale_and_of_itself(self):
        for product in ("0066", "0067"):
            doc = document(product)
            byRect = {}
            for r in rows(product):
                if r["widgetKind"] == SKETCH:
                    byRect.setdefault(tuple(r["bounds"]), []).append(r["index"])
            shared = [(rect, idx) for rect, idx in byRect.items() if len(idx) > 1]
            self.assertEqual(len(shared), 1, product)  # the filter view
            (rect, indices), = shared
            names = []
            for i in indices:
                items = doc["param-labels"][str(i)]["en"]
                self.assertTrue(items, i)
                names += [(i, box(it)) for it in items]
            for i, b in names:
                self.assertTrue(b[0] >= 0 and b[2] <= rect[2] and b[1] >= 0 and b[3] <= rect[3], (product, i, b))
                for f, s in self.scaleBoxes(rect[2]):
                    self.assertFalse(overlap(corners(b), corners(s)), "%s: legend of %d over %d Hz" % (product, i, f))
            for k, (i, a) in enumerate(names):
                for j, b in names[k + 1:]:
                    self.assertFalse(overlap(corners(a), corners(b)), "%s: legend of %d over %d" % (product, i, j))


class GainReductionScale(unittest.TestCase):
    def test_scale_contrast_light_at_least_dark_and_three_to_one(self):
        self.assertAlmostEqual(contrast((0, 0, 0), (255, 255, 255)), 21.0)
        self.assertAlmostEqual(contrast((119, 119, 119), (255, 255, 255)), 4.48, places=2)
        doc = document("0066")
        with open(os.path.join(ROOT, "products", "0066", "params", "parameter_table.toml"), "rb") as f:
            view = [v for v in tomllib.load(f)["editor"]["view"] if v["id"] == 0][0]
        ink = dict(zip(("default", "dark"), view["namedColours"]["text"]))
        ratio = {}
        for style in ("default", "dark"):
            ground = groundUnder(doc, GR_HISTORY, style)
            ratio[style] = contrast(over(tuple(ink[style]), GR_SCALE_ALPHA, ground), ground)
            self.assertGreaterEqual(ratio[style], 3.0, ratio)
        self.assertGreaterEqual(ratio["default"], ratio["dark"], ratio)

    def test_labels_over_the_history_read_in_both_schemes(self):
        doc = document("0066")
        byIndex = {r["index"]: r for r in rows("0066")}
        x, y, w, h = GR_HISTORY
        seen = 0
        for style in ("default", "dark"):
            ground = groundUnder(doc, GR_HISTORY, style)
            for key, byTag in doc["param-labels"].items():
                bx, by = byIndex[int(key)]["bounds"][:2]
                for it in byTag["en"]:
                    b = box(it, bx, by)
                    if b[0] >= x and b[2] <= x + w and b[1] >= y and b[3] <= y + h:
                        seen += 1
                        ink = solidRgb(it.get(style, it["default"]))
                        self.assertGreaterEqual(contrast(ink, ground), 3.0, (style, key))
            for it in doc["clump-labels"]["en"]:
                b = box(it)
                if b[0] >= x and b[2] <= x + w and b[1] >= y and b[3] <= y + h:
                    seen += 1
                    ink = solidRgb(it.get(style, it["default"]))
                    self.assertGreaterEqual(contrast(ink, ground), 3.0, (style, it["tag"], b))
        self.assertGreater(seen, 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
