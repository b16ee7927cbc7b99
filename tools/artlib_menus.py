"""Drawing helpers for Zabolin's menu pictures (everything outside the play field).

Built on the shared style of artlib (palette, outlines, buttons, panels, cats);
this module adds what the menus need on top: icons, buttons with icon and
label, two-language texts, window pictures, backgrounds, the title logo, the
tutorial pages, the ranking pictures and the share pictures.

A picture generator under assets/pictures/ prints one picture, e.g.

    import artlib_menus as M
    print(M.pause_button("gback", lang=0, pressed=False))

Every size is in pixels at 2x density (1 design point = 2 px). lang is the
language digit of the file name: 0 Japanese, 1 English.
"""

import math

import artlib as A

f = A.f
JA, EN = 0, 1

# Picture sizes (px). The scenes place these pictures relative to their sizes;
# the values are chosen so that the layouts hold at visible heights 640 to 1040.
SIZE = {
    "pause_window": (800, 660),
    "pause_button": (600, 168),
    "title_logo": (880, 500),
    "start": (560, 184),
    "icon_button": (202, 156),     # wide enough for "RANKING" at the readable size; four fit in 480 pt
    "menu_bg": (960, 1932),        # title / result backgrounds, anchored at the bottom
    "strip": (960, 150),           # the 75-point strip under them on tall screens
    "retry": (600, 180),
    "result_small": (400, 144),
    "review_window": (840, 700),
    "review_button": (340, 144),
    "quit_window": (760, 520),
    "quit_button": (300, 132),
    "full_mask": (960, 2080),      # centred full-screen pictures: the tallest area (1040 points)
    "share": (1200, 630),
    "rank_header": (960, 520),
    "app_icon": (120, 120),
    "name_button": (320, 112),     # shown at half size
    "close": (72, 72),
    "rank_window": (840, 560),
    "text_box": (700, 100),
    "rank_register": (360, 112),
    "rank_message": (760, 400),
    "rank_panel": (912, 440),      # the message panel: a cat above the words
    "rank_retry": (440, 112),
    "rank_back": (960, 2080),      # behind the whole list screen, anchored at the bottom
    "medal": (100, 100),
    "rank_row": (960, 128),
    "chk_panel": (880, 1120),
    "check": (88, 88),
    "chk_policy": (600, 120),
    "chk_button": (320, 120),
}

BROWN = A.TEXT_BROWN
BROWN_DARK = A.darken(A.TEXT_BROWN, 0.7)
CARD = "#FFFBF3"
RANK_GOLD = "#F2B531"


def pick(lang, ja, en):
    return ja if lang == JA else en


# ----------------------------------------------------------------------------
# Text
# ----------------------------------------------------------------------------


def text(x, y, s, size, fill=BROWN, **kw):
    return A.text(x, y, s, size, fill=fill, **kw)


def lines(x, y, rows, size, line_h=None, max_w=None, anchor="middle", **kw):
    """Several lines, y the centre of the block; with max_w all lines shrink
    together so that the widest one fits."""
    if max_w is not None:
        widest = max(A.text_width(r, size) for r in rows if r) if any(rows) else 0
        if widest > max_w:
            size = size * max_w / widest
    line_h = line_h or size * 1.4
    top = y - line_h * (len(rows) - 1) / 2.0
    return "".join(text(x, top + i * line_h, r, size, anchor=anchor, **kw)
                   for i, r in enumerate(rows) if r)


# Capitals are set this much bigger than Japanese of the same size, so that a
# label's ink is as tall in both languages (kana fill about 0.85 em, the Latin
# face's capitals 0.70 em).
LATIN_CAPS_BOOST = 1.2

# The smallest text a picture may carry, in px at 2x: ink at least 12 px tall at 1x,
# Latin capitals (Cherry Bomb's are 0.70 em) and kana (about 0.85 em) alike.
READABLE_LATIN = 35
READABLE_JA = 30


def hud_caption(x, y, lang, ja, en):
    """A caption on a plaque of the game's displays, left-aligned at x: the Japanese one in
    the face's heaviest weight, so that it weighs as much as the Latin one."""
    if lang == JA:
        return A.text(x, y, ja, READABLE_JA, fill=BROWN, anchor="start", weight=A.DISPLAY_WEIGHT[A.FONT_JA])
    return A.text(x, y, en, READABLE_LATIN, fill=BROWN, anchor="start")


def white_text(x, y, s, size, outline=BROWN, outline_w=3, **kw):
    """White lettering with an outline (buttons, ribbons); Japanese in its heaviest weight,
    to stand as heavy as the Latin face beside it."""
    if A.is_japanese(s):
        kw.setdefault("weight", A.DISPLAY_WEIGHT[A.FONT_JA])
    return A.text(x, y, s, size, fill=A.WHITE, outline=outline, outline_w=outline_w, **kw)


# ----------------------------------------------------------------------------
# Icons: drawn around (0, 0), fitting a box of side s, white with an outline
# ----------------------------------------------------------------------------


def _p(d, fill, outline, w=3):
    return '<path d="%s" fill="%s" %s/>' % (d, fill, A.stroke_attrs(outline, w))


def _pts(points):
    return "M" + " L".join("%s,%s" % (f(x), f(y)) for x, y in points) + " Z"


def icon_crown(s, fill="#FFFFFF", outline=BROWN):
    u = s / 10.0
    d = _pts([(-4.6 * u, 3.2 * u), (-4.6 * u, -2.4 * u), (-2.2 * u, 0.2 * u), (0, -3.8 * u),
              (2.2 * u, 0.2 * u), (4.6 * u, -2.4 * u), (4.6 * u, 3.2 * u)])
    out = _p(d, fill, outline, max(3, s * 0.05))
    for x, y in ((-4.6, -2.4), (0, -3.8), (4.6, -2.4)):
        out += '<circle cx="%s" cy="%s" r="%s" fill="%s" %s/>' % (
            f(x * u), f(y * u - 0.6 * u), f(0.75 * u), fill, A.stroke_attrs(outline, max(2.5, s * 0.04)))
    out += '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" %s/>' % (
        f(-4.6 * u), f(3.2 * u), f(9.2 * u), f(1.6 * u), f(0.5 * u), fill,
        A.stroke_attrs(outline, max(3, s * 0.05)))
    return out


def icon_share(s, fill="#FFFFFF", outline=BROWN):
    """Three connected dots: the usual 'share' mark."""
    u = s / 10.0
    pts = [(2.8 * u, -3.0 * u), (-2.8 * u, 0), (2.8 * u, 3.0 * u)]
    lw = max(4, s * 0.09)
    out = '<path d="M%s,%s L%s,%s L%s,%s" fill="none" %s/>' % (
        f(pts[0][0]), f(pts[0][1]), f(pts[1][0]), f(pts[1][1]), f(pts[2][0]), f(pts[2][1]),
        A.stroke_attrs(outline, lw + 5))
    out += '<path d="M%s,%s L%s,%s L%s,%s" fill="none" %s/>' % (
        f(pts[0][0]), f(pts[0][1]), f(pts[1][0]), f(pts[1][1]), f(pts[2][0]), f(pts[2][1]),
        A.stroke_attrs(fill, lw))
    for x, y in pts:
        out += '<circle cx="%s" cy="%s" r="%s" fill="%s" %s/>' % (
            f(x), f(y), f(1.9 * u), fill, A.stroke_attrs(outline, max(3, s * 0.05)))
    return out


def icon_apps(s, fill="#FFFFFF", outline=BROWN):
    """A 2 x 2 grid of app tiles, one of them a star."""
    u = s / 10.0
    out = ""
    for i, (x, y) in enumerate(((-2.4, -2.4), (2.4, -2.4), (-2.4, 2.4), (2.4, 2.4))):
        if i == 1:
            out += _p(A.star_path(x * u, y * u, 2.5 * u, 1.15 * u), fill, outline, max(3, s * 0.045))
        else:
            out += '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" %s/>' % (
                f((x - 1.9) * u), f((y - 1.9) * u), f(3.8 * u), f(3.8 * u), f(1.1 * u), fill,
                A.stroke_attrs(outline, max(3, s * 0.045)))
    return out


def icon_speaker(s, on=True, fill="#FFFFFF", outline=BROWN):
    u = s / 10.0
    body = _pts([(-4.4 * u, -1.6 * u), (-2.4 * u, -1.6 * u), (0.4 * u, -4.2 * u), (0.4 * u, 4.2 * u),
                 (-2.4 * u, 1.6 * u), (-4.4 * u, 1.6 * u)])
    out = _p(body, fill, outline, max(3, s * 0.05))
    lw = max(3.5, s * 0.07)
    if on:
        for r in (2.2, 4.0):
            a = math.radians(48)
            x0, y0 = 0.9 * u + r * u * math.cos(-a), r * u * math.sin(-a)
            x1, y1 = 0.9 * u + r * u * math.cos(a), r * u * math.sin(a)
            arc = "M%s,%s A%s,%s 0 0 1 %s,%s" % (f(x0), f(y0), f(r * u), f(r * u), f(x1), f(y1))
            out += '<path d="%s" fill="none" %s/>' % (arc, A.stroke_attrs(outline, lw + 5))
            out += '<path d="%s" fill="none" %s/>' % (arc, A.stroke_attrs(fill, lw))
    else:
        for a, b in (((2.0, -2.0), (5.0, 2.0)), ((2.0, 2.0), (5.0, -2.0))):
            ln = "M%s,%s L%s,%s" % (f(a[0] * u), f(a[1] * u), f(b[0] * u), f(b[1] * u))
            out += '<path d="%s" fill="none" %s/>' % (ln, A.stroke_attrs(outline, lw + 5))
            out += '<path d="%s" fill="none" %s/>' % (ln, A.stroke_attrs(fill, lw))
    return out


def icon_cross(s, fill="#FFFFFF", outline=BROWN, lw=None):
    u = s / 10.0
    lw = lw or max(4, s * 0.16)
    out = ""
    for a, b in (((-3, -3), (3, 3)), ((-3, 3), (3, -3))):
        ln = "M%s,%s L%s,%s" % (f(a[0] * u), f(a[1] * u), f(b[0] * u), f(b[1] * u))
        out += '<path d="%s" fill="none" %s/>' % (ln, A.stroke_attrs(outline, lw + 5))
    for a, b in (((-3, -3), (3, 3)), ((-3, 3), (3, -3))):
        ln = "M%s,%s L%s,%s" % (f(a[0] * u), f(a[1] * u), f(b[0] * u), f(b[1] * u))
        out += '<path d="%s" fill="none" %s/>' % (ln, A.stroke_attrs(fill, lw))
    return out


def icon_arrow_left(s, fill="#FFFFFF", outline=BROWN):
    u = s / 10.0
    d = _pts([(-4.5 * u, 0), (-0.8 * u, -4.0 * u), (-0.8 * u, -1.7 * u), (4.3 * u, -1.7 * u),
              (4.3 * u, 1.7 * u), (-0.8 * u, 1.7 * u), (-0.8 * u, 4.0 * u)])
    return _p(d, fill, outline, max(3, s * 0.05))


def icon_play(s, fill="#FFFFFF", outline=BROWN):
    u = s / 10.0
    d = _pts([(-3.0 * u, -4.2 * u), (4.2 * u, 0), (-3.0 * u, 4.2 * u)])
    return _p(d, fill, outline, max(3, s * 0.06))


def icon_pause(s, fill="#FFFFFF", outline=BROWN):
    u = s / 10.0
    out = ""
    for x in (-2.6, 1.0):
        out += '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" %s/>' % (
            f(x * u), f(-4 * u), f(1.8 * u), f(8 * u), f(0.6 * u), fill, A.stroke_attrs(outline, max(3, s * 0.05)))
    return out


def icon_retry(s, fill="#FFFFFF", outline=BROWN):
    """A circular arrow."""
    u = s / 10.0
    r = 3.2 * u
    lw = max(4, s * 0.13)
    a0, a1 = math.radians(-60), math.radians(210)
    x0, y0 = r * math.cos(a0), r * math.sin(a0)
    x1, y1 = r * math.cos(a1), r * math.sin(a1)
    arc = "M%s,%s A%s,%s 0 1 1 %s,%s" % (f(x0), f(y0), f(r), f(r), f(x1), f(y1))
    out = '<path d="%s" fill="none" %s/>' % (arc, A.stroke_attrs(outline, lw + 5))
    # arrow head at the start of the arc, pointing along the turning direction
    hx, hy = x0, y0
    head = _pts([(hx - 2.4 * u, hy - 1.0 * u), (hx + 1.9 * u, hy - 2.6 * u), (hx + 0.9 * u, hy + 2.0 * u)])
    out += _p(head, fill, outline, max(3, s * 0.05))
    out += '<path d="%s" fill="none" %s/>' % (arc, A.stroke_attrs(fill, lw))
    return out


