"""Label text turned into outlines from our fonts (fontTools): the plug-in
draws labels as paths, so they look the same whatever fonts a machine has.

Labels are set without kerning; they are short, mostly capitals, and
tracked, where the default spacing reads evenly."""

import os

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

from geometry import Path

FONTS = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "fonts")

_fonts = {}


def _font(name):
    if name not in _fonts:
        _fonts[name] = TTFont(os.path.join(FONTS, name))
    return _fonts[name]


class _PathPen(BasePen):
    def __init__(self, glyphSet, path, scale, x0, y0):
        super().__init__(glyphSet)
        self.path, self.s, self.x0, self.y0 = path, scale, x0, y0

    def _p(self, pt):
        return (self.x0 + pt[0] * self.s, self.y0 - pt[1] * self.s)

    def _moveTo(self, pt):
        self.path.move(*self._p(pt))

    def _lineTo(self, pt):
        self.path.line(*self._p(pt))

    def _qCurveToOne(self, p1, p2):
        self.path.quad(*self._p(p1), *self._p(p2))

    def _curveToOne(self, p1, p2, p3):
        self.path.cubic(*self._p(p1), *self._p(p2), *self._p(p3))

    def _closePath(self):
        self.path.close()

    def _endPath(self):
        pass


class Face:
    """One font at one weight."""

    def __init__(self, file="Inter.var.ttf", weight=None):
        self.font = _font(file)
        location = {"wght": weight} if weight is not None and "fvar" in self.font else None
        self.glyphs = self.font.getGlyphSet(location=location)
        self.cmap = self.font.getBestCmap()
        self.upm = self.font["head"].unitsPerEm
        self.capHeight = self.font["OS/2"].sCapHeight / self.upm

    def glyph(self, ch):
        return self.cmap.get(ord(ch)) or self.cmap.get(ord("?"))

    def width(self, text, size, tracking=0.0):
        s = size / self.upm
        w = sum(self.glyphs[self.glyph(c)].width * s for c in text)
        return w + tracking * size * max(0, len(text) - 1)

    def outline(self, text, size, x, baseline, align="left", tracking=0.0):
        """The text's outlines with the baseline at `baseline`; x is the left
        edge, the centre or the right edge by `align`."""
        w = self.width(text, size, tracking)
        if align == "centre":
            x -= w / 2
        elif align == "right":
            x -= w
        s = size / self.upm
        path = Path()
        for c in text:
            g = self.glyphs[self.glyph(c)]
            g.draw(_PathPen(self.glyphs, path, s, x, baseline))
            x += g.width * s + tracking * size
        return path, w
