"""The editor's icons, drawn here as outlines on a 1000-unit em.

Every icon is drawn around (0, 0); the font builder centres its box on half
the cap height, because the editor centres glyph runs on the cap height, and
gives it equal side bearings, because buttons centre on the advance. A few
glyphs that sit in running text (sharp, flat) are placed on the baseline
instead: they set `baseline=True` and are drawn in text coordinates.

Sizes are chosen for the sizes the editor draws them at (13 to 21 px for
button glyphs): strokes of 75 to 95 units stay at least one pixel wide, and
the details that carry the meaning are no smaller than two pixels at 14 px.
"""

import math

from outline import (arc_band, circle, compose, ellipse_ring, hole, mirror_x, polygon, rect, ring, rotate,
                     round_rect_ring, stroke, transform, translate, Contour, arc_onto)


class Icon:
    def __init__(self, shape, meaning, side_bearing=70, baseline=False, advance=None):
        self.shape = shape
        self.meaning = meaning
        self.side_bearing = side_bearing
        self.baseline = baseline
        self.advance = advance


def arrowhead(base, direction_deg, half_width, length):
    """A triangle whose base is centred on `base`, pointing along the
    direction."""
    a = math.radians(direction_deg)
    dx, dy = math.cos(a), math.sin(a)
    nx, ny = -dy, dx
    bx, by = base
    return polygon([(bx + nx * half_width, by + ny * half_width), (bx + dx * length, by + dy * length),
                    (bx - nx * half_width, by - ny * half_width)])


def _undo():
    # A hooked arrow turning back to the left: an arc over the top whose left
    # end carries the head, pointing down along the arc.
    cx, cy, r, w = 40.0, -70.0, 230.0, 85.0
    shape = arc_band(cx, cy, r, w, -35.0, 180.0, caps="none")
    start = (cx + r * math.cos(math.radians(-35.0)), cy + r * math.sin(math.radians(-35.0)))
    shape += circle(start[0], start[1], w / 2)
    shape += arrowhead((cx - r, cy + 1.0), -90.0, 150.0, 175.0)
    return shape


def _reset():
    # A circle of three quarters and a bit, its open end carrying the head:
    # "start again" rather than "one step back".
    r, w = 240.0, 78.0
    a0, a1 = 115.0, -195.0  # clockwise
    shape = arc_band(0.0, 0.0, r, w, a1, a0, caps="none")
    p0 = (r * math.cos(math.radians(a0)), r * math.sin(math.radians(a0)))
    shape += circle(p0[0], p0[1], w / 2)
    end = (r * math.cos(math.radians(a1)), r * math.sin(math.radians(a1)))
    tangent = a1 - 90.0  # clockwise travel
    shape += arrowhead((end[0] - 2.0 * math.cos(math.radians(tangent)),
                        end[1] - 2.0 * math.sin(math.radians(tangent))), tangent, 160.0, 180.0)
    return shape


def _chevron(direction):
    s = 1.0 if direction > 0 else -1.0
    return stroke([(-s * 115.0, 235.0), (s * 115.0, 0.0), (-s * 115.0, -235.0)], 95.0, caps="round", joins="miter")


def _gear():
    teeth, r_tip, r_root, r_hole = 8, 335.0, 250.0, 110.0
    pitch = 360.0 / teeth
    tip_half, root_half = 9.0, 15.0
    c = None
    for k in range(teeth):
        t = 90.0 + k * pitch
        flank_root_a = t - root_half
        flank_tip_a = t - tip_half
        pr = (r_root * math.cos(math.radians(flank_root_a)), r_root * math.sin(math.radians(flank_root_a)))
        if c is None:
            c = Contour(pr)
        else:
            arc_onto(c, 0.0, 0.0, r_root, r_root, prev_root_a, flank_root_a)
        c.line((r_tip * math.cos(math.radians(flank_tip_a)), r_tip * math.sin(math.radians(flank_tip_a))))
        arc_onto(c, 0.0, 0.0, r_tip, r_tip, flank_tip_a, t + tip_half)
        prev_root_a = t + root_half
        c.line((r_root * math.cos(math.radians(prev_root_a)), r_root * math.sin(math.radians(prev_root_a))))
    arc_onto(c, 0.0, 0.0, r_root, r_root, prev_root_a, 90.0 - root_half + 360.0)
    return [(1, c)] + hole(circle(0.0, 0.0, r_hole))


def _pulse():
    return stroke([(-340, 0), (-180, 0), (-110, 175), (-10, -275), (95, 295), (170, 0), (340, 0)], 78.0)


