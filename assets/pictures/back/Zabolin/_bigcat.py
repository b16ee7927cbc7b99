"""Parts of the big battle cats (back/Zabolin/Neko<k>/) and of their fever
dancers (back/Zabolin/BNeko<k>/). Every part is its own picture, drawn centred
on its bone by the animation; the bone layout is in assets/anim/back/Zabolin/
_bigcat_anim.py, which must agree with the sizes and pivots here.

A generator names the part by its own file name, for example
back/Zabolin/Neko2/Neko2_head3.svg.py draws head mood 3 of kind 2:

    import _bigcat
    print(_bigcat.from_name(__file__))
"""

import math
import os
import re

import artlib as A

# Head moods by display index (the animation switches between them).
HEAD_MOODS = ["normal", "blink", "wide", "strain", "fierce"]
INK = "#3A2A26"
MOUSE = "#A9ABC2"

SIZES = {  # px
    "head": (164, 164),
    "body": (180, 128),
    "paw": (48, 76),
    "tail": (60, 112),
    "mouse0": (112, 84),
    "mouse1": (112, 84),
    "bikkuri": (56, 88),
    "hit": (128, 128),
    "crown": (84, 60),
    "star": (48, 48),
}


def shaded_ellipse(cx, cy, rx, ry, fill, outline):
    cid = A.ids.new("ce")
    off = min(rx, ry) * 0.16
    s = '<clipPath id="%s"><ellipse cx="%s" cy="%s" rx="%s" ry="%s"/></clipPath>' % (
        cid, A.f(cx), A.f(cy), A.f(rx), A.f(ry))
    s += '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>' % (A.f(cx), A.f(cy), A.f(rx), A.f(ry), A.shade_of(fill))
    s += '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s" clip-path="url(#%s)"/>' % (
        A.f(cx - off), A.f(cy - off), A.f(rx), A.f(ry), fill, cid)
    s += '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="none" %s/>' % (
        A.f(cx), A.f(cy), A.f(rx), A.f(ry), A.stroke_attrs(outline))
    return s


def head(kind, mood, crown=False):
    w, h = SIZES["head"]
    s = A.cat(w / 2.0, 86, 68, kind, mood=mood, shadow=False)
    return A.doc(w, h, s)


def body(kind):
    w, h = SIZES["body"]
    fill, out = A.CAT_FILL[kind], A.cat_outline(kind)
    s = ""
    s += shaded_ellipse(90, 62, 80, 52, fill, out)
    # belly
    s += '<ellipse cx="90" cy="74" rx="42" ry="32" fill="%s" opacity="0.9"/>' % A.lighten(fill, 0.6)
    if kind == 0:
        for x, d in ((30, 1), (150, -1)):
            for i in range(3):
                y = 42 + i * 16
                s += '<path d="M%d,%d q%d,4 %d,10" fill="none" %s/>' % (
                    x - d * 8, y, d * 14, d * 18, A.stroke_attrs(A.darken(fill, 0.68), 7))
    if kind == 2:
        s += '<path d="M132,24 q28,6 34,34 q-24,6 -40,-10 z" fill="%s"/>' % A.darken(fill, 0.45)
    # hind feet
    for x in (44, 136):
        s += '<ellipse cx="%d" cy="112" rx="26" ry="12" fill="%s" %s/>' % (x, A.lighten(fill, 0.3), A.stroke_attrs(out))
        for dx in (-9, 0, 9):
            s += '<path d="M%d,107 v8" %s/>' % (x + dx, A.stroke_attrs(A.darken(fill, 0.6), 2))
    s += A.highlight(48, 32, 20, 9, rot=-25)
    return A.doc(w, h, s)


def paw(kind):
    w, h = SIZES["paw"]
    fill, out = A.CAT_FILL[kind], A.cat_outline(kind)
    s = A.shaded_rrect(5, 4, 38, 68, 19, fill, outline=out, hl=False)
    s += '<ellipse cx="24" cy="58" rx="11" ry="8" fill="%s"/>' % A.PINK
    for dx in (-11, 0, 11):
        s += '<circle cx="%d" cy="46" r="4.5" fill="%s"/>' % (24 + dx, A.PINK)
    return A.doc(w, h, s)


def tail(kind):
    w, h = SIZES["tail"]
    fill, out = A.CAT_FILL[kind], A.cat_outline(kind)
    d = "M30,108 C30,80 10,70 14,44 C18,18 40,10 46,20"
    s = '<path d="%s" fill="none" %s/>' % (d, A.stroke_attrs(out, 24))
    s += '<path d="%s" fill="none" %s/>' % (d, A.stroke_attrs(fill, 18))
    if kind == 0:
        for y in (86, 62, 38):
            s += '<path d="M%d,%d h16" %s/>' % (12 if y < 70 else 20, y, A.stroke_attrs(A.darken(fill, 0.68), 6))
    s += '<circle cx="46" cy="20" r="9" fill="%s"/>' % (A.lighten(fill, 0.5) if kind != 2 else A.darken(fill, 0.45))
    return A.doc(w, h, s)