def icon_house(s, fill="#FFFFFF", outline=BROWN):
    u = s / 10.0
    d = _pts([(-4.6 * u, -0.4 * u), (0, -4.6 * u), (4.6 * u, -0.4 * u), (3.2 * u, -0.4 * u),
              (3.2 * u, 4.2 * u), (-3.2 * u, 4.2 * u), (-3.2 * u, -0.4 * u)])
    out = _p(d, fill, outline, max(3, s * 0.05))
    out += '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"/>' % (
        f(-1.0 * u), f(1.2 * u), f(2.0 * u), f(3.0 * u), f(0.5 * u), outline)
    return out


def icon_pencil(s, fill="#FFFFFF", outline=BROWN):
    u = s / 10.0
    body = _pts([(-4.2 * u, 4.2 * u), (-3.6 * u, 1.4 * u), (2.2 * u, -4.4 * u), (4.4 * u, -2.2 * u),
                 (-1.4 * u, 3.6 * u)])
    out = _p(body, fill, outline, max(3, s * 0.05))
    out += '<path d="M%s,%s L%s,%s" %s/>' % (f(1.0 * u), f(-3.2 * u), f(3.2 * u), f(-1.0 * u),
                                            A.stroke_attrs(outline, max(3, s * 0.05)))
    return out


def icon_check(s, color="#3DBE8B", outline=None, lw=None):
    u = s / 10.0
    lw = lw or s * 0.17
    outline = outline or A.outline_of(color)
    ln = "M%s,%s L%s,%s L%s,%s" % (f(-3.6 * u), f(0.2 * u), f(-1.0 * u), f(3.0 * u), f(4.0 * u), f(-3.6 * u))
    return ('<path d="%s" fill="none" %s/>' % (ln, A.stroke_attrs(outline, lw + 6)) +
            '<path d="%s" fill="none" %s/>' % (ln, A.stroke_attrs(color, lw)))


def icon_paw(s, fill="#FFFFFF", outline=BROWN):
    return _p(A.paw_path(0, 0, s * 0.42), fill, outline, max(2.5, s * 0.04))


def icon_star(s, fill="#FFFFFF", outline=BROWN):
    return _p(A.star_path(0, 0, s * 0.5, s * 0.23), fill, outline, max(3, s * 0.05))


def icon_heart(s, fill="#FFFFFF", outline=BROWN):
    return _p(A.heart_path(0, s * 0.04, s * 0.42), fill, outline, max(3, s * 0.05))


ICONS = {
    "star": icon_star, "heart": icon_heart,
    "crown": icon_crown, "share": icon_share, "apps": icon_apps, "cross": icon_cross,
    "back": icon_arrow_left, "play": icon_play, "pause": icon_pause, "retry": icon_retry,
    "house": icon_house, "pencil": icon_pencil, "paw": icon_paw,
    "sound_on": lambda s, **k: icon_speaker(s, True, **k),
    "sound_off": lambda s, **k: icon_speaker(s, False, **k),
}


# ----------------------------------------------------------------------------
# Buttons
# ----------------------------------------------------------------------------


def _face(x, y, w, h, pressed):
    """Centre and size of the face of a button occupying the box x, y, w, h."""
    face_h = h - A.BUTTON_EDGE - A.SHADOW_DY
    dy = A.BUTTON_EDGE if pressed else 0
    return x + w / 2.0, y + dy + face_h / 2.0, w, face_h


def button_content(cx, cy, fw, fh, fill, label=None, sub=None, icon=None, size=None,
                   icon_scale=0.56):
    """Icon and/or one or two text lines centred on a button face.

    label: main text; sub: a second line under it (English under Japanese,
    for pictures shared by both languages), never smaller than READABLE_LATIN.
    icon: a key of ICONS, drawn left of the text (or alone, centred)."""
    ol = A.darken(fill, 0.55)
    avail = fw - 2 * A.TEXT_PAD - 2 * A.OUTLINE_W - 8
    # English labels in capitals: the display face's small lower case would make an English
    # button look lighter than its Japanese twin
    label = label if not label or A.is_japanese(label) else label.upper()
    sub = sub.upper() if sub else sub
    out = ""
    if icon and not label:
        return '<g transform="translate(%s %s)">%s</g>' % (f(cx), f(cy), ICONS[icon](fh * icon_scale, outline=ol))
    isz = fh * icon_scale if icon else 0
    gap = isz * 0.22 if icon else 0
    size = size or min(fh * (0.36 if sub else 0.44), 44)
    if not A.is_japanese(label):
        size *= LATIN_CAPS_BOOST
    room = avail - isz - gap
    if sub:
        # each line is fitted on its own, so a long Japanese label never
        # shrinks the English line below the readable size
        size = A.fit_size(label, room, size)
        sub_size = A.fit_size(sub, room, READABLE_LATIN)
        tw = max(A.text_width(label, size), A.text_width(sub, sub_size))
    else:
        tw = A.text_width(label, size)
        if tw > room:
            size, tw = size * room / tw, room
    total = isz + gap + tw
    left = cx - total / 2.0
    if icon:
        out += '<g transform="translate(%s %s)">%s</g>' % (f(left + isz / 2.0), f(cy), ICONS[icon](isz, outline=ol))
    tx = left + isz + gap + tw / 2.0
    if sub:
        # the two lines' ink (Japanese about 0.88 em, Latin capitals 0.73 em)
        # centred on the face as one block
        ja_h, en_h, lead = size * 0.88, sub_size * 0.73, size * 0.3
        top = cy - (ja_h + lead + en_h) / 2.0
        out += white_text(tx, top + ja_h / 2.0, label, size, outline=ol, outline_w=2.5)
        out += white_text(tx, top + ja_h + lead + en_h / 2.0, sub, sub_size, outline=ol, outline_w=2)
    else:
        out += white_text(tx, cy, label, size, outline=ol, outline_w=2.5)
    return out


def button_group(x, y, w, h, fill, pressed, label=None, sub=None, icon=None, size=None,
                 icon_scale=0.56):
    s = A.button_group(x, y, w, h, fill=fill, pressed=pressed)
    cx, cy, fw, fh = _face(x, y, w, h, pressed)
    s += button_content(cx, cy, fw, fh, A.darken(fill, 0.9) if pressed else fill, label, sub,
                        icon, size, icon_scale)
    return s


def button(w, h, fill, pressed, label=None, sub=None, icon=None, size=None, icon_scale=0.56):
    """A complete button picture of w x h px."""
    A.ids.reset()
    m = A.MARGIN + A.OUTLINE_W / 2.0
    return A.doc(w, h, button_group(m, m, w - 2 * m, h - 2 * m, fill, pressed, label, sub, icon,
                                    size, icon_scale))


def icon_button(icon, fill, caption, pressed):
    """The square icon buttons of the title row (also the result's share), the caption
    never below the readable size."""
    A.ids.reset()
    w, h = SIZE["icon_button"]
    m = A.MARGIN + A.OUTLINE_W / 2.0
    s = A.button_group(m, m, w - 2 * m, h - 2 * m, fill=fill, pressed=pressed)
    cx, cy, fw, fh = _face(m, m, w - 2 * m, h - 2 * m, pressed)
    body = A.darken(fill, 0.9) if pressed else fill
    ol = A.darken(body, 0.55)
    s += '<g transform="translate(%s %s)">%s</g>' % (f(cx), f(cy - fh * 0.15), ICONS[icon](fh * 0.46, outline=ol))
    size = READABLE_JA if A.is_japanese(caption) else READABLE_LATIN
    room = fw - 2 * A.TEXT_PAD - 2 * A.OUTLINE_W
    if A.text_width(caption, size, weight=A.DISPLAY_WEIGHT[A.family_for(caption)]) > room:
        raise ValueError("caption %r does not fit the icon button at the readable size" % caption)
    s += white_text(cx, cy + fh * 0.29, caption, size, outline=ol, outline_w=2)
    return A.doc(w, h, s)


# ----------------------------------------------------------------------------
# Panels, windows, backgrounds
# ----------------------------------------------------------------------------


def window(x, y, w, h, radius=36, border_w=12):
    return A.panel(x, y, w, h, radius=radius, border_w=border_w)


def ribbon(cx, cy, w, h, fill, label=None, size=None, sub=None):
    """A banner ribbon with folded tails, text in white."""
    ol = A.outline_of(fill)
    tail = h * 0.55
    dark = A.darken(fill, 0.75)
    s = ""
    for side in (-1, 1):
        x_in = cx + side * (w / 2.0 - tail * 0.5)
        x_out = cx + side * (w / 2.0 + tail)
        pts = [(x_in, cy - h * 0.25), (x_out, cy - h * 0.25), (x_out - side * tail * 0.45, cy + h * 0.2),
               (x_out, cy + h * 0.65), (x_in, cy + h * 0.65)]
        s += _p(_pts(pts), dark, ol)
    s += A.shaded_rrect(cx - w / 2.0, cy - h / 2.0, w, h, h * 0.22, fill, outline=ol,
                        top_light=A.lighten(fill, 0.2))
    if label:
        size = size or h * 0.5
        if sub:
            s += white_text(cx, cy - h * 0.12, label, size, outline=ol, max_w=w - 40)
            s += white_text(cx, cy + h * 0.28, sub, size * 0.45, outline=ol, outline_w=2, max_w=w - 40)
        else:
            s += white_text(cx, cy, label, size, outline=ol, max_w=w - 40)
    return s


def paw_pattern(w, h, color, opacity, step=150, size=26, seed=1, y0=0):
    """Scattered paw prints on a grid with deterministic jitter."""
    s = '<g fill="%s" opacity="%s">' % (color, f(opacity))
    rnd = _Rand(seed)
    row = 0
    y = y0 + step * 0.5
    while y < h:
        x = (step * 0.5 if row % 2 else 0) + step * 0.25
        while x < w + step:
            jx, jy = rnd.uniform(-20, 20), rnd.uniform(-20, 20)
            rot = rnd.uniform(-35, 35)
            px, py = x + jx, y + jy
            s += '<path d="%s" transform="rotate(%s %s %s)"/>' % (
                A.paw_path(px, py, size), f(rot), f(px), f(py))
            x += step
        y += step * 0.8
        row += 1
    return s + "</g>"


class _Rand:
    """Small deterministic generator (no clock, no global state)."""

    def __init__(self, seed):
        self.x = (seed * 2654435761 + 12345) & 0xFFFFFFFF or 1

    def next(self):
        x = self.x
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.x = x & 0xFFFFFFFF
        return self.x / 4294967296.0

    def uniform(self, a, b):
        return a + (b - a) * self.next()


def cloud(cx, cy, w, fill="#FFFFFF", opacity=0.9):
    u = w / 10.0
    s = '<g fill="%s" opacity="%s">' % (fill, f(opacity))
    for dx, dy, r in ((-3.0, 0.6, 1.9), (-1.0, -0.6, 2.6), (1.6, -0.2, 2.2), (3.4, 0.8, 1.6)):
        s += '<circle cx="%s" cy="%s" r="%s"/>' % (f(cx + dx * u), f(cy + dy * u), f(r * u))
    s += '<rect x="%s" y="%s" width="%s" height="%s" rx="%s"/>' % (
        f(cx - 4.6 * u), f(cy + 0.4 * u), f(9.4 * u), f(2.0 * u), f(1.0 * u))
    return s + "</g>"


def sunburst(cx, cy, r, color, opacity, n=16):
    s = '<g fill="%s" opacity="%s">' % (color, f(opacity))
    for i in range(n):
        a0 = math.radians(i * 360.0 / n)
        a1 = math.radians(i * 360.0 / n + 360.0 / n / 2.0)
        s += '<path d="M%s,%s L%s,%s L%s,%s Z"/>' % (
            f(cx), f(cy), f(cx + r * math.cos(a0)), f(cy + r * math.sin(a0)),
            f(cx + r * math.cos(a1)), f(cy + r * math.sin(a1)))
    return s + "</g>"


# ----------------------------------------------------------------------------
# Pause window (game scene): "button/Window<L>.png", the resume and title buttons
# ----------------------------------------------------------------------------


