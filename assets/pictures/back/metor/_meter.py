"""The time meter and the fever meter of the game screen.

back/metor/NTback0.png (Japanese) / NTback1.png (English) is the frame; the game places the time groove (Time1) 21 pt
left of and 8 pt above the frame's centre, the bar (Time0) on the groove's left
edge, and the fever meter (Nmeter) 62 pt right of the frame's centre; each fever
pip N1..N10 is a picture of the meter's size with one pip lit, placed on the
meter. Pips light clockwise from the top."""

import math

import artlib as A
import artlib_menus as M

FRAME = (376, 120)
GROOVE = (220, 40)
METER = 104
PIP_RING = 37
PIP_R = 9.5
PIP_FILL = "#FFE066"   # bright, so the fever's red tint shows as red


def pip_pos(j):
    a = math.radians(-90 + (j - 1) * 36)
    c = METER / 2.0
    return c + PIP_RING * math.cos(a), c + PIP_RING * math.sin(a)


def clock_icon(cx, cy, r):
    s = '<circle cx="%s" cy="%s" r="%s" fill="#FFFFFF" %s/>' % (A.f(cx), A.f(cy), A.f(r), A.stroke_attrs(A.TEXT_BROWN))
    s += '<path d="M%s,%s V%s H%s" fill="none" %s/>' % (A.f(cx), A.f(cy - r * 0.6), A.f(cy), A.f(cx + r * 0.45),
                                                        A.stroke_attrs(A.TEXT_BROWN, 3))
    return s


def frame(lang):
    """The frame has two windows: the groove and the meter are drawn under it."""
    A.ids.reset()
    w, h = FRAME
    gx, gy = w / 2.0 - 42, h / 2.0 - 16          # groove centre
    mx, my = w / 2.0 + 124, h / 2.0              # meter centre
    gw, gh = GROOVE[0] - 8, GROOVE[1] - 8
    holes = ('<path d="%s" fill="#000"/><circle cx="%s" cy="%s" r="%s" fill="#000"/>'
             % (A.rrect_path(gx - gw / 2.0, gy - gh / 2.0, gw, gh, gh / 2.0), A.f(mx), A.f(my), A.f(METER / 2.0 - 6)))
    defs = ('<mask id="win" maskUnits="userSpaceOnUse" x="0" y="0" width="%d" height="%d">'
            '<rect width="%d" height="%d" fill="#FFF"/>%s</mask>' % (w, h, w, h, holes))
    s = '<g mask="url(#win)">' + A.panel(3, 3, w - 6, h - 9, radius=26, border_w=7)
    s += '<circle cx="%s" cy="%s" r="%s" fill="%s" %s/>' % (A.f(mx), A.f(my), A.f(METER / 2.0 + 1), A.CREAM_DARK,
                                                            A.stroke_attrs(A.WOOD, 4))
    s += "</g>"
    s += '<path d="%s" fill="none" %s/>' % (A.rrect_path(gx - gw / 2.0 - 2, gy - gh / 2.0 - 2, gw + 4, gh + 4, gh / 2.0 + 2),
                                            A.stroke_attrs(A.WOOD, 4))
    s += clock_icon(44, 88, 13)
    s += M.hud_caption(64, 88, lang, "タイム", "TIME")
    return A.doc(w, h, s, defs)


def groove():
    A.ids.reset()
    w, h = GROOVE
    s = '<path d="%s" fill="#6E4C37" %s/>' % (A.rrect_path(3, 3, w - 6, h - 6, 17), A.stroke_attrs("#4A3124"))
    s += '<path d="%s" fill="#000" opacity="0.25"/>' % A.rrect_path(6, 6, w - 12, 8, 4)
    return A.doc(w, h, s)


def bar():
    A.ids.reset()
    w, h = GROOVE
    defs = A.linear_gradient("g", "#9BE07A", "#3DAA55")
    s = '<path d="%s" fill="url(#g)" %s/>' % (A.rrect_path(6, 6, w - 12, h - 12, 14), A.stroke_attrs("#2C7A3E", 2))
    s += '<path d="%s" fill="#FFFFFF" opacity="0.6"/>' % A.rrect_path(14, 10, w - 28, 6, 3)
    return A.doc(w, h, s, defs)


def meter():
    A.ids.reset()
    c = METER / 2.0
    s = '<circle cx="%s" cy="%s" r="%s" fill="#5A3E7A" %s/>' % (A.f(c), A.f(c), A.f(c - 3), A.stroke_attrs("#3A2454"))
    s += '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#7A5AA0" stroke-width="6"/>' % (A.f(c), A.f(c), A.f(PIP_RING))
    for j in range(1, 11):
        x, y = pip_pos(j)
        s += '<circle cx="%s" cy="%s" r="%s" fill="#3A2454" %s/>' % (A.f(x), A.f(y), A.f(PIP_R - 1), A.stroke_attrs("#2A1A40", 2))
    # the fever cat in the middle
    s += A.cat(c, c + 2, 21, 4, shadow=False)
    return A.doc(METER, METER, s)


def pip(j):
    A.ids.reset()
    x, y = pip_pos(j)
    s = A.radial_glow("g", "#FFF3A0", 0.8)
    body = '<circle cx="%s" cy="%s" r="%s" fill="url(#g)"/>' % (A.f(x), A.f(y), A.f(PIP_R + 5))
    body += '<circle cx="%s" cy="%s" r="%s" fill="%s" %s/>' % (A.f(x), A.f(y), A.f(PIP_R), PIP_FILL,
                                                              A.stroke_attrs("#B8860B", 2.5))
    body += '<circle cx="%s" cy="%s" r="%s" fill="#FFFFFF" opacity="0.8"/>' % (A.f(x - 3), A.f(y - 3), A.f(3))
    return A.doc(METER, METER, body, s)
