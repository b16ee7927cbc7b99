"""Zabolin art library: the one shared style for every generated picture.

Picture generators (assets/pictures/<folder>/<name>.svg.py) import this module,
build an SVG string and print it on stdout; tools/build_assets.py runs every
generator with the repository root as working directory and with tools/, the
generator's folder and every folder above it up to assets/pictures on
PYTHONPATH, so a generator simply starts with

    import artlib as A
    print(A.cat_picture(0))

A generator must be deterministic (no clock, no unseeded random).

Everything is in pixels at 2x density (1 design point = 2 px).

Style rules (see the art direction):
  * Flat fills, one soft shade (a darker tone along the lower-right edge) and one
    highlight (white ellipse, upper left, 60 % opacity).            -> shaded_circle,
                                                                       shaded_rrect
  * Outlines 3 px, colour = fill darkened (outline_of), round joins. -> OUTLINE_W
  * 2 px transparent margin on every picture.                        -> MARGIN
  * Shadows: black ellipse / shape at 18 % opacity, 3 px down.       -> shadow_*
  * Text: "Cherry Bomb" (a round, heavy display face) for Latin and numbers,
    "M PLUS 2" ExtraBold for Japanese (chosen automatically by `text`; Black in
    display lettering), so a Japanese picture is as heavy as its English twin;
    on light panels warm brown TEXT_BROWN, on dark backgrounds white with a
    2 px brown outline (`text(..., outline=...)`).
  * Buttons: rounded rectangle, radius 24, lighter top half, 4 px darker bottom
    edge; the pressed picture is the same button 4 px lower, edge gone, a little
    darker.                                                          -> button_svg
  * Cats: round body with ears, face and a kind cue; see `cat`.

Main entry points:
  doc(w, h, body, defs="")                   full SVG document string
  text(x, y, s, size, ...)                   text element(s); width via text_width
  fit_size(s, max_w, size)                   largest size <= size that fits max_w
  button_svg(w, h, label, pressed=..., ...)  complete button picture
  button_group(x, y, w, h, ...)              the same as a group inside a picture
  panel(x, y, w, h, ...)                     cream window panel with wood border
  cat(cx, cy, r, kind, variant=..., mood=...) a round cat (kinds 0-5)
  cat_picture(kind, variant)                 the pit cat picture (148 px)
  display_text(x, y, s, size, fill=...)      big title lettering (rim, outline, shade)
  cloud, sparkle, star_path, lightning_path, rrect_path, heart_path, paw_path
  ids.new(prefix)                            unique ids for defs inside one document
  SCREEN_W, FIELD_BACK_H, ...                the game screen's layout numbers
"""

import colorsys
import functools
import math
import struct

# ----------------------------------------------------------------------------
# Palette
# ----------------------------------------------------------------------------

# The Okabe-Ito hues, with the lightness of kinds 0-3 spread apart (orange a little lighter,
# green and purple darker) so that every pair of the four stays at least 20 apart (CIELAB) for
# protan, deutan and tritan eyes; tools/colour_check.py measures it on the built pictures.
CAT_FILL = {
    0: "#F8B000",  # orange, tabby stripes on the forehead and flanks
    1: "#5EB9EB",  # sky blue, round ears, big eyes
    2: "#00674B",  # bluish green, a dark ear and head patch
    3: "#C05A9C",  # reddish purple, closed happy eyes, a pale heart on the forehead
    4: "#F0E442",  # fever yellow, gold outline, star on the forehead
    5: "#D55E00",  # fever vermilion, lightning mark
}
GOLD = "#B8860B"          # outline of the yellow fever cat, gold trims
GOLD_LIGHT = "#FFD54A"
CREAM = "#FFF4E0"          # menu background
CREAM_DARK = "#F3DDBA"
SKY_TOP = "#BFE8FF"        # pale sky behind the pit (two-stop gradient)
SKY_BOTTOM = "#E9F7FF"
WOOD = "#C8956A"           # pit bowl
WOOD_DARK = "#A9744F"
TEXT_BROWN = "#8A644A"     # rgb(138, 100, 74): text on light panels, text outlines
WHITE = "#FFFFFF"
PINK = "#F7A1B5"           # noses, cheeks, inner ears
BUTTON_ORANGE = "#F5A524"  # main action buttons
BUTTON_GREEN = "#3DBE8B"
BUTTON_BLUE = "#4AA8E0"
BUTTON_PINK = "#E4789F"
BUTTON_GREY = "#9AA3AD"
NIGHT = "#2B2540"          # fever sky

OUTLINE_W = 3
MARGIN = 2
SHADOW_OPACITY = 0.18
SHADOW_DY = 3
HIGHLIGHT_OPACITY = 0.6
BUTTON_RADIUS = 24
BUTTON_EDGE = 4
TEXT_PAD = 12

FONT_LATIN = "Cherry Bomb"   # fonts-cherrybomb; one weight, already heavy
FONT_JA = "M PLUS 2"         # fonts-mplus
# The weight each face is set in for ordinary text and for display lettering.
FONT_WEIGHT = {FONT_LATIN: "normal", FONT_JA: "800"}
DISPLAY_WEIGHT = {FONT_LATIN: "normal", FONT_JA: "900"}
# The files the text widths are measured from: the faces rsvg picks for those weights.
FONT_FILES = {
    (FONT_LATIN, "normal"): "/usr/share/fonts/opentype/cherrybomb/CherryBomb-Regular.otf",
    (FONT_JA, "normal"): "/usr/share/fonts/opentype/mplus/Mplus2-Regular.otf",
    (FONT_JA, "bold"): "/usr/share/fonts/opentype/mplus/Mplus2-Bold.otf",
    (FONT_JA, "800"): "/usr/share/fonts/opentype/mplus/Mplus2-ExtraBold.otf",
    (FONT_JA, "900"): "/usr/share/fonts/opentype/mplus/Mplus2-Black.otf",
}