def mini_cats(cx, cy, r, kinds=(0, 1, 2, 3), gap=None, mood=None):
    gap = gap or r * 2.5
    x0 = cx - gap * (len(kinds) - 1) / 2.0
    return "".join(A.cat(x0 + i * gap, cy, r, k, mood=mood) for i, k in enumerate(kinds))


def pause_window(lang):
    """The window behind the two pause buttons; the buttons sit at the centre
    (from -94 to +94 points), the heading above, sleeping cats below."""
    A.ids.reset()
    w, h = SIZE["pause_window"]
    s = window(4, 4, w - 8, h - 14)
    s += ribbon(w / 2.0, 74, 380, 84, A.BUTTON_ORANGE)
    s += '<g transform="translate(%s %s)">%s</g>' % (
        f(w / 2.0 - 110), f(74), icon_pause(46, fill=A.WHITE, outline=A.outline_of(A.BUTTON_ORANGE)))
    s += white_text(w / 2.0 + 26, 74, pick(lang, "ポーズ", "PAUSE"), pick(lang, 50, 52),
                    outline=A.outline_of(A.BUTTON_ORANGE), outline_w=3)
    # sleeping cats in the strip under the lower button
    s += mini_cats(w / 2.0, h - 72, 30, gap=96, mood="happy")
    for dx, dy, sz in ((190, -30, 30), (214, -62, 24), (234, -88, 18)):
        s += text(w / 2.0 + dx, h - 72 + dy, "z", sz, fill=BROWN)
    return A.doc(w, h, s)


def pause_button(kind, lang, pressed):
    """kind 'gback' (back to the game) or 'tback' (back to the title)."""
    w, h = SIZE["pause_button"]
    if kind == "gback":
        return button(w, h, A.BUTTON_GREEN, pressed, pick(lang, "ゲームにもどる", "Resume"), icon="play")
    return button(w, h, A.BUTTON_BLUE, pressed, pick(lang, "タイトルにもどる", "Back to Title"), icon="house")


# ----------------------------------------------------------------------------
# Title scene: logo, background, strip, Start and the icon row
# ----------------------------------------------------------------------------

LOGO_COLORS = [A.CAT_FILL[0], A.CAT_FILL[1], A.CAT_FILL[2], A.CAT_FILL[3]]


def _letter(ch, x, y, size, fill, rot, family):
    """One chunky logo letter: brown outer outline, white rim, coloured face."""
    A.check_glyphs(ch, family, A.weight_of(family, display=True))
    common = ('x="%s" y="%s" %s font-size="%s" text-anchor="middle" transform="rotate(%s %s %s)"'
              % (f(x), f(y + size * A.centre_drop(family, A.weight_of(family, display=True))),
                 A.font_attrs(family, display=True), f(size), f(rot), f(x), f(y)))
    c = A.esc(ch)
    s = '<text %s fill="#000" opacity="0.18" %s dy="6">%s</text>' % (common, A.stroke_attrs("#000", size * 0.2), c)
    s += '<text %s fill="%s" %s>%s</text>' % (common, BROWN_DARK, A.stroke_attrs(BROWN_DARK, size * 0.2), c)
    s += '<text %s fill="#FFFFFF" %s>%s</text>' % (common, A.stroke_attrs("#FFFFFF", size * 0.11), c)
    s += '<text %s fill="%s">%s</text>' % (common, fill, c)
    # a small highlight dash on the upper left of the face
    return s


def logo_word(cx, cy, word, size, family, cat_at=None, spacing=0.98):
    """The word with bouncing letters; the letter at index cat_at is drawn as a
    round cat head instead (the O of ZABOLIN)."""
    widths = [A.text_width(ch, size, family) * spacing for ch in word]
    total = sum(widths)
    x = cx - total / 2.0
    s = ""
    for i, (ch, wd) in enumerate(zip(word, widths)):
        lx = x + wd / 2.0
        ly = cy + (-size * 0.05 if i % 2 else size * 0.04)
        rot = (-5, 4, -3, 5, -4, 3, -5)[i % 7]
        if i == cat_at:
            r = size * 0.4
            s += '<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(lx), f(ly + 4), f(r + size * 0.1), BROWN_DARK)
            s += '<circle cx="%s" cy="%s" r="%s" fill="#FFFFFF"/>' % (f(lx), f(ly + 4), f(r + size * 0.055))
            s += A.cat(lx, ly + 4, r, 3, shadow=False)
        else:
            s += _letter(ch, lx, ly, size, LOGO_COLORS[i % 4], rot, family)
        x += wd
    return s


def sparkle(cx, cy, r, fill=A.GOLD_LIGHT):
    return _p(A.star_path(cx, cy, r, r * 0.42, n=4, rot=-90), fill, A.darken(fill, 0.5), 3)


def title_logo_group(lang, w, h):
    """The game's name, cute and bold, in a w x h box (origin top left)."""
    s = ""
    cx = w / 2.0
    if lang == JA:
        s += A.cat(w * 0.89, h * 0.17, h * 0.085, 1, shadow=False)
        s += logo_word(cx - w * 0.02, h * 0.42, "ザボリン", min(192, h * 0.4), A.FONT_JA, spacing=1.0)
        s += ribbon(cx, h * 0.83, w * 0.56, h * 0.18, A.BUTTON_PINK)
        s += white_text(cx, h * 0.83, "にゃんこチェインパズル", h * 0.085, outline=A.outline_of(A.BUTTON_PINK),
                        max_w=w * 0.56 - 40)
    else:
        s += logo_word(cx, h * 0.4, "ZABOLIN", min(166, h * 0.34), A.FONT_LATIN, cat_at=3)
        s += ribbon(cx, h * 0.83, w * 0.62, h * 0.18, A.BUTTON_PINK)
        s += white_text(cx, h * 0.83, "CAT CHAIN PUZZLE", h * 0.08, outline=A.outline_of(A.BUTTON_PINK))
    s += sparkle(w * 0.06, h * 0.16, 22) + sparkle(w * 0.12, h * 0.05, 13)
    s += sparkle(w * 0.95, h * 0.62, 18)
    return s


def title_logo(lang):
    A.ids.reset()
    w, h = SIZE["title_logo"]
    return A.doc(w, h, title_logo_group(lang, w, h))


def start_button(pressed, lang=EN):
    w, h = SIZE["start"]
    return button(w, h, A.BUTTON_ORANGE, pressed, pick(lang, "スタート", "START"), icon="play",
                  size=pick(lang, 76, 70), icon_scale=0.5)


TITLE_ICONS = {
    # name: (icon, fill, caption ja, caption en)
    "Ranking": ("crown", RANK_GOLD, "ランキング", "RANKING"),
    "Game": ("apps", A.BUTTON_PINK, "アプリ", "APPS"),
    "Twitter": ("share", A.BUTTON_BLUE, "シェア", "SHARE"),
    "soundon": ("sound_on", A.BUTTON_GREEN, "オン", "ON"),
    "soundoff": ("sound_off", A.BUTTON_GREY, "オフ", "OFF"),
}


def title_icon(name, pressed=False, lang=EN):
    icon, fill, ja, en = TITLE_ICONS[name]
    return icon_button(icon, fill, pick(lang, ja, en), pressed)


def cat_heap(w, top, seed, r=58, rows=2):
    """Rows of cats across the picture, the back row's centres at y = top."""
    rnd = _Rand(seed)
    bag = []
    s = ""
    for row in range(rows):
        x = (r * 0.95 if row % 2 else 0) + rnd.uniform(0, 30)
        cy0 = top + row * r * 1.05
        i = row
        while x < w + r:
            if not bag:
                bag = sorted(range(4), key=lambda k: rnd.next())
            kind = bag.pop()
            mood = (None, "happy", None, "open", None)[i % 5]
            s += A.cat(x, cy0 + rnd.uniform(-10, 10), r, kind, mood=mood, shadow=False)
            x += r * 1.95 + rnd.uniform(-6, 6)
            i += 1
    return s


def bowl_rim(w, top, h):
    """The front of the wooden pit across the picture from y = top down."""
    s = A.shaded_rrect(-30, top, w + 60, h + 60, 40, A.WOOD, outline=A.outline_of(A.WOOD))
    for k in range(1, 4):
        y = top + k * h / 4.0 + 6
        s += '<path d="M0,%s H%s" %s opacity="0.3"/>' % (f(y), f(w), A.stroke_attrs(A.WOOD_DARK, 3))
    return s


def title_background():
    """Full-width title background, anchored at its bottom edge: the lowest
    640 points hold the pit with cats under the Start button; taller screens
    see more sky."""
    A.ids.reset()
    w, h = SIZE["menu_bg"]
    gid = A.ids.new("sky")
    defs = A.linear_gradient(gid, A.SKY_TOP, A.CREAM, 0, 0, 0, 1)
    s = '<rect width="%d" height="%d" fill="url(#%s)"/>' % (w, h, gid)
    s += sunburst(w / 2.0, h - 900, 1300, "#FFFFFF", 0.28, n=20)
    s += paw_pattern(w, h - 260, A.WOOD, 0.08, step=170, size=24, seed=7)
    for cx, cy, cw, op in ((160, 160, 260, 0.9), (800, 330, 220, 0.85), (120, 640, 200, 0.8),
                           (840, 860, 240, 0.8), (260, 1040, 170, 0.7), (760, 1210, 190, 0.7)):
        s += cloud(cx, cy, cw, opacity=op)
    s += cat_heap(w, h - 232, seed=3, r=60)
    s += bowl_rim(w, h - 132, 132)
    return A.doc(w, h, s, defs)


def floor_strip():
    """The 75-point strip under the title and result backgrounds on tall
    screens (the inline advertisement may cover it)."""
    A.ids.reset()
    w, h = SIZE["strip"]
    s = '<rect width="%d" height="%d" fill="%s"/>' % (w, h, A.WOOD_DARK)
    for k in range(0, 3):
        y = k * 50
        s += '<rect x="0" y="%d" width="%d" height="50" fill="%s" opacity="0.5"/>' % (
            y, w, A.WOOD if k % 2 == 0 else A.darken(A.WOOD_DARK, 0.92))
        s += '<path d="M0,%d H%d" %s opacity="0.6"/>' % (y + 50, w, A.stroke_attrs(A.darken(A.WOOD_DARK, 0.7), 3))
    s += paw_pattern(w, h, A.darken(A.WOOD_DARK, 0.75), 0.35, step=120, size=18, seed=11, y0=-40)
    s += '<path d="M0,2 H%d" %s/>' % (w, A.stroke_attrs(A.outline_of(A.WOOD), 4))
    return A.doc(w, h, s)


# ----------------------------------------------------------------------------
# Result scene
# ----------------------------------------------------------------------------


def trophy(cx, cy, s, inside=""):
    """A gold cup of height about 2 s centred on (cx, cy); inside is drawn
    between the handles and the cup (a cat sitting in it)."""
    gold, ol = A.GOLD_LIGHT, A.darken(A.GOLD, 0.6)
    out = ""
    for side in (-1, 1):
        out += '<path d="M%s,%s C%s,%s %s,%s %s,%s" fill="none" %s/>' % (
            f(cx + side * s * 0.55), f(cy - s * 0.7), f(cx + side * s * 1.15), f(cy - s * 0.75),
            f(cx + side * s * 1.05), f(cy - s * 0.05), f(cx + side * s * 0.42), f(cy + s * 0.05),
            A.stroke_attrs(ol, s * 0.22))
        out += '<path d="M%s,%s C%s,%s %s,%s %s,%s" fill="none" %s/>' % (
            f(cx + side * s * 0.55), f(cy - s * 0.7), f(cx + side * s * 1.15), f(cy - s * 0.75),
            f(cx + side * s * 1.05), f(cy - s * 0.05), f(cx + side * s * 0.42), f(cy + s * 0.05),
            A.stroke_attrs(gold, s * 0.12))
    out += inside
    cup = "M%s,%s H%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s Z" % (
        f(cx - s * 0.7), f(cy - s * 0.9), f(cx + s * 0.7), f(cx + s * 0.72), f(cy - s * 0.1),
        f(cx + s * 0.4), f(cy + s * 0.35), f(cx), f(cy + s * 0.38), f(cx - s * 0.4), f(cy + s * 0.35),
        f(cx - s * 0.72), f(cy - s * 0.1), f(cx - s * 0.7), f(cy - s * 0.9))
    out += _p(cup, gold, ol)
    out += '<path d="M%s,%s C%s,%s %s,%s %s,%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" opacity="0.8"/>' % (
        f(cx + s * 0.5), f(cy - s * 0.75), f(cx + s * 0.52), f(cy - s * 0.2), f(cx + s * 0.3),
        f(cy + s * 0.18), f(cx + s * 0.05), f(cy + s * 0.25), A.darken(gold, 0.85), f(s * 0.12))
    out += A.highlight(cx - s * 0.38, cy - s * 0.6, s * 0.09, s * 0.2, rot=0)
    out += _p(A.star_path(cx, cy - s * 0.35, s * 0.28), "#FFFFFF", ol, 3)
    out += _p(_pts([(cx - s * 0.14, cy + s * 0.36), (cx + s * 0.14, cy + s * 0.36),
                    (cx + s * 0.2, cy + s * 0.7), (cx - s * 0.2, cy + s * 0.7)]), gold, ol)
    out += A.shaded_rrect(cx - s * 0.55, cy + s * 0.7, s * 1.1, s * 0.34, s * 0.1, "#B07A4F",
                          outline=A.outline_of("#B07A4F"), hl=False)
    return out


