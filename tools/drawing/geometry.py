"""Paths in the drawing description's form: points and verbs (0 move,
1 line, 2 quadratic, 4 cubic, 5 close). No conics: the description carries
no conic weights, so arcs are cubic."""

KAPPA = 0.5522847498  # cubic control distance of a quarter circle


def r2(v):
    """Coordinates with two decimals keep the document small; a hundredth of
    a unit is below what any scale shows."""
    v = round(v, 2)
    return int(v) if v == int(v) else v


class Path:
    def __init__(self):
        self.pts = []
        self.verbs = []

    def move(self, x, y):
        self.pts.append([r2(x), r2(y)])
        self.verbs.append(0)
        return self

    def line(self, x, y):
        self.pts.append([r2(x), r2(y)])
        self.verbs.append(1)
        return self

    def quad(self, x1, y1, x2, y2):
        self.pts += [[r2(x1), r2(y1)], [r2(x2), r2(y2)]]
        self.verbs.append(2)
        return self

    def cubic(self, x1, y1, x2, y2, x3, y3):
        self.pts += [[r2(x1), r2(y1)], [r2(x2), r2(y2)], [r2(x3), r2(y3)]]
        self.verbs.append(4)
        return self

    def close(self):
        self.verbs.append(5)
        return self

    def extend(self, other):
        self.pts += other.pts
        self.verbs += other.verbs
        return self

    def empty(self):
        return not self.verbs

    def bounds(self):
        xs = [p[0] for p in self.pts]
        ys = [p[1] for p in self.pts]
        return (min(xs), min(ys), max(xs), max(ys))

    # Closed shapes. reverse=True winds the other way, so that inside a
    # shape wound normally it cuts a hole (the description fills by winding).
    def rect(self, x, y, w, h, reverse=False):
        corners = [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
        if reverse:
            corners = [corners[0]] + corners[:0:-1]
        self.move(*corners[0])
        for c in corners[1:]:
            self.line(*c)
        return self.close()

    def rrect(self, x, y, w, h, r, reverse=False):
        r = max(0.0, min(r, w / 2, h / 2))
        if r == 0:
            return self.rect(x, y, w, h, reverse)
        k = r * KAPPA
        if not reverse:
            self.move(x + r, y)
            self.line(x + w - r, y)
            self.cubic(x + w - r + k, y, x + w, y + r - k, x + w, y + r)
            self.line(x + w, y + h - r)
            self.cubic(x + w, y + h - r + k, x + w - r + k, y + h, x + w - r, y + h)
            self.line(x + r, y + h)
            self.cubic(x + r - k, y + h, x, y + h - r + k, x, y + h - r)
            self.line(x, y + r)
            self.cubic(x, y + r - k, x + r - k, y, x + r, y)
        else:
            self.move(x + r, y)
            self.cubic(x + r - k, y, x, y + r - k, x, y + r)
            self.line(x, y + h - r)
            self.cubic(x, y + h - r + k, x + r - k, y + h, x + r, y + h)
            self.line(x + w - r, y + h)
            self.cubic(x + w - r + k, y + h, x + w, y + h - r + k, x + w, y + h - r)
            self.line(x + w, y + r)
            self.cubic(x + w, y + r - k, x + w - r + k, y, x + w - r, y)
            self.line(x + r, y)
        return self.close()

    def circle(self, cx, cy, r, reverse=False):
        return self.rrect(cx - r, cy - r, 2 * r, 2 * r, r, reverse)

    def translated(self, dx, dy):
        p = Path()
        p.pts = [[r2(a + dx), r2(b + dy)] for a, b in self.pts]
        p.verbs = list(self.verbs)
        return p