# ----------------------------------------------------------------------------
# Game-scene layout (design points; pictures are twice these sizes in px).
# Other pictures that have to line up with the pit (for example the tutorial
# pages, whose top edge sits on the top edge of the pit's back scenery) read
# these numbers instead of guessing.
# ----------------------------------------------------------------------------

SCREEN_W = 480            # visible width, points
SCREEN_H_MAX = 1040       # tallest reference height, points
BOTTOM_MARGIN_TALL = 75   # free strip at the bottom when the height is above 640
FIELD_BACK_H = 376        # back/Field1.png (pit interior, behind the cats): 480 x 376 pt
FIELD_RIM_OVERLAP = 48    # back/Field0.png starts this far below Field1's top edge
FIELD_RIM_H = 70          # the pit's front rim: the bottom 70 pt of Field0
FIELD_FRONT_H = 640       # back/Field0.png: 480 x 640 pt (rim + sky up to the top at 1040)
FIELD_TOP_H = 84          # back/Field2.png: the bench the big cats sit on, 480 x 84 pt
CAT_PICTURE = 148         # px; body radius 66 px (physics radius 33.84 pt)
HUD_H = 68                # the score / time / pause row at the top of the game screen

# ----------------------------------------------------------------------------
# Colour helpers
# ----------------------------------------------------------------------------


def rgb(hexstr):
    h = hexstr.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def hexc(r, g, b):
    c = lambda v: max(0, min(255, int(round(v))))
    return "#%02X%02X%02X" % (c(r), c(g), c(b))


def _hls(hexstr):
    r, g, b = (v / 255.0 for v in rgb(hexstr))
    return colorsys.rgb_to_hls(r, g, b)


def _from_hls(h, l, s):
    r, g, b = colorsys.hls_to_rgb(h, max(0.0, min(1.0, l)), max(0.0, min(1.0, s)))
    return hexc(r * 255, g * 255, b * 255)


def darken(hexstr, factor):
    """Lightness multiplied by factor (0..1), hue and saturation kept."""
    h, l, s = _hls(hexstr)
    return _from_hls(h, l * factor, s)


def lighten(hexstr, amount):
    """Move lightness amount (0..1) of the way towards white."""
    h, l, s = _hls(hexstr)
    return _from_hls(h, l + (1.0 - l) * amount, s)


def brighter(hexstr, amount=0.2):
    """About 20 % brighter: every channel moved amount of the way to white."""
    return mix(hexstr, WHITE, amount)


def mix(a, b, t):
    ra, rb = rgb(a), rgb(b)
    return hexc(*(x + (y - x) * t for x, y in zip(ra, rb)))


def outline_of(fill):
    """Outline colour: the fill darkened to about 45 % of its lightness."""
    return darken(fill, 0.45)


def shade_of(fill):
    """The one soft shade along the lower-right edge."""
    return darken(fill, 0.82)


def cat_outline(kind):
    return GOLD if kind == 4 else outline_of(CAT_FILL[kind])


# ----------------------------------------------------------------------------
# SVG document helpers
# ----------------------------------------------------------------------------


class _Ids:
    def __init__(self):
        self.n = 0

    def new(self, prefix="i"):
        self.n += 1
        return "%s%d" % (prefix, self.n)

    def reset(self):
        self.n = 0


ids = _Ids()


def f(v):
    """Compact, deterministic number formatting."""
    if isinstance(v, int):
        return str(v)
    s = "%.2f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def esc(s):
    return (s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def doc(w, h, body, defs=""):
    """A complete SVG document of w x h pixels."""
    d = "<defs>%s</defs>" % defs if defs else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" '
            'xmlns:xlink="http://www.w3.org/1999/xlink" width="%s" height="%s" '
            'viewBox="0 0 %s %s">%s%s</svg>\n' % (f(w), f(h), f(w), f(h), d, body))


def stroke_attrs(color, width=OUTLINE_W):
    return ('stroke="%s" stroke-width="%s" stroke-linejoin="round" '
            'stroke-linecap="round"' % (color, f(width)))


def linear_gradient(gid, c1, c2, x1=0, y1=0, x2=0, y2=1):
    """Two stops, never more."""
    return ('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
            '</linearGradient>' % (gid, f(x1), f(y1), f(x2), f(y2), c1, c2))


def radial_glow(gid, color, inner_opacity=0.9, start=0.0):
    return ('<radialGradient id="%s"><stop offset="%s" stop-color="%s" stop-opacity="%s"/>'
            '<stop offset="1" stop-color="%s" stop-opacity="0"/></radialGradient>'
            % (gid, f(start), color, f(inner_opacity), color))


def group(content, transform=None, opacity=None, extra=""):
    a = ""
    if transform:
        a += ' transform="%s"' % transform
    if opacity is not None:
        a += ' opacity="%s"' % f(opacity)
    return "<g%s%s>%s</g>" % (a, extra, content)


# ----------------------------------------------------------------------------
# Shapes
# ----------------------------------------------------------------------------


def rrect_path(x, y, w, h, r):
    r = min(r, w / 2.0, h / 2.0)
    return ("M%s,%s H%s A%s,%s 0 0 1 %s,%s V%s A%s,%s 0 0 1 %s,%s H%s "
            "A%s,%s 0 0 1 %s,%s V%s A%s,%s 0 0 1 %s,%s Z" % (
                f(x + r), f(y), f(x + w - r), f(r), f(r), f(x + w), f(y + r),
                f(y + h - r), f(r), f(r), f(x + w - r), f(y + h), f(x + r),
                f(r), f(r), f(x), f(y + h - r), f(y + r), f(r), f(r), f(x + r), f(y)))