def _globe():
    # Meridian and equator only: latitude lines run together below 16 px.
    shape = ring(0.0, 0.0, 340.0, 272.0)
    shape += ellipse_ring(0.0, 0.0, 122.0, 306.0, 62.0)
    shape += rect(-306.0, -31.0, 306.0, 31.0)
    return shape


def _midi():
    # A five-pin connector face: the pins on a half circle, the key at the top.
    # Pins of at least a pixel and a half at 14 px, so they stay apart.
    shape = ring(0.0, 0.0, 345.0, 285.0)
    for a in (180.0, 225.0, 270.0, 315.0, 0.0):
        shape += circle(158.0 * math.cos(math.radians(a)), 158.0 * math.sin(math.radians(a)) - 10.0, 58.0)
    shape += rect(-52.0, 175.0, 52.0, 300.0)
    return shape


def _book():
    left = polygon([(-30.0, -265.0), (-340.0, -195.0), (-340.0, 285.0), (-30.0, 215.0)])
    return left + mirror_x(left, 0.0)


def _link():
    one = round_rect_ring(-330.0, -115.0, 20.0, 115.0, 115.0, 72.0)
    two = round_rect_ring(-20.0, -115.0, 330.0, 115.0, 115.0, 72.0)
    return transform(one + two, rotate(45.0))


def _sliders():
    shape = []
    for y, knob in ((215.0, -135.0), (0.0, 150.0), (-215.0, -35.0)):
        shape += rect(-330.0, y - 30.0, 330.0, y + 30.0)
        shape += circle(knob, y, 88.0)
    return shape


def _arrow(direction):
    s = 1.0 if direction > 0 else -1.0
    shaft = rect(min(-s * 250.0, s * 40.0), -42.0, max(-s * 250.0, s * 40.0), 42.0)
    return shaft + polygon([(s * 20.0, 175.0), (s * 255.0, 0.0), (s * 20.0, -175.0)])


def _cross():
    return stroke([(-225, -225), (225, 225)], 88.0) + stroke([(-225, 225), (225, -225)], 88.0)


def _home():
    return polygon([(0, 315), (330, 35), (245, 35), (245, -300), (75, -300), (75, -95), (-75, -95), (-75, -300),
                    (-245, -300), (-245, 35), (-330, 35)])


def _sharp():
    # Drawn in text coordinates (baseline 0, cap height 727): the verticals
    # stand a little past the cap height and the baseline, the thick bars
    # rise to the right as engraved sharps do.
    shape = rect(-125.0, -130.0, -70.0, 800.0) + rect(70.0, -70.0, 125.0, 860.0)
    for yc in (215.0, 515.0):
        shape += polygon([(-235.0, yc - 110.0), (235.0, yc - 10.0), (235.0, yc + 110.0), (-235.0, yc + 10.0)])
    return shape


def _flat():
    stem = rect(-185.0, -5.0, -125.0, 860.0)
    outer = Contour((-150.0, -5.0))
    outer.curve((60.0, 85.0), (235.0, 215.0), (205.0, 355.0))
    outer.curve((180.0, 470.0), (20.0, 470.0), (-150.0, 345.0))
    inner = Contour((-125.0, 85.0))
    inner.curve((25.0, 150.0), (130.0, 245.0), (118.0, 330.0))
    inner.curve((105.0, 400.0), (10.0, 395.0), (-125.0, 285.0))
    return stem + [(1, outer), (-1, inner)]


def _tick():
    return stroke([(-305, 15), (-95, -205), (315, 265)], 120.0)


def _triangle(points):
    return polygon(points)