# The result screen's layout, in points. The background is anchored at its bottom edge at the
# bottom margin (0, or 75 on tall screens) while the ribbon, the score with the share button and
# the best three are laid over the card from the top down, lower on short screens, so everything
# drawn on the card has to stay clear of them at both offsets (the new best's sticker sits
# between the share button and the cup). ResultScene uses the same numbers for the nodes it lays
# over the card.
RESULT_CARD_BOTTOM = 220     # above the picture's bottom edge: just over the buttons
RESULT_CARD_TOP = 632        # visible at 640 with no margin, the RESULT ribbon on it where it fits
RESULT_TROPHY = (100, 340)   # the cup's centre, above the picture's bottom-left corner
RESULT_RIBBON = (320, 66)    # back/rRibbon0.png, rRibbon1.png
RESULT_BADGE = (180, 60)     # back/rNew0.png, back/rNew1.png
RESULT_SPARKLE = 36          # back/rSparkle.png, square


def pennants(x0, y0, x1, y1, sag, colors, size=26, seed=1):
    """A string of triangular flags hanging from (x0, y0) to (x1, y1), sagging by sag px."""
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0 + 2 * sag
    s = '<path d="M%s,%s Q%s,%s %s,%s" fill="none" %s/>' % (
        f(x0), f(y0), f(cx), f(cy), f(x1), f(y1), A.stroke_attrs(BROWN, 3))
    n = int(abs(x1 - x0) / (size * 2.6))
    rnd = _Rand(seed)
    for i in range(n):
        t = (i + 0.5) / n
        x = (1 - t) ** 2 * x0 + 2 * t * (1 - t) * cx + t * t * x1
        y = (1 - t) ** 2 * y0 + 2 * t * (1 - t) * cy + t * t * y1
        slope = math.degrees(math.atan2(2 * (1 - t) * (cy - y0) + 2 * t * (y1 - cy),
                                        2 * (1 - t) * (cx - x0) + 2 * t * (x1 - cx)))
        fill = colors[i % len(colors)]
        flag = _pts([(x - size * 0.8, y), (x + size * 0.8, y), (x, y + size * 1.9)])
        body = _p(flag, fill, A.outline_of(fill))
        body += A.highlight(x - size * 0.25, y + size * 0.45, size * 0.12, size * 0.3, rot=0)
        s += '<g transform="rotate(%s %s %s)">%s</g>' % (f(slope + rnd.uniform(-4, 4)), f(x), f(y), body)
    return s


def confetti(x0, y0, x1, y1, n, seed):
    """Little paper strips and dots in the cats' colours."""
    rnd = _Rand(seed)
    colors = [A.CAT_FILL[k] for k in (0, 1, 2, 3, 4)] + [A.BUTTON_PINK]
    s = ""
    for i in range(n):
        x, y = rnd.uniform(x0, x1), rnd.uniform(y0, y1)
        c = colors[i % len(colors)]
        if i % 3 == 0:
            s += '<circle cx="%s" cy="%s" r="%s" fill="%s" opacity="0.85"/>' % (f(x), f(y), f(rnd.uniform(5, 8)), c)
        else:
            w, h = rnd.uniform(10, 16), rnd.uniform(20, 28)
            s += '<rect x="%s" y="%s" width="%s" height="%s" rx="3" fill="%s" opacity="0.85" transform="rotate(%s %s %s)"/>' % (
                f(x - w / 2), f(y - h / 2), f(w), f(h), c, f(rnd.uniform(-70, 70)), f(x), f(y))
    return s


def result_background():
    """Result background, anchored at its bottom edge. The lowest 640 points hold the
    buttons' floor and the card behind the score and the best three, its top edge on
    screen at every height; above the card a party of flags and confetti fills tall
    screens up to the top."""
    A.ids.reset()
    w, h = SIZE["menu_bg"]
    py = lambda pt: h - 2 * pt   # picture y of a height in points above the bottom edge
    gid = A.ids.new("sky")
    defs = A.linear_gradient(gid, "#FFE2BF", A.CREAM, 0, 0, 0, 1)
    s = '<rect width="%d" height="%d" fill="url(#%s)"/>' % (w, h, gid)
    s += sunburst(w / 2.0, py(RESULT_CARD_TOP), 1200, "#FFFFFF", 0.4, n=22)
    s += paw_pattern(w, h, A.WOOD, 0.08, step=170, size=24, seed=5)
    # the party above the card: two strings of flags and falling confetti
    flags = [A.CAT_FILL[0], A.CAT_FILL[1], A.BUTTON_PINK, A.CAT_FILL[2], A.CAT_FILL[4], A.CAT_FILL[3]]
    s += confetti(20, py(960), w - 20, py(RESULT_CARD_TOP + 40), 46, seed=4)
    s += pennants(-20, py(915), w + 20, py(915), 60, flags, seed=2)
    s += pennants(-20, py(770), w + 20, py(770), 40, flags[3:] + flags[:3], size=22, seed=3)
    # the card: wooden rim, lighter face with faint gold paws
    top, bottom = py(RESULT_CARD_TOP), py(RESULT_CARD_BOTTOM)
    s += '<path d="%s" fill="#000" opacity="%s"/>' % (A.rrect_path(28, top + 3, w - 56, bottom - top, 40),
                                                      f(A.SHADOW_OPACITY))
    s += A.shaded_rrect(28, top, w - 56, bottom - top, 40, A.WOOD, outline=A.outline_of(A.WOOD), hl=False)
    face = A.rrect_path(44, top + 16, w - 88, bottom - top - 32, 28)
    s += '<path d="%s" fill="%s" %s/>' % (face, CARD, A.stroke_attrs(A.darken(A.WOOD, 0.8), 2))
    s += '<clipPath id="card"><path d="%s"/></clipPath>' % face
    s += '<g clip-path="url(#card)">%s</g>' % paw_pattern(w, h, A.GOLD_LIGHT, 0.25, step=150, size=20, seed=9)
    # the cup, left of the best three (which start at x = 200 points) at both offsets
    tx, ty = RESULT_TROPHY
    s += trophy(2 * tx, py(ty), 72, inside=A.cat(2 * tx, py(ty) - 72 * 0.9 - 6, 50, 0, mood="happy", shadow=False))
    # cats peeking up over the bottom of the card, under the best three at both offsets
    peek = ""
    for i, kind in enumerate((2, 1, 3, 2, 0, 1, 3)):
        peek += A.cat(110 + i * 124, py(RESULT_CARD_BOTTOM + 22 + (i % 2) * 4), 52, kind,
                      mood=("normal", "happy", "blink", "normal", "happy", "blink", "normal")[i], shadow=False)
    s += '<g clip-path="url(#card)">%s</g>' % peek
    # floor line under the buttons
    s += bowl_rim(w, py(14), 28)
    return A.doc(w, h, s, defs)


def result_ribbon(lang):
    """The result heading that the scene hangs on the card's top edge."""
    A.ids.reset()
    w, h = (2 * v for v in RESULT_RIBBON)
    label = pick(lang, "リザルト", "RESULT")
    size = pick(lang, 58 / LATIN_CAPS_BOOST, 58)
    return A.doc(w, h, ribbon(w / 2.0, h / 2.0 - 8, w - 140, 96, A.BUTTON_PINK, label, size=size))


def new_record_badge(lang):
    """The sticker by the score when the game set a new best: a gold star on a red tag."""
    A.ids.reset()
    w, h = (2 * v for v in RESULT_BADGE)
    fill = A.CAT_FILL[5]
    ol = A.outline_of(fill)
    m = A.MARGIN + A.OUTLINE_W
    s = '<path d="%s" fill="#000" opacity="%s"/>' % (A.rrect_path(m + 20, m + A.SHADOW_DY, w - 2 * m - 20, h - 2 * m - 4, 30),
                                                     f(A.SHADOW_OPACITY))
    s += A.shaded_rrect(m + 20, m, w - 2 * m - 20, h - 2 * m - 4, 30, fill, outline=ol,
                        top_light=A.lighten(fill, 0.2))
    star_r = (h - 2 * m) * 0.5
    s += _p(A.star_path(m + star_r, h / 2.0 - 2, star_r, star_r * 0.5), A.GOLD_LIGHT, A.darken(A.GOLD, 0.6), 3)
    s += A.highlight(m + star_r - 8, h / 2.0 - 14, 5, 9, rot=-20)
    left = m + 2 * star_r + 4
    right = w - m - A.TEXT_PAD - 6
    # the scene shows the sticker at 0.7 where the card is short: the words stay readable there
    rows = pick(lang, ["新記録"], ["NEW", "RECORD"])
    s += lines((left + right) / 2.0, h / 2.0 - 3, rows, pick(lang, 60, 50), line_h=42, max_w=right - left,
               fill=A.WHITE, outline=ol, outline_w=3)
    return A.doc(w, h, s)


def result_sparkle():
    """A twinkle for the new best's burst and the cup's shine."""
    A.ids.reset()
    d = 2 * RESULT_SPARKLE
    c = d / 2.0
    s = '<defs>%s</defs>' % A.radial_glow("g", "#FFF6C8", 0.9)
    s += '<circle cx="%s" cy="%s" r="%s" fill="url(#g)"/>' % (f(c), f(c), f(c - 2))
    s += _p(A.star_path(c, c, c - 6, (c - 6) * 0.3, n=4, rot=-90), A.GOLD_LIGHT, A.darken(A.GOLD, 0.7), 2.5)
    s += '<circle cx="%s" cy="%s" r="%s" fill="#FFFFFF"/>' % (f(c), f(c), f(c * 0.16))
    return A.doc(d, d, s)


def retry_button(lang, pressed):
    w, h = SIZE["retry"]
    return button(w, h, A.BUTTON_ORANGE, pressed, pick(lang, "もう一度あそぶ", "Play Again"), icon="retry",
                  size=46)


def result_small_button(kind, lang, pressed):
    """kind 'tback' (to the title) or 'Game' (recommended apps)."""
    w, h = SIZE["result_small"]
    if kind == "tback":
        return button(w, h, A.BUTTON_BLUE, pressed, pick(lang, "タイトルへ", "Title"), icon="house")
    return button(w, h, A.BUTTON_PINK, pressed, pick(lang, "おすすめアプリ", "More Apps"), icon="apps")


# ----------------------------------------------------------------------------
# Review prompt (result scene, Japanese devices only: Japanese text)
# ----------------------------------------------------------------------------


def review_window():
    """The window; its two buttons sit side by side 120 points below the
    centre, so the message fills the upper part."""
    A.ids.reset()
    w, h = SIZE["review_window"]
    s = window(4, 4, w - 8, h - 14)
    s += ribbon(w / 2.0, 74, 520, 88, A.BUTTON_PINK, "新記録おめでとう！", size=44)
    s += sparkle(w / 2.0 - 330, 50, 20) + sparkle(w / 2.0 + 330, 96, 16)
    s += lines(w / 2.0 + 70, 226, ["いつもザボリンで", "遊んでくれてありがとう！", "よかったらレビューで",
                                   "ネコたちを応援してね。"], 34, line_h=50, max_w=500)
    s += A.cat(130, 228, 78, 3, shadow=False)
    for i, (x, y, sz) in enumerate(((60, 130, 20), (212, 140, 16), (214, 318, 18))):
        s += _p(A.heart_path(x, y, sz), A.PINK, A.darken(A.PINK, 0.5), 3)
    # five stars: what a review is about
    for i in range(5):
        s += _p(A.star_path(w / 2.0 + (i - 2) * 64, 392, 26, 12), A.GOLD_LIGHT, A.darken(A.GOLD, 0.6), 3)
    return A.doc(w, h, s)