def star_path(cx, cy, r_out, r_in=None, n=5, rot=-90.0):
    r_in = r_out * 0.45 if r_in is None else r_in
    pts = []
    for i in range(2 * n):
        a = math.radians(rot + i * 180.0 / n)
        r = r_out if i % 2 == 0 else r_in
        pts.append("%s,%s" % (f(cx + r * math.cos(a)), f(cy + r * math.sin(a))))
    return "M" + " L".join(pts) + " Z"


def lightning_path(cx, cy, h):
    """A chunky lightning bolt of height h centred on (cx, cy)."""
    u = h / 10.0
    p = [(1.2, -5), (-2.6, 0.6), (-0.2, 0.6), (-1.4, 5), (2.8, -1.2), (0.3, -1.2), (1.8, -5)]
    return "M" + " L".join("%s,%s" % (f(cx + x * u), f(cy + y * u)) for x, y in p) + " Z"


def heart_path(cx, cy, s):
    return ("M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s Z" % (
        f(cx), f(cy + s * 0.9),
        f(cx - s * 1.3), f(cy + s * 0.1), f(cx - s * 0.7), f(cy - s * 0.9), f(cx), f(cy - s * 0.35),
        f(cx + s * 0.7), f(cy - s * 0.9), f(cx + s * 1.3), f(cy + s * 0.1), f(cx), f(cy + s * 0.9)))


def paw_path(cx, cy, s):
    """A paw print (one pad, four toes) as separate ellipses in one path."""
    def ell(x, y, rx, ry):
        return ("M%s,%s a%s,%s 0 1 0 %s,0 a%s,%s 0 1 0 %s,0 Z" % (
            f(x - rx), f(y), f(rx), f(ry), f(2 * rx), f(rx), f(ry), f(-2 * rx)))
    d = ell(cx, cy + s * 0.35, s * 0.55, s * 0.45)
    for dx, dy in ((-0.62, -0.25), (-0.22, -0.62), (0.22, -0.62), (0.62, -0.25)):
        d += ell(cx + dx * s, cy + dy * s, s * 0.2, s * 0.25)
    return d


def shadow_ellipse(cx, cy, rx, ry):
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="#000" opacity="%s"/>' % (
        f(cx), f(cy + SHADOW_DY), f(rx), f(ry), f(SHADOW_OPACITY))


def highlight(cx, cy, rx, ry, rot=-30):
    return ('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="#FFF" opacity="%s" '
            'transform="rotate(%s %s %s)"/>' % (f(cx), f(cy), f(rx), f(ry),
                                                 f(HIGHLIGHT_OPACITY), f(rot), f(cx), f(cy)))


def shaded_circle(cx, cy, r, fill, outline=None, shade=None, hl=True, shadow=False):
    """Circle with the house shade (lower right), highlight and outline."""
    outline = outline or outline_of(fill)
    shade = shade or shade_of(fill)
    cid = ids.new("clipc")
    off = r * 0.14
    s = ""
    if shadow:
        s += '<circle cx="%s" cy="%s" r="%s" fill="#000" opacity="%s"/>' % (
            f(cx), f(cy + SHADOW_DY), f(r), f(SHADOW_OPACITY))
    s += '<clipPath id="%s"><circle cx="%s" cy="%s" r="%s"/></clipPath>' % (cid, f(cx), f(cy), f(r))
    s += '<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(cx), f(cy), f(r), shade)
    s += '<circle cx="%s" cy="%s" r="%s" fill="%s" clip-path="url(#%s)"/>' % (
        f(cx - off), f(cy - off), f(r), fill, cid)
    if hl:
        s += highlight(cx - r * 0.45, cy - r * 0.5, r * 0.26, r * 0.14)
    s += '<circle cx="%s" cy="%s" r="%s" fill="none" %s/>' % (f(cx), f(cy), f(r), stroke_attrs(outline))
    return s


def shaded_rrect(x, y, w, h, r, fill, outline=None, shade=None, hl=True, shadow=False,
                 top_light=None):
    """Rounded rectangle: optional lighter top half, shade along the lower right."""
    outline = outline or outline_of(fill)
    shade = shade or shade_of(fill)
    cid = ids.new("clipr")
    s = ""
    if shadow:
        s += '<path d="%s" fill="#000" opacity="%s"/>' % (rrect_path(x, y + SHADOW_DY, w, h, r), f(SHADOW_OPACITY))
    s += '<clipPath id="%s"><path d="%s"/></clipPath>' % (cid, rrect_path(x, y, w, h, r))
    s += '<path d="%s" fill="%s"/>' % (rrect_path(x, y, w, h, r), shade)
    s += '<g clip-path="url(#%s)">' % cid
    s += '<path d="%s" fill="%s"/>' % (rrect_path(x - 6, y - 6, w, h, r), fill)
    if top_light:
        s += '<rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>' % (
            f(x), f(y), f(w), f(h / 2.0), top_light)
    s += "</g>"
    if hl:
        s += highlight(x + min(r, h / 2.0) * 0.9 + 6, y + min(h * 0.22, 14), min(w * 0.08, 22), min(h * 0.08, 6), rot=-8)
    s += '<path d="%s" fill="none" %s/>' % (rrect_path(x, y, w, h, r), stroke_attrs(outline))
    return s


# ----------------------------------------------------------------------------
# Text
# ----------------------------------------------------------------------------


