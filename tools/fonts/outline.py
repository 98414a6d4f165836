"""A small outline kit for drawing icons as filled contours.

An icon is a Shape: a list of (sign, contour) pairs. A contour is a start
point and a list of segments, each ("L", p) or ("C", c1, c2, p), closed
implicitly. Sign +1 marks ink, -1 a hole cut out of the ink around it.

Fonts fill with the non-zero winding rule, so overlapping ink contours merge
without a boolean union, and a hole only needs the opposite direction. The
direction is not trusted to the drawing code: `draw_shape` measures each
contour and reverses it where needed, because one reversed hole would
otherwise fill in silently at some sizes and not at others.

Coordinates are font units with y up; angles are in degrees,
counter-clockwise from the positive x axis.
"""

import math

KAPPA = 0.5522847498  # cubic handle length of a quarter circle, per radius


class Contour:
    def __init__(self, start):
        self.start = (float(start[0]), float(start[1]))
        self.segments = []

    def line(self, p):
        self.segments.append(("L", (float(p[0]), float(p[1]))))
        return self

    def curve(self, c1, c2, p):
        self.segments.append(("C", tuple(map(float, c1)), tuple(map(float, c2)), (float(p[0]), float(p[1]))))
        return self

    def end(self):
        return self.segments[-1][-1] if self.segments else self.start

    def points(self):
        """Every point, on-curve and off-curve, in drawing order."""
        pts = [self.start]
        for seg in self.segments:
            pts.extend(seg[1:])
        return pts

    def signed_area(self):
        """Area of the control polygon; its sign is the contour's direction
        (positive = counter-clockwise with y up)."""
        pts = self.points()
        a = 0.0
        for i in range(len(pts)):
            x0, y0 = pts[i]
            x1, y1 = pts[(i + 1) % len(pts)]
            a += x0 * y1 - x1 * y0
        return a / 2.0

    def reversed(self):
        nodes = [self.start] + [seg[-1] for seg in self.segments]
        out = Contour(nodes[-1])
        for i in range(len(self.segments) - 1, -1, -1):
            seg = self.segments[i]
            target = nodes[i]
            if seg[0] == "L":
                out.line(target)
            else:
                out.curve(seg[2], seg[1], target)
        return out

    def transformed(self, m):
        out = Contour(apply(m, self.start))
        for seg in self.segments:
            if seg[0] == "L":
                out.line(apply(m, seg[1]))
            else:
                out.curve(apply(m, seg[1]), apply(m, seg[2]), apply(m, seg[3]))
        return out


# Affine matrices are (a, b, c, d, e, f): x' = a x + c y + e, y' = b x + d y + f.
IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)


def apply(m, p):
    a, b, c, d, e, f = m
    x, y = p
    return (a * x + c * y + e, b * x + d * y + f)


def compose(m2, m1):
    """The matrix that applies m1 first, then m2."""
    a1, b1, c1, d1, e1, f1 = m1
    a2, b2, c2, d2, e2, f2 = m2
    return (a2 * a1 + c2 * b1, b2 * a1 + d2 * b1, a2 * c1 + c2 * d1, b2 * c1 + d2 * d1,
            a2 * e1 + c2 * f1 + e2, b2 * e1 + d2 * f1 + f2)


def translate(dx, dy):
    return (1.0, 0.0, 0.0, 1.0, float(dx), float(dy))


def scale(sx, sy=None, about=(0.0, 0.0)):
    sy = sx if sy is None else sy
    cx, cy = about
    return (float(sx), 0.0, 0.0, float(sy), cx - sx * cx, cy - sy * cy)


def rotate(degrees, about=(0.0, 0.0)):
    r = math.radians(degrees)
    c, s = math.cos(r), math.sin(r)
    cx, cy = about
    return (c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy)


def transform(shape, m):
    return [(sign, contour.transformed(m)) for sign, contour in shape]


def mirror_x(shape, about_x):
    return transform(shape, (-1.0, 0.0, 0.0, 1.0, 2.0 * about_x, 0.0))


def hole(shape):
    """The same contours as holes (ink becomes cut-out)."""
    return [(-sign, contour) for sign, contour in shape]


# ---------------------------------------------------------------- primitives


def polygon(points):
    c = Contour(points[0])
    for p in points[1:]:
        c.line(p)
    return [(1, c)]


def rect(x0, y0, x1, y1):
    return polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def _polar(cx, cy, r, degrees):
    a = math.radians(degrees)
    return (cx + r * math.cos(a), cy + r * math.sin(a))


def arc_onto(contour, cx, cy, rx, ry, a0, a1):
    """Appends an elliptical arc from angle a0 to a1 (the contour must be at
    the arc's start), split into pieces of at most 90 degrees."""
    pieces = max(1, int(math.ceil(abs(a1 - a0) / 90.0 - 1e-9)))
    step = (a1 - a0) / pieces
    for i in range(pieces):
        s = math.radians(a0 + i * step)
        e = math.radians(a0 + (i + 1) * step)
        k = 4.0 / 3.0 * math.tan((e - s) / 4.0)
        p0 = (cx + rx * math.cos(s), cy + ry * math.sin(s))
        p3 = (cx + rx * math.cos(e), cy + ry * math.sin(e))
        c1 = (p0[0] - k * rx * math.sin(s), p0[1] + k * ry * math.cos(s))
        c2 = (p3[0] + k * rx * math.sin(e), p3[1] - k * ry * math.cos(e))
        contour.curve(c1, c2, p3)
    return contour


def ellipse(cx, cy, rx, ry):
    c = Contour((cx + rx, cy))
    arc_onto(c, cx, cy, rx, ry, 0.0, 360.0)
    return [(1, c)]


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r)