def review_button(kind, pressed):
    """kind 'Kondo' (later) or 'Neko' (write a review)."""
    w, h = SIZE["review_button"]
    if kind == "Kondo":
        return button(w, h, A.BUTTON_GREY, pressed, "今度にする")
    return button(w, h, A.BUTTON_ORANGE, pressed, "レビューする", icon="star", icon_scale=0.42)


# ----------------------------------------------------------------------------
# Title scene: the window asking whether to quit, "button/QuitWindow<L>.png",
# with its two buttons
# ----------------------------------------------------------------------------


def quit_window(lang):
    """The question on a ribbon, cats waving goodbye under it; the two buttons sit
    side by side 70 points below the window's centre."""
    A.ids.reset()
    w, h = SIZE["quit_window"]
    s = window(4, 4, w - 8, h - 14)
    s += ribbon(w / 2.0, 78, 560, 88, A.BUTTON_ORANGE,
                pick(lang, "ゲームを終了しますか？", "Quit Zabolin?"), size=pick(lang, 40, 46))
    s += sparkle(w / 2.0 - 320, 52, 18) + sparkle(w / 2.0 + 318, 104, 14)
    s += mini_cats(w / 2.0, 214, 34, gap=104, mood="happy")
    return A.doc(w, h, s)


def quit_button(kind, lang, pressed):
    """kind 'quit' (end the game) or 'cancel' (stay)."""
    w, h = SIZE["quit_button"]
    if kind == "quit":
        return button(w, h, A.BUTTON_PINK, pressed, pick(lang, "終了する", "Quit"))
    return button(w, h, A.BUTTON_GREY, pressed, pick(lang, "キャンセル", "Cancel"))


# ----------------------------------------------------------------------------
# Tutorial pages "back/Gamesetumei/setumei<P><L>.png"
# ----------------------------------------------------------------------------
# The page's top edge sits on the top edge of the pit's back scenery, so on the
# smallest screen (no bottom margin) it must end above the bottom of the screen.

PAGE_W = 880
PAGE_H = 2 * (A.FIELD_BACK_H - 20)
SIZE["tutorial_page"] = (PAGE_W, PAGE_H)
CHAIN_BROWN = "#8A644A"


# The mouse pointer's arrow, tip at (0, 0), in units of the drawing's scale.
POINTER_ARROW = [(0, 0), (0, 16.5), (4.1, 12.6), (7.0, 19.2), (9.8, 18.0), (7.0, 11.6), (12.2, 11.6)]


def pointer(x, y, s=1.0, angle=-8, ripple=True):
    """The mouse pointer with its tip at (x, y), the button pressed there
    (ripple); s scales it (1.0 = an arrow about 90 px tall)."""
    out = ""
    if ripple:
        for k, op in ((1.0, 0.55), (1.7, 0.3)):
            out += '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#FFFFFF" stroke-width="%s" opacity="%s"/>' % (
                f(x), f(y), f(26 * s * k), f(6 * s), f(op))
    u = 4.6 * s
    arrow = _pts([(px * u, py * u) for px, py in POINTER_ARROW])
    g = '<path d="%s" fill="#000" opacity="%s" transform="translate(0 %s)"/>' % (arrow, f(A.SHADOW_OPACITY), f(A.SHADOW_DY))
    g += _p(arrow, "#FFFFFF", BROWN, 4)
    # the soft shade along the lower-right edge of the arrow
    g += '<path d="M%s,%s L%s,%s L%s,%s" fill="none" %s opacity="0.8"/>' % (
        f(2.2 * u), f(14.2 * u), f(4.6 * u), f(11.9 * u), f(9.6 * u), f(11.9 * u), A.stroke_attrs(A.CREAM_DARK, 4))
    out += '<g transform="translate(%s %s) rotate(%s)">%s</g>' % (f(x), f(y), f(angle), g)
    return out


def chain_line(points):
    """The chain as the game draws it: brown links with a light core, a dot on
    every cat."""
    d = "M" + " L".join("%s,%s" % (f(x), f(y)) for x, y in points)
    s = '<path d="%s" fill="none" %s/>' % (d, A.stroke_attrs(A.darken(CHAIN_BROWN, 0.7), 22))
    s += '<path d="%s" fill="none" %s/>' % (d, A.stroke_attrs(CHAIN_BROWN, 15))
    s += '<path d="%s" fill="none" %s opacity="0.7"/>' % (d, A.stroke_attrs("#FFF1D6", 4))
    for x, y in points:
        s += '<circle cx="%s" cy="%s" r="13" fill="#FFFFFF" %s/>' % (f(x), f(y), A.stroke_attrs(BROWN, 3))
        s += '<circle cx="%s" cy="%s" r="6" fill="%s"/>' % (f(x), f(y), A.GOLD_LIGHT)
    return s


def popup(x, y, s, size=40):
    """A score pop-up as in play: white with a brown outline."""
    return white_text(x, y, s, size, outline=BROWN, outline_w=4)


def burst(cx, cy, r, color=A.GOLD_LIGHT):
    s = _p(A.star_path(cx, cy, r, r * 0.55, n=8, rot=-90), color, A.darken(color, 0.55), 3)
    for a in range(0, 360, 60):
        x = cx + math.cos(math.radians(a + 30)) * r * 1.45
        y = cy + math.sin(math.radians(a + 30)) * r * 1.45
        s += sparkle(x, y, r * 0.22, fill="#FFFFFF")
    return s


def arrow_right(cx, cy, w=70, fill=A.BUTTON_ORANGE):
    u = w / 10.0
    d = _pts([(cx - 5 * u, cy - 1.8 * u), (cx + 0.8 * u, cy - 1.8 * u), (cx + 0.8 * u, cy - 4 * u),
              (cx + 5 * u, cy), (cx + 0.8 * u, cy + 4 * u), (cx + 0.8 * u, cy + 1.8 * u), (cx - 5 * u, cy + 1.8 * u)])
    return _p(d, fill, A.outline_of(fill), 3)


def mini_pit(x, y, w, h, inside=""):
    """A small picture of the pit: cream staves, wooden bowl floor and rim;
    inside (cats) is clipped to the pit."""
    cid = A.ids.new("pit")
    s = '<clipPath id="%s"><path d="%s"/></clipPath>' % (cid, A.rrect_path(x, y, w, h, 26))
    s += '<g clip-path="url(#%s)">' % cid
    s += '<rect x="%s" y="%s" width="%s" height="%s" fill="#F7E6CB"/>' % (f(x), f(y), f(w), f(h))
    n = 8
    for i in range(n):
        if i % 2:
            s += '<rect x="%s" y="%s" width="%s" height="%s" fill="#F1DCBC"/>' % (f(x + i * w / n), f(y), f(w / n), f(h))
    s += '<path d="M%s,%s Q%s,%s %s,%s V%s H%s Z" fill="%s" %s/>' % (
        f(x - 4), f(y + h * 0.78), f(x + w / 2.0), f(y + h * 1.02), f(x + w + 4), f(y + h * 0.78), f(y + h + 4),
        f(x - 4), A.WOOD, A.stroke_attrs(A.outline_of(A.WOOD), 3))
    s += inside + "</g>"
    s += '<path d="%s" fill="none" %s/>' % (A.rrect_path(x, y, w, h, 26), A.stroke_attrs(A.outline_of(A.WOOD), 4))
    return s


def big_cat(cx, cy, r, kind, pulling=True):
    """A big battle cat sitting on its cushion; pulling: paws out on a rope and
    an alert mark."""
    fill = A.CAT_FILL[kind]
    s = '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s" %s/>' % (
        f(cx), f(cy + r * 0.9), f(r * 1.2), f(r * 0.28), A.lighten(fill, 0.55), A.stroke_attrs(A.outline_of(fill), 3))
    s += A.cat(cx, cy, r, kind, mood="fierce" if pulling else None, shadow=False)
    if pulling:
        s += '<path d="M%s,%s Q%s,%s %s,%s" fill="none" %s/>' % (
            f(cx - r * 1.6), f(cy + r * 0.75), f(cx), f(cy + r * 0.45), f(cx + r * 1.6), f(cy + r * 0.75),
            A.stroke_attrs("#C9A46A", 8))
        for side in (-1, 1):
            s += '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s" %s/>' % (
                f(cx + side * r * 0.45), f(cy + r * 0.62), f(r * 0.22), f(r * 0.16), A.lighten(fill, 0.35),
                A.stroke_attrs(A.outline_of(fill), 3))
        s += white_text(cx + r * 1.05, cy - r * 0.95, "!", r * 0.7, outline=A.darken(A.BUTTON_PINK, 0.5), outline_w=4)
    return s


def fever_ring(cx, cy, r, lit):
    """The fever meter: ten pips round a dark disc."""
    s = '<circle cx="%s" cy="%s" r="%s" fill="%s" %s/>' % (f(cx), f(cy), f(r), "#4B3A7A", A.stroke_attrs("#2B2050", 4))
    for j in range(10):
        a = math.radians(-90 + j * 36)
        x, y = cx + math.cos(a) * r * 0.72, cy + math.sin(a) * r * 0.72
        on = j < lit
        s += '<circle cx="%s" cy="%s" r="%s" fill="%s" %s/>' % (
            f(x), f(y), f(r * 0.17), A.GOLD_LIGHT if on else "#2E2456", A.stroke_attrs("#2B2050" if not on else A.GOLD, 2))
    return s


def time_bar(x, y, w, h, frac):
    s = '<path d="%s" fill="#6B4A36" %s/>' % (A.rrect_path(x, y, w, h, h / 2.0), A.stroke_attrs(BROWN_DARK, 4))
    s += '<path d="%s" fill="%s"/>' % (A.rrect_path(x + 5, y + 5, (w - 10) * frac, h - 10, (h - 10) / 2.0), "#7ED957")
    s += '<path d="%s" fill="#FFFFFF" opacity="0.35"/>' % A.rrect_path(x + 12, y + 8, (w - 24) * frac, (h - 10) * 0.3, 4)
    return s


def clock_icon(cx, cy, r):
    s = '<circle cx="%s" cy="%s" r="%s" fill="#FFFFFF" %s/>' % (f(cx), f(cy), f(r), A.stroke_attrs(BROWN, 5))
    s += '<path d="M%s,%s V%s L%s,%s" fill="none" %s/>' % (f(cx), f(cy - r * 0.6), f(cy), f(cx + r * 0.45), f(cy + r * 0.3),
                                                          A.stroke_attrs(BROWN, 5))
    return s


# Illustrations: each draws into the box (x, y, w, h) of the page.

def _ill_welcome(x, y, w, h, lang):
    r = 40
    others = [(1, 255, 250), (2, 340, 244), (3, 425, 250), (1, 510, 246), (2, 595, 240), (1, 665, 236),
              (3, 200, 160), (3, 560, 166), (2, 475, 168), (1, 640, 156), (2, 385, 96), (3, 520, 92)]
    inside = "".join(A.cat(x + cx, y + cy, r, k) for k, cx, cy in others)
    path = [(x + 170, y + 240), (x + 250, y + 172), (x + 335, y + 168), (x + 300, y + 96)]
    for i, (px, py) in enumerate(path):
        inside += A.cat(px, py, r, 0, variant="head" if i == len(path) - 1 else "marked")
    s = mini_pit(x + 100, y + 6, w - 200, h - 12, inside)
    s += chain_line(path)
    s += pointer(path[-1][0], path[-1][1], 0.9)
    return s


def _ill_kinds(x, y, w, h, lang):
    names = pick(lang, ["しましま", "まるみみ", "ぶちみみ", "にこにこ"],
                 ["Stripes", "Round ears", "Ear patch", "Smiley"])
    s = ""
    for i in range(4):
        cx = x + w * (i + 0.5) / 4.0
        s += A.cat(cx, y + h * 0.42, 72, i)
        s += text(cx, y + h * 0.88, names[i], pick(lang, READABLE_JA, READABLE_LATIN), max_w=w / 4.0 - 16)
    return s


def _ill_click(x, y, w, h, lang):
    s = mini_pit(x + 80, y + 10, 270, h - 20, A.cat(x + 215, y + h * 0.58, 62, 0, variant="head"))
    s += pointer(x + 215, y + h * 0.58)
    s += arrow_right(x + w / 2.0, y + h * 0.5, 80)
    s += mini_pit(x + w - 350, y + 10, 270, h - 20, burst(x + w - 215, y + h * 0.62, 54))
    s += popup(x + w - 215, y + h * 0.2, "+150", 46)
    return s