def is_japanese(s):
    for ch in s:
        o = ord(ch)
        if (0x3000 <= o <= 0x30FF or 0x3400 <= o <= 0x9FFF or 0xFF00 <= o <= 0xFFEF
                or 0xF900 <= o <= 0xFAFF):
            return True
    return False


def family_for(s):
    return FONT_JA if is_japanese(s) else FONT_LATIN


class _Font:
    """Advance widths from a TrueType file (cmap formats 4 and 12, hmtx)."""

    def __init__(self, path):
        with open(path, "rb") as fh:
            data = fh.read()
        num = struct.unpack(">H", data[4:6])[0]
        tables = {}
        for i in range(num):
            tag, _, off, ln = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            tables[tag.decode("latin-1")] = (off, ln)
        self.upem = struct.unpack(">H", data[tables["head"][0] + 18:tables["head"][0] + 20])[0]
        os2 = tables["OS/2"][0]
        self.typo_ascender, self.typo_descender = struct.unpack(">hh", data[os2 + 68:os2 + 72])
        self.cap_height = struct.unpack(">h", data[os2 + 88:os2 + 90])[0]
        hh = tables["hhea"][0]
        nhm = struct.unpack(">H", data[hh + 34:hh + 36])[0]
        hm = tables["hmtx"][0]
        self.adv = [struct.unpack(">H", data[hm + 4 * i:hm + 4 * i + 2])[0] for i in range(nhm)]
        self.cmap = {}
        co = tables["cmap"][0]
        n = struct.unpack(">H", data[co + 2:co + 4])[0]
        subs = []
        for i in range(n):
            pid, eid, off = struct.unpack(">HHI", data[co + 4 + 8 * i:co + 12 + 8 * i])
            subs.append((pid, eid, co + off))
        best = None
        for pid, eid, off in subs:
            fmt = struct.unpack(">H", data[off:off + 2])[0]
            if fmt == 12 and pid in (0, 3):
                best = (12, off)
                break
            if fmt == 4 and pid in (0, 3) and best is None:
                best = (4, off)
        fmt, off = best
        if fmt == 4:
            segx2 = struct.unpack(">H", data[off + 6:off + 8])[0]
            seg = segx2 // 2
            ends = struct.unpack(">%dH" % seg, data[off + 14:off + 14 + segx2])
            p = off + 16 + segx2
            starts = struct.unpack(">%dH" % seg, data[p:p + segx2])
            deltas = struct.unpack(">%dh" % seg, data[p + segx2:p + 2 * segx2])
            ro_off = p + 2 * segx2
            ros = struct.unpack(">%dH" % seg, data[ro_off:ro_off + segx2])
            for i in range(seg):
                for c in range(starts[i], ends[i] + 1):
                    if c == 0xFFFF:
                        continue
                    if ros[i] == 0:
                        g = (c + deltas[i]) & 0xFFFF
                    else:
                        a = ro_off + 2 * i + ros[i] + 2 * (c - starts[i])
                        g = struct.unpack(">H", data[a:a + 2])[0]
                        if g:
                            g = (g + deltas[i]) & 0xFFFF
                    self.cmap[c] = g
        else:
            ng = struct.unpack(">I", data[off + 12:off + 16])[0]
            for i in range(ng):
                s, e, g = struct.unpack(">III", data[off + 16 + 12 * i:off + 28 + 12 * i])
                for c in range(s, e + 1):
                    self.cmap[c] = g + c - s

    def width(self, s, size):
        tot = 0
        for ch in s:
            g = self.cmap.get(ord(ch), 0)
            tot += self.adv[min(g, len(self.adv) - 1)]
        return tot * size / float(self.upem)

    def missing(self, s):
        return sorted(set(ch for ch in s if ch not in " \n" and ord(ch) not in self.cmap))


def weight_of(family, weight=None, display=False):
    """The weight text in family is set in. The Latin face has a single weight: asking
    it for bold would only get a smeared synthetic one."""
    if family == FONT_LATIN or weight is None:
        return (DISPLAY_WEIGHT if display else FONT_WEIGHT)[family]
    return weight


@functools.lru_cache(maxsize=None)
def _font(family, weight=None):
    return _Font(FONT_FILES[(family, weight_of(family, weight))])


def font_attrs(family, weight=None, display=False):
    """The SVG font attributes for family: quoted (a name ending in a digit would
    otherwise be read as a size) with its weight."""
    return 'font-family="\'%s\'" font-weight="%s"' % (family, weight_of(family, weight, display))


def centre_drop(family, weight=None):
    """How far below the visual centre of a line its baseline sits, in px per px of
    size: half the capitals for Latin, the middle of the ideographic box for Japanese."""
    face = _font(family, weight)
    if family == FONT_JA:
        return (face.typo_ascender + face.typo_descender) / 2.0 / face.upem
    return face.cap_height / 2.0 / face.upem


def runs(s, family, weight=None):
    """s cut into (piece, family, weight) runs: a sign the Latin face lacks (such as
    a play triangle) is set in the Japanese face, which has it."""
    if family != FONT_LATIN:
        check_glyphs(s, family, weight)
        return [(s, family, weight)]
    out = []
    for ch in s:
        fam = FONT_LATIN if not _font(FONT_LATIN).missing(ch) else FONT_JA
        if out and out[-1][1] == fam:
            out[-1] = (out[-1][0] + ch, fam, None)
        else:
            out.append((ch, fam, None))
    for piece, fam, _ in out:
        check_glyphs(piece, fam)
    return out


def check_glyphs(s, family, weight=None):
    """Every character of s must be in the face it is set in: a missing one would be
    drawn from whatever other font the machine has."""
    missing = _font(family, weight).missing(s)
    if missing:
        raise ValueError("%r: %s has no glyph for %s" % (s, family, " ".join("U+%04X" % ord(c) for c in missing)))