def mouse(dizzy):
    w, h = SIZES["mouse0"]
    out = A.outline_of(MOUSE)
    s = A.shadow_ellipse(64, 74, 34, 5)
    # tail to the left, where the cat's paw holds it
    s += '<path d="M38,60 C26,62 16,58 10,46" fill="none" %s/>' % A.stroke_attrs("#C98A9A", 5)
    s += shaded_ellipse(66, 54, 32, 22, MOUSE, out)
    for x, y in ((52, 28), (76, 26)):
        s += '<circle cx="%d" cy="%d" r="13" fill="%s" %s/>' % (x, y, MOUSE, A.stroke_attrs(out))
        s += '<circle cx="%d" cy="%d" r="7" fill="%s"/>' % (x, y + 1, A.PINK)
    s += '<circle cx="99" cy="56" r="5" fill="%s"/>' % A.PINK
    if dizzy:
        for x0, y0 in ((80, 42),):
            s += '<path d="M%d,%d l8,8 M%d,%d l-8,8" %s/>' % (x0 - 4, y0 - 4, x0 + 4, y0 - 4, A.stroke_attrs(INK, 3))
        for i in range(3):
            a = math.radians(i * 120 - 90)
            s += A.sparkle(64 + 30 * math.cos(a), 14 + 8 * math.sin(a), 7, A.GOLD_LIGHT)
    else:
        s += '<circle cx="82" cy="46" r="4.5" fill="%s"/><circle cx="83.5" cy="44.5" r="1.6" fill="#FFF"/>' % INK
        s += '<path d="M90,66 q4,3 8,0" fill="none" %s/>' % A.stroke_attrs(INK, 2)
    for x in (52, 78):
        s += '<ellipse cx="%d" cy="76" rx="7" ry="4" fill="%s" %s/>' % (x, A.PINK, A.stroke_attrs(out, 2))
    for dy in (-3, 3):
        s += '<path d="M100,%d l12,%d" %s/>' % (58 + dy, dy * 2, A.stroke_attrs(out, 1.5))
    return A.doc(w, h, s)


def bikkuri():
    w, h = SIZES["bikkuri"]
    s = '<path d="M16,8 H40 L34,58 H22 Z" fill="#FFFFFF" %s/>' % A.stroke_attrs("#C0392B", 8)
    s += '<path d="M16,8 H40 L34,58 H22 Z" fill="#E8443A"/>'
    s += '<circle cx="28" cy="74" r="9" fill="#E8443A" %s/>' % A.stroke_attrs("#FFFFFF", 4)
    return A.doc(w, h, s)


def hit():
    w, h = SIZES["hit"]
    c = w / 2.0
    pts = []
    for i in range(16):
        a = math.radians(i * 22.5 - 90)
        r = 60 if i % 2 == 0 else 30
        pts.append("%s,%s" % (A.f(c + r * math.cos(a)), A.f(c + r * math.sin(a))))
    s = '<path d="M%s Z" fill="%s" %s/>' % (" L".join(pts), A.GOLD_LIGHT, A.stroke_attrs("#E67E22", 4))
    s += '<path d="%s" fill="#FFFFFF"/>' % A.star_path(c, c, 24, 11)
    return A.doc(w, h, s)


def crown():
    w, h = SIZES["crown"]
    d = "M8,52 L4,14 L24,32 L42,6 L60,32 L80,14 L76,52 Z"
    s = '<path d="%s" fill="%s" %s/>' % (d, A.GOLD_LIGHT, A.stroke_attrs(A.GOLD))
    for x, y, col in ((4, 14, "#E4789F"), (42, 6, "#56B4E9"), (80, 14, "#3DBE8B")):
        s += '<circle cx="%d" cy="%d" r="5" fill="%s" %s/>' % (x, y, col, A.stroke_attrs(A.GOLD, 2))
    s += '<rect x="10" y="40" width="64" height="8" rx="4" fill="#FFFFFF" opacity="0.6"/>'
    return A.doc(w, h, s)


def star():
    w, h = SIZES["star"]
    return A.doc(w, h, '<path d="%s" fill="%s" %s/>' % (A.star_path(24, 25, 20, 9), A.GOLD_LIGHT,
                                                         A.stroke_attrs(A.GOLD, 3)))


def from_name(path):
    """Draw the part named by a generator's file name (see the module docstring)."""
    name = os.path.basename(path)[:-len(".svg.py")]
    m = re.match(r"(B?)Neko(\d)_([a-z]+)(\d?)$", name)
    if not m:
        raise SystemExit("unknown big-cat part: " + name)
    bonus, kind, part, idx = m.group(1) == "B", int(m.group(2)), m.group(3), m.group(4)
    A.ids.reset()
    if part == "head":
        return head(kind, "joy" if bonus else HEAD_MOODS[int(idx or 0)])
    if part in ("mouse",):
        return mouse(idx == "1")
    return {"body": body, "paw": paw, "tail": tail}[part](kind) if part in ("body", "paw", "tail") else \
        {"bikkuri": bikkuri, "hit": hit, "crown": crown, "star": star}[part]()
