#!/usr/bin/python3
"""Builds the editor's embedded fonts from the committed Inter and our icons.

    /usr/bin/python3 tools/fonts/build_fonts.py            # rewrites resources/fonts/
    /usr/bin/python3 tools/fonts/build_fonts.py --out DIR  # writes elsewhere (the test compares)

Outputs (the two built from Inter are under its SIL Open Font Licence; the
emblem fonts are entirely our own drawing):
- MrvNumbersCompressed.ttf: figures, Latin letters and punctuation from a
  horizontally compressed Inter instance, tabular figures ('tnum'), a narrow
  figure set ('ss01'), Inter's kerning ('kern'), the unit glyphs and the
  editor's icons at private-use code points (icons.py).
- CustomEmbedFont.ttf: Inter with its weight axis, slant fixed upright,
  reduced to Western European text.
- 0066/PluginSymbols.otf and 0067/PluginSymbols.otf: each product's three
  emblem glyphs, on the letters A, D and G.

The input is resources/fonts/Inter.var.ttf, not the system's copy, so a
rebuild gives the same bytes wherever it runs with the same fontTools.
"""

import argparse
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.misc.timeTools import timestampFromString
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.roundingPen import RoundingPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import outline  # noqa: E402
from icons import emblem_icons, symbol_icons  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
INTER = os.path.join(ROOT, "resources", "fonts", "Inter.var.ttf")

# Fixed dates keep rebuilt files byte-identical.
FONT_DATE = timestampFromString("Mon Jan  1 00:00:00 2024")
VERSION = "Version 1.000"
OUR_COPYRIGHT = ("Copyright 2016-2022 The Inter Project Authors (figures, letters and punctuation); "
                 "unit glyphs, icons and changes copyright the Ostrel developers")
OFL_TEXT = ("This Font Software is licensed under the SIL Open Font License, Version 1.1. "
            "This license is available with a FAQ at: https://openfontlicense.org")
OFL_URL = "https://openfontlicense.org"

# Western European text: Basic Latin, Latin-1, the Windows-1252 extras and
# the punctuation and symbols our value texts use. Characters Inter lacks are
# dropped when the set is used.
TEXT_CHARS = sorted(set(range(0x20, 0x7F)) | set(range(0xA0, 0x100)) | {
    0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x017D, 0x017E, 0x0192, 0x02C6, 0x02DC, 0x03BC, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E, 0x2022, 0x2026, 0x202F,
    0x2030, 0x2032, 0x2033, 0x2039, 0x203A, 0x2044, 0x20AC, 0x2122, 0x2190, 0x2191, 0x2192, 0x2193, 0x2212,
    0x221E, 0x2248, 0x2260, 0x2264, 0x2265, 0x2713})

DIGITS = list(range(0x30, 0x3A))

# The numbers font: Inter at this weight, its advances and outlines scaled
# horizontally by COMPRESS. The narrow figures come from a heavier instance
# compressed further, so their stems stay as dark as the regular figures'.
NUMBERS_WEIGHT = 640
COMPRESS = 0.86
NARROW_WEIGHT = 760
NARROW_COMPRESS = 0.70

# Unit glyphs: a unit suffix set as one glyph. The default set follows a
# quarter-size space the caller inserts; the two compact sets are drawn with
# no space before them (a size smaller than the number), so they carry their
# own lead. Mode 1 is narrower, mode 2 smaller.
UNIT_TEXTS = {0: "dB/Oct", 1: "kHz", 2: "Hz", 3: "dB", 4: "%", 5: "s", 6: "ms"}
UNIT_SETS = {
    0xE800: dict(sx=1.0, sy=1.0, lead_em=0.0, track_em=0.0),
    0xEB00: dict(sx=0.84, sy=1.0, lead_em=0.09, track_em=-0.01),
    0xEC00: dict(sx=0.80, sy=0.80, lead_em=0.07, track_em=0.0),
}
EXTRA_DEFAULT_UNITS = {0xE808: "BPM", 0xE809: "\u00d7"}


# ----------------------------------------------------------------- helpers


def load_inter():
    return TTFont(INTER, recalcTimestamp=False)