def text_width(s, size, family=None, weight=None):
    """Width in px of s set at size px (advance widths, no kerning)."""
    return sum(_font(fam, w).width(piece, size) for piece, fam, w in runs(s, family or family_for(s), weight))


def fit_size(s, max_w, size, family=None, weight=None):
    """Largest size (<= size) at which s fits into max_w px."""
    w = text_width(s, size, family, weight)
    if w <= max_w:
        return size
    return size * max_w / w


def text(x, y, s, size, fill=TEXT_BROWN, anchor="middle", outline=None, outline_w=2,
         family=None, weight=None, max_w=None, baseline="central", extra=""):
    """Text at (x, y); y is the vertical centre by default (baseline='central').

    outline: colour of an outline of outline_w px drawn around the glyphs (the
    stroke sits behind the fill, so the full outline_w shows). max_w shrinks the
    size so the text never gets wider than max_w. weight: the face's own weight
    unless given (Japanese only; the Latin face has one).
    """
    family = family or family_for(s)
    pieces = runs(s, family, weight)
    if max_w is not None:
        size = fit_size(s, max_w, size, family, weight)
    # The centre comes from the face's own measures, not from rsvg's "central".
    ty = y + size * centre_drop(family, weight) if baseline == "central" else y
    common = ('x="%s" y="%s" %s font-size="%s" text-anchor="%s" %s'
              % (f(x), f(ty), font_attrs(family, weight), f(size), anchor, extra))
    if len(pieces) == 1:
        content = esc(s)
    else:
        content = "".join('<tspan %s>%s</tspan>' % (font_attrs(fam, w), esc(piece)) for piece, fam, w in pieces)
    out = ""
    if outline:
        out += '<text %s fill="%s" %s>%s</text>' % (
            common, outline, stroke_attrs(outline, outline_w * 2), content)
    out += '<text %s fill="%s">%s</text>' % (common, fill, content)
    return out


def text_lines(x, y, lines, size, line_h=None, **kw):
    """Several centred lines; y is the centre of the block."""
    line_h = line_h or size * 1.35
    top = y - line_h * (len(lines) - 1) / 2.0
    return "".join(text(x, top + i * line_h, ln, size, **kw) for i, ln in enumerate(lines))


# ----------------------------------------------------------------------------
# Buttons and panels
# ----------------------------------------------------------------------------


def button_group(x, y, w, h, label=None, fill=BUTTON_ORANGE, pressed=False, size=None,
                 icon=None, radius=BUTTON_RADIUS, text_fill=WHITE, text_outline=None):
    """A button whose whole footprint (shadow and edge included) is the box
    x, y, w, h. icon: SVG drawn in a coordinate system whose origin is the centre
    of the button face (already moved down when pressed)."""
    edge = BUTTON_EDGE
    face_h = h - edge - SHADOW_DY
    dy = edge if pressed else 0
    body_fill = darken(fill, 0.9) if pressed else fill
    edge_col = darken(fill, 0.7)
    out_col = outline_of(fill)
    s = '<path d="%s" fill="#000" opacity="%s"/>' % (
        rrect_path(x, y + edge + SHADOW_DY, w, face_h, radius), f(SHADOW_OPACITY))
    if not pressed:
        s += '<path d="%s" fill="%s" %s/>' % (rrect_path(x, y + edge, w, face_h, radius),
                                              edge_col, stroke_attrs(out_col))
    s += shaded_rrect(x, y + dy, w, face_h, radius, body_fill, outline=out_col,
                      top_light=lighten(body_fill, 0.25), shade=darken(body_fill, 0.9))
    cx, cy = x + w / 2.0, y + dy + face_h / 2.0
    if icon:
        s += '<g transform="translate(%s %s)">%s</g>' % (f(cx), f(cy), icon)
    if label:
        size = size or min(face_h * 0.5, 40)
        to = text_outline or darken(fill, 0.55)
        s += text(cx, cy, label, size, fill=text_fill, outline=to, outline_w=2,
                  max_w=w - 2 * TEXT_PAD - 2 * OUTLINE_W - 8)
    return s


def button_svg(w, h, label=None, pressed=False, **kw):
    """A complete button picture w x h px (2 px margin inside)."""
    ids.reset()
    m = MARGIN + OUTLINE_W / 2.0
    body = button_group(m, m, w - 2 * m, h - 2 * m, label=label, pressed=pressed, **kw)
    return doc(w, h, body)


def panel(x, y, w, h, fill=CREAM, border=WOOD, radius=28, border_w=10, shadow=True):
    """A window panel: wooden rim, cream face, house outline."""
    out = outline_of(border)
    s = ""
    if shadow:
        s += '<path d="%s" fill="#000" opacity="%s"/>' % (rrect_path(x, y + SHADOW_DY, w, h, radius), f(SHADOW_OPACITY))
    s += shaded_rrect(x, y, w, h, radius, border, outline=out)
    s += '<path d="%s" fill="%s" %s/>' % (
        rrect_path(x + border_w, y + border_w, w - 2 * border_w, h - 2 * border_w,
                   max(4, radius - border_w)), fill, stroke_attrs(darken(border, 0.8), 2))
    return s


# ----------------------------------------------------------------------------
# Cats
# ----------------------------------------------------------------------------