def _ill_chain(x, y, w, h, lang):
    a, b = (x + 330, y + h * 0.62), (x + 460, y + h * 0.52)
    inside = A.cat(x + 600, y + h * 0.64, 60, 1) + A.cat(x + 200, y + h * 0.64, 60, 3)
    inside += A.cat(a[0], a[1], 62, 0, variant="marked") + A.cat(b[0], b[1], 62, 0, variant="head")
    s = mini_pit(x + 60, y + 6, w - 120, h - 12, inside)
    s += chain_line([a, b])
    s += pointer(b[0], b[1])
    s += popup(x + 620, y + h * 0.2, "+600", 46)
    return s


def _ill_bonus(x, y, w, h, lang):
    s = '<path d="%s" fill="#EBC49A" %s/>' % (A.rrect_path(x + 30, y + h * 0.42, 330, 30, 14),
                                              A.stroke_attrs(A.outline_of("#D9A877"), 3))
    s += big_cat(x + 195, y + h * 0.26, 64, 2)
    s += text(x + 195, y + h * 0.72, pick(lang, "ひっぱり中！", "Pulling!"), pick(lang, READABLE_JA, READABLE_LATIN))
    pts = [(x + 520, y + h * 0.72), (x + 620, y + h * 0.64), (x + 720, y + h * 0.74)]
    for i, (cx, cy) in enumerate(pts):
        s += A.cat(cx, cy, 48, 2, variant="head" if i == 2 else "marked")
    s += chain_line(pts)
    s += '<path d="M%s,%s Q%s,%s %s,%s" fill="none" %s stroke-dasharray="2 18"/>' % (
        f(x + 560), f(y + h * 0.48), f(x + 470), f(y + h * 0.06), f(x + 300), f(y + h * 0.14),
        A.stroke_attrs(A.BUTTON_PINK, 10))
    s += _p(_pts([(x + 296, y + h * 0.03), (x + 282, y + h * 0.2), (x + 318, y + h * 0.17)]), A.BUTTON_PINK,
            A.darken(A.BUTTON_PINK, 0.5), 3)
    s += white_text(x + 610, y + h * 0.2, "BONUS HIT!", 40, outline=A.darken(A.BUTTON_PINK, 0.5), outline_w=4)
    s += text(x + 620, y + h * 0.96, pick(lang, "3匹以上", "3 or more"), pick(lang, READABLE_JA, READABLE_LATIN))
    return s


def _ill_try(x, y, w, h, lang):
    s = big_cat(x + 120, y + h * 0.36, 72, 1)
    pos = [(420, 0.36), (560, 0.34), (380, 0.66), (475, 0.72), (570, 0.64)]
    inside = "".join(A.cat(x + cx, y + h * cy, 46, 1, variant="marked") for cx, cy in pos)
    s += mini_pit(x + 270, y + 6, 420, h - 12, inside)
    pts = [(x + 380, y + h * 0.66), (x + 475, y + h * 0.72), (x + 570, y + h * 0.64)]
    s += chain_line(pts)
    s += pointer(pts[-1][0], pts[-1][1], 0.9)
    s += text(x + 120, y + h * 0.9, pick(lang, "青い大ネコ", "Blue big cat"), pick(lang, READABLE_JA, READABLE_LATIN), max_w=220)
    return s


def _ill_fever(x, y, w, h, lang):
    s = fever_ring(x + 150, y + h * 0.45, 96, 1)
    s += A.cat(x + 150, y + h * 0.45, 34, 4, shadow=False)
    s += text(x + 150, y + h * 0.93, pick(lang, "ヒット 1/10", "Hit 1/10"), pick(lang, READABLE_JA, READABLE_LATIN))
    s += arrow_right(x + 320, y + h * 0.45, 90)
    s += A.display_text(x + 590, y + h * 0.18, "FEVER!", 78)
    s += A.cat(x + 500, y + h * 0.64, 62, 4)
    s += A.cat(x + 680, y + h * 0.64, 62, 5)
    s += text(x + 590, y + h * 0.96, pick(lang, "15秒間", "15 seconds"), pick(lang, READABLE_JA, READABLE_LATIN))
    return s


def _ill_score(x, y, w, h, lang):
    s = white_text(x + w / 2.0, y + 44, pick(lang, "150 × (つないだ数)²", "150 × (cats)²"), 50,
                   outline=A.darken(A.BUTTON_ORANGE, 0.5), outline_w=4)
    rows = [(1, "150"), (2, "600"), (3, "1,350"), (5, "3,750"), (10, "15,000")]
    cw = (w - 40) / 5.0
    for i, (n, p) in enumerate(rows):
        cx = x + 20 + cw * (i + 0.5)
        s += '<path d="%s" fill="#FFFFFF" %s/>' % (A.rrect_path(cx - cw / 2.0 + 8, y + 100, cw - 16, h - 110, 20),
                                                   A.stroke_attrs(A.darken(A.CREAM_DARK, 0.8), 3))
        kinds = min(n, 3)
        for j in range(kinds):
            s += A.cat(cx - (kinds - 1) * 18 + j * 36, y + 150, 26, i % 4, shadow=False)
        s += text(cx, y + 210, pick(lang, "%d匹" % n, "%d cat%s" % (n, "" if n == 1 else "s")), pick(lang, READABLE_JA, READABLE_LATIN))
        s += text(cx, y + 260, p, 34 if n < 10 else 32, fill=A.darken(A.BUTTON_ORANGE, 0.75))
    return s


def _ill_time(x, y, w, h, lang):
    s = clock_icon(x + 70, y + 70, 40)
    s += time_bar(x + 130, y + 44, w - 160, 52, 0.62)
    s += white_text(x + 130 + (w - 160) * 0.62 + 60, y + 70, "60", 40, outline=BROWN, outline_w=4)
    pts = []
    for i in range(7):
        cx = x + 110 + i * 86
        cy = y + 222 + (16 if i % 2 else -10)
        pts.append((cx, cy))
    for i, (cx, cy) in enumerate(pts):
        s += A.cat(cx, cy, 40, 3, variant="head" if i == 6 else "marked", shadow=False)
    s += chain_line(pts)
    s += popup(x + w - 150, y + 134, "+1sec", 40)
    s += text(x + w / 2.0, y + h - 16, pick(lang, "7匹つなげた！", "A chain of 7!"), pick(lang, READABLE_JA, READABLE_LATIN))
    return s


def _ill_ready(x, y, w, h, lang):
    s = mini_pit(x + 60, y + 6, w - 120, h - 12, cat_heap_box(x + 60, y + h * 0.5, w - 120, seed=21))
    s += A.display_text(x + w / 2.0, y + h * 0.22, "GO!", 96)
    return s


def cat_heap_box(x, top, w, seed, r=46):
    body = ""
    rnd = _Rand(seed)
    moods = ["happy", None, "open", "happy"]
    for row in range(3):
        cx = x + r + (r if row % 2 else 0)
        while cx < x + w - r * 0.5:
            k = int(rnd.uniform(0, 4)) % 4
            body += A.cat(cx, top + row * r * 1.5 + rnd.uniform(-6, 6), r, k, mood=moods[(row + int(cx)) % 4], shadow=False)
            cx += r * 2.05
    return body


TUTORIAL = [
    # (illustration, title ja, title en, body ja, body en, footer kind)
    (_ill_welcome, "ザボリンへようこそ！", "Welcome to Zabolin!",
     ["同じ種類のネコをドラッグでつなげ、", "マウスのボタンをはなして消すパズルだよ。", "遊び方を覚えよう！"],
     ["Drag the mouse over matching cats, then", "release the button to clear them all.", "Let's learn how to play!"],
     "next"),
    (_ill_kinds, "ネコは4種類", "Four kinds of cats",
     ["色と顔つきで見分けてね。", "つなげられるのは同じ種類どうしだけ！"],
     ["Tell them apart by colour and face.", "Only cats of the same kind can be chained!"], "next"),
    (_ill_click, "ネコをクリック！", "Click a cat!",
     ["ネコの上でボタンを押して、はなしてみよう。", "1匹だけでも消せるよ。", "落ちてきたネコを消してみよう！"],
     ["Press the mouse button on a cat and release it.", "Even a single cat can be cleared.",
      "Try it on the cat that just fell in!"],
     "try"),
    (_ill_chain, "ドラッグでつなげよう", "Drag to make a chain",
     ["ボタンを押したまま、くっついている同じネコへ", "ドラッグでつながるよ。はなすとまとめて消える！",
      "2匹をつなげてみよう。"],
     ["Hold the mouse button down and drag onto", "a cat of the same kind next to it. Release",
      "the button to clear them. Chain both cats!"], "try"),
    (_ill_bonus, "大ネコがひっぱりだした！", "The big cats are pulling!",
     ["大ネコがひっぱっている間に、その大ネコと", "同じ種類のネコを3匹以上つなげて消すと",
      "「ボーナスヒット」！"],
     ["While a big cat is pulling, clear a chain", "of 3 or more cats of its kind", "to land a BONUS HIT!"], "next"),
    (_ill_try, "やってみよう！", "Your turn!",
     ["青いネコを3匹以上つなげて消そう。", "青い大ネコにボーナスヒット！"],
     ["Chain 3 or more blue cats and clear them", "to hit the blue big cat!"], "try"),
    (_ill_fever, "めざせフィーバー！", "Go for FEVER!",
     ["ボーナスヒットでメーターがたまるよ。", "10回ヒットでフィーバー！15秒のあいだ、",
      "2種類のネコだけがふってくる！"],
     ["Every bonus hit fills the meter.", "10 hits start a FEVER: for 15 seconds",
      "only two kinds of cats fall in!"], "next"),
    (_ill_score, "長くつなげて高得点！", "Long chains score big!",
     ["1匹なら150点、10匹なら15,000点！", "たくさんつなげるほど、ぐんと増えるよ！"],
     ["One cat scores 150, ten cats score 15,000!", "The longer the chain, the bigger the score!"], "next"),
    (_ill_time, "制限時間は60秒", "60 seconds on the clock",
     ["時間バーがなくなったらゲーム終了。", "7〜8匹で+1秒、9〜10匹で+2秒…", "長いチェーンで時間をかせごう！"],
     ["The game ends when the time bar runs out.", "7–8 cats add 1 sec, 9–10 cats add 2 sec …",
      "Long chains buy you time!"], "next"),
    (_ill_ready, "準備はいい？", "Ready?",
     ["たくさんつなげて、", "ハイスコアをめざそう！"],
     ["Chain lots of cats and", "go for a high score!"], "start"),
]

FOOTER = {
    "next": ("クリックで次へ", "Click to continue"),
    "try": ("クリックしてやってみよう", "Click, then give it a try"),
    "start": ("クリックでゲームスタート！", "Click to start the game!"),
}


def tutorial_page(page, lang):
    """Explanation page `page` (0-9) in language lang."""
    A.ids.reset()
    ill, tja, ten, bja, ben, foot = TUTORIAL[page]
    w, h = PAGE_W, PAGE_H
    s = window(4, 4, w - 8, h - 14)
    s += ribbon(w / 2.0, 62, 600, 80, A.BUTTON_ORANGE, pick(lang, tja, ten), size=42)
    ih = h - 400
    s += ill(48, 118, w - 96, ih, lang)
    body = pick(lang, bja, ben)
    s += lines(w / 2.0, 118 + ih + 92, body, pick(lang, 31, READABLE_LATIN), line_h=pick(lang, 44, 46),
               max_w=w - 100)
    # footer: what a click does, and where this page is in the ten
    fy = h - 56
    # the sign and the words set apart, so the gap between them shows in the Latin face too
    size = pick(lang, READABLE_JA, READABLE_LATIN)
    s += run(w - 60, fy, [("▶ ", size), (pick(lang, *FOOTER[foot]), size)], fill=A.darken(A.BUTTON_ORANGE, 0.7),
             anchor="end")
    for i in range(10):
        on = i == page
        s += '<circle cx="%s" cy="%s" r="%s" fill="%s" %s/>' % (
            f(60 + i * 22), f(fy), f(8 if on else 6), A.BUTTON_ORANGE if on else A.CREAM_DARK,
            A.stroke_attrs(A.outline_of(A.BUTTON_ORANGE) if on else A.darken(A.CREAM_DARK, 0.8), 2))
    return A.doc(w, h, s)