def symbol_icons():
    """Code point -> Icon for the symbols font."""
    return {
        0xE104: Icon(_gear(), "settings gear: Preferences menu and the preset menu"),
        0xE110: Icon(_undo(), "undo: arrow turning back to the left"),
        0xE111: Icon(mirror_x(_undo(), 0.0), "redo: arrow turning forward to the right"),
        0xE113: Icon(_triangle([(-265, 150), (265, 150), (0, -175)]), "section expanded: triangle pointing down"),
        0xE114: Icon(_triangle([(-150, 265), (175, 0), (-150, -265)]), "section collapsed: triangle pointing right"),
        0xE118: Icon(_sliders(), "advanced controls: three sliders"),
        0xE11B: Icon(_book(), "manual: open book"),
        0xE11C: Icon(_globe(), "language: globe"),
        0xE11D: Icon(_link(), "settings URL: chain link"),
        0xE11E: Icon(_pulse(), "diagnostics: pulse trace"),
        0xE11F: Icon(_reset(), "reset meters: circular arrow"),
        0xE120: Icon(_midi(), "MIDI learn: five-pin connector"),
        0xE207: Icon(_arrow(+1), "copy A to B: arrow pointing right"),
        0xE208: Icon(_arrow(-1), "copy B to A: arrow pointing left"),
        0xE238: Icon(_triangle([(-115, 205), (135, 0), (-115, -205)]), "sub-menu: small triangle pointing right"),
        0xE23A: Icon(rect(-260, -45, 260, 45), "zoom out: minus"),
        0xE23B: Icon(rect(-260, -45, 260, 45) + rect(-45, -260, 45, 260), "zoom in and new preset: plus"),
        0xE80A: Icon(_chevron(-1), "previous preset: chevron pointing left"),
        0xE80B: Icon(_chevron(+1), "next preset: chevron pointing right"),
        0xE80C: Icon(_triangle([(75, 160), (-75, 0), (75, -160)]), "choice arrow left: narrow triangle",
                     side_bearing=20),
        0xE80D: Icon(_triangle([(-75, 160), (75, 0), (-75, -160)]), "choice arrow right: narrow triangle",
                     side_bearing=20),
        0xE906: Icon(_cross(), "dismiss: cross"),
        0xE907: Icon(_home(), "default preset: house"),
        0x2714: Icon(_tick(), "ticked menu item: heavy check mark"),
        0x266F: Icon(_sharp(), "music sharp sign", side_bearing=45, baseline=True),
        0x266D: Icon(_flat(), "music flat sign", side_bearing=45, baseline=True),
    }


# ------------------------------------------------------------------ emblems


def _knee_curve():
    """Input/output curve of a compressor: one to one below the knee, a
    quarter above it, with a soft knee between."""
    pts = []
    knee, width, ratio = 0.0, 140.0, 4.0
    x = -240.0
    while x <= 240.0 + 1e-6:
        if x < knee - width / 2:
            y = x
        elif x > knee + width / 2:
            y = knee + (x - knee) / ratio
        else:
            d = x - knee + width / 2
            y = x + (1.0 / ratio - 1.0) * d * d / (2.0 * width)
        pts.append((x, y))
        x += 20.0
    return pts


def _soft_clipped_sine():
    pts = []
    drive = 2.4
    for i in range(0, 67):
        x = -330.0 + i * 10.0
        s = math.sin(2.0 * math.pi * (x + 330.0) / 660.0)
        pts.append((x, 250.0 * math.tanh(drive * s) / math.tanh(drive)))
    return pts


def emblem_icons(product):
    """Letter -> Icon for one product's emblem font."""
    if product == "0066":
        # A level graph: axes, the curve, and the dashed one-to-one line past
        # the knee that shows what the compressor takes off.
        badge = ring(0.0, 0.0, 470.0, 405.0)
        badge += stroke([(-270.0, 265.0), (-270.0, -270.0), (265.0, -270.0)], 36.0, joins="miter")
        badge += stroke(_knee_curve(), 80.0)
        for t0 in (95.0, 160.0, 225.0):
            badge += stroke([(t0, t0), (t0 + 40.0, t0 + 40.0)], 36.0)
        badge_meaning = "product emblem: a compressor's input/output curve with a soft knee, in a ring"
    else:
        badge = ring(0.0, 0.0, 470.0, 405.0) + stroke(_soft_clipped_sine(), 78.0)
        badge_meaning = "product emblem: one period of a softly clipped sine, in a ring"
    options = round_rect_ring(-520.0, -290.0, 520.0, 290.0, 150.0, 62.0)
    for x in (-235.0, 0.0, 235.0):
        options += circle(x, 0.0, 72.0)
    flask = stroke([(-105, 420), (105, 420), (105, 150), (345, -330), (-345, -330), (-105, 150)], 66.0,
                   closed=True, joins="miter", miter_limit=4.0)
    flask += rect(-175.0, 400.0, 175.0, 462.0)
    flask += polygon([(-262.0, -285.0), (262.0, -285.0), (175.0, -110.0), (-175.0, -110.0)])
    return {
        "A": Icon(badge, badge_meaning, side_bearing=30),
        "D": Icon(options, "plug-in options: three dots in a rounded frame", side_bearing=30),
        "G": Icon(flask, "prerelease build: laboratory flask", side_bearing=30),
    }