def _ear(cx, cy, r, side, kind, fill, outline, patch=False):
    """One ear; side -1 left, +1 right."""
    s = ""
    if kind == 1:  # round ears
        ex, ey = cx + side * r * 0.62, cy - r * 0.78
        er = r * 0.3
        s += '<circle cx="%s" cy="%s" r="%s" fill="%s" %s/>' % (f(ex), f(ey), f(er), fill, stroke_attrs(outline))
        s += '<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(ex), f(ey + er * 0.1), f(er * 0.55), PINK)
        return s
    base1 = (cx + side * r * 0.22, cy - r * 0.86)
    base2 = (cx + side * r * 0.92, cy - r * 0.32)
    tip = (cx + side * r * 0.78, cy - r * 1.05)
    d = "M%s,%s Q%s,%s %s,%s Q%s,%s %s,%s Z" % (
        f(base1[0]), f(base1[1]),
        f(tip[0] - side * r * 0.16), f(tip[1] - r * 0.05), f(tip[0]), f(tip[1]),
        f(tip[0] + side * r * 0.1), f(tip[1] + r * 0.18), f(base2[0]), f(base2[1]))
    ear_fill = patch_of(fill) if patch else fill
    s += '<path d="%s" fill="%s" %s/>' % (d, ear_fill, stroke_attrs(outline))
    ix = (base1[0] * 0.3 + base2[0] * 0.3 + tip[0] * 0.4)
    iy = (base1[1] * 0.3 + base2[1] * 0.3 + tip[1] * 0.4) + r * 0.04
    s += '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s" transform="rotate(%s %s %s)"/>' % (
        f(ix), f(iy), f(r * 0.1), f(r * 0.17), PINK if not patch else darken(fill, 0.3),
        f(side * 28), f(ix), f(iy))
    return s


def cat_eyes(cx, cy, r, kind, mood="normal"):
    """Eyes: mood 'normal', 'happy' (closed arcs), 'wide' (startled), 'fierce',
    'strain' (> <), 'blink'. Kind 3 keeps its closed eyes except when startled."""
    ink = "#3A2A26"
    ex, ey = r * 0.36, cy - r * 0.05
    s = ""
    if mood == "strain":  # > <  squeezed shut with effort
        for side in (-1, 1):
            x = cx + side * ex
            s += '<path d="M%s,%s L%s,%s L%s,%s" fill="none" %s/>' % (
                f(x - side * r * 0.13), f(ey - r * 0.11), f(x + side * r * 0.1), f(ey), f(x - side * r * 0.13),
                f(ey + r * 0.11), stroke_attrs(ink, max(3, r * 0.07)))
        return s
    if mood == "blink" and kind != 3:
        for side in (-1, 1):
            x = cx + side * ex
            s += '<path d="M%s,%s Q%s,%s %s,%s" fill="none" %s/>' % (
                f(x - r * 0.13), f(ey), f(x), f(ey + r * 0.06), f(x + r * 0.13), f(ey),
                stroke_attrs(ink, max(3, r * 0.07)))
        return s
    closed = (kind == 3) or mood in ("happy", "blink", "joy")
    if closed and mood != "wide":
        for side in (-1, 1):
            x = cx + side * ex
            s += '<path d="M%s,%s Q%s,%s %s,%s" fill="none" %s/>' % (
                f(x - r * 0.14), f(ey + r * 0.04), f(x), f(ey - r * 0.16), f(x + r * 0.14),
                f(ey + r * 0.04), stroke_attrs(ink, max(3, r * 0.07)))
        return s
    big = 1.35 if kind == 1 else 1.0
    if mood == "wide":
        big *= 1.25
    rx, ry = r * 0.1 * big, r * 0.14 * big
    for side in (-1, 1):
        x = cx + side * ex
        if mood == "fierce":
            s += '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>' % (f(x), f(ey), f(rx), f(ry * 0.8), ink)
            s += '<path d="M%s,%s L%s,%s" %s/>' % (f(x - side * r * 0.16), f(ey - r * 0.22), f(x + side * r * 0.1),
                                                   f(ey - r * 0.13), stroke_attrs(ink, max(3, r * 0.06)))
        else:
            s += '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>' % (f(x), f(ey), f(rx), f(ry), ink)
        s += '<circle cx="%s" cy="%s" r="%s" fill="#FFF"/>' % (f(x - rx * 0.3), f(ey - ry * 0.4), f(rx * 0.42))
        if kind == 1 or mood == "wide":
            s += '<circle cx="%s" cy="%s" r="%s" fill="#FFF"/>' % (f(x + rx * 0.35), f(ey + ry * 0.35), f(rx * 0.2))
    return s


def cat_mouth(cx, cy, r, mood="normal"):
    ink = "#3A2A26"
    my = cy + r * 0.2
    s = '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>' % (
        f(cx), f(my - r * 0.04), f(r * 0.07), f(r * 0.05), "#E0607E")
    if mood in ("open", "wide", "fierce"):
        s += '<path d="M%s,%s Q%s,%s %s,%s Z" fill="#B0405A" %s/>' % (
            f(cx - r * 0.13), f(my + r * 0.03), f(cx), f(my + r * (0.3 if mood != "fierce" else 0.24)),
            f(cx + r * 0.13), f(my + r * 0.03), stroke_attrs(ink, max(2.5, r * 0.04)))
    else:
        s += '<path d="M%s,%s Q%s,%s %s,%s Q%s,%s %s,%s" fill="none" %s/>' % (
            f(cx - r * 0.16), f(my + r * 0.03), f(cx - r * 0.08), f(my + r * 0.14), f(cx), f(my + r * 0.03),
            f(cx + r * 0.08), f(my + r * 0.14), f(cx + r * 0.16), f(my + r * 0.03),
            stroke_attrs(ink, max(2.5, r * 0.045)))
    return s