# ----------------------------------------------------------------------------
# Ranking list and registration ("ranking/...", "ranking/rankchk/...")
# ----------------------------------------------------------------------------
# These pictures have no language digit and the two ranking scenes show
# Japanese messages on every device, so their words are Japanese with the
# English beside or under them, never below the readable size at 1x.

LABEL_BLACK = "#000000"


def round_button(d, fill, pressed, icon):
    """A round button picture of d x d px (the close buttons)."""
    A.ids.reset()
    m = A.MARGIN + A.OUTLINE_W / 2.0
    face = d - 2 * m - A.BUTTON_EDGE - A.SHADOW_DY
    r = face / 2.0
    cx = d / 2.0
    cy = m + r + (A.BUTTON_EDGE if pressed else 0)
    body = A.darken(fill, 0.9) if pressed else fill
    s = '<circle cx="%s" cy="%s" r="%s" fill="#000" opacity="%s"/>' % (
        f(cx), f(m + r + A.BUTTON_EDGE + A.SHADOW_DY), f(r), f(A.SHADOW_OPACITY))
    if not pressed:
        s += '<circle cx="%s" cy="%s" r="%s" fill="%s" %s/>' % (
            f(cx), f(m + r + A.BUTTON_EDGE), f(r), A.darken(fill, 0.7), A.stroke_attrs(A.outline_of(fill)))
    s += A.shaded_circle(cx, cy, r, body, outline=A.outline_of(fill))
    s += '<g transform="translate(%s %s)">%s</g>' % (f(cx), f(cy), ICONS[icon](face * 0.62, outline=A.darken(body, 0.55)))
    return A.doc(d, d, s)


def close_button(pressed):
    return round_button(SIZE["close"][0], A.BUTTON_PINK, pressed, "cross")


def app_icon():
    """The game's icon in the ranking header: a cat in a rounded tile."""
    A.ids.reset()
    w, h = SIZE["app_icon"]
    s = A.shaded_rrect(4, 4, w - 8, h - 8, 26, A.SKY_TOP, outline=A.outline_of(A.BUTTON_BLUE), hl=False)
    s += '<clipPath id="tile"><path d="%s"/></clipPath>' % A.rrect_path(4, 4, w - 8, h - 8, 26)
    s += '<path d="M0,%s Q%s,%s %s,%s V%s H0 Z" fill="%s" clip-path="url(#tile)"/>' % (
        f(h * 0.8), f(w / 2.0), f(h * 0.68), f(w), f(h * 0.8), f(h), A.WOOD)
    s += A.cat(w / 2.0, h * 0.56, 34, 0, shadow=False)
    s += '<path d="%s" fill="none" %s/>' % (A.rrect_path(4, 4, w - 8, h - 8, 26), A.stroke_attrs(A.outline_of(A.BUTTON_BLUE)))
    return A.doc(w, h, s)


def run(x, y, pieces, fill=BROWN, anchor="middle", **kw):
    """One line made of pieces (text, size), each set in its own script's face
    (a Japanese phrase beside its English one); anchor places the whole line."""
    widths = [A.text_width(p, size) for p, size in pieces]
    left = {"start": x, "middle": x - sum(widths) / 2.0, "end": x - sum(widths)}[anchor]
    out = ""
    for (p, size), wd in zip(pieces, widths):
        out += text(left + wd / 2.0, y, p, size, fill=fill, **kw)
        left += wd
    return out


# Japanese body text next to English: the Japanese face's smaller kana need a
# little more size than the Latin face to look as big.
JA_BODY = 34


def both(ja, en, sep="  ·  "):
    """A Japanese phrase and its English, equally big, on one line."""
    return [(ja, JA_BODY), (sep, READABLE_LATIN), (en, READABLE_LATIN)]


# The left ends of the header's value strips: the caption tags sit between the
# game icon (its tile ends at 224 px) and the scene's name label (310 px).
TAG_X, TAG_W = 232, 72


def _field(y, right, caption, fill=A.BUTTON_ORANGE):
    """A white value strip from TAG_X to right, its caption in a tag at the left:
    a word, or the key of an icon."""
    sh = 56
    s = '<path d="%s" fill="#FFFFFF" %s/>' % (A.rrect_path(TAG_X + 4, y - sh / 2.0, right - TAG_X - 4, sh, sh / 2.0),
                                               A.stroke_attrs(A.darken(A.CREAM_DARK, 0.8), 3))
    th = 62
    s += A.shaded_rrect(TAG_X, y - th / 2.0, TAG_W, th, 16, A.lighten(fill, 0.6), outline=A.outline_of(fill),
                        hl=False)
    if caption in ICONS:
        # English words do not fit the tag at a readable size; the values say what they are
        s += '<g transform="translate(%s %s)">%s</g>' % (
            f(TAG_X + TAG_W / 2.0), f(y), ICONS[caption](40, fill="#FFFFFF", outline=BROWN_DARK))
    else:
        s += text(TAG_X + TAG_W / 2.0, y, caption, READABLE_JA, fill=BROWN_DARK)
    return s


def ranking_header(lang=JA):
    """The ranking list's header, anchored at the top of the screen. The scene
    puts the player's name, score, rank and the number of ranked players on it
    (at 133, 175 and 219 points below its top edge), the game icon and the
    name button in the left column and the close button at the top right."""
    A.ids.reset()
    w, h = SIZE["rank_header"]
    s = '<rect x="0" y="0" width="%d" height="%d" fill="%s"/>' % (w, h - 18, A.CREAM)
    s += paw_pattern(w, h - 20, A.WOOD, 0.08, step=150, size=20, seed=4)
    # title band
    band = 176
    s += '<rect x="0" y="0" width="%d" height="%d" fill="%s"/>' % (w, band, RANK_GOLD)
    s += '<rect x="0" y="0" width="%d" height="%d" fill="%s"/>' % (w, band / 2, A.lighten(RANK_GOLD, 0.2))
    s += '<path d="M0,%s H%s" %s/>' % (f(band), f(w), A.stroke_attrs(A.outline_of(RANK_GOLD), 4))
    ol = A.outline_of(RANK_GOLD)
    s += '<g transform="translate(%s %s)">%s</g>' % (f(150), f(84), icon_crown(80, outline=ol))
    if lang == JA:
        s += white_text(420, 66, "ランキング", 58, outline=ol, outline_w=4)
        s += white_text(420, 136, "RANKING", 36, outline=ol, outline_w=3, extra='letter-spacing="4"')
    else:
        s += white_text(420, 88, "RANKING", 64, outline=ol, outline_w=4, extra='letter-spacing="4"')
    s += '<g transform="translate(%s %s)">%s</g>' % (f(690), f(84), icon_crown(80, outline=ol))
    # the player's own record: name (y 266), score (y 350), rank of all (y 438)
    s += _field(266, 936, pick(lang, "名前", "pencil"))
    s += _field(350, 716, pick(lang, "得点", "star"))
    s += _field(438, 936, pick(lang, "順位", "crown"))
    # the rank with its "位", the slash, the number of players and its word ("人中", "players")
    # are the scene's: an empty strip while the list loads or when it failed
    # the wooden edge between header and list
    s += '<rect x="0" y="%d" width="%d" height="18" fill="%s"/>' % (h - 20, w, A.WOOD)
    s += '<path d="M0,%d H%d M0,%d H%d" %s/>' % (h - 20, w, h - 2, w, A.stroke_attrs(A.outline_of(A.WOOD), 3))
    return A.doc(w, h, s)


def name_button(pressed, lang=JA):
    """Shown at half size in the header, so its letters are drawn twice the
    readable size (the English capitals a little more, to stand 12 points
    tall on screen); 80 x 28 points on screen, between the icon and the tags."""
    w, h = SIZE["name_button"]
    return button(w, h, A.BUTTON_GREEN, pressed, pick(lang, "名前登録", "Name"), icon="pencil",
                  size=pick(lang, 2 * READABLE_JA, 2.4 * READABLE_LATIN / LATIN_CAPS_BOOST), icon_scale=0.4)


def text_box():
    """The frame of the one-line name entry (drawn nine-sliced by the scene;
    made at the box's own size, 350 x 50 points)."""
    A.ids.reset()
    w, h = SIZE["text_box"]
    s = '<path d="%s" fill="#FFFFFF" %s/>' % (A.rrect_path(4, 4, w - 8, h - 8, 20), A.stroke_attrs(BROWN, 4))
    s += '<path d="M%s,%s H%s" %s opacity="0.35"/>' % (f(24), f(12), f(w - 24), A.stroke_attrs(A.CREAM_DARK, 6))
    return A.doc(w, h, s)


def register_button(pressed, size_key="rank_register", lang=JA):
    w, h = SIZE[size_key]
    if lang == JA:
        return button(w, h, A.BUTTON_ORANGE, pressed, "登録する", sub="REGISTER", size=40)
    return button(w, h, A.BUTTON_ORANGE, pressed, "Register", size=40)


def ranking_window(lang=JA):
    """The name window; the text box sits 5 points below its centre (240 to
    340 px), the register button 70 points below, the close button in the top
    right (738 to 810 px across, 30 to 102 px down)."""
    A.ids.reset()
    w, h = SIZE["rank_window"]
    s = window(4, 4, w - 8, h - 14)
    if lang == JA:
        s += text(w / 2.0 + 24, 76, "名前を入れてね", 42)
        s += '<g transform="translate(%s %s)">%s</g>' % (f(w / 2.0 - 162), f(76), icon_pencil(44, fill=A.GOLD_LIGHT))
        s += text(w / 2.0, 134, "Enter your name", 34)
        s += run(w / 2.0, 190, both("8文字まで", "up to 8 characters"))
    else:
        s += text(w / 2.0 + 24, 84, "Enter your name", 44)
        s += '<g transform="translate(%s %s)">%s</g>' % (f(w / 2.0 - 190), f(84), icon_pencil(44, fill=A.GOLD_LIGHT))
        s += text(w / 2.0, 170, "up to 8 characters", READABLE_LATIN)
    return A.doc(w, h, s)


TAP_HINT = "#8F5C00"  # dark orange: about 5:1 on the cream panel


def message_picture(ok, lang=JA):
    """'ranking/Kanryou<L>.png' (done) and 'ranking/Shippai<L>.png' (failed)."""
    A.ids.reset()
    w, h = SIZE["rank_message"]
    s = window(4, 4, w - 8, h - 14)
    tx = w / 2.0 + 90  # centre of the text column right of the cat
    col = w - 270
    if lang == EN:
        s += ribbon(w / 2.0, 64, 460, 80, A.BUTTON_GREEN if ok else A.BUTTON_GREY,
                    "Registered!" if ok else "Not Registered", size=40)
        s += A.cat(130, 222, 66, 0 if ok else 1, mood="happy" if ok else "wide", shadow=False)
        if ok:
            s += sparkle(62, 146, 18) + sparkle(206, 154, 14)
            s += lines(tx, 214, ["Your name is now", "in the ranking."], 36, line_h=46, max_w=col)
        else:
            s += lines(tx, 214, ["Could not register.", "Please try again."], 36, line_h=46, max_w=col)
        s += text(w / 2.0, h - 56, "▶ Click to continue", READABLE_LATIN, fill=TAP_HINT)
        return A.doc(w, h, s)
    if ok:
        s += ribbon(w / 2.0, 64, 460, 80, A.BUTTON_GREEN, "登録しました！", size=42)
        s += A.cat(130, 222, 66, 0, mood="happy", shadow=False)
        s += sparkle(62, 146, 18) + sparkle(206, 154, 14)
        s += text(tx, 190, "ランキングに名前がのったよ。", JA_BODY, max_w=col)
        s += text(tx, 248, "Your name is registered.", READABLE_LATIN, max_w=col)
    else:
        s += ribbon(w / 2.0, 64, 500, 80, A.BUTTON_GREY, "登録できませんでした", size=38)
        s += A.cat(130, 222, 66, 1, mood="wide", shadow=False)
        s += lines(tx, 170, ["通信を確かめて、", "もう一度ためしてね。"], JA_BODY, line_h=42)
        s += lines(tx, 258, ["Could not register.", "Please try again."], READABLE_LATIN, line_h=36)
    s += run(w / 2.0, h - 56, [("▶ ", READABLE_LATIN)] + both("クリックしてね", "Click to continue"), fill=TAP_HINT)
    return A.doc(w, h, s)


MEDAL = {1: ("#FFD54A", "#B8860B"), 2: ("#D9DEE4", "#7D8791"), 3: ("#E2A36B", "#8E5528")}