def ring(cx, cy, r_outer, r_inner):
    return circle(cx, cy, r_outer) + hole(circle(cx, cy, r_inner))


def ellipse_ring(cx, cy, rx, ry, width):
    return ellipse(cx, cy, rx + width / 2, ry + width / 2) + hole(ellipse(cx, cy, rx - width / 2, ry - width / 2))


def round_rect(x0, y0, x1, y1, r):
    r = min(r, (x1 - x0) / 2.0, (y1 - y0) / 2.0)
    c = Contour((x0 + r, y0))
    c.line((x1 - r, y0))
    arc_onto(c, x1 - r, y0 + r, r, r, -90.0, 0.0)
    c.line((x1, y1 - r))
    arc_onto(c, x1 - r, y1 - r, r, r, 0.0, 90.0)
    c.line((x0 + r, y1))
    arc_onto(c, x0 + r, y1 - r, r, r, 90.0, 180.0)
    c.line((x0, y0 + r))
    arc_onto(c, x0 + r, y0 + r, r, r, 180.0, 270.0)
    return [(1, c)]


def round_rect_ring(x0, y0, x1, y1, r, width):
    h = width / 2.0
    return round_rect(x0 - h, y0 - h, x1 + h, y1 + h, r + h) + hole(
        round_rect(x0 + h, y0 + h, x1 - h, y1 - h, max(r - h, 0.0)))


def arc_band(cx, cy, r, width, a0, a1, caps="round"):
    """A stroked circular arc from a0 to a1 (either direction)."""
    ro, ri = r + width / 2.0, r - width / 2.0
    c = Contour(_polar(cx, cy, ro, a0))
    arc_onto(c, cx, cy, ro, ro, a0, a1)
    c.line(_polar(cx, cy, ri, a1))
    arc_onto(c, cx, cy, ri, ri, a1, a0)
    shape = [(1, c)]
    if caps == "round":
        for a in (a0, a1):
            p = _polar(cx, cy, r, a)
            shape += circle(p[0], p[1], width / 2.0)
    return shape


def stroke(points, width, caps="round", joins="round", closed=False, miter_limit=2.0):
    """A polyline stroked with the given width.

    Joins are mitred where the turn is gentle and bevelled beyond the miter
    limit; with round joins a disc also covers every inner vertex, so a sharp
    corner (a tick, a pulse trace) keeps its full weight. Round caps are discs.
    """
    pts = [tuple(map(float, p)) for p in points]
    n = len(pts)
    h = width / 2.0

    def unit_normal(p, q):
        dx, dy = q[0] - p[0], q[1] - p[1]
        ln = math.hypot(dx, dy)
        return (-dy / ln, dx / ln)

    seg_count = n if closed else n - 1
    normals = [unit_normal(pts[i], pts[(i + 1) % n]) for i in range(seg_count)]

    def side(sign):
        out = []
        for i in range(n):
            if not closed and i == 0:
                nx, ny = normals[0]
                out.append((pts[0][0] + sign * h * nx, pts[0][1] + sign * h * ny))
                continue
            if not closed and i == n - 1:
                nx, ny = normals[-1]
                out.append((pts[-1][0] + sign * h * nx, pts[-1][1] + sign * h * ny))
                continue
            n0 = normals[(i - 1) % seg_count]
            n1 = normals[i % seg_count]
            mx, my = n0[0] + n1[0], n0[1] + n1[1]
            ml = math.hypot(mx, my)
            cos_half = ml / 2.0
            p = pts[i]
            if ml < 1e-9 or 1.0 / cos_half > miter_limit:
                out.append((p[0] + sign * h * n0[0], p[1] + sign * h * n0[1]))
                out.append((p[0] + sign * h * n1[0], p[1] + sign * h * n1[1]))
            else:
                k = h / cos_half
                out.append((p[0] + sign * k * mx / ml, p[1] + sign * k * my / ml))
        return out

    left = side(+1)
    right = side(-1)
    if closed:
        shape = polygon(left) + hole(polygon(right))
        # The hole's direction is fixed by draw_shape; which side is outside
        # depends on the polyline's own direction.
        if abs(polygon(left)[0][1].signed_area()) < abs(polygon(right)[0][1].signed_area()):
            shape = polygon(right) + hole(polygon(left))
    else:
        shape = polygon(left + right[::-1])
    if joins == "round":
        inner = range(n) if closed else range(1, n - 1)
        for i in inner:
            shape += circle(pts[i][0], pts[i][1], h)
    if caps == "round" and not closed:
        shape += circle(pts[0][0], pts[0][1], h) + circle(pts[-1][0], pts[-1][1], h)
    return shape


def bounds(shape):
    """The exact box of the ink (curve extrema, not control points): what a
    rasteriser fills, and so what centring must use."""
    from fontTools.pens.boundsPen import BoundsPen

    pen = BoundsPen(None)
    draw_shape(shape, pen)
    return pen.bounds


# ---------------------------------------------------------------- output


def draw_shape(shape, pen, clockwise_ink=True):
    """Draws the shape into a segment pen. Ink goes clockwise (TrueType's
    convention) or counter-clockwise (PostScript's), holes the other way."""
    for sign, contour in shape:
        ink_is_cw = clockwise_ink if sign > 0 else not clockwise_ink
        is_cw = contour.signed_area() < 0
        c = contour if is_cw == ink_is_cw else contour.reversed()
        pen.moveTo(c.start)
        for seg in c.segments:
            if seg[0] == "L":
                pen.lineTo(seg[1])
            else:
                pen.curveTo(seg[1], seg[2], seg[3])
        pen.closePath()