def cat_whiskers(cx, cy, r, color):
    s = ""
    for side in (-1, 1):
        for k, dy in enumerate((-0.06, 0.05)):
            x0 = cx + side * r * 0.5
            y0 = cy + r * (0.2 + dy)
            x1 = cx + side * r * 0.86
            y1 = y0 + r * (dy * 1.6 - 0.02)
            s += '<path d="M%s,%s L%s,%s" %s opacity="0.8"/>' % (
                f(x0), f(y0), f(x1), f(y1), stroke_attrs(color, max(2, r * 0.03)))
    return s


def cat_cue(cx, cy, r, kind, fill):
    """The kind's marking, bold enough to read at 1x without its colour: tabby stripes on the
    forehead and flanks (0), a dark patch over the right ear's side of the head (2), a pale heart
    on the forehead (3), a star (4), a lightning mark (5). Kind 1 is told by its round ears and
    big eyes."""
    s = ""
    if kind == 0:
        col = darken(fill, 0.62)
        w = r * 0.11
        for dx, ln in ((-0.24, 0.24), (0.0, 0.32), (0.24, 0.24)):
            x = cx + dx * r
            s += '<path d="M%s,%s L%s,%s" %s/>' % (f(x), f(cy - r * 0.84), f(x + dx * r * 0.15),
                                                   f(cy - r * (0.84 - ln)), stroke_attrs(col, w))
        # two short stripes on each flank, under the whiskers
        for side in (-1, 1):
            for dy in (0.4, 0.6):
                edge = math.sqrt(1.0 - dy * dy) - 0.04
                s += '<path d="M%s,%s L%s,%s" %s/>' % (f(cx + side * r * edge), f(cy + r * (dy - 0.03)),
                                                       f(cx + side * r * (edge - 0.2)), f(cy + r * dy),
                                                       stroke_attrs(col, w))
    elif kind == 2:
        cid = ids.new("patch")
        s += '<clipPath id="%s"><circle cx="%s" cy="%s" r="%s"/></clipPath>' % (
            cid, f(cx), f(cy), f(r - OUTLINE_W / 2.0))
        s += '<path d="M%s,%s Q%s,%s %s,%s Q%s,%s %s,%s Q%s,%s %s,%s Z" fill="%s" clip-path="url(#%s)"/>' % (
            f(cx + r * 0.06), f(cy - r * 1.0),
            f(cx - r * 0.04), f(cy - r * 0.36), f(cx + r * 0.4), f(cy - r * 0.3),
            f(cx + r * 0.66), f(cy - r * 0.24), f(cx + r * 1.0), f(cy - r * 0.02),
            f(cx + r * 1.0), f(cy - r * 1.0), f(cx + r * 0.12), f(cy - r * 1.0),
            patch_of(fill), cid)
    elif kind == 3:
        s += '<path d="%s" fill="%s" %s/>' % (heart_path(cx, cy - r * 0.6, r * 0.24), lighten(fill, 0.7),
                                              stroke_attrs(darken(fill, 0.7), 2))
    elif kind == 4:
        s += '<path d="%s" fill="#FFFFFF" %s/>' % (star_path(cx, cy - r * 0.55, r * 0.24), stroke_attrs(GOLD, 3))
    elif kind == 5:
        s += '<path d="%s" fill="#FFE14D" %s/>' % (lightning_path(cx, cy - r * 0.55, r * 0.5),
                                                   stroke_attrs(darken(CAT_FILL[5], 0.45), 3))
    return s


def patch_of(fill):
    """The dark fur of the patched cat's ear and head patch."""
    return darken(fill, 0.5)


def cat_face(cx, cy, r, kind, fill, mood="normal", cheeks=True):
    s = ""
    if cheeks:
        for side in (-1, 1):
            s += '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s" opacity="0.55"/>' % (
                f(cx + side * r * 0.55), f(cy + r * 0.16), f(r * 0.13), f(r * 0.08), PINK)
    s += cat_eyes(cx, cy, r, kind, mood)
    s += cat_mouth(cx, cy, r, "open" if mood in ("open", "wide", "fierce", "strain", "joy") else "normal")
    s += cat_whiskers(cx, cy, r, darken(fill, 0.4))
    return s


def cat(cx, cy, r, kind, variant="normal", mood=None, shadow=True):
    """A round cat of the given kind (0-5) whose body circle has radius r.

    variant: 'normal'; 'marked' (white glow ring just outside the body: a
    reachable cat); 'head' (about 20 % brighter with a gold ring and glow and an
    open, excited mouth: the chain's head); 'bright' (only brighter).
    mood overrides the face: 'normal', 'happy', 'open', 'wide', 'fierce',
    'strain', 'blink', 'joy' (closed happy eyes, open mouth).
    Ears poke up to about 0.14 r above the circle, the glow ring reaches
    r + 0.09 r (keep that much room in the picture).
    """
    fill = CAT_FILL[kind]
    outline = cat_outline(kind)
    if variant in ("head", "bright"):
        fill = brighter(fill, 0.2)
    if mood is None:
        mood = "open" if variant == "head" else "normal"
    s = ""
    if variant == "marked":
        gid = ids.new("glow")
        s += '<defs>%s</defs>' % radial_glow(gid, "#FFFFFF", 0.95, start=0.86)
        s += '<circle cx="%s" cy="%s" r="%s" fill="url(#%s)"/>' % (f(cx), f(cy), f(r * 1.1), gid)
        s += '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#FFFFFF" stroke-width="%s"/>' % (
            f(cx), f(cy), f(r * 1.03), f(max(4, r * 0.08)))
        # a faint warm edge keeps the ring visible on the pale pit wall
        s += '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="1.5" opacity="0.45"/>' % (
            f(cx), f(cy), f(r * 1.075), TEXT_BROWN)
    if variant == "head":
        gid = ids.new("hglow")
        s += '<defs>%s</defs>' % radial_glow(gid, "#FFE066", 1.0, start=0.84)
        s += '<circle cx="%s" cy="%s" r="%s" fill="url(#%s)"/>' % (f(cx), f(cy), f(r * 1.1), gid)
        s += '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#FFD23F" stroke-width="%s"/>' % (
            f(cx), f(cy), f(r * 1.04), f(max(4, r * 0.07)))
    elif shadow:
        s += '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="#000" opacity="%s"/>' % (
            f(cx), f(cy + r * 0.72 + SHADOW_DY), f(r * 0.7), f(r * 0.22), f(SHADOW_OPACITY))
    # the patched cat's dark ear is on the right, with its head patch, clear of the highlight
    patch = kind == 2
    s += _ear(cx, cy, r, -1, kind, fill, outline)
    s += _ear(cx, cy, r, 1, kind, fill, outline, patch=patch)
    s += shaded_circle(cx, cy, r, fill, outline=outline)
    s += cat_cue(cx, cy, r, kind, fill)
    s += cat_face(cx, cy, r, kind, fill, mood)
    return s