def medal(n):
    """The position marks of the top three rows."""
    A.ids.reset()
    w, h = SIZE["medal"]
    fill, ol = MEDAL[n]
    s = ""
    for side, col in ((-1, A.BUTTON_BLUE), (1, A.BUTTON_PINK)):
        s += _p(_pts([(w / 2.0 + side * 8, 52), (w / 2.0 + side * 30, 52), (w / 2.0 + side * 38, 90),
                      (w / 2.0 + side * 24, 83), (w / 2.0 + side * 14, 93)]), col, A.outline_of(col))
    s += A.shaded_circle(w / 2.0, 44, 38, fill, outline=A.darken(ol, 0.8))
    s += '<circle cx="%s" cy="44" r="29" fill="none" stroke="%s" stroke-width="3" opacity="0.6"/>' % (f(w / 2.0), ol)
    s += white_text(w / 2.0, 45, str(n), 42, outline=A.darken(ol, 0.8), outline_w=3)
    return A.doc(w, h, s)


def rank_row(gray):
    """Row background of the list, alternating from the top row (gray)."""
    A.ids.reset()
    w, h = SIZE["rank_row"]
    fill = "#F7ECDD" if gray else CARD
    s = '<rect width="%d" height="%d" fill="%s"/>' % (w, h, fill)
    s += '<circle cx="100" cy="%s" r="40" fill="%s"/>' % (f(h / 2.0), A.darken(fill, 0.95))
    s += '<path d="M0,%s H%d" %s/>' % (f(h - 1.5), w, A.stroke_attrs("#E6D2B8", 3))
    return A.doc(w, h, s)


def backdrop():
    """'ranking/rankchk/Window.png': the registration scene's full-screen
    background, centred."""
    A.ids.reset()
    w, h = SIZE["full_mask"]
    gid = A.ids.new("bg")
    s = '<rect width="%d" height="%d" fill="url(#%s)"/>' % (w, h, gid)
    s += paw_pattern(w, h, A.WOOD, 0.1, step=170, size=24, seed=13)
    return A.doc(w, h, s, A.linear_gradient(gid, A.SKY_TOP, A.CREAM, 0, 0, 0, 1))


def registration_panel(lang=JA):
    """'ranking/rankchk/Window2.png' (440 x 560 points). The scene puts on it:
    the text box 120 points below its top edge (190 to 290 px), the check box
    170 points above its bottom edge at 145 points left of the centre (centre
    150, 780 px), the policy button 30 points below the centre (560 to 680 px)
    and the back and register buttons 30 points above the bottom edge (940 to
    1060 px)."""
    A.ids.reset()
    w, h = SIZE["chk_panel"]
    cx = w / 2.0
    s = window(4, 4, w - 8, h - 12, radius=40, border_w=14)
    if lang == EN:
        s += ribbon(cx, 60, 560, 80, RANK_GOLD, "Join the Ranking", size=40)
        s += text(cx, 152, "Your name", 38)
        s += text(cx, 322, "up to 8 characters", READABLE_LATIN)
        s += lines(cx, 440, ["To join the ranking, please read", "and accept our privacy policy."],
                   36, line_h=46)
        s += text(206, 780, "I accept the privacy policy", 34, anchor="start", max_w=w - 206 - 40)
        s += '<path d="M60,880 H%s" %s stroke-dasharray="2 14" opacity="0.5"/>' % (
            f(w - 60), A.stroke_attrs(A.WOOD, 5))
        return A.doc(w, h, s)
    s += ribbon(cx, 60, 560, 80, RANK_GOLD, "ランキング登録", size=42)
    s += run(cx, 152, both("名前", "Name"))
    s += run(cx, 322, both("8文字まで", "up to 8 characters"))
    s += lines(cx, 410, ["ランキングに参加するには、", "個人情報の取り扱いへの同意が必要です。"], 32, line_h=42)
    s += lines(cx, 500, ["To join the ranking, please read", "and accept our privacy policy."],
               READABLE_LATIN, line_h=38)
    # consent line, right of the check box
    s += text(206, 760, "個人情報の取り扱いに同意する", JA_BODY, anchor="start")
    s += text(206, 804, "I accept the privacy policy", READABLE_LATIN, anchor="start")
    s += '<path d="M60,880 H%s" %s stroke-dasharray="2 14" opacity="0.5"/>' % (f(w - 60), A.stroke_attrs(A.WOOD, 5))
    return A.doc(w, h, s)


def check_box(ticked):
    """Check_Off: the empty box; Check_On: only the tick, drawn over the box."""
    A.ids.reset()
    w, h = SIZE["check"]
    if ticked:
        return A.doc(w, h, '<g transform="translate(%s %s)">%s</g>' % (f(w / 2.0 + 2), f(h / 2.0), icon_check(70)))
    s = '<path d="%s" fill="#000" opacity="%s"/>' % (A.rrect_path(6, 9, w - 12, h - 12, 16), f(A.SHADOW_OPACITY))
    s += '<path d="%s" fill="#FFFFFF" %s/>' % (A.rrect_path(6, 6, w - 12, h - 12, 16), A.stroke_attrs(BROWN, 4))
    return A.doc(w, h, s)


def policy_button(pressed, lang=JA):
    w, h = SIZE["chk_policy"]
    if lang == JA:
        return button(w, h, A.BUTTON_BLUE, pressed, "個人情報の取り扱い", sub="PRIVACY POLICY", size=40)
    return button(w, h, A.BUTTON_BLUE, pressed, "Privacy Policy", size=40)


def chk_back_button(pressed, lang=JA):
    w, h = SIZE["chk_button"]
    if lang == JA:
        return button(w, h, A.BUTTON_GREY, pressed, "もどる", sub="BACK", icon="back", icon_scale=0.46,
                      size=40)
    return button(w, h, A.BUTTON_GREY, pressed, "Back", icon="back", icon_scale=0.46, size=40)


def chk_register_button(pressed, lang=JA):
    return register_button(pressed, "chk_button", lang)


def message_panel(empty=False):
    """'ranking/Message.png' (no data, no server set: a puzzled cat under a
    cloud that has lost its signal) and 'ranking/Message_Empty.png' (no one
    ranked yet: a cat beside an empty podium); 456 x 220 points. The scene
    writes the words in the lower part, from 100 points below the top."""
    A.ids.reset()
    w, h = SIZE["rank_panel"]
    s = window(4, 4, w - 8, h - 12)
    cx = w / 2.0
    # a soft spot of light behind the picture, like the cards of the other screens
    s += '<ellipse cx="%s" cy="112" rx="190" ry="84" fill="%s"/>' % (f(cx), A.CREAM_DARK)
    if empty:
        s += _podium(cx + 96, 170)
        s += A.cat(cx - 80, 120, 58, 0, mood="happy")
        s += sparkle(cx + 150, 56, 16) + sparkle(cx - 170, 62, 12)
    else:
        s += cloud(cx + 86, 82, 130, opacity=1.0)
        s += _signal_lost(cx + 92, 86)
        s += A.cat(cx - 66, 128, 58, 1, mood="wide")
    s += '<path d="M64,%s H%s" %s stroke-dasharray="2 14" opacity="0.5"/>' % (
        f(200), f(w - 64), A.stroke_attrs(A.WOOD, 5))
    return A.doc(w, h, s)


def _podium(cx, bottom):
    """Three empty steps of a winners' podium, the first in the middle."""
    s = ""
    for dx, hh, fill in ((-62, 46, MEDAL[2][0]), (62, 32, MEDAL[3][0]), (0, 66, MEDAL[1][0])):
        s += A.shaded_rrect(cx + dx - 32, bottom - hh, 64, hh, 8, fill, outline=A.outline_of(fill))
    return s


def _signal_lost(cx, cy):
    """Three arcs of a signal with a cross over them: the server did not answer."""
    ol = A.outline_of(A.BUTTON_BLUE)
    s = ""
    for r in (14, 26, 38):
        s += '<path d="M%s,%s A%s,%s 0 0 1 %s,%s" fill="none" %s/>' % (
            f(cx - r * 0.7), f(cy + 10 - r * 0.7), f(r), f(r), f(cx + r * 0.7), f(cy + 10 - r * 0.7),
            A.stroke_attrs(A.BUTTON_BLUE, 7))
    s += '<circle cx="%s" cy="%s" r="6" fill="%s"/>' % (f(cx), f(cy + 10), A.BUTTON_BLUE)
    s += '<g transform="translate(%s %s)">%s</g>' % (f(cx + 40), f(cy + 18), icon_cross(30, fill=A.BUTTON_PINK, outline=A.outline_of(A.BUTTON_PINK)))
    return s


def ranking_retry_button(pressed, lang=JA):
    """'ranking/Retry<L>.png' and its pressed twin: asks the server again."""
    w, h = SIZE["rank_retry"]
    if lang == JA:
        return button(w, h, A.BUTTON_ORANGE, pressed, "もう一度", icon="retry", icon_scale=0.46, size=44)
    return button(w, h, A.BUTTON_ORANGE, pressed, "Try Again", icon="retry", icon_scale=0.46, size=40)


def ranking_back():
    """'ranking/Back.png': the cream behind the list, anchored at the bottom of the
    screen; the list ends on a wooden edge 75 points above the bottom, like the
    header's, with a darker strip below it."""
    A.ids.reset()
    w, h = SIZE["rank_back"]
    s = '<rect width="%d" height="%d" fill="%s"/>' % (w, h, A.CREAM)
    s += paw_pattern(w, h, A.WOOD, 0.08, step=150, size=20, seed=9)
    floor = h - 150
    s += '<rect x="0" y="%d" width="%d" height="150" fill="%s"/>' % (floor, w, A.CREAM_DARK)
    s += paw_pattern(w, 150, A.WOOD, 0.12, step=120, size=18, seed=21, y0=floor)
    s += '<rect x="0" y="%d" width="%d" height="18" fill="%s"/>' % (floor, w, A.WOOD)
    s += '<path d="M0,%d H%d M0,%d H%d" %s/>' % (floor, w, floor + 18, w, A.stroke_attrs(A.outline_of(A.WOOD), 3))
    return A.doc(w, h, s)


def own_row():
    """'ranking/Own.png': the player's own row, gold like the header's band, so it
    stands out of the alternating cream rows."""
    A.ids.reset()
    w, h = SIZE["rank_row"]
    fill = A.lighten(RANK_GOLD, 0.55)
    s = '<rect width="%d" height="%d" fill="%s"/>' % (w, h, fill)
    s += '<rect x="0" y="0" width="%d" height="%d" fill="%s"/>' % (w, h / 2, A.lighten(RANK_GOLD, 0.7))
    s += '<circle cx="100" cy="%s" r="40" fill="%s"/>' % (f(h / 2.0), A.lighten(RANK_GOLD, 0.35))
    s += '<rect x="3" y="3" width="%d" height="%d" rx="10" fill="none" %s/>' % (
        w - 6, h - 6, A.stroke_attrs(A.outline_of(RANK_GOLD), 5))
    return A.doc(w, h, s)


# ----------------------------------------------------------------------------
# Share picture "back/Twitter<L>.png" (posted with the title's share text;
# saved without alpha, so it is opaque)
# ----------------------------------------------------------------------------


def share_picture(lang):
    A.ids.reset()
    w, h = SIZE["share"]
    gid = A.ids.new("sky")
    defs = A.linear_gradient(gid, A.SKY_TOP, A.CREAM, 0, 0, 0, 1)
    s = '<rect width="%d" height="%d" fill="url(#%s)"/>' % (w, h, gid)
    s += sunburst(w / 2.0, 230, 900, "#FFFFFF", 0.3, n=24)
    s += cloud(130, 110, 200) + cloud(1080, 190, 170) + cloud(1010, 60, 120, opacity=0.7)
    lw, lh = SIZE["title_logo"]
    k = 0.74
    s += '<g transform="translate(%s %s) scale(%s)">%s</g>' % (
        f((w - lw * k) / 2.0), f(6), f(k), title_logo_group(lang, lw, lh))
    head, tail = pick(lang, ("なぞって消して！", "可愛いすぎる爽快にゃんこパズル！！"),
                      ("Trace, chain and clear!", "A cute and refreshing cat puzzle!"))
    s += A.display_text(w / 2.0, 414, head, 56, outline_w=4, rim_w=4)
    s += text(w / 2.0, 474, tail, 34, max_w=w - 200)
    s += cat_heap(w, h - 70, seed=17, r=54, rows=2)
    s += bowl_rim(w, h - 22, 40)
    return A.doc(w, h, s, defs)