def gsub_single_map(font, feature_tag):
    """The single substitutions of one feature, as {from: to}."""
    gsub = font["GSUB"].table
    lookups = set()
    for fr in gsub.FeatureList.FeatureRecord:
        if fr.FeatureTag == feature_tag:
            lookups.update(fr.Feature.LookupListIndex)
    mapping = {}
    for li in sorted(lookups):
        for st in gsub.LookupList.Lookup[li].SubTable:
            if st.LookupType == 7:
                st = st.ExtSubTable
            if getattr(st, "mapping", None):
                for a, b in st.mapping.items():
                    mapping.setdefault(a, b)
    return mapping


def reduced_instance(weight, unicodes, extra_glyphs):
    """Inter at one weight, upright, holding only what we take from it."""
    font = load_inter()
    options = Options()
    options.glyph_names = True
    options.notdef_outline = True
    options.hinting = False
    options.layout_features = ["kern"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    subsetter = Subsetter(options)
    subsetter.populate(unicodes=unicodes, glyphs=extra_glyphs)
    subsetter.subset(font)
    return instancer.instantiateVariableFont(font, {"wght": weight, "slnt": 0})


class PairKerning:
    """Looks up the kerning of a glyph pair the way a shaper applies the
    'kern' feature: per lookup, the first subtable that matches decides."""

    def __init__(self, font):
        gpos = font["GPOS"].table
        indices = set()
        for fr in gpos.FeatureList.FeatureRecord:
            if fr.FeatureTag == "kern":
                indices.update(fr.Feature.LookupListIndex)
        self.subtables = []
        for li in sorted(indices):
            subs = []
            for st in gpos.LookupList.Lookup[li].SubTable:
                if st.LookupType == 9:
                    st = st.ExtSubTable
                if st.LookupType == 2:
                    subs.append(st)
            self.subtables.append(subs)

    @staticmethod
    def _value(record):
        return getattr(record, "XAdvance", 0) or 0 if record is not None else 0

    def __call__(self, left, right):
        total = 0
        for subs in self.subtables:
            for st in subs:
                if left not in st.Coverage.glyphs:
                    continue
                if st.Format == 1:
                    pair_set = st.PairSet[st.Coverage.glyphs.index(left)]
                    hit = next((r for r in pair_set.PairValueRecord if r.SecondGlyph == right), None)
                    if hit is None:
                        continue
                    total += self._value(hit.Value1)
                    break
                c1 = st.ClassDef1.classDefs.get(left, 0)
                c2 = st.ClassDef2.classDefs.get(right, 0)
                total += self._value(st.Class1Record[c1].Class2Record[c2].Value1)
                break
        return total


def recorded(glyphset, name):
    pen = DecomposingRecordingPen(glyphset)
    glyphset[name].draw(pen)
    return pen


def tt_glyph(draw):
    """A TrueType glyph from a drawing function that may use cubic curves."""
    pen = TTGlyphPen(None)
    draw(Cu2QuPen(RoundingPen(pen), max_err=1.0, reverse_direction=False))
    return pen.glyph()


def notdef_shape(width, height):
    inset = 60
    return outline.rect(inset, 0, width - inset, height) + outline.hole(
        outline.rect(inset + 100, 100, width - inset - 100, height - 100))


def write_font(font, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    font.recalcTimestamp = False
    font["head"].created = FONT_DATE
    font["head"].modified = FONT_DATE
    font.save(path)


# ------------------------------------------------------------- numbers font


def build_numbers_font(path):
    source = load_inter()
    cmap = source.getBestCmap()
    chars = [c for c in TEXT_CHARS if c in cmap]
    tnum = gsub_single_map(source, "tnum")
    tab_sources = {cmap[c]: tnum[cmap[c]] for c in DIGITS + [0x2C, 0x2E, 0x3A] if cmap[c] in tnum}
    del source

    base = reduced_instance(NUMBERS_WEIGHT, chars, sorted(tab_sources.values()))
    narrow = reduced_instance(NARROW_WEIGHT, DIGITS, sorted(tab_sources[cmap[c]] for c in DIGITS))
    base_set, narrow_set = base.getGlyphSet(), narrow.getGlyphSet()
    base_hmtx, narrow_hmtx = base["hmtx"], narrow["hmtx"]
    kern = PairKerning(base)

    upm = base["head"].unitsPerEm
    os2 = base["OS/2"]
    cap_height = os2.sCapHeight
    em_scale = upm / 1000.0  # icons are drawn on a 1000-unit em

    glyphs, metrics, char_map = {}, {}, {}
    order = [".notdef"]

    def add(name, glyph, advance):
        glyphs[name] = glyph
        metrics[name] = advance
        if name not in order:
            order.append(name)

    notdef_width = round(1200 * COMPRESS)
    nd = outline.transform(notdef_shape(notdef_width / em_scale, cap_height / em_scale), outline.scale(em_scale))
    add(".notdef", tt_glyph(lambda p: outline.draw_shape(nd, p)), notdef_width)

    def compressed(glyphset, hmtx, name, sx):
        rec = recorded(glyphset, name)
        return tt_glyph(lambda p: rec.replay(TransformPen(p, (sx, 0, 0, 1, 0, 0)))), round(hmtx[name][0] * sx)

    # Figures, letters and punctuation.
    for c in chars:
        name = cmap[c]
        glyph, adv = compressed(base_set, base_hmtx, name, COMPRESS)
        add(name, glyph, adv)
        char_map[c] = name

    # Tabular figures: Inter's own tabular forms, compressed alike. Their
    # advances can differ by a few units once the weight is interpolated, so
    # each is centred on one common advance: a column of figures must not
    # drift by even a unit.
    tab_names = {}
    figure_tabs = [tab_sources[cmap[c]] for c in DIGITS]
    tab_advance = max(round(base_hmtx[t][0] * COMPRESS) for t in figure_tabs)
    for src, tab in tab_sources.items():
        own = base_hmtx[tab][0] * COMPRESS
        adv = tab_advance if tab in figure_tabs else round(own)
        shift = (adv - own) / 2.0
        rec = recorded(base_set, tab)
        glyph = tt_glyph(lambda p, rec=rec, shift=shift: rec.replay(TransformPen(p, (COMPRESS, 0, 0, 1, shift, 0))))
        tab_names[src] = src + ".tf"
        add(tab_names[src], glyph, adv)

    # Narrow figures: the heavier tabular forms compressed further, all on one
    # advance.
    narrow_names = {}
    narrow_advance = max(round(narrow_hmtx[tab_sources[cmap[c]]][0] * NARROW_COMPRESS) for c in DIGITS)
    for c in DIGITS:
        src = tab_sources[cmap[c]]
        rec = recorded(narrow_set, src)
        shift = (narrow_advance - narrow_hmtx[src][0] * NARROW_COMPRESS) / 2.0
        glyph = tt_glyph(lambda p, rec=rec, shift=shift: rec.replay(
            TransformPen(p, (NARROW_COMPRESS, 0, 0, 1, shift, 0))))
        narrow_names[cmap[c]] = cmap[c] + ".ss01"
        add(narrow_names[cmap[c]], glyph, narrow_advance)

    # Unit glyphs, set from the same letters with the same kerning.
    def unit_glyph(text, sx, sy, lead_em, track_em):
        names = [char_map[ord(ch)] for ch in text]
        x = lead_em * upm
        placements = []
        for i, name in enumerate(names):
            if i > 0:
                x += kern(names[i - 1], name) * COMPRESS * sx + track_em * upm
            placements.append((name, x))
            x += base_hmtx[name][0] * COMPRESS * sx
        recs = [(recorded(base_set, n), px) for n, px in placements]

        def draw(pen):
            for rec, px in recs:
                rec.replay(TransformPen(pen, (COMPRESS * sx, 0, 0, sy, px, 0)))

        return tt_glyph(draw), round(x)

    for first, style in UNIT_SETS.items():
        for offset, text in UNIT_TEXTS.items():
            cp = first + offset
            name = "uni%04X" % cp
            glyph, adv = unit_glyph(text, **style)
            add(name, glyph, adv)
            char_map[cp] = name
    for cp, text in EXTRA_DEFAULT_UNITS.items():
        name = "uni%04X" % cp
        glyph, adv = unit_glyph(text, **UNIT_SETS[0xE800])
        add(name, glyph, adv)
        char_map[cp] = name

    # Icons, centred on half the cap height with equal side bearings.
    for cp, icon in sorted(symbol_icons().items()):
        name = "uni%04X" % cp
        shape = icon.shape
        x0, y0, x1, y1 = outline.bounds(shape)
        sb = icon.side_bearing
        dy = 0.0 if icon.baseline else cap_height / em_scale / 2.0 - (y0 + y1) / 2.0
        placed = outline.transform(shape, outline.compose(outline.scale(em_scale), outline.translate(sb - x0, dy)))
        advance = round((x1 - x0 + 2 * sb) * em_scale)
        add(name, tt_glyph(lambda p, s=placed: outline.draw_shape(s, p, clockwise_ink=True)), advance)
        char_map[cp] = name

    fb = FontBuilder(upm, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(char_map)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    hmetrics = {}
    for name in order:
        g = glyf[name]
        g.recalcBounds(glyf)
        hmetrics[name] = (metrics[name], getattr(g, "xMin", 0) if g.numberOfContours else 0)
    fb.setupHorizontalMetrics(hmetrics)
    hhea = base["hhea"]
    fb.setupHorizontalHeader(ascent=hhea.ascent, descent=hhea.descent, lineGap=hhea.lineGap)
    family = "MrvNumbersCompressed"
    fb.setupNameTable({
        "copyright": OUR_COPYRIGHT,
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": "Ostrel:%s:1.000" % family,
        "fullName": family + " Regular",
        "psName": family + "-Regular",
        "version": VERSION,
        "description": "Compressed figures with tabular ('tnum') and narrow ('ss01') sets, unit glyphs and "
                       "editor icons. Figures, letters and punctuation derived from Inter 3.019.",
        "licenseDescription": OFL_TEXT,
        "licenseInfoURL": OFL_URL,
    })
    fb.setupOS2(
        version=4, usWeightClass=600, usWidthClass=3, achVendID="NONE", fsType=0,
        sTypoAscender=os2.sTypoAscender, sTypoDescender=os2.sTypoDescender, sTypoLineGap=os2.sTypoLineGap,
        usWinAscent=os2.usWinAscent, usWinDescent=os2.usWinDescent, sxHeight=os2.sxHeight,
        sCapHeight=cap_height, fsSelection=0x40 | 0x80, usDefaultChar=0, usBreakChar=0x20, usMaxContext=2)
    fb.setupPost(keepGlyphNames=True)
    fb.setupHead(unitsPerEm=upm, created=FONT_DATE, modified=FONT_DATE, fontRevision=1.0)

    kern_glyphs = [char_map[c] for c in chars]
    lines = ["languagesystem DFLT dflt;", "languagesystem latn dflt;", ""]
    figures = [cmap[c] for c in DIGITS]
    lines.append("feature tnum {")
    lines.append("  sub [%s] by [%s];" % (" ".join(tab_names), " ".join(tab_names[n] for n in tab_names)))
    lines.append("} tnum;")
    lines.append("feature ss01 {")
    lines.append("  sub [%s %s] by [%s %s];" % (" ".join(figures), " ".join(tab_names[f] for f in figures),
                                               " ".join(narrow_names[f] for f in figures),
                                               " ".join(narrow_names[f] for f in figures)))
    lines.append("} ss01;")
    lines.append("feature kern {")
    for left in kern_glyphs:
        for right in kern_glyphs:
            value = kern(left, right)
            if value:
                lines.append("  pos %s %s %d;" % (left, right, round(value * COMPRESS)))
    lines.append("} kern;")
    addOpenTypeFeaturesFromString(fb.font, "\n".join(lines) + "\n")

    f = fb.font
    f["OS/2"].recalcUnicodeRanges(f)
    f["OS/2"].recalcAvgCharWidth(f)
    write_font(f, path)


# --------------------------------------------------------- custom text font


def build_custom_text_font(path):
    font = load_inter()
    cmap = font.getBestCmap()
    chars = [c for c in TEXT_CHARS if c in cmap]
    options = Options()
    options.glyph_names = True
    options.notdef_outline = True
    options.hinting = False
    options.layout_features = ["kern", "tnum", "pnum", "case", "ccmp", "locl", "mark", "mkmk", "calt", "liga",
                               "frac", "numr", "dnom", "sups", "subs", "ordn", "zero"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    subsetter = Subsetter(options)
    subsetter.populate(unicodes=chars)
    subsetter.subset(font)
    font = instancer.instantiateVariableFont(font, {"slnt": 0})

    # A modified version of Inter carries its own name (the licence asks a
    # derived font not to pass for the original) and no trademark notice.
    family = "CustomEmbedFont"
    name = font["name"]
    name.removeNames(nameID=7)
    for record in list(name.names):
        if record.nameID in (1, 4, 16, 18, 21):
            record.string = family
        elif record.nameID == 3:
            record.string = "Ostrel:%s:1.000" % family
        elif record.nameID == 6:
            record.string = family + "-Regular"
        elif record.nameID == 25:
            record.string = family
        elif record.nameID == 0:
            record.string = "Copyright 2016-2022 The Inter Project Authors; changes copyright the Ostrel developers"
        elif record.nameID == 5:
            record.string = VERSION + "; derived from Inter 3.019 (weight axis, upright, Western European)"
    for nid in (16, 17):
        name.removeNames(nameID=nid)
    font["OS/2"].achVendID = "NONE"
    write_font(font, path)


# ------------------------------------------------------------ emblem fonts


def build_emblem_font(product, path):
    upm, cap_height, ascent, descent = 1000, 700, 900, -200
    icons = emblem_icons(product)
    order = [".notdef"] + sorted(icons)
    charstrings, hmetrics = {}, {}

    def charstring(shape, width):
        pen = T2CharStringPen(width, None)
        outline.draw_shape(shape, RoundingPen(pen), clockwise_ink=False)
        return pen.getCharString()

    nd = notdef_shape(560, cap_height)
    charstrings[".notdef"] = charstring(nd, 560)
    hmetrics[".notdef"] = (560, round(outline.bounds(nd)[0]))
    for letter, icon in icons.items():
        x0, y0, x1, y1 = outline.bounds(icon.shape)
        sb = icon.side_bearing
        placed = outline.transform(icon.shape, outline.translate(sb - x0, cap_height / 2.0 - (y0 + y1) / 2.0))
        width = round(x1 - x0 + 2 * sb)
        charstrings[letter] = charstring(placed, width)
        hmetrics[letter] = (width, round(sb))

    family = "PluginSymbols"
    fb = FontBuilder(upm, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(letter): letter for letter in icons})
    fb.setupCFF(family + "-Regular", {"FullName": family + " Regular", "FamilyName": family, "Weight": "Regular",
                                      "Notice": "Emblems of the Ostrel plug-ins", "Copyright": "The Ostrel developers"},
                charstrings, {})
    fb.setupHorizontalMetrics(hmetrics)
    fb.setupHorizontalHeader(ascent=ascent, descent=descent)
    fb.setupNameTable({
        "copyright": "Copyright the Ostrel developers",
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": "Ostrel:%s:%s:1.000" % (family, product),
        "fullName": family + " Regular",
        "psName": family + "-Regular",
        "version": VERSION,
        "description": "; ".join("%s = %s" % (k, icons[k].meaning) for k in sorted(icons)),
    })
    fb.setupOS2(version=4, usWeightClass=400, achVendID="NONE", fsType=0, sTypoAscender=ascent,
                sTypoDescender=descent, sTypoLineGap=0, usWinAscent=ascent, usWinDescent=-descent, sxHeight=500,
                sCapHeight=cap_height, fsSelection=0x40 | 0x80, usDefaultChar=0, usBreakChar=0x20, usMaxContext=0)
    fb.setupPost()
    fb.setupHead(unitsPerEm=upm, created=FONT_DATE, modified=FONT_DATE, fontRevision=1.0)
    fb.font["OS/2"].recalcUnicodeRanges(fb.font)
    fb.font["OS/2"].recalcAvgCharWidth(fb.font)
    write_font(fb.font, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "resources", "fonts"))
    args = parser.parse_args()
    build_numbers_font(os.path.join(args.out, "MrvNumbersCompressed.ttf"))
    build_custom_text_font(os.path.join(args.out, "CustomEmbedFont.ttf"))
    for product in ("0066", "0067"):
        build_emblem_font(product, os.path.join(args.out, product, "PluginSymbols.otf"))


if __name__ == "__main__":
    main()