def cat_picture(kind, variant="normal", size=148, r=66):
    """The pit cat picture: size x size px, body centred, radius r px."""
    ids.reset()
    c = size / 2.0
    return doc(size, size, cat(c, c, r, kind, variant))


# ----------------------------------------------------------------------------
# Display text (titles, banners)
# ----------------------------------------------------------------------------


def display_text(x, y, s, size, fill=BUTTON_ORANGE, outline=None, rim=WHITE, outline_w=5,
                 rim_w=5, max_w=None, family=None, shadow=True, letter_spacing=0):
    """Big title lettering: a soft shadow, a white rim, a dark outline, and a
    two-stop fill that is lighter at the top. (x, y) is the centre of the text."""
    family = family or family_for(s)
    weight = weight_of(family, display=True)
    check_glyphs(s, family, weight)
    if max_w is not None:
        size = fit_size(s, max_w - 2 * (outline_w + rim_w), size, family, weight)
    outline = outline or outline_of(fill)
    gid = ids.new("dtg")
    ty = y + size * centre_drop(family, weight)
    common = ('x="%s" y="%%s" %s font-size="%s" text-anchor="middle"%s'
              % (f(x), font_attrs(family, weight), f(size),
                 ' letter-spacing="%s"' % f(letter_spacing) if letter_spacing else ""))
    e = esc(s)
    out = '<defs>%s</defs>' % ('<linearGradient id="%s" x1="0" y1="%s" x2="0" y2="%s" '
                               'gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="%s"/>'
                               '<stop offset="1" stop-color="%s"/></linearGradient>'
                               % (gid, f(ty - size * 0.75), f(ty), lighten(fill, 0.45), fill))
    if shadow:
        out += '<text %s fill="#000" opacity="%s" %s>%s</text>' % (
            common % f(ty + SHADOW_DY + 1), f(SHADOW_OPACITY), stroke_attrs("#000", 2 * (outline_w + rim_w)), e)
    if rim:
        out += '<text %s fill="%s" %s>%s</text>' % (common % f(ty), rim, stroke_attrs(rim, 2 * (outline_w + rim_w)), e)
    out += '<text %s fill="%s" %s>%s</text>' % (common % f(ty), outline, stroke_attrs(outline, 2 * outline_w), e)
    out += '<text %s fill="url(#%s)">%s</text>' % (common % f(ty), gid, e)
    return out


def cloud(cx, cy, w, fill=WHITE, opacity=1.0):
    """A soft flat cloud about w px wide, centred at (cx, cy)."""
    u = w / 10.0
    circles = ((-3.2, 0.6, 1.9), (-1.2, -0.6, 2.6), (1.3, -0.2, 2.3), (3.3, 0.8, 1.7), (0.2, 1.0, 2.2))
    s = '<g opacity="%s">' % f(opacity)
    s += "".join('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(cx + a * u), f(cy + b * u), f(r * u), fill)
                 for a, b, r in circles)
    s += '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"/>' % (
        f(cx - 4.6 * u), f(cy + 0.6 * u), f(9.2 * u), f(2.4 * u), f(1.2 * u), fill)
    return s + "</g>"


def sparkle(cx, cy, r, fill=WHITE, opacity=1.0):
    """A four-pointed twinkle."""
    k = r * 0.22
    d = "M%s,%s Q%s,%s %s,%s Q%s,%s %s,%s Q%s,%s %s,%s Q%s,%s %s,%s Z" % (
        f(cx), f(cy - r), f(cx + k), f(cy - k), f(cx + r), f(cy), f(cx + k), f(cy + k), f(cx), f(cy + r),
        f(cx - k), f(cy + k), f(cx - r), f(cy), f(cx - k), f(cy - k), f(cx), f(cy - r))
    return '<path d="%s" fill="%s" opacity="%s"/>' % (d, fill, f(opacity))


def soft_shadow(body, dy=8, blur=6, opacity=0.3):
    """A blurred black copy of body's silhouette, dy px lower: the soft shadow under
    lettering and banners that float over the busy pit. Draw body itself after it."""
    fid = ids.new("soft")
    fl = ('<filter id="%s" x="-20%%" y="-30%%" width="140%%" height="160%%">'
          '<feGaussianBlur in="SourceAlpha" stdDeviation="%s"/>'
          '<feComponentTransfer><feFuncA type="linear" slope="%s"/></feComponentTransfer>'
          '</filter>' % (fid, f(blur), f(opacity)))
    return '<defs>%s</defs><g transform="translate(0 %s)" filter="url(#%s)">%s</g>' % (fl, f(dy), fid, body)
